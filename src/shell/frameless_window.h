// The frameless window's own behaviour: no caption, the system's sizing
// borders and shadow kept, a thin band along the top that is the top sizing
// edge, and a size that follows the monitor's scale. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>

namespace quenlet::shell {

// Per-monitor DPI awareness, the newest the system offers.
void set_dpi_awareness();

// An icon from square RGBA pixels; null when they do not fit `size`.
HICON icon_from_rgba(std::span<const uint8_t> rgba, int size);

// The shadow, and the client area (`width` x `height` logical pixels at the
// window's scale) centred in the work area of the primary monitor.
void place_frameless(HWND window, int width, int height);

// Height in physical pixels of the band above the web view (0 when maximized).
int top_band(HWND window);

// Answers the messages that make the window frameless (caption removal, hit
// testing, the band's painting, moves between monitors of other scales);
// nothing for every other message, which the caller handles.
std::optional<LRESULT> handle_frame_message(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);

}  // namespace quenlet::shell
