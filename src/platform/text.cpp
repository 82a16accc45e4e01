// The conversions themselves live in text/utf8.h, shared with the decoders.
#include "platform/text.h"

#include "text/utf8.h"

namespace quenlet::platform {

// The template argument picks the code unit type of the result; `widen` below runs the same
// conversion with wchar_t.
std::u16string utf8_to_utf16(std::string_view utf8) {
    return text::utf8_to_utf16<char16_t>(utf8);
}
std::string utf16_to_utf8(std::u16string_view utf16) {
    return text::utf16_to_utf8(utf16);
}
bool is_valid_utf16(std::u16string_view utf16) {
    return text::is_valid_utf16(utf16);
}

#ifdef _WIN32
// Each wchar_t has to hold one UTF-16 code unit, so a platform with wider ones must fail to
// compile.
static_assert(sizeof(wchar_t) == 2);
std::wstring widen(std::string_view utf8) {
    return text::utf8_to_utf16<wchar_t>(utf8);
}
std::string narrow(std::wstring_view utf16) {
    return text::utf16_to_utf8(utf16);
}
#endif

}  // namespace quenlet::platform
