// Path joining by the Windows rule: one backslash between the parts unless the
// left part is empty or already ends in a separator ('\' or '/').
#pragma once

#include <string>
#include <string_view>

namespace quenlet::platform {

std::string join_path(std::string_view left, std::string_view right);
std::wstring join_path(std::wstring_view left, std::wstring_view right);

// Names one place whatever the current folder and drive are: a drive letter,
// a colon and a separator ("C:\x"), or two separators (UNC, \\?\ and \\.\).
// "C:x" and "\x" depend on the current drive and its current folder.
bool is_fully_qualified(std::string_view path);
bool is_fully_qualified(std::wstring_view path);

}  // namespace quenlet::platform
