// Makes a 7z archive's header checksums right again after its bytes were
// changed on purpose, so that the changed bytes reach the header parser and
// the decoders instead of stopping at the first checksum. Shared by the tests
// and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/crc32.h"

namespace quenlet::codec::test {

// Recomputes the start-header checksum and, when `next` is set and the next
// header lies inside the bytes, the next-header checksum.
inline void fix_header_crcs(std::vector<std::uint8_t>& a, bool next = true) {
    if (a.size() < 32) return;
    auto le64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | a[at + static_cast<std::size_t>(i)];
        return v;
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            a[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::uint64_t offset = le64(12);
    const std::uint64_t size = le64(20);
    if (next && offset <= a.size() - 32 && size <= a.size() - 32 - offset)
        put32(28, crc32(std::span<const std::uint8_t>(a.data() + 32 + offset,
                                                      static_cast<std::size_t>(size))));
    put32(8, crc32(std::span<const std::uint8_t>(a.data() + 12, 20)));
}

}  // namespace quenlet::codec::test
