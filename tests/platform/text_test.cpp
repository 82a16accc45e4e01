// Portable helpers: lossy UTF conversion, path joining, error-text formatting,
// command-line quoting.
#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/error_text.h"
#include "platform/path.h"
#include "platform/text.h"

namespace quenlet::platform {
namespace {

TEST(Text, Utf8ToUtf16Lossy) {
    EXPECT_EQ(utf8_to_utf16("D:\\Apps"), u"D:\\Apps");
    EXPECT_EQ(utf8_to_utf16("安装 😀"), u"安装 😀");
    // Invalid sequences: stray continuation, truncated sequence, overlong,
    // encoded surrogate, out-of-range lead byte.
    EXPECT_EQ(utf8_to_utf16("a\x80z"), u"a\uFFFDz");
    // The two bytes are a correct start of a longer sequence, so together they give one
    // replacement character.
    EXPECT_EQ(utf8_to_utf16("a\xE5\xAE"), u"a\uFFFD");
    // 0xC0 can never start a sequence, so each byte is replaced on its own; the three bytes of the
    // encoded surrogate below break up the same way.
    EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_utf16("\xF5x"), u"\uFFFDx");
}

TEST(Text, Utf16ToUtf8Lossy) {
    EXPECT_EQ(utf16_to_utf8(u"C:\\用户\\😀"), "C:\\用户\\😀");
    // The closing 0 makes each array a terminated string; a surrogate without its partner becomes
    // U+FFFD, the bytes EF BF BD.
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    const char16_t lone_low[] = {0xDC00, 0};
    EXPECT_EQ(utf16_to_utf8(lone_high),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf16_to_utf8(lone_low), "\xEF\xBF\xBD");
    EXPECT_FALSE(is_valid_utf16(lone_high));
    // A proper surrogate pair is valid; only the unpaired half above is not.
    EXPECT_TRUE(is_valid_utf16(u"😀"));
}

// The cases cover a left part with no slash at its end, with either kind, a bare drive root and an
// empty one; a right part of several folders is appended whole.
TEST(Path, JoinRule) {
    struct {
        const char* left;
        const char* right;
        const char* joined;
    } cases[] = {
        {"D:\\Apps", "lumora", "D:\\Apps\\lumora"},
        {"D:\\Apps\\", "lumora", "D:\\Apps\\lumora"},
        {"D:/Apps/", "lumora", "D:/Apps/lumora"},
        {"D:\\", "lumora", "D:\\lumora"},
        {"", "lumora", "lumora"},
        {"C:\\x", "Microsoft\\Windows\\Start Menu\\Programs",
         "C:\\x\\Microsoft\\Windows\\Start Menu\\Programs"},
    };
    for (const auto& c : cases) EXPECT_EQ(join_path(c.left, c.right), c.joined) << c.left;
}

// Breaks and spaces are cut in whatever order they alternate at the end, but the full stop before
// them is kept.
TEST(ErrorText, TrimsTrailingBreaksAndSpaces) {
    EXPECT_EQ(format_os_error("Access is denied.\r\n", 5), "Access is denied. (os error 5)");
    EXPECT_EQ(format_os_error("拒绝访问。 \r\n \n", 5), "拒绝访问。 (os error 5)");
    EXPECT_EQ(format_os_error("  lead kept", 2), "  lead kept (os error 2)");
    EXPECT_EQ(format_os_error("", 1234), " (os error 1234)");
}

// The program name comes first, then each argument after one space, quoted only where a parser
// would otherwise split or lose it.
TEST(CommandLine, QuotesLikeTheRuntimeParses) {
    const std::u16string args[] = {u"/FI", u"IMAGENAME eq velmar.exe", u"/NH"};
    EXPECT_EQ(build_command_line(u"tasklist", args),
              u"tasklist /FI \"IMAGENAME eq velmar.exe\" /NH");
    std::u16string line;
    append_argument(line, u"");
    append_argument(line, u"a\\\"b");
    append_argument(line, u"C:\\dir with space\\");
    append_argument(line, u"C:\\plain\\");
    // Without the doubled backslash after "space", the closing quote would be read as part of the
    // argument and swallow what follows.
    EXPECT_EQ(line, u"\"\" \"a\\\\\\\"b\" \"C:\\dir with space\\\\\" C:\\plain\\");
}

}  // namespace
}  // namespace quenlet::platform
