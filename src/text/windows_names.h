// The rules by which Win32 reads a name as something other than it shows:
// shared by the archive reader's entry check and the engine's path check.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenlet::text {

// Win32 splits a path into its components at either slash; for any character
// type.
template <class Char>
constexpr bool is_separator(Char c) {
    return c == Char('\\') || c == Char('/');
}

// A component that Windows maps to a device in every folder: CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with the superscript digits
// ¹ ² ³), in any letter case and with any extension ("nul.txt" is NUL).
// `component` is UTF-8.
bool is_reserved_device_name(std::string_view component);

// Win32 drops a trailing dot or space from a component, so the object it
// opens has another name than the text.
bool ends_in_dot_or_space(std::string_view component);

// Where the first character Windows refuses in a name stands in `component`
// (UTF-8), or npos: < > : " / \ | ? * and the controls 0x00-0x1F.
std::size_t find_refused_character(std::string_view component);

}  // namespace quenlet::text
