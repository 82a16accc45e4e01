// Unpacking the embedded application archive (payload.h) onto disk. Windows
// only.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "install/progress.h"

namespace quenlet::install {

// Unpacks the whole archive under `destination`, creating it if missing, and
// answers how many bytes it wrote; the error is the archive reader's
// description of the first fault. `progress` (may be empty) hears of the
// bytes written out of all, on this thread.
std::expected<uint64_t, std::string> extract_payload(const std::wstring& destination,
                                                     const InstallProgress& progress = {});

}  // namespace quenlet::install
