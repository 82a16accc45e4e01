// Turns an archive entry's stored name into a safe relative path, or refuses
// it. Pure function: the same rules hold on every platform.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quenlet::codec {

// Both '/' and '\' separate components; the result uses '/'. Refused, with
// the reason: empty names and components, absolute paths, drive, device and
// UNC prefixes, any ':' (drives, alternate data streams), '.' and '..'
// components, components ending in '.' or ' ' (Windows drops those, which
// would change the name), control characters, and the reserved device names
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension).
std::expected<std::string, std::string> safe_entry_path(std::string_view stored);

}  // namespace quenlet::codec
