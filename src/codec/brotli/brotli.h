// Brotli (RFC 7932) decoder for streams held whole in memory. Output is
// bounded by the caller, so a hostile stream cannot exhaust memory; malformed
// streams yield an error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quenlet::codec {

// Decodes a complete stream whose output is at most `max_output` bytes.
std::expected<std::vector<uint8_t>, std::string> brotli_decode(std::span<const uint8_t> input,
                                                               size_t max_output);

// Decodes a complete stream straight into `output`, which must be exactly as
// long as the decoded data (a shorter or longer result is an error).
std::expected<void, std::string> brotli_decode_into(std::span<const uint8_t> input,
                                                    std::span<uint8_t> output);

}  // namespace quenlet::codec
