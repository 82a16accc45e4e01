// Who this installer installs: the names by which the application's folders,
// files, registry key, shortcuts and running copy are found, and the names
// by which one installer finds another. Everything else refers to these.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenlet::install::product {

// An ASCII name in both forms the code needs: UTF-8 for texts (messages, the
// uninstall script) and UTF-16 for Win32 calls. Made at compile time.
template <std::size_t N>
struct Name {
    consteval Name(const char (&ascii)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            if (static_cast<unsigned char>(ascii[i]) > 0x7F) throw "product names are ASCII";
            utf8[i] = ascii[i];
            utf16[i] = static_cast<wchar_t>(ascii[i]);
        }
    }
    constexpr std::string_view text() const { return {utf8, N - 1}; }
    constexpr std::wstring_view wide() const { return {utf16, N - 1}; }

    char utf8[N] = {};
    wchar_t utf16[N] = {};  // NUL-terminated, for Win32 calls
};

// The sub-folder of the chosen folder that holds everything installed.
inline constexpr Name kInstallFolder{"lumora"};
// The application folder in the install folder; also the one top folder of
// every archive entry.
inline constexpr Name kAppFolder{"Release"};
// The main executable in the application folder, and the process image name
// of a running copy.
inline constexpr Name kMainExecutable{"velmar.exe"};
inline constexpr Name kUninstallScript{"uninstall.bat"};
// The name the list of installed programs shows, and its publisher.
inline constexpr Name kDisplayName{"Lumora"};
// The shortcuts: the page asks for kDisplayName on the desktop, the pipeline
// writes this file into the Start Menu, the uninstall script removes both.
inline constexpr Name kShortcutFile{"Lumora.lnk"};
// Under HKEY_CURRENT_USER.
inline constexpr Name kUninstallKey{
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora"};
// A running copy listens here for the shutdown request: these bytes, the
// whole message.
inline constexpr Name kShutdownPipe{"\\\\.\\pipe\\velmar_shutdown_signal"};
inline constexpr Name kShutdownRequest{"shutdown"};
// The install record in the user's local application-data folder.
inline constexpr Name kInstallRecord{"lumora-install-log.json"};
// Per user session, held by the installer's window: another user's installer
// on the same machine does not count.
inline constexpr Name kInstanceName{"Local\\com.tarvel.quenlet.installer"};
// Held besides by a silent run, which has no window a later start could find.
inline constexpr Name kSilentRunName{"Local\\com.tarvel.quenlet.installer.silent"};

}  // namespace quenlet::install::product
