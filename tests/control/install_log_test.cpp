// The install record's exact text form and its strict reader; the probe's
// marker test.
#include <gtest/gtest.h>

#include "control/install_log.h"
#include "control/shutdown_probe.h"

namespace quenlet::control {
namespace {

// Checks the record's writer and reader against each other and against fixed text. The first table
// compares what format_install_log gives byte for byte and hands that same text to
// parse_install_log, which must return the path it started from. The second gives the reader raw
// text that a writer need not have made. The last test hands probe_reports_running sample probe
// output. Everything happens on strings in memory, so the tests share no state and can run in any
// order.
TEST(InstallLogFormat, ThreeLinesWithExactEscapes) {
    struct {
        std::string path;
        // The JSON string with its quotes, as it must stand after the key: the path D:\Apps has
        // one backslash and gets two here.
        std::string line2_value;
    } cases[] = {
        {"D:\\Apps", R"("D:\\Apps")"},
        {"C:\\用户\\安装", "\"C:\\\\用户\\\\安装\""},
        {"say \"hi\"", R"("say \"hi\"")"},
        {std::string("\b\t\n\f\r", 5), R"("\b\t\n\f\r")"},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {"", R"("")"},
        {"/unix/ok", R"("/unix/ok")"},
    };
    for (const auto& c : cases) {
        const auto text = format_install_log(InstallLog{c.path});
        ASSERT_TRUE(text) << c.path;
        EXPECT_EQ(*text, "{\n  \"install_path\": " + c.line2_value + "\n}");
        const auto back = parse_install_log(*text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->install_path, c.path);
    }
}

// The byte 0xFF occurs nowhere in UTF-8, so this path has no valid JSON text; the writer must
// answer with a message rather than with a record.
TEST(InstallLogFormat, InvalidUtf8IsAWriterFailure) {
    const auto text = format_install_log(InstallLog{"bad \xFF byte"});
    ASSERT_FALSE(text);
    EXPECT_FALSE(text.error().empty());
}

TEST(InstallLogParse, ReadingRules) {
    struct {
        const char* text;
        const char* expected;  // nullptr: unreadable
    } cases[] = {
        {"{\"install_path\": \"D:\\\\Apps\"}", "D:\\Apps"},
        {" \t\r\n{\"install_path\":\"x\"} \r\n\t ", "x"},
        {R"({"other": 1, "install_path": "x", "more": {"install_path": 2}})", "x"},
        {R"({"install_path": ""})", ""},
        {"\xEF\xBB\xBF{\"install_path\": \"x\"}", nullptr},
        {R"({"install_path": "x"} x)", nullptr},
        {R"({"install_path": "x"}{})", nullptr},
        {R"({"install_path": "x", "install_path": "y"})", nullptr},
        {R"({"install_path": 5})", nullptr},
        {R"({"install_path": null})", nullptr},
        {R"({"installPath": "x"})", nullptr},
        {R"(["install_path"])", nullptr},
        {"{\"install_path\": \"\xFF\"}", nullptr},
        {R"({"install_path": "\ud800"})", nullptr},
        {"", nullptr},
        {"{\"install_path\": \"x\"", nullptr},
        {"{\"install_path\": \"x\"}\f", nullptr},
        // A NUL would cut the path short at every Win32 call that gets it.
        {R"({"install_path": "C:\\decoy.txt\u0000x"})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto log = parse_install_log(c.text);
        // Stops at the first row that disagrees, so the value is read below only when there is
        // one. An empty path counts as readable: its row expects "" and not nullptr.
        ASSERT_EQ(log.has_value(), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(log->install_path, c.expected);
        }
    }
}

// Only the lower-case image name counts, wherever it stands in the output; bytes around it that
// are not valid UTF-8 must not hide it.
TEST(ShutdownProbe, MarkerIsCaseSensitiveAndSurvivesBadBytes) {
    EXPECT_TRUE(probe_reports_running("velmar.exe                    4242 Console    1   9,000 K"));
    EXPECT_TRUE(probe_reports_running("\xB5\xC4 velmar.exe \xFF"));
    EXPECT_FALSE(probe_reports_running("VELMAR.EXE                    4242 Console"));
    EXPECT_FALSE(probe_reports_running("INFO: No tasks are running which match the criteria."));
    EXPECT_FALSE(probe_reports_running(""));
}

}  // namespace
}  // namespace quenlet::control
