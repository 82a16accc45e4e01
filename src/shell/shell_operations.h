// The shell operations this shell implements for the page: the folder and
// file picker, message dialogs, the URL opener and the window operations.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "shell/channel.h"

namespace quenlet::shell {

// Runs operation `name` for window `window`; nothing when not implemented.
// Window operations that would block (moving, closing) are posted so that the
// reply reaches the page first.
std::optional<ShellReply> run_shell_operation(HWND window, std::string_view name,
                                              std::string_view args_json);

// Opens an http, https, mailto or tel address with the system's handler.
std::optional<std::string> open_with_system(std::string_view url);

}  // namespace quenlet::shell
