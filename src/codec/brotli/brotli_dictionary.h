// The static dictionary of RFC 7932 (Appendix A) and its 121 word
// transformations (Appendix B).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quenlet::codec::brotli {

inline constexpr size_t kDictionarySize = 122784;
inline constexpr unsigned kTransformCount = 121;
inline constexpr unsigned kMinWordLength = 4;
inline constexpr unsigned kMaxWordLength = 24;

// The dictionary bytes, generated into the build from brotli_dictionary.bin.
std::span<const uint8_t> dictionary_data();

// log2 of the number of words of each length (0 for lengths without words).
extern const std::array<uint8_t, 25> kDictionaryBits;
// Offset of the first word of each length.
extern const std::array<uint32_t, 25> kDictionaryOffsets;

// Elementary transforms, numbered as in the check value of the transform list.
enum class WordTransform : uint8_t {
    identity = 0,
    ferment_first = 1,
    ferment_all = 2,
    omit_first_1 = 3,  // .. omit_first_9 = 11
    omit_last_1 = 12,  // .. omit_last_9 = 20
};

struct Transform {
    std::string_view prefix;
    uint8_t kind;  // a WordTransform value
    std::string_view suffix;
};

extern const std::array<Transform, kTransformCount> kTransforms;

// Writes transform `id` of `word` to `out` (room for at least word.size() + 13
// bytes); returns the number of bytes written.
size_t transform_word(uint8_t* out, std::span<const uint8_t> word, unsigned id);

}  // namespace quenlet::codec::brotli
