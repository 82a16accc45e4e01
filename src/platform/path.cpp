/*
 * Joins paths and tests whether they are fully qualified, looking at the text alone and never at
 * the disk. Each rule is written once as a template, so the narrow and wide overloads cannot drift
 * apart.
 */
#include "platform/path.h"

#include "text/ascii.h"
#include "text/windows_names.h"

namespace quenlet::platform {
namespace {

using text::is_separator;

template <class Char>
std::basic_string<Char> join(std::basic_string_view<Char> left,
                             std::basic_string_view<Char> right) {
    std::basic_string<Char> out(left);
    // "C:\a" and "b" give "C:\a\b", while "C:\" and "b" gain no second backslash. `right` is
    // appended unchanged, even if it starts with a separator.
    if (!out.empty() && !is_separator(out.back())) out.push_back(Char('\\'));
    out.append(right);
    return out;
}

template <class Char>
bool fully_qualified(std::basic_string_view<Char> path) {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;
    return path.size() >= 3 && text::is_ascii_letter(path[0]) && path[1] == Char(':') &&
           is_separator(path[2]);
}

}  // namespace

bool is_fully_qualified(std::string_view path) {
    return fully_qualified(path);
}

std::string join_path(std::string_view left, std::string_view right) {
    return join(left, right);
}

std::wstring join_path(std::wstring_view left, std::wstring_view right) {
    return join(left, right);
}

bool is_fully_qualified(std::wstring_view path) {
    return fully_qualified(path);
}

}  // namespace quenlet::platform
