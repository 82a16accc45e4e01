#include "app/console.h"

#include <string>

#include "platform/wide.h"

namespace quenlet::app {
namespace {

// A handle the parent really gave us: a GUI program may find stale values
// in its standard slots.
HANDLE usable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    SetLastError(NO_ERROR);
    return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR ? nullptr
                                                                                  : handle;
}

}  // namespace

Console::Console() : out_(usable(STD_OUTPUT_HANDLE)), err_(usable(STD_ERROR_HANDLE)) {
    if (out_ && err_) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    console_.reset(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr));
    if (!console_) return;
    if (!out_) out_ = console_.get();
    if (!err_) err_ = console_.get();
}

void Console::write(HANDLE target, std::string_view text) {
    if (!target) return;
    // Lines end in CR LF, as everything else in a console or a Windows log.
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::string bytes;
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    bytes += "\r\n";
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(target, &mode)) {
        const std::wstring wide = platform::widen(bytes);
        WriteConsoleW(target, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    WriteFile(target, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace quenlet::app
