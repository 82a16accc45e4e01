/*
 * Supplies the run log with its file, clock readings and Windows version, and turns retry events
 * into log entries. LogFile owns the handle from open on, and append pushes bytes through it until
 * none are left or a write fails.
 */
#include "platform/log_file.h"

#include <windows.h>

#include <algorithm>

namespace quenlet::platform {

std::expected<LogFile, OsError> LogFile::open(const std::wstring& path) {
    // Append access alone: every write lands at the end, also beside another
    // writer.
    UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::unexpected(OsError{GetLastError()});
    return LogFile(std::move(file));
}

void LogFile::append(std::string_view bytes) const {
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile counts in a DWORD, so a chunk is capped at 1 MiB: 2.5 MiB takes at least three
        // writes.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
        // A write that reports success but zero bytes also ends the loop, which would otherwise
        // spin without progress.
        if (!WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

RetryObserver retry_recorder(RunLog& log) {
    // The observer keeps a reference to `log`, so `log` must outlive every copy of it.
    return [&log](const RetryEvent& event) {
        // Code 0 means the tries ended in success and is logged as an empty error text.
        const std::string error = event.code ? OsError{event.code}.text() : std::string();
        if (event.kind == RetryEvent::Kind::pausing)
            log.retry_pause(error, event.attempt, event.pause_ms, event.waited_ms);
        else
            log.retry_end(error, event.attempt, event.waited_ms);
    };
}

LocalTime local_time_now() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

uint64_t monotonic_ms() {
    return GetTickCount64();
}

std::string windows_version() {
    // ntdll is in every process: nothing is loaded for this.
    using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto get_version = reinterpret_cast<GetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info{};
    // RtlGetVersion expects the structure's size to be filled in before the call.
    info.dwOSVersionInfoSize = sizeof info;
    if (!get_version || get_version(&info) != 0) return "unknown";
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
           std::to_string(info.dwBuildNumber);
}

}  // namespace quenlet::platform
