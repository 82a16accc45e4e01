// UTF-8 <-> UTF-16 conversion. Both directions are lossy by design: invalid
// UTF-8 sequences and unpaired surrogates become U+FFFD, never an error.
#pragma once

#include <string>
#include <string_view>

namespace quenlet::platform {

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// True when the UTF-16 text holds no unpaired surrogate.
bool is_valid_utf16(std::u16string_view utf16);

#ifdef _WIN32
// The same conversions on the wide strings of the Win32 API.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
#endif

}  // namespace quenlet::platform
