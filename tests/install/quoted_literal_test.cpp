/*
 * Feeds UTF-16 strings to quoted_literal and compares the UTF-8 text it returns, surrounding
 * quotes included, row by row.
 */
#include <gtest/gtest.h>

#include "install/quoted_literal.h"

namespace quenlet::install {
namespace {

TEST(QuotedLiteral, EscapesQuotesBackslashesControlsAndLoneSurrogates) {
    struct Case {
        std::u16string value;
        std::string expected;
    };
    // The explicit length 3 keeps the text after the embedded NUL, which a plain pointer would cut
    // off. A valid surrogate pair comes out as one four-byte UTF-8 sequence, while an unpaired
    // half becomes an escape in lower-case hex.
    const Case cases[] = {
        {u"", R"("")"},
        {u"C:\\Users\\x\\AppData", R"("C:\\Users\\x\\AppData")"},
        {u"say \"hi\" 'there'", R"("say \"hi\" 'there'")"},
        {u"a\tb\r\nc", R"("a\tb\r\nc")"},
        {std::u16string(u"a\0b", 3), R"("a\0b")"},
        {u"\x1b\x7f", R"("\u{1b}\u{7f}")"},
        {u"C:\\\xD800x", R"("C:\\\u{d800}x")"},
        {u"\xDC00", R"("\u{dc00}")"},
        {u"\xD83D", R"("\u{d83d}")"},                // high surrogate at the end
        {u"\xDFFF\xD800", R"("\u{dfff}\u{d800}")"},  // reversed pair
        {u"\u7528\u6237 \U0001F600", "\"\xE7\x94\xA8\xE6\x88\xB7 \xF0\x9F\x98\x80\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_literal(c.value), c.expected) << c.expected;
}

}  // namespace
}  // namespace quenlet::install
