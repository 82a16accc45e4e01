// The generated bundle holds exactly the files of the folder it was built
// from, each serving back its exact bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/asset_resolver.h"
#include "shell/ui_bundle.h"

namespace quenlet::shell {
namespace {

namespace fs = std::filesystem;

// Checks both directions: each file on disk has an entry, and equal counts then rule out entries
// without a file.
TEST(UiBundle, RoundTripsEveryFileOfThePageOutput) {
    const fs::path root(UI_SOURCE_DIR);
    size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        ++files;
        std::ifstream in(item.path(), std::ios::binary);
        const std::vector<uint8_t> expected(std::istreambuf_iterator<char>(in), {});
        // The generic form uses "/" on Windows too, and UTF-8 matches the bundle's keys; the
        // char8_t text is appended through iterators because std::string does not take it
        // directly.
        const std::u8string relative = item.path().lexically_relative(root).generic_u8string();
        std::string key(1, '/');
        key.append(relative.begin(), relative.end());

        // Looked up directly first, since serve would answer a missing key with the entry
        // document.
        const BundleEntry* entry = ui_bundle().find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->size, expected.size()) << key;
        std::string uri(kAppOrigin);
        // The key is not escaped, so this relies on file names without "?", "#" or a valid percent
        // escape.
        uri += key;
        auto served = serve(ui_bundle(), uri);
        ASSERT_TRUE(served) << key << ": " << served.error();
        EXPECT_TRUE(served->bytes == expected) << key;
    }
    EXPECT_EQ(ui_bundle().entries.size(), files);  // no stale entries
}

TEST(UiBundle, EntryDocumentAtTheOrigin) {
    auto page = serve(ui_bundle(), "http://quenlet.localhost/");
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->content_type, "text/html");
    EXPECT_EQ(page->bytes.size(), ui_bundle().find("/index.html")->size);
}

}  // namespace
}  // namespace quenlet::shell
