// How a system error reads: the system's message for a code with trailing
// line breaks and spaces removed, then " (os error N)". Used for Win32 and
// registry status codes alike; platform/error_text.h asks Windows for the
// message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlet::platform {

// Trims `message` and appends the code.
std::string format_os_error(std::string_view message, uint32_t code);

}  // namespace quenlet::platform
