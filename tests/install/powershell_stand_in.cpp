// Stands in for PowerShell, of which Wine has only a stub, when a test runs
// the uninstall script for real: the shutdown request does nothing (no copy
// of the application runs), and the removal line removes the folder in
// TARGET_DIR with retries, as the script's own loop does.
#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/fs.h"

int wmain() {
    if (std::wcsstr(GetCommandLineW(), L"Remove-Item") == nullptr) return 0;
    std::wstring target(32768, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(L"TARGET_DIR", target.data(), static_cast<DWORD>(target.size()));
    if (length == 0 || length >= target.size()) return 2;
    target.resize(length);
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (!quenlet::platform::path_exists(target) ||
            quenlet::platform::remove_tree(target, /*wait_out_holds=*/false))
            return 0;
        // Windows' cmd.exe reads the script a line at a time and holds it
        // only while reading; Wine's keeps it open until it ends, so there
        // the script alone stays until the removal has returned and its line
        // is done. Waiting longer for it would change nothing.
        const auto left = quenlet::platform::folder_names(target);
        if (left && left->size() == 1 && (*left)[0] == L"uninstall.bat") return 1;
        Sleep(500);
    }
    return 1;
}
