// The version shown in the list of installed programs, taken from the
// `version:` line of the application's project manifest.
#pragma once

#include <string>
#include <string_view>

namespace quenlet::install {

// "v" + the first non-empty `version:` value with any "+build" suffix cut
// off; "v0.1.0" when no line gives one.
std::string version_from_manifest(std::string_view manifest);

}  // namespace quenlet::install
