// The two ways crc32_update can run, callable one by one so tests can hold
// them against each other. Everything else calls crc32_update, which picks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenlet::codec::crc32_paths {

// Slicing-by-8 tables: any CPU, any length.
std::uint32_t table(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// True when this CPU can run `folding` (x86-64 with PCLMULQDQ).
bool folding_available();

// Carry-less-multiply folding for the bulk, tables for the rest. Only call it
// when folding_available() says so.
std::uint32_t folding(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace quenlet::codec::crc32_paths
