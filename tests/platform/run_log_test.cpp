// The run log's lines: time stamp, one record each, CR LF, nothing that
// breaks a line; and the calls any layer makes without knowing whether a log
// is open.
#include "platform/run_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlet::platform {
namespace {

// A log whose clock moves 7 ms at each reading and whose lines are kept.
struct Captured {
    // bytes and now are declared before log, so they outlive it. The callbacks in log hold this
    // object's address, so a Captured must be used where it was made and not copied.
    std::string bytes;
    uint64_t now = 1000;
    RunLog log{[this](std::string_view line) { bytes += line; },
               [] { return LocalTime{2025, 3, 9, 7, 5, 4, 32}; }, [this] { return now += 7; }};

    // Returns the lines without their CR LF. An unfinished last line fails the test and ends the
    // loop; going on would wrap npos + 2 round to 1 and read the text again.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (size_t start = 0; start < bytes.size();) {
            const size_t end = bytes.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "a line without its CR LF";
            if (end == std::string::npos) break;
            out.push_back(bytes.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }
};

TEST(RunLog, EachRecordIsOneStampedLine) {
    Captured c;
    // One call writes three lines: versions, folder and shortcut choice. The last field decides
    // "no" or "yes", and an empty folder, as in the next call, is spelled out as not given.
    c.log.started({"0.1.0", "v3.0.21", "10.0.19045", "D:\\Apps 安装", false});
    c.log.started({"0.1.0", "v3.0.21", "6.1.7601", "", true});
    const PathArgument paths[] = {{"installPath", "D:\\Apps 安装"}};
    c.log.command("perform_install", paths,
                  std::string("D:\\Apps 安装\\lumora\\Release\\velmar.exe"), 1234);
    // An unexpected result turns "ok in" into "failed in". The CR, LF and 0x01 inside its text
    // come out as \r, \n and \x01, so the record stays on one line; with no arguments the brackets
    // are left out.
    c.log.command("try_shutdown_app", {}, std::unexpected(std::string("失败:\r\n第二行\x01")), 0);
    const PathArgument two[] = {{"a", "x"}, {"b", "y"}};
    c.log.command("two", two, std::string("ok"), 5);
    c.log.retry_pause("The process cannot access the file. (os error 32)", 2, 50, 75);
    // An empty error text means that the last attempt succeeded; the call after it has one and is
    // logged as given up.
    c.log.retry_end("", 3, 175);
    c.log.retry_end("Access is denied. (os error 5)", 9, 12000);
    c.log.error("EstimatedSize not written", "Access is denied. (os error 5)");
    c.log.failure("安装失败: 无法创建安装目录: x");
    c.log.note("a step\tdone");
    c.log.ended(42);

    const std::vector<std::string> expected = {
        "quenlet 0.1.0 started without a window; payload v3.0.21; Windows 10.0.19045",
        "folder: D:\\Apps 安装",
        "desktop shortcut: no",
        "quenlet 0.1.0 started without a window; payload v3.0.21; Windows 6.1.7601",
        "folder: not given, the recorded or default one follows",
        "desktop shortcut: yes",
        "command perform_install (installPath: D:\\Apps 安装) ok in 1234 ms: "
        "D:\\Apps 安装\\lumora\\Release\\velmar.exe",
        "command try_shutdown_app failed in 0 ms: 失败:\\r\\n第二行\\x01",
        "command two (a: x, b: y) ok in 5 ms: ok",
        "retrying: attempt 2 met The process cannot access the file. (os error 32); waiting 50 ms "
        "(75 ms so far)",
        "retrying: attempt 3 succeeded after 175 ms",
        "retrying: gave up after attempt 9 and 12000 ms: Access is denied. (os error 5)",
        "error: EstimatedSize not written: Access is denied. (os error 5)",
        "failed: 安装失败: 无法创建安装目录: x",
        "a step\\tdone",
        "exit code 42",
    };
    const auto lines = c.lines();
    // Stops before the loop below could index past the end of expected.
    ASSERT_EQ(lines.size(), expected.size()) << c.bytes;
    // The stamp comes from the fixed local time, with 32 ms padded to "032"; the moving clock does
    // not show in it.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "2025-03-09 07:05:04.032 " + expected[i]);
}

// The free functions may be called with no log open, and their text is then dropped. ActiveLog
// makes c.log the target for its own scope only, so "before" and "after" must not show up in the
// lines.
TEST(RunLog, LayersRecordOnlyWhileALogIsOpen) {
    Captured c;
    log_note("before");
    log_error("before", "x");
    EXPECT_EQ(active_log(), nullptr);
    {
        ActiveLog open(c.log);
        EXPECT_EQ(active_log(), &c.log);
        log_note("during");
        log_error("a value", "Access is denied. (os error 5)");
    }
    log_note("after");
    EXPECT_EQ(active_log(), nullptr);
    const std::vector<std::string> expected = {
        "2025-03-09 07:05:04.032 during",
        "2025-03-09 07:05:04.032 error: a value: Access is denied. (os error 5)"};
    EXPECT_EQ(c.lines(), expected);
}

// Non-ASCII text and single backslashes pass unchanged, so paths stay readable.
TEST(RunLog, OneLineEscapesControlCharactersOnly) {
    EXPECT_EQ(one_line("C:\\用户\\a b"), "C:\\用户\\a b");
    // The length 8 is given because the text has a NUL as its second character and would otherwise
    // end after "a". CR, LF and tab get their short escapes, other control characters \x and two
    // upper-case digits.
    EXPECT_EQ(one_line(std::string("a\0b\x1F\x7F\r\n\t", 8)), "a\\x00b\\x1F\\x7F\\r\\n\\t");
}

}  // namespace
}  // namespace quenlet::platform
