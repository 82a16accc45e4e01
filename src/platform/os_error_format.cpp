/*
 * Trims a view, not the caller's text: "Access is denied.\r\n" with code 5 becomes "Access is
 * denied. (os error 5)".
 */
#include "platform/os_error_format.h"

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

}  // namespace quenlet::platform
