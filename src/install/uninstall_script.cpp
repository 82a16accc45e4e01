#include "install/uninstall_script.h"

#include "install/product.h"

namespace quenlet::install {
namespace {

// The line that sends the shutdown request to the running application's
// pipe, as try_shutdown_app does, is these pieces around the pipe's name and
// the request; silent when nothing listens.
constexpr std::string_view kBeforeRequest =
    "'; try { $fs=[System.IO.File]::Open($pipe,[System.IO.FileMode]::Open,[System.IO.FileAccess]::"
    "ReadWrite); $bytes=[System.Text.Encoding]::UTF8.GetBytes('";
constexpr std::string_view kAfterRequest =
    "'); $fs.Write($bytes,0,$bytes.Length); $fs.Flush(); $fs.Close() } catch {}\" >nul 2>&1";

// The console's code page before the script changes it, taken from chcp's
// text in any language ("Active code page: 437", "Aktive Codepage: 850.").
constexpr std::string_view kKeepCodePage =
    "for /f \"tokens=2 delims=:.\" %%c in ('chcp') do set \"QUENLET_CODE_PAGE=%%c\"";

// Removes the install folder, retrying while its files are still held, and
// only then lets the uninstall entry return: a reinstall that a package
// manager starts right after it can never be removed by it. The script's own
// file goes with the folder; everything after the removal is on the same line,
// which cmd.exe has read whole before it runs any of it. The console gets
// its code page back.
constexpr std::string_view kRemoveFolder =
    "powershell -NoProfile -Command \"$target=$env:TARGET_DIR; for($i=0;$i -lt 30;$i++){ try { "
    "Remove-Item -LiteralPath $target -Recurse -Force -ErrorAction Stop; break } catch { "
    "Start-Sleep -Milliseconds 500 } }\" & chcp %QUENLET_CODE_PAGE% >nul 2>&1 & exit /b 0";

// Inside double quotes only `%` is special to cmd.exe; doubling it makes it
// literal.
void append_literal(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '%') out += '%';
        out += c;
    }
}

}  // namespace

std::string uninstall_script_text(std::string_view install_folder, std::string_view other_desktop) {
    const std::string_view link = product::kShortcutFile.text();
    std::string out;
    const auto line = [&out](auto... parts) {
        ((out += parts), ...);
        out += "\r\n";
    };
    line("@echo off");
    line("setlocal");
    line(kKeepCodePage);
    line("chcp 65001 >nul 2>&1");
    line("powershell -NoProfile -Command \"$pipe='", product::kShutdownPipe.text(), kBeforeRequest,
         product::kShutdownRequest.text(), kAfterRequest);
    line("timeout /t 2 /nobreak >nul");
    line("taskkill /IM ", product::kMainExecutable.text(), " /F >nul 2>&1");
    line("del /f /q \"%USERPROFILE%\\Desktop\\", link, "\" >nul 2>&1");
    line("del /f /q \"%PUBLIC%\\Desktop\\", link, "\" >nul 2>&1");
    if (!other_desktop.empty()) {
        out += "del /f /q \"";
        append_literal(out, other_desktop);
        if (!other_desktop.ends_with('\\')) out += '\\';
        line(link, "\" >nul 2>&1");
    }
    line("del /f /q \"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\", link, "\" >nul 2>&1");
    line("del /f /q \"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\", link,
         "\" >nul 2>&1");
    line("reg delete \"HKCU\\", product::kUninstallKey.text(), "\" /f >nul 2>&1");
    out += "set \"TARGET_DIR=";
    append_literal(out, install_folder);
    line("\"");
    // A folder that is the current one of a process cannot be removed: the
    // script may have been started from inside the install folder.
    line("cd /d \"%SystemRoot%\"");
    line(kRemoveFolder);
    line("exit /b 0");
    return out;
}

std::string_view cmd_variable_in(std::string_view install_folder) {
    size_t open = std::string_view::npos;
    for (size_t at = 0; at < install_folder.size(); ++at) {
        const char c = install_folder[at];
        if (c == '\\' || c == '/') {
            open = std::string_view::npos;
        } else if (c == '%') {
            if (open != std::string_view::npos && at > open + 1)
                return install_folder.substr(open, at - open + 1);
            open = at;
        }
    }
    return {};
}

}  // namespace quenlet::install
