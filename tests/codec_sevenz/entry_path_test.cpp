// Entry path rules: what is refused, and how accepted names are normalised.
#include <gtest/gtest.h>

#include "codec/sevenz/entry_path.h"

namespace quenlet::codec {
namespace {

struct PathCase {
    const char* stored;
    const char* expected;  // nullptr: refused
};

TEST(EntryPath, AcceptsAndRefusesByTable) {
    const PathCase cases[] = {
        {"Release/velmar.exe", "Release/velmar.exe"},
        {"Release\\data\\a.txt", "Release/data/a.txt"},
        {"a", "a"},
        {"..a/b..c/.hidden", "..a/b..c/.hidden"},
        {"\xe4\xb8\xad\xe6\x96\x87/\xc3\xbc.txt", "\xe4\xb8\xad\xe6\x96\x87/\xc3\xbc.txt"},
        {"console/nul2/com10/lpt10", "console/nul2/com10/lpt10"},
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"\\Windows\\x", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"\\\\?\\C:\\x", nullptr},
        {"\\\\.\\pipe\\x", nullptr},
        {"C:\\x", nullptr},
        {"C:x", nullptr},
        {"c:/x", nullptr},
        {"..", nullptr},
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"a\\..\\..\\x", nullptr},
        {"a/..", nullptr},
        {".", nullptr},
        {"./a", nullptr},
        {"a/./b", nullptr},
        {"a//b", nullptr},
        {"a/", nullptr},
        {"file.txt:stream", nullptr},
        {"a/b:$DATA", nullptr},
        {"a/.. /b", nullptr},
        {"a/b.", nullptr},
        {"a/b /c", nullptr},
        {"CON", nullptr},
        {"a/nul.txt", nullptr},
        {"Aux", nullptr},
        {"x/COM1", nullptr},
        {"lpt9.log", nullptr},
        {"COM\xc2\xb9", nullptr},
        {"a/b\tc", nullptr},
        {"a\x01", nullptr},
    };
    for (const auto& c : cases) {
        const auto r = safe_entry_path(c.stored);
        if (c.expected) {
            ASSERT_TRUE(r.has_value()) << "'" << c.stored << "': " << r.error();
            EXPECT_EQ(*r, c.expected) << c.stored;
        } else {
            ASSERT_FALSE(r.has_value()) << "'" << c.stored << "' accepted as " << *r;
            EXPECT_TRUE(r.error().starts_with("unsafe path in archive: '")) << r.error();
        }
    }
}

}  // namespace
}  // namespace quenlet::codec
