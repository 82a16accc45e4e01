// Turns an archive entry's stored name into a safe relative path, or refuses
// it. Pure function: the same rules hold on every platform.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quenlet::codec {

// Both '/' and '\' separate components; the result uses '/'. Refused, with
// the reason: empty names and components, absolute paths, drive, device and
// UNC prefixes, any ':' (drives, alternate data streams), '.' and '..'
// components, components ending in '.' or ' ' (Windows drops those, which
// would change the name), control characters, the other characters Windows
// refuses in a name (< > " | ? *), and the reserved device names (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, with or without an extension).
std::expected<std::string, std::string> safe_entry_path(std::string_view stored);

// Refuses an entry whose attributes make it more than a file or a folder: a
// symbolic link or other reparse point, a device, a named pipe or a socket
// (Windows attributes, or a POSIX file type in the high 16 bits as 7-Zip
// stores it). Extracted, it would become a plain file: a link holding its
// target's text.
std::expected<void, std::string> check_entry_kind(std::string_view stored,
                                                  std::optional<std::uint32_t> attributes);

}  // namespace quenlet::codec
