/*
 * Decodes UTF-8 one character at a time and encodes code points back, holding no state between
 * calls. The lossy copy walks its input by the length each decode reports; that length is at least
 * 1 even for bad bytes, so the walk always ends. Valid sequences are copied as they stand and bad
 * ones become U+FFFD.
 */
#include "text/utf8.h"

namespace quenlet::text {

Utf8Char decode_utf8(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(at);
    if (b0 < 0x80) return {b0, 1, true};
    int need;
    char32_t cp;
    // The range of the second byte rules out overlong forms, surrogates and
    // values past U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms: C0 80 would spell
    // U+0000 in two bytes.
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
        return {kReplacement, 1, false};
    }
    std::size_t length = 1;
    for (int k = 0; k < need; ++k) {
        const std::size_t i = at + length;
        // The byte that breaks the sequence is not counted, so the caller decodes it afresh: E2 82
        // 41 gives length 2, then "A".
        if (i >= s.size() || byte(i) < lo || byte(i) > hi) return {kReplacement, length, false};
        // Only the second byte has a narrowed range; later ones take any continuation byte.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (byte(i) & 0x3F);
        ++length;
    }
    return {cp, length, true};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00E9 becomes C3 A9: the top bits 3 go under C0, the low six bits 29 under 80.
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

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char c = decode_utf8(s, i);
        if (c.valid)
            out.append(s.substr(i, c.length));
        else
            append_utf8(out, kReplacement);
        i += c.length;
    }
    return out;
}

}  // namespace quenlet::text
