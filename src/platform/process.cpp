#include "platform/process.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/command_line.h"
#include "platform/handle.h"

namespace quenlet::platform {
namespace {

// How long an ended program may take to be gone before we return anyway.
constexpr DWORD kEndWaitMs = 2000;

std::u16string as_u16(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}

// One captured output. Anonymous pipes cannot be read with a time limit, so
// our end is a one-instance named pipe read with overlapped I/O; the child
// gets an ordinary inheritable handle to the other end.
struct Capture {
    UniqueHandle read;
    UniqueHandle write;
    UniqueHandle event;
    OVERLAPPED overlapped{};
    char buffer[4096];
    std::string* into = nullptr;
    bool open = true;
    bool pending = false;
};

std::expected<void, OsError> open_capture(Capture& capture, SECURITY_ATTRIBUTES& inherit) {
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\quenlet-capture-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount64());
    // First instance only: a pipe of that name made by someone else is refused.
    capture.read.reset(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr));
    if (!capture.read) return std::unexpected(OsError{GetLastError()});
    capture.write.reset(
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!capture.write) return std::unexpected(OsError{GetLastError()});
    capture.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!capture.event) return std::unexpected(OsError{GetLastError()});
    return {};
}

// Starts the next read. The event is set when it completes, at once or later.
void start_read(Capture& capture) {
    capture.overlapped = OVERLAPPED{};
    capture.overlapped.hEvent = capture.event.get();
    if (ReadFile(capture.read.get(), capture.buffer, sizeof capture.buffer, nullptr,
                 &capture.overlapped) ||
        GetLastError() == ERROR_IO_PENDING) {
        capture.pending = true;
    } else {
        capture.open = false;  // the child's end is closed: all of it was read
    }
}

void finish_read(Capture& capture) {
    capture.pending = false;
    DWORD got = 0;
    if (GetOverlappedResult(capture.read.get(), &capture.overlapped, &got, FALSE) ||
        GetLastError() == ERROR_MORE_DATA) {
        capture.into->append(capture.buffer, got);
    } else {
        capture.open = false;
    }
}

// A read still in flight must be over before its buffer goes.
void cancel_read(Capture& capture) {
    if (!capture.pending) return;
    CancelIoEx(capture.read.get(), &capture.overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(capture.read.get(), &capture.overlapped, &ignored, TRUE);
    capture.pending = false;
}

}  // namespace

std::expected<ProcessOutput, OsError> run_captured(const std::wstring& program,
                                                   std::span<const std::wstring> arguments,
                                                   uint32_t time_limit_ms) {
    const ULONGLONG deadline = GetTickCount64() + time_limit_ms;
    const auto remaining = [deadline]() -> DWORD {
        const ULONGLONG now = GetTickCount64();
        return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    };

    std::vector<std::u16string> args;
    args.reserve(arguments.size());
    for (const auto& a : arguments) args.push_back(as_u16(a));
    const std::u16string line16 = build_command_line(as_u16(program), args);
    std::wstring command_line(line16.begin(), line16.end());

    ProcessOutput result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Capture captures[2];
    captures[0].into = &result.standard_output;
    captures[1].into = &result.standard_error;
    for (Capture& capture : captures)
        if (auto opened = open_capture(capture, inherit); !opened)
            return std::unexpected(opened.error());
    UniqueHandle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr));
    if (!null_input) return std::unexpected(OsError{GetLastError()});

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.get();
    startup.hStdOutput = captures[0].write.get();
    startup.hStdError = captures[1].write.get();
    PROCESS_INFORMATION info{};
    // The application name is the full path: without it CreateProcessW would
    // look in this program's folder and the current folder first, where
    // anything may lie (a download folder).
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                                        TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    const OsError start_error{started ? 0u : static_cast<uint32_t>(GetLastError())};
    // Our copies of the write ends must go, or the reads never see the end.
    for (Capture& capture : captures) capture.write.reset();
    null_input.reset();
    if (!started) return std::unexpected(start_error);
    UniqueHandle process(info.hProcess), thread(info.hThread);

    // Both outputs are read at once, so a child filling one never blocks on
    // the other; a child (or a grandchild that inherited an output) that
    // keeps one open past the limit ends the run.
    bool in_time = true;
    for (;;) {
        HANDLE events[2];
        Capture* owners[2];
        DWORD count = 0;
        for (Capture& capture : captures) {
            if (capture.open && !capture.pending) start_read(capture);
            if (capture.open) {
                events[count] = capture.event.get();
                owners[count++] = &capture;
            }
        }
        if (count == 0) break;
        const DWORD woken = WaitForMultipleObjects(count, events, FALSE, remaining());
        if (woken >= WAIT_OBJECT_0 + count) {
            in_time = false;
            break;
        }
        finish_read(*owners[woken - WAIT_OBJECT_0]);
    }
    if (in_time) in_time = WaitForSingleObject(process.get(), remaining()) == WAIT_OBJECT_0;
    if (!in_time) {
        for (Capture& capture : captures) cancel_read(capture);
        TerminateProcess(process.get(), ERROR_TIMEOUT);
        WaitForSingleObject(process.get(), kEndWaitMs);
        return std::unexpected(OsError{ERROR_TIMEOUT});
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    result.exit_code = code;
    return result;
}

}  // namespace quenlet::platform
