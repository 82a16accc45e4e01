/*
 * Escapes UTF-16 text into a quoted UTF-8 literal, unit by unit. Valid surrogate pairs are taken
 * first, so a surrogate that gets past that test is unpaired and is written as hex, like a control
 * character without a short escape.
 */
#include "install/quoted_literal.h"

#include <cstdint>

#include "text/ascii.h"
#include "text/utf8.h"

namespace quenlet::install {

std::string quoted_literal(std::u16string_view value) {
    std::string out = "\"";
    for (size_t i = 0; i < value.size(); ++i) {
        const char16_t u = value[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
            value[i + 1] <= 0xDFFF) {
            out += text::utf16_to_utf8<char16_t>(value.substr(i, 2));
            ++i;
            continue;
        }
        // Each `continue` here goes on with the for loop, past the code after the switch; only the
        // default case reaches that code.
        switch (u) {
            case u'\\':
                out += "\\\\";
                continue;
            case u'"':
                out += "\\\"";
                continue;
            case u'\t':
                out += "\\t";
                continue;
            case u'\r':
                out += "\\r";
                continue;
            case u'\n':
                out += "\\n";
                continue;
            case u'\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        if (surrogate || control) {
            std::string digits;
            for (uint32_t v = u; v != 0 || digits.empty(); v >>= 4)
                digits.insert(digits.begin(), text::hex_digit(v));
            out += "\\u{" + digits + "}";
        } else {
            out += text::utf16_to_utf8<char16_t>(value.substr(i, 1));
        }
    }
    out += '"';
    return out;
}

}  // namespace quenlet::install
