#include "platform/error_text.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/text.h"
#endif

namespace quenlet::platform {

std::string format_os_error(std::string_view message, uint32_t code) {
    while (!message.empty() &&
           (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
        message.remove_suffix(1);
    }
    std::string out(message);
    out += " (os error ";
    out += std::to_string(code);
    out += ')';
    return out;
}

#ifdef _WIN32
std::string system_error_text(uint32_t code) {
    wchar_t* buffer = nullptr;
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
#endif

}  // namespace quenlet::platform
