// Word lengths and transformations of the static dictionary, and applying a
// transformation to a dictionary word.
#include "codec/brotli/brotli_dictionary.h"

#include <algorithm>
#include <cstring>

namespace quenlet::codec::brotli {
namespace {

// Builds the bytes of a transformed dictionary word: a prefix, the word with an optional cut or
// case change, then a suffix. The log2 word counts below yield, at compile time, the offset at
// which each length's block of words begins. transform_word looks up a transform by id, and the
// entry's kind number decides between cutting bytes and calling ferment on the copied word. The
// tables are constant, so the caller's buffer is all that gets written.
constexpr std::array<uint8_t, 25> kBits = {0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10,
                                           9, 9, 8, 7, 7,  8,  7,  7,  6,  6,  5,  5};

constexpr std::array<uint32_t, 25> make_offsets() {
    std::array<uint32_t, 25> offsets{};
    for (unsigned len = 0; len + 1 < offsets.size(); ++len) {
        // Lengths below four have no words, but their entry of 0 would count as 1 << 0 = 1 word.
        // Length 4 has 1 << 10 = 1024 words of 4 bytes, so length 5 starts at offset 4096.
        const uint32_t words = len < kMinWordLength ? 0 : (1u << kBits[len]);
        offsets[len + 1] = offsets[len] + len * words;
    }
    return offsets;
}

// The last block is 32 words of 24 bytes; its offset plus those 768 bytes must equal the
// dictionary size, so a count that shifts the total stops the build.
static_assert(make_offsets()[24] + 24 * (1u << kBits[24]) == kDictionarySize);

constexpr uint8_t kId = 0;
constexpr uint8_t kFermentFirst = 1;
constexpr uint8_t kFermentAll = 2;
// For k from 1 to 9 this gives kinds 3 to 11, directly below the 12 to 20 of omit_last.
constexpr uint8_t omit_first(unsigned k) {
    return static_cast<uint8_t>(2 + k);
}
constexpr uint8_t omit_last(unsigned k) {
    return static_cast<uint8_t>(11 + k);
}

// Changes the case of the character at `pos` the way the format defines it
// (ASCII letters, and a fixed flip in the bytes of two- and three-byte UTF-8
// sequences); returns the length of that character.
unsigned ferment(uint8_t* word, size_t length, size_t pos) {
    // Bytes 128 to 191 also come here and pass unchanged. For a letter the XOR clears bit 5: 97
    // ('a') becomes 65 ('A').
    if (word[pos] < 192) {
        if (word[pos] >= 97 && word[pos] <= 122) word[pos] ^= 32;
        return 1;
    }
    if (word[pos] < 224) {
        // A sequence cut short by the end of the word stays unchanged, yet its full length is
        // returned, so the result may step past `length`.
        if (pos + 1 < length) word[pos + 1] ^= 32;
        return 2;
    }
    if (pos + 2 < length) word[pos + 2] ^= 5;
    return 3;
}

}  // namespace

const std::array<uint8_t, 25> kDictionaryBits = kBits;
const std::array<uint32_t, 25> kDictionaryOffsets = make_offsets();

// clang-format off
const std::array<Transform, kTransformCount> kTransforms = {{
    {"", kId, ""},                  {"", kId, " "},              {" ", kId, " "},
    {"", omit_first(1), ""},        {"", kFermentFirst, " "},    {"", kId, " the "},
    {" ", kId, ""},                 {"s ", kId, " "},            {"", kId, " of "},
    {"", kFermentFirst, ""},        {"", kId, " and "},          {"", omit_first(2), ""},
    {"", omit_last(1), ""},         {", ", kId, " "},            {"", kId, ", "},
    {" ", kFermentFirst, " "},      {"", kId, " in "},           {"", kId, " to "},
    {"e ", kId, " "},               {"", kId, "\""},             {"", kId, "."},
    {"", kId, "\">"},               {"", kId, "\n"},             {"", omit_last(3), ""},
    {"", kId, "]"},                 {"", kId, " for "},          {"", omit_first(3), ""},
    {"", omit_last(2), ""},         {"", kId, " a "},            {"", kId, " that "},
    {" ", kFermentFirst, ""},       {"", kId, ". "},             {".", kId, ""},
    {" ", kId, ", "},               {"", omit_first(4), ""},     {"", kId, " with "},
    {"", kId, "'"},                 {"", kId, " from "},         {"", kId, " by "},
    {"", omit_first(5), ""},        {"", omit_first(6), ""},     {" the ", kId, ""},
    {"", omit_last(4), ""},         {"", kId, ". The "},         {"", kFermentAll, ""},
    {"", kId, " on "},              {"", kId, " as "},           {"", kId, " is "},
    {"", omit_last(7), ""},         {"", omit_last(1), "ing "},  {"", kId, "\n\t"},
    {"", kId, ":"},                 {" ", kId, ". "},            {"", kId, "ed "},
    {"", omit_first(9), ""},        {"", omit_first(7), ""},     {"", omit_last(6), ""},
    {"", kId, "("},                 {"", kFermentFirst, ", "},   {"", omit_last(8), ""},
    {"", kId, " at "},              {"", kId, "ly "},            {" the ", kId, " of "},
    {"", omit_last(5), ""},         {"", omit_last(9), ""},      {" ", kFermentFirst, ", "},
    {"", kFermentFirst, "\""},      {".", kId, "("},             {"", kFermentAll, " "},
    {"", kFermentFirst, "\">"},     {"", kId, "=\""},            {" ", kId, "."},
    {".com/", kId, ""},             {" the ", kId, " of the "},  {"", kFermentFirst, "'"},
    {"", kId, ". This "},           {"", kId, ","},              {".", kId, " "},
    {"", kFermentFirst, "("},       {"", kFermentFirst, "."},    {"", kId, " not "},
    {" ", kId, "=\""},              {"", kId, "er "},            {" ", kFermentAll, " "},
    {"", kId, "al "},               {" ", kFermentAll, ""},      {"", kId, "='"},
    {"", kFermentAll, "\""},        {"", kFermentFirst, ". "},   {" ", kId, "("},
    {"", kId, "ful "},              {" ", kFermentFirst, ". "},  {"", kId, "ive "},
    {"", kId, "less "},             {"", kFermentAll, "'"},      {"", kId, "est "},
    {" ", kFermentFirst, "."},      {"", kFermentAll, "\">"},    {" ", kId, "='"},
    {"", kFermentFirst, ","},       {"", kId, "ize "},           {"", kFermentAll, "."},
    {"\xc2\xa0", kId, ""},          {" ", kId, ","},             {"", kFermentFirst, "=\""},
    {"", kFermentAll, "=\""},       {"", kId, "ous "},           {"", kFermentAll, ", "},
    {"", kFermentFirst, "='"},      {" ", kFermentFirst, ","},   {" ", kFermentAll, "=\""},
    {" ", kFermentAll, ", "},       {"", kFermentAll, ","},      {"", kFermentAll, "("},
    {"", kFermentAll, ". "},        {" ", kFermentAll, "."},     {"", kFermentAll, "='"},
    {" ", kFermentAll, ". "},       {" ", kFermentFirst, "=\""}, {" ", kFermentAll, "='"},
    {" ", kFermentFirst, "='"},
}};
// clang-format on

size_t transform_word(uint8_t* out, std::span<const uint8_t> word, unsigned id) {
    // The id is used unchecked and must be below kTransformCount. The longest prefix and suffix, "
    // the " and " of the ", add 5 + 8 = 13 bytes to the word.
    const Transform& t = kTransforms[id];
    uint8_t* p = out;
    std::memcpy(p, t.prefix.data(), t.prefix.size());
    p += t.prefix.size();

    size_t skip = 0;
    size_t length = word.size();
    // Tested first because these kinds also exceed omit_first(1). Kind 14 cuts 14 - 12 + 1 = 3
    // bytes; the cap keeps the unsigned length from wrapping when a 4-byte word should lose 9.
    if (t.kind >= omit_last(1)) {
        length -= std::min<size_t>(t.kind - omit_last(1) + 1, length);
    } else if (t.kind >= omit_first(1)) {
        skip = std::min<size_t>(t.kind - omit_first(1) + 1, length);
        length -= skip;
    }
    std::memcpy(p, word.data() + skip, length);
    // The case change runs on the copy in `out`, leaving the shared dictionary intact. ferment
    // reads its first byte before any length test, so an empty word must not reach it.
    if (t.kind == kFermentFirst) {
        if (length > 0) ferment(p, length, 0);
    } else if (t.kind == kFermentAll) {
        for (size_t i = 0; i < length;) i += ferment(p, length, i);
    }
    p += length;

    std::memcpy(p, t.suffix.data(), t.suffix.size());
    p += t.suffix.size();
    return static_cast<size_t>(p - out);
}

}  // namespace quenlet::codec::brotli
