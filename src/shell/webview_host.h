// The window shell: window "main" hosting WebView2, serving the built-in
// files, the page channel and the shell's own operations. Windows only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "install/progress.h"
#include "shell/channel.h"

namespace quenlet::shell {

// The window class of window "main"; a second start looks for it.
inline constexpr wchar_t kMainWindowClass[] = L"quenlet.main";

struct ServedResource {
    std::vector<uint8_t> bytes;
    std::string content_type;
};

struct WindowSettings {
    std::wstring title;
    int width = 0;  // client area, logical pixels
    int height = 0;
    std::span<const uint8_t> icon_rgba;  // square, icon_size x icon_size
    int icon_size = 0;
};

struct ShellConfig {
    WindowSettings window;
    std::string app_origin;     // e.g. "http://quenlet.localhost"
    std::string start_url;      // what the window opens
    bool serve_builtin = true;  // false: a development server provides the page
    bool dev_tools = false;     // also the default context menus
    std::function<std::expected<ServedResource, std::string>(std::string_view uri)> serve;
    std::function<bool(std::string_view name)> is_granted;
    // The command dispatcher. Runs on the shell's command thread, one call
    // at a time; `progress` sends the page install progress events.
    std::function<std::optional<CommandResult>(std::string_view name, std::string_view args_json,
                                               const install::InstallProgress& progress)>
        dispatch;
};

// Why the shell could not run.
struct ShellError {
    std::string text;
    bool runtime_missing = false;
};

// Creates the window and runs the event loop until window "main" is closed.
// Shows the missing-runtime dialog itself before returning that failure. The
// web view's data folder (%LOCALAPPDATA%\quenlet\WebView2) exists only for
// the window's life: once the runtime's browser processes have exited, or
// after a few seconds at most, it is removed.
std::expected<void, ShellError> run_shell(const ShellConfig& config);

}  // namespace quenlet::shell
