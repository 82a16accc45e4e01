#include "platform/path.h"

namespace quenlet::platform {
namespace {

template <class Char>
std::basic_string<Char> join(std::basic_string_view<Char> left,
                             std::basic_string_view<Char> right) {
    std::basic_string<Char> out(left);
    if (!out.empty() && out.back() != Char('\\') && out.back() != Char('/'))
        out.push_back(Char('\\'));
    out.append(right);
    return out;
}

template <class Char>
bool is_separator(Char c) {
    return c == Char('\\') || c == Char('/');
}

template <class Char>
bool fully_qualified(std::basic_string_view<Char> path) {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;
    const bool letter = path.size() >= 3 && ((path[0] >= Char('A') && path[0] <= Char('Z')) ||
                                             (path[0] >= Char('a') && path[0] <= Char('z')));
    return letter && path[1] == Char(':') && is_separator(path[2]);
}

}  // namespace

bool is_fully_qualified(std::string_view path) {
    return fully_qualified(path);
}

std::string join_path(std::string_view left, std::string_view right) {
    return join(left, right);
}

#ifdef _WIN32
std::wstring join_path(std::wstring_view left, std::wstring_view right) {
    return join(left, right);
}

bool is_fully_qualified(std::wstring_view path) {
    return fully_qualified(path);
}
#endif

}  // namespace quenlet::platform
