// Request resolution for the app origin, content types, and serving a file.
#include "shell/asset_resolver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "codec/brotli/brotli.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace quenlet::shell {
namespace {

// Decodes in a single pass, so "%2541" gives "%41" and not "A". A cut-off escape such as "%4" at
// the end, or one with a non-hex digit, stays as written.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = text::hex_digit_value(s[i + 1]);
            const int lo = text::hex_digit_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);  // not an escape: kept as it is
    }
    return out;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap around for a name shorter than
    // the suffix.
    return s.size() >= suffix.size() &&
           text::equals_ignoring_ascii_case(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

// Cutting and trimming come before decoding, so an encoded "?", "#" or final "/" stays part of the
// name. A path of "/a%20b/?v=1" after the origin becomes "/a%20b/", then "/a%20b", then "a b". An
// address that does not start with the origin leaves the path empty and so gives "index.html".
std::string request_path(std::string_view request_uri) {
    std::string_view address = request_uri.substr(0, request_uri.find_first_of("?#"));
    std::string_view path;
    if (address.starts_with(kAppOrigin)) path = address.substr(kAppOrigin.size());
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = text::utf8_lossy(percent_decode(path));
    if (decoded.empty()) return "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

std::expected<const BundleEntry*, std::string> resolve_asset(const AssetBundle& bundle,
                                                             std::string_view request_uri) {
    const std::string path = request_path(request_uri);
    const std::string key = "/" + path;
    for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
        // The pointer refers to the bundle's own entries, not to the temporary candidate, so it
        // stays usable as long as the entry table does.
        if (const BundleEntry* entry = bundle.find(candidate)) return entry;
    }
    // An unknown path therefore gets the entry document; the error below needs a bundle without
    // one.
    if (const BundleEntry* entry = bundle.find("/index.html")) return entry;
    return std::unexpected("asset not found: " + path);
}

// The PNG signature wins over the extension. The returned views refer to string literals, so an
// Asset can keep one without owning it.
std::string_view content_type_for(std::string_view key, std::span<const uint8_t> bytes) {
    static constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                             '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= kPngSignature.size() &&
        std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
        return "image/png";
    }
    static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
        {".html", "text/html"},        {".htm", "text/html"},
        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"},
        {".map", "application/json"},  {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},         {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},      {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
        {".webp", "image/webp"},       {".avif", "image/avif"},
        {".woff", "font/woff"},        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},          {".otf", "font/otf"},
        {".wasm", "application/wasm"}, {".txt", "text/plain"},
        {".xml", "application/xml"},
    };
    // Extensions are compared with their dot, so ".js" does not match "a.mjs" or "a.json" and the
    // table's order does not matter.
    for (const auto& [extension, type] : kByExtension) {
        if (ends_with_ci(key, extension)) return type;
    }
    return "application/octet-stream";
}

std::expected<Asset, std::string> serve(const AssetBundle& bundle, std::string_view request_uri) {
    auto entry = resolve_asset(bundle, request_uri);
    if (!entry) return std::unexpected(std::move(entry.error()));
    const BundleEntry& file = **entry;
    Asset asset;
    // The decoder writes into a buffer of the recorded uncompressed size, so this must come before
    // the call.
    asset.bytes.resize(file.size);
    if (auto done = codec::brotli_decode_into(file.stored, asset.bytes); !done) {
        return std::unexpected("asset damaged: " + std::string(file.key) + ": " + done.error());
    }
    // Uses the key of the entry found, not the requested path: a request for a missing "/x.png"
    // answered by "/index.html" is typed as HTML. The bytes must already be decompressed for the
    // signature test to work.
    asset.content_type = content_type_for(file.key, asset.bytes);
    return asset;
}

}  // namespace quenlet::shell
