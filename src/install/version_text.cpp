/*
 * Scans the manifest line by line as plain text, without parsing its structure, and returns at the
 * first line that yields a value. Trimming works on decoded UTF-8, so a multi-byte space such as
 * U+3000 goes whole and malformed bytes stay.
 */
#include "install/version_text.h"

#include <cstdint>

#include "text/utf8.h"

namespace quenlet::install {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// A white-space character that starts at s[at] and ends at s[at + length]:
// ill-formed text is never white space.
bool white_space_at(std::string_view s, size_t at, size_t length) {
    const text::Utf8Char c = text::decode_utf8(s, at);
    return c.valid && c.length == length && is_white_space(c.code_point);
}

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        const text::Utf8Char c = text::decode_utf8(s, 0);
        if (!c.valid || !is_white_space(c.code_point)) break;
        s.remove_prefix(c.length);
    }
    while (!s.empty()) {
        // Step back over continuation bytes to the start of the last sequence.
        size_t start = s.size() - 1;
        // Three steps back at most, as a UTF-8 sequence has up to four bytes. With "1" before E3
        // 80 80 (U+3000), `start` moves from 3 to 1, giving length 3.
        while (start > 0 && s.size() - start < 4 &&
               (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80) {
            --start;
        }
        if (!white_space_at(s, start, s.size() - start)) break;
        s.remove_suffix(s.size() - start);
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
        // The cut can leave a trailing space or nothing: "version: 1.4.2 +7" gives "v1.4.2", while
        // "version: +7" is passed over and the search goes on.
        value = trim(value.substr(0, value.find('+')));
        if (value.empty()) continue;
        std::string out(1, 'v');
        out.append(value);
        return out;
    }
    return "v0.1.0";
}

}  // namespace quenlet::install
