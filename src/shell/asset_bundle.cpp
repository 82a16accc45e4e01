// Exact-key lookup in the asset bundle's index, and building such an index.
#include "shell/asset_bundle.h"

#include <bit>

namespace quenlet::shell {

const BundleEntry* AssetBundle::find(std::string_view key) const {
    if (index.empty()) return nullptr;
    const size_t mask = index.size() - 1;
    // The index always keeps an empty slot, so probing ends; the bound only
    // guards against a damaged table.
    size_t slot = bundle_key_hash(key) & mask;
    for (size_t probes = 0; probes < index.size(); ++probes) {
        const uint16_t at = index[slot];
        if (at == 0 || at > entries.size()) return nullptr;
        const BundleEntry& entry = entries[at - 1];
        if (entry.key == key) return &entry;
        slot = (slot + 1) & mask;
    }
    return nullptr;
}

std::vector<uint16_t> build_bundle_index(std::span<const BundleEntry> entries) {
    const size_t slots = std::bit_ceil(entries.size() * 2 + 1);
    std::vector<uint16_t> index(slots, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t slot = bundle_key_hash(entries[i].key) & (slots - 1);
        while (index[slot] != 0) slot = (slot + 1) & (slots - 1);
        index[slot] = static_cast<uint16_t>(i + 1);
    }
    return index;
}

}  // namespace quenlet::shell
