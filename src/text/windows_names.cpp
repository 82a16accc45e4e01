/*
 * Checks a single path component, byte by byte and without touching the file system, for names
 * that Win32 would refuse or read differently. The three checks are independent, so a caller that
 * wants all the rules must call each.
 */
#include "text/windows_names.h"

#include <array>

#include "text/ascii.h"

namespace quenlet::text {

bool is_reserved_device_name(std::string_view component) {
    // Cuts at the first dot, so "nul.tar.gz" is tested as "nul"; with no dot, npos keeps the whole
    // component.
    const std::string_view stem = component.substr(0, component.find('.'));
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    for (const auto name : kPlain)
        if (equals_ignoring_ascii_case(stem, name)) return true;
    if (stem.size() < 4) return false;
    const std::string_view head = stem.substr(0, 3);
    if (!equals_ignoring_ascii_case(head, "COM") && !equals_ignoring_ascii_case(head, "LPT"))
        return false;
    // Everything after the three letters must be one digit, so "COM10" is not reserved.
    const std::string_view digit = stem.substr(3);
    if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
    // ¹ ² ³ in UTF-8.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

bool ends_in_dot_or_space(std::string_view component) {
    return !component.empty() && (component.back() == '.' || component.back() == ' ');
}

std::size_t find_refused_character(std::string_view component) {
    for (std::size_t i = 0; i < component.size(); ++i) {
        // Bytes of multi-byte UTF-8 characters are all 0x80 or above.
        const auto c = static_cast<unsigned char>(component[i]);
        // With a signed char, UTF-8 bytes of 0x80 and above would be negative and pass for
        // controls.
        if (c < 0x20 || std::string_view("<>:\"/\\|?*").find(char(c)) != std::string_view::npos)
            return i;
    }
    return std::string_view::npos;
}

}  // namespace quenlet::text
