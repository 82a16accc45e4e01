// Maps a request of the web view to a file of the asset bundle and serves it
// decompressed with its content type.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_bundle.h"

namespace quenlet::shell {

// The origin the page is served under. Plain http: the web view resolves
// ".localhost" names to loopback itself, so no lookup leaves the machine.
inline constexpr std::string_view kAppOrigin = "http://quenlet.localhost";

// The request address reduced to the path used for lookups: query and
// fragment cut, origin removed, one trailing "/" dropped, percent-decoded
// (invalid UTF-8 becomes U+FFFD), then "index.html" when empty or else
// without its leading "/".
std::string request_path(std::string_view request_uri);

// The entry that answers a request: the path itself, the path + ".html",
// the path + "/index.html", and finally the entry document "/index.html".
std::expected<const BundleEntry*, std::string> resolve_asset(const AssetBundle& bundle,
                                                             std::string_view request_uri);

// Content type of a served file, from its leading bytes (PNG) or its name.
std::string_view content_type_for(std::string_view key, std::span<const uint8_t> bytes);

struct Asset {
    std::vector<uint8_t> bytes;
    std::string_view content_type;
};

// Resolves the request and decompresses the file whole; nothing is cached.
std::expected<Asset, std::string> serve(const AssetBundle& bundle, std::string_view request_uri);

}  // namespace quenlet::shell
