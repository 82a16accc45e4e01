// Starting a program with empty standard input and captured standard output
// and standard error, without a console window of its own, and ending it when
// it outlives its time.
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
// `arguments` and waits for it to end, at most `time_limit_ms` in all. A
// failure to start is an error value; so is a program still running, or an
// output still open, at the limit: the program is then ended (error
// ERROR_TIMEOUT). Nothing is thrown.
std::expected<ProcessOutput, OsError> run_captured(const std::wstring& program,
                                                   std::span<const std::wstring> arguments,
                                                   uint32_t time_limit_ms);

}  // namespace quenlet::platform
