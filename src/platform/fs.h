// File-system operations on wide paths, each reporting the Win32 error code.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_text.h"

namespace quenlet::platform {

// Attribute query: any failure of the query counts as absence.
bool path_exists(const std::wstring& path);
bool is_directory(const std::wstring& path);

// Replaces `path` with exactly `bytes`, or leaves it as it was. The bytes go
// into a file of the same name inside a new hidden folder beside the target,
// "<name>.quenlet-<mark>" (own_names.h), are flushed, and the file is then
// moved over the target; the folder goes. A crash leaves at most that hidden
// folder, which the next write of the same target removes; nothing else
// beside the target is ever removed.
std::expected<void, OsError> write_file(const std::wstring& path, std::string_view bytes);

// The same with the chunk writer chosen by the caller, so that tests can make
// the write itself fail; `write_chunk` has the contract of WriteFile.
using WriteChunk = bool (*)(void* file, const char* data, uint32_t size, uint32_t* written);
std::expected<void, OsError> write_file_with(const std::wstring& path, std::string_view bytes,
                                             WriteChunk write_chunk);
// The kind of the hidden folders write_file makes beside a target.
inline constexpr std::wstring_view kScratchKind = L"quenlet";

// Reads the whole file.
std::expected<std::string, OsError> read_file(const std::wstring& path);

// Creates `path` and every missing parent; an existing folder is success. A
// path longer than Win32 takes fails with ERROR_FILENAME_EXCED_RANGE.
std::expected<void, OsError> create_directories(const std::wstring& path);

// Creates the one folder `path`, hidden from its first moment (a crash can
// never leave it in plain view); fails with ERROR_ALREADY_EXISTS when the
// name is taken.
std::expected<void, OsError> create_hidden_folder(const std::wstring& path);

// Sets or clears the hidden attribute of an item, keeping its others.
std::expected<void, OsError> set_hidden(const std::wstring& path, bool hidden);

// Why an item of a tree could not be removed.
struct RemoveError {
    OsError error;
    std::wstring item;
    // "<item>: <system error text>"
    std::string text() const;
};

// Removes `path` with everything in it, depth first. A link or junction, the
// root included, is removed as a link and never followed; a file at `path` is
// removed like a folder; read-only items lose that attribute first. An item
// held for a moment by another process is waited for (retry.h) unless
// `wait_out_holds` is off, for removals that may as well wait for a later run.
std::expected<void, RemoveError> remove_tree(const std::wstring& path, bool wait_out_holds = true);

// Finds, without changing anything, the first item of the tree at `path`
// that remove_tree could not remove because another handle to it shares no
// delete access; walks as remove_tree does and waits out passing holds.
std::expected<void, RemoveError> check_removable(const std::wstring& path);

// Whether the item at `path` can be opened for deleting or renaming now,
// waiting out a passing hold; a missing item can.
std::expected<void, OsError> check_replaceable(const std::wstring& path);

// The item itself is a link, a junction or another reparse point; the query
// does not follow it.
bool is_link(const std::wstring& path);

// The names in a folder, without "." and ".."; a passing hold on the folder
// is waited out.
std::expected<std::vector<std::wstring>, OsError> folder_names(const std::wstring& folder);

// Renames within one volume, waiting out passing holds; fails when `to`
// exists.
std::expected<void, OsError> rename_path(const std::wstring& from, const std::wstring& to);

// The same, but never waits longer than `budget_ms` in all: for the moment
// in which an update has its application folder aside.
std::expected<void, OsError> rename_path_within(const std::wstring& from, const std::wstring& to,
                                                uint32_t budget_ms);

// Moves the file `from` over `to` (same volume), replacing it, waiting out
// passing holds on either.
std::expected<void, OsError> replace_file(const std::wstring& from, const std::wstring& to);

// The absolute form of a possibly relative path (GetFullPathNameW).
std::expected<std::wstring, OsError> absolute_path(const std::wstring& path);

}  // namespace quenlet::platform
