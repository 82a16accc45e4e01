/*
 * Refuses path texts that Win32 would read as something else, returning the first fault found as a
 * message. check_path splits the text at separators and hands the pieces to check_component;
 * check_file_name applies its stricter rules for a single name first and then uses the same
 * component check.
 */
#include "platform/path_check.h"

#include "text/windows_names.h"

namespace quenlet::platform {
namespace {

using text::is_separator;

// Appends piece by piece: g++ 12 misreads chained string concatenation here
// as an overlapping copy (-Wrestrict).
std::string fault(std::string_view lead, std::string_view name, std::string_view reason) {
    std::string out;
    out.reserve(lead.size() + name.size() + reason.size() + 3);
    out.append(lead).append(" \"").append(name).append("\" ").append(reason);
    return out;
}

std::expected<void, std::string> check_component(std::string_view component) {
    // Empty pieces come from doubled, leading or trailing separators, as in "\\server\share". "."
    // and ".." must pass here, before the trailing-dot test would refuse them.
    if (component.empty() || component == "." || component == "..") return {};
    if (text::ends_in_dot_or_space(component))
        return std::unexpected(fault("path component", component, "ends in a dot or a space"));
    if (text::is_reserved_device_name(component))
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
    // With "a\" the last piece starts at 2, equal to the size, and is empty; substr accepts that
    // position. Stepping past the end then makes `start` 3 and ends the loop.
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
    // These must be refused here, because check_component accepts all three.
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(fault("name", name, "is not a file name"));
    for (const char c : name) {
        // A colon would make the name a drive-relative path ("C:x") or a stream of another file
        // ("a.txt:s").
        if (is_separator(c) || c == ':')
            return std::unexpected(fault("name", name, "is not one plain file name"));
        // Without the cast, bytes from 0x80 up are negative where char is signed, and non-ASCII
        // names would count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::unexpected("name contains a control character");
    }
    return check_component(name);
}

}  // namespace quenlet::platform
