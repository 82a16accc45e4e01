// The application archive and project manifest built into the installer, and
// the version text; extract_payload.h unpacks the archive.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quenlet::install {

// The embedded bytes, straight from read-only data (see quenlet_payload_library).
std::span<const uint8_t> payload_archive();
std::string_view payload_manifest();

// The version registered as DisplayVersion, e.g. "v3.0.21"; never fails.
std::string display_version();

}  // namespace quenlet::install
