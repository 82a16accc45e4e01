// The decoder's std::expected interface.
#include "codec/brotli/brotli.h"

#include "codec/brotli/brotli_decoder.h"

namespace quenlet::codec {

// Turns the decoder's C-string result, where null means success, into std::expected: an error text
// is copied into an owned std::string, and decoded bytes are returned only when there is none.
std::expected<std::vector<uint8_t>, std::string> brotli_decode(std::span<const uint8_t> input,
                                                               size_t max_output) {
    std::vector<uint8_t> out;
    if (const char* e = brotli::decode_to_vector(input, max_output, out)) {
        return std::unexpected(std::string(e));
    }
    return out;
}

std::expected<void, std::string> brotli_decode_into(std::span<const uint8_t> input,
                                                    std::span<uint8_t> output) {
    // The bytes go straight into the caller's span, so success has no value to return.
    if (const char* e = brotli::decode_to_buffer(input, output)) {
        return std::unexpected(std::string(e));
    }
    return {};
}

}  // namespace quenlet::codec
