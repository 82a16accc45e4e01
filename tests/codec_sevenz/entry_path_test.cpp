// Entry path rules: what is refused, and how accepted names are normalised.
#include <gtest/gtest.h>

#include "codec/sevenz/entry_path.h"
#include "codec/sevenz/name_case.h"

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
        {"Release/what?.txt", nullptr},
        {"a*", nullptr},
        {"a|b", nullptr},
        {"<a", nullptr},
        {"a>b/c", nullptr},
        {"say \"hi\"/x", nullptr},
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
    EXPECT_EQ(safe_entry_path("Release/what?.txt").error(),
              "unsafe path in archive: 'Release/what?.txt' ('?' is not allowed in a Windows "
              "name)");
}

// Attributes that make an entry more than a file or folder, as Windows and
// 7-Zip's POSIX extension (mode << 16 | 0x8000) write them.
TEST(EntryKind, RefusesLinksDevicesPipesAndSockets) {
    const std::pair<std::optional<std::uint32_t>, const char*> cases[] = {
        {std::nullopt, nullptr},
        {0x20, nullptr},                         // archive
        {0x10, nullptr},                         // directory
        {0x01 | 0x02 | 0x04 | 0x2000, nullptr},  // read-only, hidden, system, not indexed
        {0x81A48020, nullptr},                   // regular file, 0644
        {0x41ED8010, nullptr},                   // directory, 0755
        {0x8000, nullptr},                       // the bit alone: no mode given
        {0xA1FF0020, nullptr},                   // a mode without the mark is no mode
        {0xA1FF8020, "symbolic link"},
        {0x400 | 0x20, "reparse point"},
        {0x40, "device"},
        {0x21B68000, "device"},  // character device
        {0x61B68000, "device"},  // block device
        {0x11B68000, "named pipe"},
        {0xC1B68000, "socket"},
    };
    for (const auto& [attributes, kind] : cases) {
        const auto r = check_entry_kind("Release/x", attributes);
        if (kind == nullptr) {
            EXPECT_TRUE(r.has_value()) << std::hex << attributes.value_or(0) << ": " << r.error();
        } else {
            ASSERT_FALSE(r.has_value()) << std::hex << *attributes;
            EXPECT_EQ(r.error(),
                      std::string("unsupported entry type in archive: 'Release/x' (") + kind + ")");
        }
    }
}

// Names Windows takes as one: letter case folded in every script, through
// the simple mappings only.
TEST(NameCase, FoldsAsNtfsCompares) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Release/A", "release/a", true},
        {"\xc3\x84.txt", "\xc3\xa4.txt", true},           // Ä ä
        {"\xce\xa3\xce\xb1", "\xcf\x83\xce\x91", true},   // Σα σΑ
        {"\xd0\x96", "\xd0\xb6", true},                   // Ж ж
        {"\xef\xbc\xa1", "\xef\xbd\x81", true},           // fullwidth Ａ ａ
        {"\xc7\x85", "\xc7\x86", true},                   // ǅ ǆ (title case)
        {"\xc3\xbf", "\xc5\xb8", true},                   // ÿ Ÿ
        {"\xc4\x81\xc4\x83", "\xc4\x80\xc4\x82", true},   // āă ĀĂ (pairs)
        {"\xc3\x9f", "SS", false},                        // ß: no simple upper
        {"\xc3\x84", "A", false},                         // no accent stripping
        {"\xf0\x90\x90\xa8", "\xf0\x90\x90\x80", false},  // Deseret: beyond the BMP
        {"a\xff\xc3", "A\xff\xc3", true},                 // stray bytes kept
        {"\xe4\xb8\xad", "\xe4\xb8\xad", true},           // no case at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(upcase_name(c.a) == upcase_name(c.b), c.same) << c.a << " / " << c.b;
    }
    EXPECT_EQ(upcase_name("Release/\xc3\xa4" "bc"), "RELEASE/\xc3\x84" "BC");
}

TEST(NameCase, FindsTheFirstClashOnWindows) {
    struct Case {
        const char* what;
        std::vector<NamedEntry> entries;
        std::optional<std::pair<std::size_t, std::size_t>> clash;
    };
    using P = std::pair<std::size_t, std::size_t>;
    const Case cases[] = {
        {"distinct", {{"R/a"}, {"R/b"}, {"R", true}}, std::nullopt},
        {"files equal but for case", {{"R/A"}, {"R/x"}, {"R/a"}}, P{0, 2}},
        {"non-ASCII twins", {{"R/\xc3\x84.txt"}, {"R/\xc3\xa4.txt"}}, P{0, 1}},
        {"same name twice", {{"R/a"}, {"R/a"}}, P{0, 1}},
        {"file, then a folder entry", {{"R/sub"}, {"R/sub", true}}, P{0, 1}},
        {"file, then a path through it", {{"R/sub"}, {"R/sub/x"}}, P{0, 1}},
        {"path through it, then the file", {{"R/Sub/x/y"}, {"R/sub/X"}}, P{0, 1}},
        {"folders alike", {{"R/A", true}, {"R/a", true}, {"R/a/f"}, {"R/A/g"}}, std::nullopt},
        {"first in order", {{"R/c"}, {"R/b"}, {"R/B"}, {"R/C"}}, P{1, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_windows_clash(c.entries), c.clash) << c.what;
    }
}

}  // namespace
}  // namespace quenlet::codec
