// The one log of the shell suite's stand-ins (the WebView2 runtime and the
// taskbar list): each observation a line, appended to the file named by
// QUENLET_STANDIN_LOG, which the suite reads back.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

inline void log_line(const std::string& line) {
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"QUENLET_STANDIN_LOG", path, MAX_PATH)) return;
    if (FILE* file = _wfopen(path, L"ab")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}
