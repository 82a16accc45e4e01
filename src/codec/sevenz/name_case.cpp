// Upper-casing of names through a table generated from the Unicode data
// (tools/upcase/make-upcase-table.py): portable, so the reader folds names
// the same on every platform it runs on.
#include "codec/sevenz/name_case.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace quenlet::codec {
namespace {

// Code points first, first + stride, ..., last map to themselves + offset.
struct UpcaseRun {
    std::uint16_t first;
    std::uint16_t last;
    std::uint8_t stride;
    std::int32_t offset;
};

constexpr UpcaseRun kUpcaseRuns[] = {
#include "codec/sevenz/upcase_table.inc"
};

std::uint32_t upcase(std::uint32_t cp) {
    const auto it =
        std::upper_bound(std::begin(kUpcaseRuns), std::end(kUpcaseRuns), cp,
                         [](std::uint32_t c, const UpcaseRun& r) { return c < r.first; });
    if (it == std::begin(kUpcaseRuns)) return cp;
    const UpcaseRun& run = *(it - 1);
    if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(cp) + run.offset);
}

void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string upcase_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const auto b0 = static_cast<unsigned char>(name[i]);
        auto cont = [&](std::size_t k) {
            return i + k < name.size() && (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        };
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[i + k]) & 0x3Fu; };
        std::uint32_t cp = 0;
        std::size_t len = 0;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
            cp = (b0 & 0x1Fu) << 6 | byte(1);
            len = 2;
        } else if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
            cp = (b0 & 0x0Fu) << 12 | byte(1) << 6 | byte(2);
            len = cp >= 0x800 ? 3 : 0;
        }
        if (len == 0) {
            // Not a BMP character in shortest form: kept byte for byte.
            out += name[i++];
            continue;
        }
        put_utf8(out, upcase(cp));
        i += len;
    }
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> find_windows_clash(
    std::span<const NamedEntry> entries) {
    struct Seen {
        std::size_t entry;
        bool file;
    };
    std::unordered_map<std::string, Seen> seen;
    // Entries are taken in order, so the first clash met is the one an
    // extraction in archive order would meet first.
    auto clashes = [&](std::string key, std::size_t entry,
                       bool file) -> std::optional<std::size_t> {
        const auto [it, fresh] = seen.try_emplace(std::move(key), Seen{entry, file});
        if (fresh || (!file && !it->second.file)) return std::nullopt;
        return it->second.entry;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string key = upcase_name(entries[i].path);
        for (std::size_t slash = key.find('/'); slash != std::string::npos;
             slash = key.find('/', slash + 1))
            if (auto other = clashes(key.substr(0, slash), i, false)) return std::pair{*other, i};
        if (auto other = clashes(key, i, !entries[i].directory)) return std::pair{*other, i};
    }
    return std::nullopt;
}

}  // namespace quenlet::codec
