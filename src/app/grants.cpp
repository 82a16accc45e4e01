// The grant table of window "main", fixed at build time: the product's
// published permission list, kept whole (see grants.h).
#include "app/grants.h"

#include <algorithm>
#include <array>

namespace quenlet::app {
namespace {

// The size is written out, so it must change with the list. One entry too many does not compile,
// but one too few leaves an empty string at the end, and is_granted would then accept an empty
// name. The counts in the group comments add up to 94: 29 + 4 + 5 + 2 + 6 + 4 + 5 + 8 + 1 + 20 +
// 10.
constexpr std::array<std::string_view, 94> kGranted = {
    // window (29)
    "window:close",
    "window:minimize",
    "window:start_dragging",
    "window:available_monitors",
    "window:current_monitor",
    "window:primary_monitor",
    "window:monitor_from_point",
    "window:cursor_position",
    "window:all_windows",
    "window:inner_position",
    "window:inner_size",
    "window:outer_position",
    "window:outer_size",
    "window:scale_factor",
    "window:theme",
    "window:title",
    "window:internal_toggle_maximize",
    "window:is_always_on_top",
    "window:is_closable",
    "window:is_decorated",
    "window:is_enabled",
    "window:is_focused",
    "window:is_full_screen",
    "window:is_maximizable",
    "window:is_maximized",
    "window:is_minimizable",
    "window:is_minimized",
    "window:is_resizable",
    "window:is_visible",
    // webview (4)
    "webview:all_webviews",
    "webview:webview_position",
    "webview:webview_size",
    "webview:toggle_devtools",
    // dialog (5)
    "dialog:ask",
    "dialog:confirm",
    "dialog:message",
    "dialog:open",
    "dialog:save",
    // opener (2)
    "opener:open_url",
    "opener:reveal_item_in_dir",
    // app (6)
    "app:bundle_type",
    "app:identifier",
    "app:version",
    "app:shell_version",
    "app:register_listener",
    "app:remove_listener",
    // event (4)
    "event:emit",
    "event:emit_to",
    "event:listen",
    "event:unlisten",
    // image (5)
    "image:from_bytes",
    "image:from_path",
    "image:new",
    "image:pixel_data",
    "image:size",
    // path (8)
    "path:base_name",
    "path:directory_name",
    "path:extension_name",
    "path:is_absolute",
    "path:join",
    "path:normalize",
    "path:resolve",
    "path:resolve_directory",
    // resources (1)
    "resources:close",
    // menu (20)
    "menu:new",
    "menu:append",
    "menu:prepend",
    "menu:insert",
    "menu:remove",
    "menu:remove_at",
    "menu:items",
    "menu:get",
    "menu:popup",
    "menu:create_default",
    "menu:set_as_app_menu",
    "menu:set_as_window_menu",
    "menu:text",
    "menu:set_text",
    "menu:is_enabled",
    "menu:set_enabled",
    "menu:set_accelerator",
    "menu:is_checked",
    "menu:set_checked",
    "menu:set_icon",
    // tray (10)
    "tray:new",
    "tray:get_by_id",
    "tray:remove_by_id",
    "tray:set_icon",
    "tray:set_menu",
    "tray:set_tooltip",
    "tray:set_title",
    "tray:set_visible",
    "tray:set_temp_dir_path",
    "tray:set_icon_as_template",
};

}  // namespace

// The span and the texts it leads to live in static storage, so callers may keep them for the
// whole run. The order is that of the table, grouped by prefix and not sorted, so a binary search
// over it would miss entries.
std::span<const std::string_view> granted_operations() {
    return kGranted;
}

// The whole name must match, prefix included and case-sensitive; there are no wildcards.
// "menu:is_enabled" and "window:is_enabled" are separate grants, "window" alone grants nothing,
// and any name not listed is refused.
bool is_granted(std::string_view operation) {
    return std::find(kGranted.begin(), kGranted.end(), operation) != kGranted.end();
}

}  // namespace quenlet::app
