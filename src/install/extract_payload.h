// Unpacking the embedded application archive (payload.h) onto disk. Windows
// only.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "install/progress.h"

namespace quenlet::install {

// Why the unpacking failed: the archive reader's description of the first
// fault and, when the system refused a write, its error code (0 otherwise),
// by which a caller tells a full disk or a file in use.
struct UnpackError {
    std::string text;
    uint32_t system_code = 0;
};

// Unpacks the whole archive under `destination`, creating it if missing, and
// gives the number of bytes written. `progress` (may be empty) hears of the
// bytes written out of all, on this thread.
std::expected<uint64_t, UnpackError> extract_payload(const std::wstring& destination,
                                                     const InstallProgress& progress = {});

}  // namespace quenlet::install
