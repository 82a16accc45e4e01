// The system error text: the system's message for a code with trailing line
// breaks and spaces removed, then " (os error N)". Used for Win32 and registry
// status codes alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlet::platform {

// Portable half: trims `message` and appends the code.
std::string format_os_error(std::string_view message, uint32_t code);

#ifdef _WIN32
// The system's own message for `code` (FormatMessageW, default language).
std::string system_error_text(uint32_t code);
#endif

// An operating-system error code carried as a value.
struct OsError {
    uint32_t code = 0;
#ifdef _WIN32
    std::string text() const {
        return system_error_text(code);
    }
#endif
};

}  // namespace quenlet::platform
