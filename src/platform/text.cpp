// UTF-8 <-> UTF-16 conversion by hand, so both builds share one behaviour.
#include "platform/text.h"

#include <cstdint>

namespace quenlet::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at `i`, advancing `i`; ill-formed input gives
// U+FFFD and consumes the maximal subpart (one byte at least), as WHATWG and
// Unicode's "best practice" require.
char32_t decode_utf8(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int need;
    char32_t cp;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return kReplacement;
    }
    ++i;
    for (int k = 0; k < need; ++k) {
        if (i >= s.size()) return kReplacement;
        const uint8_t b = byte(i);
        if (b < lo || b > hi) return kReplacement;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

template <class Char>
std::basic_string<Char> to_utf16(std::string_view utf8) {
    std::basic_string<Char> out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = decode_utf8(utf8, i);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<Char>(0xD800 + (v >> 10)));
            out.push_back(static_cast<Char>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<Char>(cp));
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

template <class Char>
std::string to_utf8(std::basic_string_view<Char> utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char32_t u = static_cast<uint16_t>(utf16[i]);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size()) {
            const char32_t u2 = static_cast<uint16_t>(utf16[i + 1]);
            if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

template <class Char>
bool valid_utf16(std::basic_string_view<Char> s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const uint16_t u = static_cast<uint16_t>(s[i]);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= s.size()) return false;
            const uint16_t u2 = static_cast<uint16_t>(s[i + 1]);
            if (u2 < 0xDC00 || u2 > 0xDFFF) return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
    return to_utf16<char16_t>(utf8);
}
std::string utf16_to_utf8(std::u16string_view utf16) {
    return to_utf8(utf16);
}
bool is_valid_utf16(std::u16string_view utf16) {
    return valid_utf16(utf16);
}

#ifdef _WIN32
static_assert(sizeof(wchar_t) == 2);
std::wstring widen(std::string_view utf8) {
    return to_utf16<wchar_t>(utf8);
}
std::string narrow(std::wstring_view utf16) {
    return to_utf8(utf16);
}
#endif

}  // namespace quenlet::platform
