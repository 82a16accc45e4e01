// ASCII letter case, the only case folding applied to device names,
// command-line switches, URL schemes and file extensions here (bytes and
// code units outside A-Z and a-z never change), and hexadecimal digits. For
// any character type.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenlet::text {

template <class Char>
constexpr Char ascii_lower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <class Char>
constexpr Char ascii_upper(Char c) {
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <class Char>
constexpr bool is_ascii_letter(Char c) {
    return ascii_lower(c) >= Char('a') && ascii_lower(c) <= Char('z');
}

template <class Char>
constexpr bool equals_ignoring_ascii_case(std::basic_string_view<Char> a,
                                          std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return equals_ignoring_ascii_case<char>(a, b);
}

// The hexadecimal digit for the low four bits of `value`: 0-9, then a-f, or
// A-F when `upper`.
template <class Char = char>
constexpr Char hex_digit(unsigned value, bool upper = false) {
    const unsigned v = value & 15;
    return v < 10 ? static_cast<Char>(Char('0') + v)
                  : static_cast<Char>((upper ? Char('A') : Char('a')) + (v - 10));
}

// 0-15 for a hexadecimal digit in either case, else -1.
template <class Char>
constexpr int hex_digit_value(Char c) {
    if (c >= Char('0') && c <= Char('9')) return static_cast<int>(c - Char('0'));
    const Char lower = ascii_lower(c);
    if (lower >= Char('a') && lower <= Char('f')) return static_cast<int>(lower - Char('a')) + 10;
    return -1;
}

}  // namespace quenlet::text
