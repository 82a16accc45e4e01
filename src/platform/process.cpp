#include "platform/process.h"

#include <windows.h>

#include <system_error>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/handle.h"

namespace quenlet::platform {
namespace {

std::u16string as_u16(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}

void drain(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0)
        into.append(buffer, got);
}

}  // namespace

std::expected<ProcessOutput, OsError> run_captured(const std::wstring& program,
                                                   std::span<const std::wstring> arguments) {
    std::vector<std::u16string> args;
    args.reserve(arguments.size());
    for (const auto& a : arguments) args.push_back(as_u16(a));
    const std::u16string line16 = build_command_line(as_u16(program), args);
    std::wstring command_line(line16.begin(), line16.end());

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0))
        return std::unexpected(OsError{GetLastError()});
    UniqueHandle stdout_read(out_read), stdout_write(out_write);
    if (!CreatePipe(&err_read, &err_write, &inherit, 0))
        return std::unexpected(OsError{GetLastError()});
    UniqueHandle stderr_read(err_read), stderr_write(err_write);
    SetHandleInformation(stdout_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(stderr_read.get(), HANDLE_FLAG_INHERIT, 0);
    UniqueHandle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr));
    if (!null_input) return std::unexpected(OsError{GetLastError()});

    // Standard error is read on a second thread so that a child filling one
    // pipe never blocks on the other. Started before the child: a thread that
    // cannot start (std::system_error) then leaves no child behind.
    ProcessOutput result;
    std::thread error_reader;
    try {
        error_reader = std::thread([&] { drain(stderr_read.get(), result.standard_error); });
    } catch (const std::system_error&) {
        return std::unexpected(OsError{ERROR_NOT_ENOUGH_MEMORY});
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.get();
    startup.hStdOutput = stdout_write.get();
    startup.hStdError = stderr_write.get();
    PROCESS_INFORMATION info{};
    // The application name is the full path: without it CreateProcessW would
    // look in this program's folder and the current folder first, where
    // anything may lie (a download folder).
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                                        TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    const OsError start_error{started ? 0u : static_cast<uint32_t>(GetLastError())};
    // Our copies of the write ends must go, or the reads never see the end.
    stdout_write.reset();
    stderr_write.reset();
    null_input.reset();
    if (!started) {
        error_reader.join();
        return std::unexpected(start_error);
    }
    UniqueHandle process(info.hProcess), thread(info.hThread);

    drain(stdout_read.get(), result.standard_output);
    error_reader.join();
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    result.exit_code = code;
    return result;
}

}  // namespace quenlet::platform
