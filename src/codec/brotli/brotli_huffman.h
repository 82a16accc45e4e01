// Prefix codes of Brotli streams: reading their description (simple and
// complex forms) and decoding symbols through two-level lookup tables.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/brotli/brotli_bit_reader.h"

namespace quenlet::codec::brotli {

// Width of the first-level table. Longer codes continue in a second-level
// table that the first-level entry links to.
inline constexpr unsigned kRootBits = 8;

// Table entry: symbol in the high 16 bits, code length in the low 8 bits; a
// link to a second-level table has bit 7 set, the second level's width in
// bits 0..6 and its offset (from the table start) in the high 16 bits.
inline constexpr uint32_t kLinkFlag = 0x80;

inline uint32_t decode_symbol(const uint32_t* table, BitReader& br) {
    uint32_t entry = table[br.peek() & ((1u << kRootBits) - 1)];
    if (entry & kLinkFlag) [[unlikely]] {
        br.drop(kRootBits);
        unsigned sub_bits = entry & 0x7F;
        entry = table[(entry >> 16) + (br.peek() & ((1u << sub_bits) - 1))];
    }
    br.drop(entry & 0xFF);
    return entry >> 16;
}

// Reads one prefix code description for an alphabet of `alphabet_size`
// symbols and appends its lookup table to `tables`; returns the table's offset
// or a negative value when the description is malformed.
long read_prefix_code(BitReader& br, unsigned alphabet_size, std::vector<uint32_t>& tables);

// Builds a lookup table from code lengths (0 = unused). The lengths must form a
// complete code, or name exactly one symbol (which then takes no bits).
void build_table(std::span<const uint8_t> lengths, unsigned root_bits, std::vector<uint32_t>& out);

}  // namespace quenlet::codec::brotli
