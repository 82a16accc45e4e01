// File-system operations on wide paths, each reporting the Win32 error code.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/error_text.h"

namespace quenlet::platform {

// Attribute query: any failure of the query counts as absence.
bool path_exists(const std::wstring& path);
bool is_directory(const std::wstring& path);

// Creates or truncates `path` and writes all of `bytes`.
std::expected<void, OsError> write_file(const std::wstring& path, std::string_view bytes);
// Reads the whole file.
std::expected<std::string, OsError> read_file(const std::wstring& path);

// Creates `path` and every missing parent; an existing folder is success.
std::expected<void, OsError> create_directories(const std::wstring& path);

// Removes a folder with everything in it, depth first. Links inside are
// removed themselves, never followed.
std::expected<void, OsError> remove_tree(const std::wstring& path);

// The absolute form of a possibly relative path (GetFullPathNameW).
std::expected<std::wstring, OsError> absolute_path(const std::wstring& path);

}  // namespace quenlet::platform
