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

// Replaces `path` with exactly `bytes`, or leaves it as it was: the bytes go
// to a new, hidden file beside it, "<name>.quenlet-<pid>-<n>.tmp", which is
// flushed and then moved over the target. On failure the temporary file is
// gone; what a killed run left under such a name is removed by the next
// write of the same file.
std::expected<void, OsError> write_file(const std::wstring& path, std::string_view bytes);

// The same with the chunk writer chosen by the caller, so that tests can make
// the write itself fail; `write_chunk` has the contract of WriteFile.
using WriteChunk = bool (*)(void* file, const char* data, uint32_t size, uint32_t* written);
std::expected<void, OsError> write_file_with(const std::wstring& path, std::string_view bytes,
                                             WriteChunk write_chunk);
// Whether `name` is a temporary name that write_file gives for `target_name`.
bool is_temporary_name_for(std::wstring_view name, std::wstring_view target_name);

// Reads the whole file.
std::expected<std::string, OsError> read_file(const std::wstring& path);

// Creates `path` and every missing parent; an existing folder is success. A
// path longer than Win32 takes fails with ERROR_FILENAME_EXCED_RANGE.
std::expected<void, OsError> create_directories(const std::wstring& path);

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

// Finds, without removing anything, the first item of the tree at `path` that
// remove_tree could not remove because another handle to it shares no delete
// access; walks as remove_tree does.
std::expected<void, RemoveError> check_removable(const std::wstring& path);

// The item itself is a link, a junction or another reparse point; the query
// does not follow it.
bool is_link(const std::wstring& path);

// The names in a folder, without "." and "..".
std::expected<std::vector<std::wstring>, OsError> folder_names(const std::wstring& folder);

// Renames within one volume; fails when `to` exists.
std::expected<void, OsError> rename_path(const std::wstring& from, const std::wstring& to);

// The absolute form of a possibly relative path (GetFullPathNameW).
std::expected<std::wstring, OsError> absolute_path(const std::wstring& path);

// Named points between two steps on disk, where a test may stop the process
// to see what a crash there leaves. Nothing in the installer sets a hook.
using StepHook = void (*)(std::string_view point);
void set_step_hook(StepHook hook);
void step_point(std::string_view point);

}  // namespace quenlet::platform
