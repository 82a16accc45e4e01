/*
 * Forwards both conversions to the shared UTF-8 code, with wchar_t as the UTF-16 code unit.
 */
#include "platform/wide.h"

#include "text/utf8.h"

namespace quenlet::platform {

static_assert(sizeof(wchar_t) == 2);

std::wstring widen(std::string_view utf8) {
    return text::utf8_to_utf16<wchar_t>(utf8);
}

std::string narrow(std::wstring_view utf16) {
    return text::utf16_to_utf8(utf16);
}

}  // namespace quenlet::platform
