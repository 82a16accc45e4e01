// Paths of the Windows programs the build puts next to the test executables,
// a start of one of them with its output going to files, its end, and a
// wait for a pipe server to listen.
#pragma once

#include <windows.h>

#include <string>

namespace quenlet::test_support {

inline std::wstring sibling_program(const wchar_t* file_name) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + file_name;
}

// Starts the program `file_name` beside this test, in this test's folder, with
// `arguments` after its quoted path (give them with a leading space), as a
// caller's CreateProcess would. Standard output and error go to files made
// anew, one file when both paths are the same. Gives 0, or the error of
// CreateProcessW.
inline DWORD start_sibling(const wchar_t* file_name, const std::wstring& arguments,
                           const std::wstring& out_path, const std::wstring& err_path,
                           PROCESS_INFORMATION& process) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    HANDLE err = err_path == out_path
                     ? out
                     : CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    const std::wstring program = sibling_program(file_name);
    const std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
    std::wstring command = L"\"" + program + L"\"" + arguments;
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
    const DWORD error = started ? 0 : GetLastError();
    CloseHandle(out);
    if (err != out) CloseHandle(err);
    return error;
}

// Ends a started program, if it still runs, with `exit_code`, waits up to
// 5 s for it to go and closes both handles.
inline void end_started(PROCESS_INFORMATION& process, UINT exit_code) {
    if (!process.hProcess) return;
    TerminateProcess(process.hProcess, exit_code);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    process = {};
}

// The pipe on which the application (and the tests' stand-ins for it) takes
// the request to exit.
inline constexpr const wchar_t* kAppPipe = L"\\\\.\\pipe\\velmar_shutdown_signal";

// Waits until a server listens on the pipe `name`, for up to a minute: a
// program just started can take over ten seconds to get there under Wine
// on a machine busy with the other suites. Does not connect, so the
// server's one instance stays free.
inline bool wait_for_pipe(const wchar_t* name) {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    do {
        if (WaitNamedPipeW(name, 50)) return true;
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return false;
}

}  // namespace quenlet::test_support
