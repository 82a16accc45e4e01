// Context ids for literals (RFC 7932 context modes LSB6, MSB6, UTF8, Signed).
#pragma once

#include <array>
#include <cstdint>

namespace quenlet::codec::brotli {

// The format's three lookup tables, kept for the check against their
// published CRC-32 values.
extern const std::array<uint8_t, 256> kContextLut0;
extern const std::array<uint8_t, 256> kContextLut1;
extern const std::array<uint8_t, 256> kContextLut2;

// Per context mode: 256 entries indexed by the last byte, then 256 indexed by
// the byte before it; the context id is the OR of the two.
extern const std::array<std::array<uint8_t, 512>, 4> kContextLookup;

inline uint8_t context_id(const uint8_t* lookup, uint8_t p1, uint8_t p2) {
    return lookup[p1] | lookup[256 + p2];
}

}  // namespace quenlet::codec::brotli
