// The application context fixed at build time: the window table, the window
// icon, and the origin and address the window opens (the built-in page, or in
// a development build the development server).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quenlet::app {

// One window of the configuration (there is exactly one, "main").
struct WindowEntry {
    std::string_view label;
    std::string_view title;
    int width;  // inner size, logical pixels
    int height;
};

struct AppContext {
    std::span<const WindowEntry> windows;
    std::span<const uint8_t> window_icon_rgba;
    int window_icon_size = 0;
    std::string_view app_origin;  // whose pages get the grants
    std::string start_url;
    bool dev_server = false;  // the page comes from the development server
};

// Builds and checks the context; an error text when the built-in data is
// inconsistent (so a broken build fails at start-up, not later).
std::expected<AppContext, std::string> build_app_context();

// The window labelled "main".
const WindowEntry* main_window(const AppContext& context);

}  // namespace quenlet::app
