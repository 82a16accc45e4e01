// Path joining by the Windows rule: one backslash between the parts unless the
// left part is empty or already ends in a separator ('\' or '/').
#pragma once

#include <string>
#include <string_view>

namespace quenlet::platform {

std::string join_path(std::string_view left, std::string_view right);

#ifdef _WIN32
std::wstring join_path(std::wstring_view left, std::wstring_view right);
#endif

}  // namespace quenlet::platform
