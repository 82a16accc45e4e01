// The built-in configuration of the installer's shell.
#include "app/app_context.h"

#include <array>

#include "app/window_icon.h"
#include "shell/asset_resolver.h"

namespace quenlet::app {
namespace {

constexpr std::array<WindowEntry, 1> kWindows = {{
    {.label = "main", .title = "quenlet", .width = 800, .height = 600},
}};

#ifdef QUENLET_DEV_SERVER
// This one constant switches both the origin and the start address in build_app_context, so the
// page that opens always belongs to the origin recorded beside it.
constexpr bool kDevServer = true;
#else
constexpr bool kDevServer = false;
#endif
// Where `npm run dev` serves the page (ui/vite.config.js).
constexpr std::string_view kDevServerOrigin = "http://127.0.0.1:1420";

}  // namespace

std::expected<AppContext, std::string> build_app_context() {
    AppContext context{
        .windows = kWindows,
        .window_icon_rgba = kWindowIconRgba,
        .window_icon_size = kWindowIconSize,
        .app_origin = kDevServer ? kDevServerOrigin : shell::kAppOrigin,
        // The entry "index.html" is opened as the bare origin root.
        .start_url = std::string(kDevServer ? kDevServerOrigin : shell::kAppOrigin) + "/",
        .dev_server = kDevServer,
    };
    // The pointer leads into the static window table, not into the local context, which only holds
    // a span over it.
    const WindowEntry* window = main_window(context);
    if (!window) return std::unexpected("the window table has no window \"main\"");
    if (window->width <= 0 || window->height <= 0)
        return std::unexpected("window \"main\" has no size");
    // Four bytes per pixel: a side of 32 needs exactly 4096 bytes. The cast comes first so that
    // the whole product is computed in size_t rather than int.
    if (context.window_icon_rgba.size() !=
        static_cast<size_t>(context.window_icon_size) * context.window_icon_size * 4)
        return std::unexpected("the window icon is not a square RGBA image");
    return context;
}

// Null when no entry has the label, so callers must test the result. It stays usable as long as
// the table behind the span does.
const WindowEntry* main_window(const AppContext& context) {
    for (const WindowEntry& window : context.windows)
        if (window.label == "main") return &window;
    return nullptr;
}

}  // namespace quenlet::app
