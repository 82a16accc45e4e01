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

// Runs the program at the full path `program` (never searched for) with
// `arguments` and waits for it to end. A failure to start, a reader thread
// included, is an error value; nothing is thrown.
std::expected<ProcessOutput, OsError> run_captured(const std::wstring& program,
                                                   std::span<const std::wstring> arguments);

}  // namespace quenlet::platform
