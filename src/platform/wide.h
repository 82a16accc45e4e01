// UTF-8 and the UTF-16 wide strings of the Win32 API (text/utf8.h does the
// work). Both directions are lossy by design: invalid UTF-8 sequences and
// unpaired surrogates become U+FFFD, never an error.
#pragma once

#include <string>
#include <string_view>

namespace quenlet::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace quenlet::platform
