// The x86 branch filters of 7z as byte sources: BCJ over one input, and BCJ2
// joining its main, call, jump and range-coder streams.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/byte_source.h"

namespace quenlet::codec {

std::unique_ptr<ByteSource> make_bcj_x86_source(std::unique_ptr<ByteSource> input);

// `call` and `jump` are the fully decoded call and jump streams (small: four
// bytes per converted branch); `range` is the range-coder stream as stored.
std::unique_ptr<ByteSource> make_bcj2_source(std::unique_ptr<ByteSource> main,
                                             std::vector<std::uint8_t> call,
                                             std::vector<std::uint8_t> jump,
                                             std::span<const std::uint8_t> range,
                                             std::uint64_t unpacked_size);

}  // namespace quenlet::codec
