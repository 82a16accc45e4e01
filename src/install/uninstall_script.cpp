#include "install/uninstall_script.h"

#include "install/product.h"

namespace quenlet::install {
namespace {

// The rest of the line that sends the 8 bytes "shutdown" to the running
// application's pipe, as try_shutdown_app does; silent when nothing listens.
constexpr std::string_view kAfterPipeName =
    "'; try { $fs=[System.IO.File]::Open($pipe,[System.IO.FileMode]::Open,[System.IO.FileAccess]::"
    "ReadWrite); $bytes=[System.Text.Encoding]::UTF8.GetBytes('shutdown'); "
    "$fs.Write($bytes,0,$bytes.Length); $fs.Flush(); $fs.Close() } catch {}\" >nul 2>&1";

// Removes the install folder from a hidden background process once this
// script has ended, retrying while its files are still held.
constexpr std::string_view kRemoveFolder =
    "start \"\" powershell -NoProfile -WindowStyle Hidden -Command \"$target=$env:TARGET_DIR; "
    "Start-Sleep -Seconds 2; for($i=0;$i -lt 30;$i++){ try { Remove-Item -LiteralPath $target "
    "-Recurse -Force -ErrorAction Stop; break } catch { Start-Sleep -Milliseconds 500 } }\"";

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
    line("chcp 65001 >nul 2>&1");
    line("powershell -NoProfile -Command \"$pipe='", product::kShutdownPipe.text(), kAfterPipeName);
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
