// The shared text rules: one UTF-8 decoder for every layer, ASCII letter
// case, and the names Windows reads as something else.
#include <gtest/gtest.h>

#include "text/ascii.h"
#include "text/utf8.h"
#include "text/windows_names.h"

namespace quenlet::text {
namespace {

TEST(Utf8, DecodeTakesTheMaximalIllFormedSubpart) {
    struct Row {
        std::string_view bytes;
        char32_t code_point;
        std::size_t length;
        bool valid;
    };
    const Row rows[] = {
        {"A", U'A', 1, true},
        {"\xC3\xA9", U'é', 2, true},
        {"\xE5\xAE\x89", U'安', 3, true},
        {"\xF0\x9F\x98\x80", U'😀', 4, true},
        {"\x80", kReplacement, 1, false},              // lone continuation byte
        {"\xC0\xAF", kReplacement, 1, false},          // overlong lead, never valid
        {"\xE0\x80\x80", kReplacement, 1, false},      // overlong three-byte form
        {"\xED\xA0\x80", kReplacement, 1, false},      // a surrogate
        {"\xF4\x90\x80\x80", kReplacement, 1, false},  // past U+10FFFF
        {"\xE5\xAE", kReplacement, 2, false},          // cut short: both bytes go
        {"\xF0\x9F\x98z", kReplacement, 3, false},
    };
    for (const Row& row : rows) {
        const Utf8Char c = decode_utf8(row.bytes, 0);
        EXPECT_EQ(c.code_point, row.code_point) << testing::PrintToString(row.bytes);
        EXPECT_EQ(c.length, row.length) << testing::PrintToString(row.bytes);
        EXPECT_EQ(c.valid, row.valid) << testing::PrintToString(row.bytes);
    }
}

TEST(Utf8, LossyAndUtf16AgreeOnEveryReplacement) {
    const std::string_view inputs[] = {"C:\\用户\\😀",  "a\x80z", "a\xE5\xAE",   "\xC0\xAF",
                                       "\xED\xA0\x80", "\xF5x",  "\xF0\x9F\x98"};
    for (const auto input : inputs) {
        const std::u16string wide = utf8_to_utf16<char16_t>(input);
        EXPECT_EQ(utf8_lossy(input), utf16_to_utf8(std::u16string_view(wide)))
            << testing::PrintToString(input);
    }
    EXPECT_EQ(utf8_lossy("a\xE5\xAE"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    const char16_t lone_high[] = {u'x', 0xD800, u'y', 0};
    EXPECT_EQ(utf16_to_utf8(std::u16string_view(lone_high)), "x\xEF\xBF\xBDy");
    EXPECT_FALSE(is_valid_utf16(std::u16string_view(lone_high)));
    EXPECT_TRUE(is_valid_utf16(std::u16string_view(u"😀")));
}

TEST(Utf8, ToUtf16ReplacesEachIllFormedPart) {
    EXPECT_EQ(utf8_to_utf16<char16_t>("D:\\Apps"), u"D:\\Apps");
    EXPECT_EQ(utf8_to_utf16<char16_t>("安装 😀"), u"安装 😀");
    // Invalid sequences: stray continuation, truncated sequence, overlong,
    // encoded surrogate, out-of-range lead byte.
    EXPECT_EQ(utf8_to_utf16<char16_t>("a\x80z"), u"a\uFFFDz");
    EXPECT_EQ(utf8_to_utf16<char16_t>("a\xE5\xAE"), u"a\uFFFD");
    EXPECT_EQ(utf8_to_utf16<char16_t>("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_utf16<char16_t>("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_utf16<char16_t>("\xF5x"), u"\uFFFDx");
}

TEST(Utf8, FromUtf16ReplacesEachUnpairedSurrogate) {
    EXPECT_EQ(utf16_to_utf8<char16_t>(u"C:\\用户\\😀"), "C:\\用户\\😀");
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    const char16_t lone_low[] = {0xDC00, 0};
    EXPECT_EQ(utf16_to_utf8<char16_t>(lone_high),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf16_to_utf8<char16_t>(lone_low), "\xEF\xBF\xBD");
    EXPECT_FALSE(is_valid_utf16<char16_t>(lone_high));
    EXPECT_TRUE(is_valid_utf16<char16_t>(u"😀"));
}

TEST(WindowsNames, ReservedDevicesInAnyCaseAndWithAnyExtension) {
    const std::string_view reserved[] = {"CON",    "con",       "Nul.txt",     "aux.tar.gz",
                                         "PRN",    "COM1",      "lpt9.log",    "COM0",
                                         "CONIN$", "conout$.x", "COM\xC2\xB9", "LPT\xC2\xB3.txt"};
    for (const auto name : reserved) EXPECT_TRUE(is_reserved_device_name(name)) << name;
    const std::string_view plain[] = {"CONSOLE", "NULL",        "COM",   "COM10",    "LPT",
                                      "xCON",    "COM\xC2\xB4", "conin", "AUXI.txt", ""};
    for (const auto name : plain) EXPECT_FALSE(is_reserved_device_name(name)) << name;
}

TEST(WindowsNames, CharactersRefusedInANameAreFound) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"plain name.txt", std::string_view::npos},
        {"\xe4\xb8\xad\xe6\x96\x87 \xc3\xbc~!@#$%^&()[]{};',=+`", std::string_view::npos},
        {"what?.txt", 4},
        {"*", 0},
        {"a|b", 1},
        {"a<b", 1},
        {"a>b", 1},
        {"say \"", 4},
        {"c:", 1},
        {"a/b", 1},
        {"a\\b", 1},
        {"tab\there", 3},
        {"\x1F", 0},
        {"\x01", 0},
        {std::string_view("a\0b", 3), 1},
        {"\x7F", std::string_view::npos},
    };
    for (const auto& [name, at] : cases)
        EXPECT_EQ(find_refused_character(name), at) << testing::PrintToString(name);
}

TEST(WindowsNames, TrailingDotOrSpace) {
    EXPECT_TRUE(ends_in_dot_or_space("name."));
    EXPECT_TRUE(ends_in_dot_or_space("name "));
    EXPECT_FALSE(ends_in_dot_or_space("name.txt"));
    EXPECT_FALSE(ends_in_dot_or_space(""));
}

// Only A-Z and a-z fold; bytes of other scripts and the characters around
// the letters ('@', '[', '`', '{') stay what they are, in every width.
TEST(Ascii, FoldsLettersOnly) {
    EXPECT_TRUE(equals_ignoring_ascii_case("HTTPS", "https"));
    EXPECT_TRUE(
        equals_ignoring_ascii_case(std::u16string_view(u"/ns"), std::u16string_view(u"/NS")));
    EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));  // É and é
    EXPECT_FALSE(
        equals_ignoring_ascii_case(std::u16string_view(u"\u00C9"), std::u16string_view(u"\u00E9")));
    EXPECT_FALSE(equals_ignoring_ascii_case("@[`{", "`{@["));
    EXPECT_FALSE(equals_ignoring_ascii_case("http", "https"));
    for (const char c : std::string_view("@[`{\x80\xFF")) {
        EXPECT_EQ(ascii_lower(c), c);
        EXPECT_EQ(ascii_upper(c), c);
    }
    EXPECT_EQ(ascii_upper(u'z'), u'Z');
    EXPECT_EQ(ascii_lower(L'Q'), L'q');
}

TEST(Ascii, HexDigitsAndSeparators) {
    const std::pair<char, int> digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15},
                                           {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}};
    for (const auto& [c, value] : digits) EXPECT_EQ(hex_digit_value(c), value) << c;
    // Written digits read back, in both cases; only the low four bits count.
    for (unsigned v = 0; v < 16; ++v) {
        EXPECT_EQ(hex_digit_value(hex_digit(v)), static_cast<int>(v));
        EXPECT_EQ(hex_digit_value(hex_digit<wchar_t>(v, true)), static_cast<int>(v));
    }
    EXPECT_EQ(hex_digit(0x2B), 'b');
    EXPECT_EQ(hex_digit(0x2B, true), 'B');
    EXPECT_TRUE(is_separator('\\') && is_separator('/') && is_separator(u'/'));
    EXPECT_FALSE(is_separator(':') || is_separator(L'\xA5'));
}

}  // namespace
}  // namespace quenlet::text
