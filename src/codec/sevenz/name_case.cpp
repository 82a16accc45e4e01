// Upper-casing of names through a table generated from the Unicode data
// (tools/upcase/make-upcase-table.py): portable, so the reader folds names
// the same on every platform it runs on.
#include "codec/sevenz/name_case.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "text/utf8.h"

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

}  // namespace

std::string upcase_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const text::Utf8Char c = text::decode_utf8(name, i);
        if (c.valid)
            text::append_utf8(out, upcase(c.code_point));
        else
            out.append(name.substr(i, c.length));  // kept byte for byte
        i += c.length;
    }
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> find_windows_clash(
    std::span<const NamedEntry> entries) {
    // Each name met is kept as the hash of its upper-cased form with where it
    // came from (an entry's path, or a folder part of it), not as a string:
    // archives hold a hundred thousand entries. Names with equal hashes are
    // compared in full.
    struct Seen {
        std::uint32_t entry;
        std::uint32_t length;  // of the name: the path up to here
        bool file;
    };
    std::unordered_multimap<std::uint64_t, Seen> seen;
    seen.reserve(entries.size());
    const auto name_of = [&](const Seen& s) {
        return upcase_name(entries[s.entry].path.substr(0, s.length));
    };
    // Entries are taken in order, so the first clash met is the one an
    // extraction in archive order would meet first.
    auto clashes = [&](std::string_view key, std::size_t entry, std::size_t length,
                       bool file) -> std::optional<std::size_t> {
        const std::uint64_t hash = std::hash<std::string_view>{}(key);
        const auto [from, to] = seen.equal_range(hash);
        for (auto it = from; it != to; ++it) {
            if (name_of(it->second) != key) continue;
            if (!file && !it->second.file) return std::nullopt;  // folders share one
            return it->second.entry;
        }
        seen.emplace(hash, Seen{static_cast<std::uint32_t>(entry),
                                static_cast<std::uint32_t>(length), file});
        return std::nullopt;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string key = upcase_name(entries[i].path);
        // Folder parts end at a '/' both before and after upper-casing.
        const std::string_view path = entries[i].path;
        for (std::size_t slash = path.find('/'), upper = key.find('/');
             slash != std::string_view::npos;
             slash = path.find('/', slash + 1), upper = key.find('/', upper + 1))
            if (auto other = clashes(std::string_view(key).substr(0, upper), i, slash, false))
                return std::pair{*other, i};
        if (auto other = clashes(key, i, path.size(), !entries[i].directory))
            return std::pair{*other, i};
    }
    return std::nullopt;
}

}  // namespace quenlet::codec
