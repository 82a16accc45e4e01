#include "install/uninstall_script.h"

#include <array>

namespace quenlet::install {
namespace {

constexpr std::array<std::string_view, 11> kHead = {
    "@echo off",
    "setlocal",
    "chcp 65001 >nul 2>&1",
    "powershell -NoProfile -Command \"$pipe='\\\\.\\pipe\\velmar_shutdown_signal'; try { "
    "$fs=[System.IO.File]::Open($pipe,[System.IO.FileMode]::Open,[System.IO.FileAccess]::"
    "ReadWrite); $bytes=[System.Text.Encoding]::UTF8.GetBytes('shutdown'); "
    "$fs.Write($bytes,0,$bytes.Length); $fs.Flush(); $fs.Close() } catch {}\" >nul 2>&1",
    "timeout /t 2 /nobreak >nul",
    "taskkill /IM velmar.exe /F >nul 2>&1",
    "del /f /q \"%USERPROFILE%\\Desktop\\Lumora.lnk\" >nul 2>&1",
    "del /f /q \"%PUBLIC%\\Desktop\\Lumora.lnk\" >nul 2>&1",
    "del /f /q \"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk\" >nul 2>&1",
    "del /f /q \"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Lumora.lnk\" >nul 2>&1",
    "reg delete \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora\" /f "
    ">nul 2>&1",
};

constexpr std::array<std::string_view, 2> kTail = {
    "start \"\" powershell -NoProfile -WindowStyle Hidden -Command \"$target=$env:TARGET_DIR; "
    "Start-Sleep -Seconds 2; for($i=0;$i -lt 30;$i++){ try { Remove-Item -LiteralPath $target "
    "-Recurse -Force -ErrorAction Stop; break } catch { Start-Sleep -Milliseconds 500 } }\"",
    "exit /b 0",
};

}  // namespace

namespace {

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
    std::string out;
    for (const auto line : kHead) {
        out += line;
        out += "\r\n";
        if (!other_desktop.empty() && line.starts_with("del /f /q \"%PUBLIC%")) {
            out += "del /f /q \"";
            append_literal(out, other_desktop);
            if (!other_desktop.ends_with('\\')) out += '\\';
            out += "Lumora.lnk\" >nul 2>&1\r\n";
        }
    }
    out += "set \"TARGET_DIR=";
    append_literal(out, install_folder);
    out += "\"\r\n";
    for (const auto line : kTail) {
        out += line;
        out += "\r\n";
    }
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
