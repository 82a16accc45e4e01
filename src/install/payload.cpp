/*
 * Wraps the linked-in archive and manifest bytes in views without copying them, and derives the
 * display version from the manifest on each call.
 */
#include "install/payload.h"

#include "install/version_text.h"

// Defined by the object that quenlet_payload_library generates.
extern "C" {
// The arrays are declared without a bound, so their lengths must come from the separate size
// symbols.
extern const uint8_t quenlet_payload_archive_data[];
extern const uint64_t quenlet_payload_archive_size;
extern const char quenlet_payload_manifest_data[];
extern const uint64_t quenlet_payload_manifest_size;
}

namespace quenlet::install {

std::span<const uint8_t> payload_archive() {
    return {quenlet_payload_archive_data, static_cast<size_t>(quenlet_payload_archive_size)};
}

std::string_view payload_manifest() {
    return {quenlet_payload_manifest_data, static_cast<size_t>(quenlet_payload_manifest_size)};
}

std::string display_version() {
    return version_from_manifest(payload_manifest());
}

}  // namespace quenlet::install
