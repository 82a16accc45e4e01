// UTF-8 and UTF-16 by hand, so that every build and every layer shares one
// behaviour. Ill-formed input is never an error: where a conversion is lossy,
// each maximal ill-formed subpart (Unicode's "best practice", as WHATWG
// decoders do) and each unpaired surrogate becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quenlet::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// One character of UTF-8 text.
struct Utf8Char {
    char32_t code_point;  // U+FFFD when not valid
    std::size_t length;   // bytes taken: at least 1, the maximal subpart when not valid
    bool valid;
};

// Decodes the character that starts at s[at]; `at` < s.size().
Utf8Char decode_utf8(std::string_view s, std::size_t at);

// Appends the UTF-8 form of a scalar value (or of a lone surrogate, which
// only callers that copy such a value through on purpose pass).
void append_utf8(std::string& out, char32_t code_point);

// The text with every ill-formed subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

// UTF-16 in any 16-bit code unit type (char16_t, and wchar_t on Windows).
template <class Unit>
std::basic_string<Unit> utf8_to_utf16(std::string_view utf8) {
    static_assert(sizeof(Unit) == 2);
    std::basic_string<Unit> out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = decode_utf8(utf8, i);
        i += c.length;
        if (c.code_point >= 0x10000) {
            const char32_t v = c.code_point - 0x10000;
            out.push_back(static_cast<Unit>(0xD800 + (v >> 10)));
            out.push_back(static_cast<Unit>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<Unit>(c.code_point));
        }
    }
    return out;
}

template <class Unit>
std::string utf16_to_utf8(std::basic_string_view<Unit> utf16) {
    static_assert(sizeof(Unit) == 2);
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char32_t u = static_cast<std::uint16_t>(utf16[i]);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size()) {
            const char32_t u2 = static_cast<std::uint16_t>(utf16[i + 1]);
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

// True when the UTF-16 text holds no unpaired surrogate.
template <class Unit>
bool is_valid_utf16(std::basic_string_view<Unit> s) {
    static_assert(sizeof(Unit) == 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<std::uint16_t>(s[i]);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= s.size()) return false;
            const auto u2 = static_cast<std::uint16_t>(s[i + 1]);
            if (u2 < 0xDC00 || u2 > 0xDFFF) return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace quenlet::text
