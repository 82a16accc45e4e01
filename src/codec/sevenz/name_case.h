// File names as NTFS compares them: two names that differ only in letter case
// (in any script) name one file on Windows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quenlet::codec {

// `name` (UTF-8) with every character of the Basic Multilingual Plane put
// through its simple upper-case mapping, as the NTFS upcase table does;
// characters beyond it and bytes that are not UTF-8 are kept as they are.
// Two names equal after this are one name on Windows.
std::string upcase_name(std::string_view name);

struct NamedEntry {
    std::string_view path;  // '/'-separated, as safe_entry_path() gives it
    bool directory = false;
};

// The first pair of entries, in archive order (indices, earlier first), that
// would be one path on Windows: two files whose paths are equal after upcase_name(), or a file
// whose path is also a folder, named by a folder entry or as the parent of
// another entry (then that entry's index). Folders named alike share one
// folder and do not clash.
std::optional<std::pair<std::size_t, std::size_t>> find_windows_clash(
    std::span<const NamedEntry> entries);

}  // namespace quenlet::codec
