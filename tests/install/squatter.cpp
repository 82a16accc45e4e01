// Test double for what another process may hold or do: serve a pipe with no
// buffer and never read it, hold a named mutex or event, hold a named mutex
// and show a minimized window of the installer's class that never answers a
// message, hold a file open without sharing for some milliseconds (as an
// on-access scanner does), or (with any other arguments, as a probe program
// is started) print a running copy's line and never end. Each mode but the
// file lock lasts until the process is ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const wchar_t* mode = argc > 2 ? argv[1] : L"";
    const wchar_t* name = argc > 2 ? argv[2] : L"";
    if (std::wcscmp(mode, L"pipe") == 0) {
        HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                       0, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) return 1;
        ConnectNamedPipe(pipe, nullptr);
    } else if (std::wcscmp(mode, L"mutex") == 0) {
        if (!CreateMutexW(nullptr, TRUE, name)) return 1;
    } else if (std::wcscmp(mode, L"window") == 0) {
        if (!CreateMutexW(nullptr, TRUE, name)) return 1;
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"quenlet.main";
        if (!RegisterClassW(&window_class)) return 1;
        if (!CreateWindowExW(0, L"quenlet.main", L"stuck", WS_OVERLAPPEDWINDOW | WS_MINIMIZE, 0, 0,
                             200, 200, nullptr, nullptr, window_class.hInstance, nullptr))
            return 1;
    } else if (std::wcscmp(mode, L"lock") == 0 && argc > 3) {
        HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
        CloseHandle(file);
        return 0;
    } else if (std::wcscmp(mode, L"event") == 0) {
        if (!CreateEventW(nullptr, TRUE, FALSE, name)) return 1;
    } else {
        std::printf(
            "velmar.exe                 4242 Console                    1      9,000 K\r\n");
        std::fflush(stdout);
    }
    for (;;) Sleep(INFINITE);
}
