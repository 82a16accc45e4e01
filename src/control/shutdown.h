// Asking a running copy of the application to exit: the request on its named
// pipe, then a process probe every two seconds until it has gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "control/shutdown_probe.h"
#include "install/product.h"

namespace quenlet::control {

struct ShutdownSettings {
    std::wstring pipe_name = install::product::kShutdownPipe.utf16;
    // Empty: the system's tasklist.exe by its full path.
    std::wstring probe_program;
    uint32_t wait_ms = 2000;
    int max_probes = 15;
    // A server that accepts and never reads would hold the request's write
    // for ever: past this it counts as a failed write.
    uint32_t write_limit_ms = 5000;
    // A probe still running past this is ended and counts as one that cannot
    // run.
    uint32_t probe_limit_ms = 10000;
    std::function<void(uint32_t)> sleep;  // empty: the real sleep
};

// The command body: always one of the three result texts.
std::string try_shutdown_app();
std::string try_shutdown_app(const ShutdownSettings& settings);

}  // namespace quenlet::control
