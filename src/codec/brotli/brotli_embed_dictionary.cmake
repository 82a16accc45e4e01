# Turns the static dictionary file into a C++ source (run with cmake -P).
# In: INPUT (brotli_dictionary.bin), OUTPUT (.cpp to write).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
if(NOT hex_length EQUAL 245568)
  message(FATAL_ERROR "${INPUT}: expected 122784 bytes")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from brotli_dictionary.bin by brotli_embed_dictionary.cmake; do not edit.
#include \"codec/brotli/brotli_dictionary.h\"

namespace quenlet::codec::brotli {
namespace {
const uint8_t kData[kDictionarySize] = {
${bytes}};
}  // namespace

std::span<const uint8_t> dictionary_data() { return {kData, kDictionarySize}; }

}  // namespace quenlet::codec::brotli
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
