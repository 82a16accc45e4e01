// The page's files as built into the program: each stored Brotli-compressed
// under its key ("/" + path in the page build output), found through an index
// made at build time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quenlet::shell {

struct BundleEntry {
    std::string_view key;             // e.g. "/index.html"
    uint32_t size;                    // uncompressed bytes
    std::span<const uint8_t> stored;  // one complete Brotli stream
};

// A read-only table with an open-addressing index: `index` has a power-of-two
// number of slots, each 0 (empty) or 1 + the number of an entry; a key starts
// at slot `bundle_key_hash(key) & (slots - 1)` and probes linearly. The build
// step (tools/bundle/make-bundle.mjs) computes the same hash.
struct AssetBundle {
    std::span<const BundleEntry> entries;
    std::span<const uint16_t> index;

    const BundleEntry* find(std::string_view key) const;
};

// 32-bit FNV-1a over the key's bytes.
constexpr uint32_t bundle_key_hash(std::string_view key) {
    uint32_t h = 2166136261u;
    for (char c : key) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

// Builds the index for `entries` the way the build step does (for tables made
// at run time, such as in tests).
std::vector<uint16_t> build_bundle_index(std::span<const BundleEntry> entries);

}  // namespace quenlet::shell
