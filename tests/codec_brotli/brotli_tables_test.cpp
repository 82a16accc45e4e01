// The format's data tables as typed into the decoder, checked against the
// lengths and CRC-32 values RFC 7932 publishes for them, and the word
// transformations on sample words.
#include <gtest/gtest.h>

#include <string>

#include "codec/brotli/brotli_context.h"
#include "codec/brotli/brotli_dictionary.h"
#include "codec_brotli/bit_writer.h"

namespace quenlet::codec::brotli {
namespace {

TEST(BrotliTables, DictionaryMatchesPublishedLengthAndCrc) {
    EXPECT_EQ(dictionary_data().size(), 122784u);
    EXPECT_EQ(test::crc32(dictionary_data()), 0x5136cb04u);
    EXPECT_EQ(kDictionaryOffsets[4], 0u);
    EXPECT_EQ(kDictionaryOffsets[24], 122016u);
}

TEST(BrotliTables, TransformListMatchesPublishedLengthAndCrc) {
    // Serialised as the check value defines it: prefix, NUL, kind, suffix, NUL.
    std::vector<uint8_t> serial;
    for (const Transform& t : kTransforms) {
        serial.insert(serial.end(), t.prefix.begin(), t.prefix.end());
        serial.push_back(0);
        serial.push_back(t.kind);
        serial.insert(serial.end(), t.suffix.begin(), t.suffix.end());
        serial.push_back(0);
    }
    EXPECT_EQ(serial.size(), 648u);
    EXPECT_EQ(test::crc32(serial), 0x3d965f81u);
}

TEST(BrotliTables, ContextLookupTablesMatchPublishedCrcs) {
    EXPECT_EQ(test::crc32(kContextLut0), 0x8e91efb7u);
    EXPECT_EQ(test::crc32(kContextLut1), 0xd01a32f4u);
    EXPECT_EQ(test::crc32(kContextLut2), 0x0dd7a0d6u);
}

std::string apply(std::string_view word, unsigned id) {
    uint8_t out[64];
    const size_t n =
        transform_word(out, {reinterpret_cast<const uint8_t*>(word.data()), word.size()}, id);
    return {reinterpret_cast<const char*>(out), n};
}

TEST(BrotliTables, WordTransformations) {
    struct Case {
        std::string_view word;
        unsigned id;
        std::string_view expected;
    };
    const Case cases[] = {
        {"time", 0, "time"},
        {"time", 9, "Time"},      // FermentFirst
        {"time", 44, "TIME"},     // FermentAll
        {"time", 3, "ime"},       // OmitFirst1
        {"time", 54, ""},         // OmitFirst9 on a shorter word
        {"time", 49, "timing "},  // OmitLast1 + "ing "
        {"time", 73, " the time of the "},
        {"time", 102, "\xc2\xa0time"},
        {"\xc3\xa9t\xc3\xa9", 44, "\xc3\x89T\xc3\x89"},  // two-byte characters flip bit 5
        {"\xe3\x81\x82x", 9, "\xe3\x81\x87x"},           // three-byte characters flip 5 in byte 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply(c.word, c.id), c.expected) << "transform " << c.id;
    }
}

}  // namespace
}  // namespace quenlet::codec::brotli
