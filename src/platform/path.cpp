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

}  // namespace

std::string join_path(std::string_view left, std::string_view right) {
    return join(left, right);
}

#ifdef _WIN32
std::wstring join_path(std::wstring_view left, std::wstring_view right) {
    return join(left, right);
}
#endif

}  // namespace quenlet::platform
