// Reading the executable's own version block (the VERSIONINFO resource), so
// that what the installer says of itself is what Explorer shows. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenlet::app {

// The text of `key` ("ProductVersion") in the block's first string table
// that holds it, UTF-8. Nothing when no table does or the block is damaged:
// every read stays inside `block`.
std::optional<std::string> version_string(std::span<const uint8_t> block, std::u16string_view key);

}  // namespace quenlet::app
