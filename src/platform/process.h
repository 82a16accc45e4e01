// Starting a program with empty standard input and captured standard output
// and standard error, without a console window of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/error_text.h"

namespace quenlet::platform {

struct ProcessOutput {
    std::string standard_output;
    std::string standard_error;
    uint32_t exit_code = 0;
};

// Runs `program` (searched on PATH like CreateProcess does) with `arguments`
// and waits for it to end.
std::expected<ProcessOutput, OsError> run_captured(const std::wstring& program,
                                                   std::span<const std::wstring> arguments);

}  // namespace quenlet::platform
