#include "platform/path_check.h"

#include <array>
#include <cctype>

namespace quenlet::platform {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Windows maps these names to devices in every folder, with any extension
// ("NUL.txt" is the null device too); COM and LPT also take the superscript
// digits ¹ ² ³.
bool is_reserved_device(std::string_view component) {
    const std::string_view stem = component.substr(0, component.find('.'));
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    for (const auto name : kPlain)
        if (equals_ignoring_case(stem, name)) return true;
    if (stem.size() < 4) return false;
    const std::string_view head = stem.substr(0, 3);
    if (!equals_ignoring_case(head, "COM") && !equals_ignoring_case(head, "LPT")) return false;
    const std::string_view digit = stem.substr(3);
    if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// Appends piece by piece: g++ 12 misreads chained string concatenation here
// as an overlapping copy (-Wrestrict).
std::string fault(std::string_view lead, std::string_view name, std::string_view reason) {
    std::string out;
    out.reserve(lead.size() + name.size() + reason.size() + 3);
    out.append(lead).append(" \"").append(name).append("\" ").append(reason);
    return out;
}

std::expected<void, std::string> check_component(std::string_view component) {
    if (component.empty() || component == "." || component == "..") return {};
    if (component.back() == '.' || component.back() == ' ')
        return std::unexpected(fault("path component", component, "ends in a dot or a space"));
    if (is_reserved_device(component))
        return std::unexpected(fault("path component", component, "names a reserved device"));
    return {};
}

}  // namespace

std::expected<void, std::string> check_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return std::unexpected("path contains a NUL character");
    if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) &&
        (path[2] == '?' || path[2] == '.') && is_separator(path[3])) {
        // "\\.\" opens the device namespace (pipes, volumes, COM1): no place
        // for the engine's files or for a link's target.
        if (path[2] == '.')
            return std::unexpected(fault("path", path, "is a device path, not a file path"));
        // "\\?\" is no component of its own.
        path.remove_prefix(4);
    }
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        if (auto checked = check_component(path.substr(start, end - start)); !checked)
            return checked;
        start = end + 1;
    }
    return {};
}

std::expected<void, std::string> check_file_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos)
        return std::unexpected("name contains a NUL character");
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(fault("name", name, "is not a file name"));
    for (const char c : name) {
        if (is_separator(c) || c == ':')
            return std::unexpected(fault("name", name, "is not one plain file name"));
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::unexpected("name contains a control character");
    }
    return check_component(name);
}

}  // namespace quenlet::platform
