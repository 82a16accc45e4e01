/*
 * Turns system codes into text through FormatMessageW, with a fixed fallback message when the
 * lookup fails.
 */
#include "platform/error_text.h"

#include <windows.h>

#include <type_traits>

#include "platform/wide.h"

namespace quenlet::platform {

static_assert(std::is_same_v<HRESULT, long>);

std::string system_error_text(uint32_t code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the call stores a new buffer's address through the cast pointer, so
    // LocalFree must release it after the text is copied.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length != 0 && buffer != nullptr) {
        message = narrow(std::wstring_view(buffer, length));
    } else {
        message = "Unknown error";
    }
    if (buffer != nullptr) LocalFree(buffer);
    return format_os_error(message, code);
}

std::string hresult_text(long hr) {
    return system_error_text(static_cast<uint32_t>(hr));
}

}  // namespace quenlet::platform
