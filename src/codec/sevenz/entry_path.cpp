// Entry path checks: nothing an archive names may land outside the folder it
// is extracted into, on Windows or POSIX.
#include "codec/sevenz/entry_path.h"

#include <array>
#include <cctype>

namespace quenlet::codec {
namespace {

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

bool is_device_name(std::string_view component) {
    // The device is named by the part before the first dot ("nul.txt" is NUL).
    const std::string base = upper_ascii(component.substr(0, component.find('.')));
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    for (const auto name : kPlain)
        if (base == name) return true;
    if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
        base[3] >= '0' && base[3] <= '9')
        return true;
    // COM and LPT with superscript digits ¹ ² ³ (UTF-8 C2 B9, C2 B2, C2 B3).
    if (base.size() == 5 && (base.starts_with("COM") || base.starts_with("LPT")) &&
        static_cast<unsigned char>(base[3]) == 0xC2) {
        const auto d = static_cast<unsigned char>(base[4]);
        return d == 0xB9 || d == 0xB2 || d == 0xB3;
    }
    return false;
}

}  // namespace

std::expected<std::string, std::string> safe_entry_path(std::string_view stored) {
    auto refuse = [&](const char* why) {
        return std::unexpected("unsafe path in archive: '" + std::string(stored) + "' (" + why +
                               ")");
    };
    if (stored.empty()) return refuse("empty name");
    if (stored.front() == '/' || stored.front() == '\\') return refuse("absolute path");
    std::string out;
    out.reserve(stored.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = stored.find_first_of("/\\", start);
        const std::string_view part = stored.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty()) return refuse("empty component");
        if (part == "." || part == "..") return refuse("relative component");
        for (const char ch : part) {
            if (ch == ':') return refuse("drive or stream separator");
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                return refuse("control character");
        }
        if (part.back() == '.' || part.back() == ' ') return refuse("trailing dot or space");
        if (is_device_name(part)) return refuse("device name");
        if (!out.empty()) out += '/';
        out += part;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace quenlet::codec
