// CRC-32 (IEEE 802.3, reflected, as used by 7z and zip): carry-less-multiply
// folding where the CPU has it, else tables eight bytes per step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenlet::codec {

// Continues a CRC-32 over more bytes. Start with 0; the result of one call is
// the `crc` of the next, so data can arrive in pieces.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

inline std::uint32_t crc32(std::span<const std::uint8_t> data) {
    return crc32_update(0, data.data(), data.size());
}

}  // namespace quenlet::codec
