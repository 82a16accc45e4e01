// The system error text of a Win32, registry or COM status code, in the
// format of platform/os_error_format.h, and the code carried as a value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os_error_format.h"

namespace quenlet::platform {

// The system's own message for `code` (FormatMessageW, default language).
std::string system_error_text(uint32_t code);

// The same for an HRESULT (a `long`), whose bits are the code.
std::string hresult_text(long hr);

// An operating-system error code carried as a value.
struct OsError {
    uint32_t code = 0;
    std::string text() const { return system_error_text(code); }
};

}  // namespace quenlet::platform
