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

// `call`, `jump` and `range` are the whole call, jump and range-coder
// inputs (small: four bytes per converted branch, one range-coder stream),
// held by `owners` where they are not the archive's own bytes. Every byte of
// the four inputs must be used by the time `unpacked_size` bytes are out.
std::unique_ptr<ByteSource> make_bcj2_source(std::unique_ptr<ByteSource> main,
                                             std::span<const std::uint8_t> call,
                                             std::span<const std::uint8_t> jump,
                                             std::span<const std::uint8_t> range,
                                             std::uint64_t unpacked_size,
                                             std::vector<std::shared_ptr<const void>> owners);

}  // namespace quenlet::codec
