#include "install/version_text.h"

#include <cstdint>

namespace quenlet::install {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence starting with `lead`; 0 for a byte that cannot
// start one. Ill-formed text is never white space, so a rough decode will do.
size_t sequence_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The code point at `at` if a well-formed sequence of `length` bytes is there.
bool decode_at(std::string_view s, size_t at, size_t length, char32_t& out) {
    if (length == 0 || at + length > s.size()) return false;
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[at + k]); };
    char32_t cp = length == 1 ? b(0) : b(0) & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((b(k) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    out = cp;
    return true;
}

std::string_view trim(std::string_view s) {
    for (;;) {
        char32_t cp = 0;
        const size_t length = s.empty() ? 0 : sequence_length(static_cast<uint8_t>(s[0]));
        if (!decode_at(s, 0, length, cp) || !is_white_space(cp)) break;
        s.remove_prefix(length);
    }
    for (;;) {
        if (s.empty()) break;
        // Step back over continuation bytes to the start of the last sequence.
        size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 &&
               (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80) {
            --start;
        }
        char32_t cp = 0;
        const size_t length = sequence_length(static_cast<uint8_t>(s[start]));
        if (start + length != s.size() || !decode_at(s, start, length, cp) || !is_white_space(cp)) {
            break;
        }
        s.remove_suffix(length);
    }
    return s;
}

}  // namespace

std::string version_from_manifest(std::string_view manifest) {
    constexpr std::string_view kKey = "version:";
    while (!manifest.empty()) {
        const size_t end = manifest.find('\n');
        std::string_view line = manifest.substr(0, end);
        manifest.remove_prefix(end == manifest.npos ? manifest.size() : end + 1);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = trim(line);
        if (!line.starts_with(kKey)) continue;
        std::string_view value = trim(line.substr(kKey.size()));
        value = trim(value.substr(0, value.find('+')));
        if (value.empty()) continue;
        std::string out(1, 'v');
        out.append(value);
        return out;
    }
    return "v0.1.0";
}

}  // namespace quenlet::install
