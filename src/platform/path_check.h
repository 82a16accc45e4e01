// The one check every path passes before the engine acts on it: Win32 reads
// a path only up to a NUL, turns device names into devices and strips
// trailing dots and spaces, so such a text would name another object than
// the one the caller sees.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quenlet::platform {

// A file path (absolute or relative; drive, UNC or \\?\ form; no device path
// such as \\.\COM1) whose text names exactly what it shows; the error is a
// short English detail.
std::expected<void, std::string> check_path(std::string_view path);

// One plain file name: not empty, no separator, no drive or stream colon, no
// "." or "..", no control character, plus everything check_path refuses.
std::expected<void, std::string> check_file_name(std::string_view name);

}  // namespace quenlet::platform
