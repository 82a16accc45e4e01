#include "shell/frameless_window.h"

#include <dwmapi.h>
#include <windowsx.h>

namespace quenlet::shell {
namespace {

// dwmapi.dll is no known DLL: imported statically, it would be looked for
// beside the program first. Loaded here from the system folder only.
void extend_frame_into_client_area(HWND window) {
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dwm) return;
    using ExtendFn = HRESULT(WINAPI*)(HWND, const MARGINS*);
    if (auto extend = reinterpret_cast<ExtendFn>(
            reinterpret_cast<void*>(GetProcAddress(dwm, "DwmExtendFrameIntoClientArea")))) {
        const MARGINS margins{0, 0, 1, 0};
        extend(window, &margins);
    }
}

UINT window_dpi(HWND window) {
    using GetDpiFn = UINT(WINAPI*)(HWND);
    static auto get_dpi = reinterpret_cast<GetDpiFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = get_dpi ? get_dpi(window) : 0;
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
    }
    return dpi ? dpi : 96;
}

// The sizing frame that stays around the client area (left, right, bottom);
// the caption is removed, so the top has none.
RECT frame_margins(DWORD style, UINT dpi) {
    RECT rect{0, 0, 0, 0};
    using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static auto adjust_for_dpi = reinterpret_cast<AdjustFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (adjust_for_dpi)
        adjust_for_dpi(&rect, style, FALSE, 0, dpi);
    else
        AdjustWindowRectEx(&rect, style, FALSE, 0);
    return RECT{-rect.left, 0, rect.right, rect.bottom};
}

// Height, in logical pixels, of the band along the top of the client area
// that the web view leaves free: the caption (and with it the top sizing
// border) is gone, so this band is where the top edge is grabbed.
constexpr int kTopResizeBand = 4;

// The band is painted like the page's title bar below it (light or dark, as
// the system's app theme says).
COLORREF top_band_color() {
    DWORD light = 1;
    DWORD size = sizeof light;
    bool dark = RegGetValueW(HKEY_CURRENT_USER,
                             L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                             L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light,
                             &size) == ERROR_SUCCESS &&
                light == 0;
    return dark ? RGB(0x2f, 0x2f, 0x2f) : RGB(0xff, 0xff, 0xff);
}

// Left, right and bottom edges are the system's sizing borders; the top edge
// is the band above the web view, with the corners as wide as the side borders.
LRESULT hit_test(HWND window, LPARAM lparam) {
    LRESULT hit = DefWindowProcW(window, WM_NCHITTEST, 0, lparam);
    if (hit != HTCLIENT) return hit;
    POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ScreenToClient(window, &point);
    if (point.y >= top_band(window)) return hit;
    RECT client{};
    GetClientRect(window, &client);
    LONG corner =
        frame_margins(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), window_dpi(window))
            .left;
    if (point.x < corner) return HTTOPLEFT;
    if (point.x >= client.right - corner) return HTTOPRIGHT;
    return HTTOP;
}

void paint_top_band(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT band{};
    GetClientRect(window, &band);
    band.bottom = band.top + top_band(window);
    if (band.bottom > band.top) {
        HBRUSH brush = CreateSolidBrush(top_band_color());
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
    EndPaint(window, &paint);
}

}  // namespace

void set_dpi_awareness() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    if (auto set_context = reinterpret_cast<SetContextFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))) {
        // Per-monitor v2, else v1 (handles -4 and -3).
        if (set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4))) ||
            set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-3))))
            return;
    }
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        using SetAwarenessFn = HRESULT(WINAPI*)(int);
        if (auto set_awareness = reinterpret_cast<SetAwarenessFn>(
                reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness"))))
            if (SUCCEEDED(set_awareness(2))) return;
    }
    SetProcessDPIAware();
}

HICON icon_from_rgba(std::span<const uint8_t> rgba, int size) {
    if (size <= 0 || rgba.size() != static_cast<size_t>(size) * size * 4) return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size;  // top-down rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color) return nullptr;
    auto* out = static_cast<uint8_t*>(bits);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        out[i] = rgba[i + 2];
        out[i + 1] = rgba[i + 1];
        out[i + 2] = rgba[i];
        out[i + 3] = rgba[i + 3];
    }
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

// Maximized there is no edge to drag, and the page gets the whole client area.
int top_band(HWND window) {
    if (IsZoomed(window)) return 0;
    return MulDiv(kTopResizeBand, static_cast<int>(window_dpi(window)), 96);
}

void place_frameless(HWND window, int width, int height) {
    extend_frame_into_client_area(window);
    // Client area in physical pixels for the monitor's scale, centred in the
    // work area of the primary monitor.
    UINT dpi = window_dpi(window);
    int physical_width = MulDiv(width, static_cast<int>(dpi), 96);
    int physical_height = MulDiv(height, static_cast<int>(dpi), 96);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    int left = work.left + (work.right - work.left - physical_width) / 2;
    int top = work.top + (work.bottom - work.top - physical_height) / 2;
    RECT frame = frame_margins(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), dpi);
    // The client area is exactly the configured size; the top resize band
    // lies inside it, above the web view.
    SetWindowPos(window, nullptr, left - frame.left, top, physical_width + frame.left + frame.right,
                 physical_height + frame.bottom, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

std::optional<LRESULT> handle_frame_message(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
    switch (message) {
        case WM_NCCALCSIZE:
            if (wparam) {
                // Keep the system's (invisible) sizing borders on the left, right
                // and bottom; drop the caption (the top edge is a band in the
                // client area, see hit_test). Maximized, the frame hangs over
                // the monitor's edge, so keep the top out of sight as well.
                auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                LONG top = params->rgrc[0].top;
                DefWindowProcW(window, message, wparam, lparam);
                RECT frame = frame_margins(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)),
                                           window_dpi(window));
                params->rgrc[0].top = IsZoomed(window) ? top + frame.bottom : top;
                return 0;
            }
            break;
        case WM_NCHITTEST:
            return hit_test(window, lparam);
        case WM_PAINT:
            paint_top_band(window);
            return 0;
        case WM_GETDPISCALEDSIZE: {
            // Asked before a move to a monitor of another scale. The system's
            // own answer assumes the caption and frame of the window's style;
            // ours has no caption, so the size is worked out here: the client
            // area scaled, plus the sizing borders at the new scale.
            if (IsZoomed(window)) break;
            UINT new_dpi = static_cast<UINT>(wparam);
            auto* size = reinterpret_cast<SIZE*>(lparam);
            RECT client{};
            GetClientRect(window, &client);
            UINT dpi = window_dpi(window);
            RECT frame =
                frame_margins(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), new_dpi);
            size->cx = MulDiv(client.right, static_cast<int>(new_dpi), static_cast<int>(dpi)) +
                       frame.left + frame.right;
            size->cy = MulDiv(client.bottom, static_cast<int>(new_dpi), static_cast<int>(dpi)) +
                       frame.bottom;
            return TRUE;
        }
        case WM_DPICHANGED: {
            auto* suggested = reinterpret_cast<RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SETTINGCHANGE:
            // The system's light/dark switch: the band takes the new colour
            // at once, as the page below it does.
            if (lparam && lstrcmpW(reinterpret_cast<LPCWSTR>(lparam), L"ImmersiveColorSet") == 0) {
                RECT band{};
                GetClientRect(window, &band);
                band.bottom = band.top + top_band(window);
                InvalidateRect(window, &band, FALSE);
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace quenlet::shell
