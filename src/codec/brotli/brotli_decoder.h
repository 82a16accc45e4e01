// The decoder's own entry points, with errors as static texts. brotli.h wraps
// them in std::expected; the fuzz build (clang 14, whose library support lacks
// std::expected) calls these directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quenlet::codec::brotli {

// Decodes a complete stream into `out` (at most `max_output` bytes); returns
// nullptr on success or the error text.
const char* decode_to_vector(std::span<const uint8_t> input, size_t max_output,
                             std::vector<uint8_t>& out);

// Decodes a complete stream into `output`, which it must fill exactly.
const char* decode_to_buffer(std::span<const uint8_t> input, std::span<uint8_t> output);

}  // namespace quenlet::codec::brotli
