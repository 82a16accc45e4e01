/*
 * Asks the application to exit by writing a request to its named pipe, then polls the process list
 * until it has gone or the probes run out. Opening the pipe doubles as the first test: if that
 * fails, nothing is sent or probed. The outcome of the write is not reported back, so after a
 * successful open the answer rests on the probes alone.
 */
#include <windows.h>

#include "control/shutdown.h"
#include "install/product.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/system.h"

namespace quenlet::control {
namespace {

// Sends the request; a failed write changes nothing about what follows, and
// a write still waiting at `limit_ms` is cancelled and counts as failed.
void send_request(HANDLE pipe, uint32_t limit_ms) {
    platform::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return;
    // One deadline covers all partial writes: with a limit of 5000, a first write that takes 3000
    // ms leaves 2000 ms for the rest.
    const ULONGLONG deadline = GetTickCount64() + limit_ms;
    const char* data = install::product::kShutdownRequest.text().data();
    DWORD left = static_cast<DWORD>(install::product::kShutdownRequest.text().size());
    while (left > 0) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return;
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        if (!WriteFile(pipe, data, left, nullptr, &overlapped)) {
            const DWORD error = GetLastError();
            if (error == ERROR_OPERATION_ABORTED) continue;  // interrupted: repeat
            if (error != ERROR_IO_PENDING) return;
        }
        DWORD written = 0;
        // The check above keeps now below deadline, so the difference cannot wrap and is at most
        // limit_ms.
        if (WaitForSingleObject(event.get(), static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) {
            CancelIoEx(pipe, &overlapped);
            // The system may use the stack-held OVERLAPPED until the write ends, so returning
            // before this wait would leave it pointing at a dead frame.
            GetOverlappedResult(pipe, &overlapped, &written, TRUE);  // the cancel has landed
            return;
        }
        if (!GetOverlappedResult(pipe, &overlapped, &written, FALSE)) {
            if (GetLastError() == ERROR_OPERATION_ABORTED) continue;
            return;
        }
        // A successful write of zero bytes makes no progress; leaving here avoids spinning until
        // the deadline.
        if (written == 0) return;
        data += written;
        left -= written;
    }
}

bool application_running(const ShutdownSettings& settings) {
    const std::wstring arguments[] = {
        L"/FI", L"IMAGENAME eq " + std::wstring(install::product::kMainExecutable.wide()), L"/NH"};
    const std::wstring program = settings.probe_program.empty()
                                     ? platform::system_program(L"tasklist.exe")
                                     : settings.probe_program;
    const auto output = platform::run_captured(program, arguments, settings.probe_limit_ms);
    // A probe that cannot run tells nothing, which counts as "gone".
    return output && probe_reports_running(output->standard_output);
}

}  // namespace

std::string try_shutdown_app() {
    return try_shutdown_app(ShutdownSettings{});
}

std::string try_shutdown_app(const ShutdownSettings& settings) {
    {
        // Overlapped, so that the write can be given up on.
        platform::UniqueHandle pipe(
            CreateFileW(settings.pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        if (!pipe) return kNotRunning;
        send_request(pipe.get(), settings.write_limit_ms);
    }
    // Each probe follows a wait, giving the application time to exit. The defaults sleep at most
    // 15 x 2000 ms = 30 s, plus the time of the probes; a max_probes of zero goes straight to
    // kMayStillRun.
    for (int probe = 0; probe < settings.max_probes; ++probe) {
        if (settings.sleep) {
            settings.sleep(settings.wait_ms);
        } else {
            platform::sleep_ms(settings.wait_ms);
        }
        if (!application_running(settings)) return kClosed;
    }
    return kMayStillRun;
}

}  // namespace quenlet::control
