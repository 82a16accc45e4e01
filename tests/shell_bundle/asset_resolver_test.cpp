// Request resolution, content types and serving, over a small table built
// here (files stored as uncompressed Brotli meta-blocks).
#include <gtest/gtest.h>

#include <string>

#include "shell/asset_resolver.h"

namespace quenlet::shell {
namespace {

using Bytes = std::vector<uint8_t>;

// The simplest valid Brotli stream for `data`: uncompressed meta-blocks
// (the RFC's "trivial compressor").
Bytes trivial_brotli(std::string_view data) {
    // From the lowest bit up, 6 reads 0, 1, 1: a 16-bit window, then a last meta-block that is
    // empty.
    if (data.empty()) return {6};
    // 12 selects the same window and adds an empty metadata block, whose padding lets the next
    // header start on a byte boundary.
    Bytes out = {12};
    size_t i = 0;
    // Runs only while at least 65536 bytes are left. The header stores the length minus one,
    // 65535, as sixteen one bits from bit 3 up, with the uncompressed flag at bit 19: 248, 255,
    // 15.
    for (; i + 65535 < data.size(); i += 65536) {
        out.insert(out.end(), {248, 255, 15});
        out.insert(out.end(), data.begin() + i, data.begin() + i + 65536);
    }
    if (i < data.size()) {
        // The same header for a shorter rest. For 13 bytes r is 12, which gives 96, 0, 8: the low
        // five bits above three header bits, the next eight bits, then the top three beside the
        // uncompressed flag. An empty rest must not get here, as r would wrap.
        const size_t r = data.size() - i - 1;
        out.push_back(static_cast<uint8_t>((r & 31) << 3));
        out.push_back(static_cast<uint8_t>(r >> 5));
        out.push_back(static_cast<uint8_t>(8 + (r >> 13)));
        out.insert(out.end(), data.begin() + i, data.end());
    }
    // An uncompressed meta-block cannot be marked as the last, so an empty last one (bits 1, 1)
    // has to end the stream.
    out.push_back(3);
    return out;
}

// The explicit lengths keep the NUL bytes: the second literal starts with one and would otherwise
// become an empty string.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + "icon";

// Keys, contents and the stored streams of a test bundle.
class TestBundle {
public:
    explicit TestBundle(std::vector<std::pair<std::string, std::string>> files)
        : files_(std::move(files)) {
        for (const auto& [key, content] : files_) streams_.push_back(trivial_brotli(content));
        // The size given to each entry is that of the plain content, not of its stored stream,
        // which is longer.
        for (size_t i = 0; i < files_.size(); ++i) {
            entries_.push_back({files_[i].first, static_cast<uint32_t>(files_[i].second.size()),
                                streams_[i]});
        }
        index_ = build_bundle_index(entries_);
    }
    // The result refers to entries_ instead of copying it (find returns addresses inside the
    // vector it was given), so this object must outlive it.
    AssetBundle bundle() const { return {entries_, index_}; }

private:
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<Bytes> streams_;
    std::vector<BundleEntry> entries_;
    std::vector<uint16_t> index_;
};

// Built on the first call and kept until the program ends, so bundles taken from it stay valid
// across tests.
const TestBundle& page() {
    static const TestBundle bundle({
        {"/index.html", "<!doctype html><html><head></head><body>entry</body></html>"},
        {"/favicon.png", kPng},
        {"/_app/env.js", "export const env={}"},
        {"/_app/version.json", R"({"version":"1783852376334"})"},
        {"/_app/immutable/entry/start.wEN-StAC.js", "export function start() {}"},
        {"/_app/immutable/assets/0.C8-2ggIW.css", "body{margin:0}"},
        {"/about.html", "about page"},
        {"/docs/index.html", "docs index"},
        {"/%zz.txt", "literal percent"},
        {"/caf\xc3\xa9.txt", "accented"},
        {"/bad\xef\xbf\xbd.txt", "replacement character"},
    });
    return bundle;
}

struct Served {
    std::string body;
    std::string type;
};

// A failed request is reported here and yields empty fields, so the caller's loop still goes on to
// its remaining cases.
Served get(std::string_view uri) {
    auto asset = serve(page().bundle(), uri);
    EXPECT_TRUE(asset) << uri << ": " << (asset ? "" : asset.error());
    if (!asset) return {};
    return {std::string(asset->bytes.begin(), asset->bytes.end()), std::string(asset->content_type)};
}

// A path is tried as it stands, with ".html" or "/index.html" added, and at last as the entry
// document. No case has both added forms present, so their order relative to each other is not
// pinned down here.
TEST(AssetResolver, ResolvesRequestsToFiles) {
    const std::string entry = "<!doctype html><html><head></head><body>entry</body></html>";
    struct Case {
        std::string_view uri;
        std::string body;
        std::string type;
    };
    const Case cases[] = {
        {"http://quenlet.localhost", entry, "text/html"},
        {"http://quenlet.localhost/", entry, "text/html"},
        {"http://quenlet.localhost/index.html", entry, "text/html"},
        {"http://quenlet.localhost/?tab=1#top", entry, "text/html"},
        {"http://quenlet.localhost/_app/immutable/entry/start.wEN-StAC.js?v=1",
         "export function start() {}", "text/javascript"},
        {"http://quenlet.localhost/_app/immutable/assets/0.C8-2ggIW.css#x", "body{margin:0}",
         "text/css"},
        {"http://quenlet.localhost/settings", entry, "text/html"},  // last fallback
        {"http://quenlet.localhost/settings/", entry, "text/html"},
        {"http://quenlet.localhost/_app/version.json", R"({"version":"1783852376334"})",
         "application/json"},
        {"http://quenlet.localhost/%5Fapp/env.js", "export const env={}", "text/javascript"},
        {"http://quenlet.localhost/about", "about page", "text/html"},    // + ".html"
        {"http://quenlet.localhost/docs/", "docs index", "text/html"},    // + "/index.html"
        {"http://quenlet.localhost/%zz.txt", "literal percent", "text/plain"},
        {"http://quenlet.localhost/caf%C3%A9.txt", "accented", "text/plain"},
        {"http://quenlet.localhost/bad%FF.txt", "replacement character", "text/plain"},
        {"http://quenlet.localhost/bad%E2%82.txt", "replacement character", "text/plain"},
        {"http://elsewhere.example/favicon.png", entry, "text/html"},  // foreign origin: empty path
        {"https://quenlet.localhost/favicon.png", entry, "text/html"},
    };
    // The entry document answers unknown paths too, so a wrong lookup can still succeed; comparing
    // the body shows which file was served.
    for (const Case& c : cases) {
        const Served s = get(c.uri);
        EXPECT_EQ(s.body, c.body) << c.uri;
        EXPECT_EQ(s.type, c.type) << c.uri;
    }
}

// The content has NUL, CR and LF bytes, so cutting at a terminator or translating line ends would
// show.
TEST(AssetResolver, ServesTheIconAsPngWithExactBytes) {
    const Served s = get("http://quenlet.localhost/favicon.png");
    EXPECT_EQ(s.type, "image/png");
    EXPECT_EQ(s.body, kPng);
}

TEST(AssetResolver, RequestPathSteps) {
    struct Case {
        std::string_view uri;
        std::string_view path;
    };
    // The query and fragment go before the trailing slash, so "/a/b/?q=/x#/y" becomes "a/b".
    // Incomplete or non-hex escapes stay as written. Invalid UTF-8 turns into U+FFFD: ED cannot be
    // followed by A0, so each of the three surrogate bytes is replaced separately, whereas the
    // cut-off E2 82 in the test above gives just one.
    const Case cases[] = {
        {"http://quenlet.localhost", "index.html"},
        {"http://quenlet.localhost/", "index.html"},
        {"http://quenlet.localhost//", ""},  // one trailing "/" goes, then the leading one
        {"http://quenlet.localhost/a/b/?q=/x#/y", "a/b"},
        {"http://quenlet.localhost/a%2Fb", "a/b"},
        {"http://quenlet.localhost/%", "%"},
        {"http://quenlet.localhost/%4", "%4"},
        {"http://quenlet.localhost/%g0x", "%g0x"},
        {"http://quenlet.localhost/%ED%A0%80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
        {"http://quenlet.localhost/%C0%AF", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
        {"http://quenlet.localhost/%F0%9F%98%80", "\xf0\x9f\x98\x80"},
        {"other", "index.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(request_path(c.uri), c.path) << c.uri;
}

TEST(AssetResolver, MissingEntryDocumentIsAnError) {
    const TestBundle without_entry({{"/favicon.png", kPng}});
    // The error names the path as requested, without its query, and not the fallback that was
    // tried last.
    auto missing = serve(without_entry.bundle(), "http://quenlet.localhost/settings?x=1");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "asset not found: settings");
    auto root = serve(without_entry.bundle(), "http://quenlet.localhost/");
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error(), "asset not found: index.html");
    EXPECT_TRUE(serve(without_entry.bundle(), "http://quenlet.localhost/favicon.png"));

    // With no entries at all, building the index and looking up in it must still work and end in
    // an error.
    const TestBundle empty({});
    EXPECT_FALSE(serve(empty.bundle(), "http://quenlet.localhost/"));
}

TEST(AssetResolver, DamagedStoredBytesAreReportedNotServed) {
    std::vector<uint8_t> stream = trivial_brotli("<html></html>");
    // Drops only the closing byte 3. All 13 content bytes are still there and match the declared
    // size, so the missing end of the stream is the sole damage.
    stream.pop_back();  // truncated
    const BundleEntry entries[] = {{"/index.html", 13, stream}};
    const auto index = build_bundle_index(entries);
    auto result = serve({entries, index}, "http://quenlet.localhost/");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "asset damaged: /index.html: brotli: truncated stream");
}

// Passing no bytes shows that the name alone decides these types: the last extension counts
// (".js.map" is JSON) and its case does not. Without an extension the leading bytes are examined,
// and an unknown file becomes a plain octet stream.
TEST(AssetResolver, ContentTypes) {
    const std::vector<uint8_t> none;
    const std::vector<uint8_t> png(kPng.begin(), kPng.end());
    EXPECT_EQ(content_type_for("/a.svg", none), "image/svg+xml");
    EXPECT_EQ(content_type_for("/a.ico", none), "image/x-icon");
    EXPECT_EQ(content_type_for("/a.woff2", none), "font/woff2");
    EXPECT_EQ(content_type_for("/a.wasm", none), "application/wasm");
    EXPECT_EQ(content_type_for("/a.js.map", none), "application/json");
    EXPECT_EQ(content_type_for("/A.HTML", none), "text/html");
    EXPECT_EQ(content_type_for("/icon", png), "image/png");  // by its leading bytes
    EXPECT_EQ(content_type_for("/blob", none), "application/octet-stream");
}

// 300 keys that differ only in their number, more than one byte could count, exercise the 16-bit
// index.
TEST(AssetBundleIndex, FindsEveryKeyAndNothingElse) {
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) keys.push_back("/_app/immutable/chunks/" + std::to_string(i) + ".js");
    std::vector<BundleEntry> entries;
    for (const auto& k : keys) entries.push_back({k, 0, {}});
    const auto index = build_bundle_index(entries);
    const AssetBundle bundle{entries, index};
    for (size_t i = 0; i < keys.size(); ++i) {
        // Compares addresses, so finding a different entry with equal contents would fail as well.
        ASSERT_EQ(bundle.find(keys[i]), &entries[i]) << keys[i];
    }
    EXPECT_EQ(bundle.find("/_app/immutable/chunks/300.js"), nullptr);
    EXPECT_EQ(bundle.find("/_APP/immutable/chunks/1.js"), nullptr);  // case-sensitive
    EXPECT_EQ(bundle.find(""), nullptr);
}

}  // namespace
}  // namespace quenlet::shell
