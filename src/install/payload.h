// The application archive and project manifest built into the installer, and
// the two operations on them: unpacking and the version text.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "install/progress.h"

namespace quenlet::install {

// The embedded bytes, straight from read-only data (see quenlet_payload_library).
std::span<const uint8_t> payload_archive();
std::string_view payload_manifest();

// The version registered as DisplayVersion, e.g. "v3.0.21"; never fails.
std::string display_version();

#ifdef _WIN32
// Unpacks the whole archive under `destination`, creating it if missing; the
// error is the archive reader's description of the first fault. `progress`
// (may be empty) hears of the bytes written out of all, on this thread.
std::expected<void, std::string> extract_payload(const std::wstring& destination,
                                                 const InstallProgress& progress = {});
#endif

}  // namespace quenlet::install
