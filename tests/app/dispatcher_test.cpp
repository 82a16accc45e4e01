// The dispatcher against a table of fake bodies: exact names, argument
// reading in the table's order, replies.
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace quenlet::app {
namespace {

// A table shaped like the installer's, whose bodies record every call as
// "name(arg,arg)" and answer with fixed texts.
struct Recorder {
    // Holds the calls in the order the bodies ran. A body writes its line before it decides on an
    // answer, so a call that ends in an error is listed too, as with the path "fail".
    std::vector<std::string> calls;

    // Builds a new table on each call. The bodies capture this recorder by pointer, so it must
    // outlive the table and must not be moved or copied away while the table is in use.
    std::vector<Command> commands() {
        return {
            command("get_default_install_path",
                    [this] {
                        calls.push_back("get_default_install_path()");
                        return std::string("C:\\Users\\名\\AppData\\Local");
                    }),
            command("try_shutdown_app",
                    [this]() -> CommandResult {
                        // The declared return type turns the plain text literal into a successful
                        // CommandResult; without it the lambda would return a bare character
                        // pointer.
                        calls.push_back("try_shutdown_app()");
                        return "软件未在运行";
                    }),
            command(
                "perform_install",
                [this](const std::string& path, const InstallProgress& progress) -> CommandResult {
                    calls.push_back("perform_install(" + path + ")");
                    // The sink may be empty, and calling an empty one would fail, hence the test.
                    // The two numbers come from the path length, so a test can work them out:
                    // seven characters report 7 of 14.
                    if (progress) progress(path.size(), 2 * path.size());
                    // This one path value selects the error branch. The error and the success
                    // below have different types, so the lambda compiles only because it names its
                    // return type.
                    if (path == "fail")
                        return std::unexpected("无法创建安装目录: boom (os error 5)");
                    return path + "\\lumora\\Release\\velmar.exe";
                },
                "installPath"),
            command(
                "create_shortcut",
                [this](const std::string& target, const std::string& name) -> CommandResult {
                    calls.push_back("create_shortcut(" + target + "," + name + ")");
                    return "快捷方式已创建: " + name;
                },
                "targetPath", "shortcutName"),
            command(
                "save_install_path",
                [this](const std::string& path) -> CommandResult {
                    calls.push_back("save_install_path(" + path + ")");
                    return "安装路径已保存";
                },
                "installPath"),
        };
    }
};

// One call to dispatch and what must come of it. A row with `handled` false has no inner result,
// so its `ok` and `reply` are placeholders that are not compared.
struct Case {
    const char* name;
    const char* args;
    // Tells whether the name was found in the table. Refused arguments still count as handled: the
    // outer reply is there and the inner result carries the error.
    bool handled;
    bool ok;
    // Compared with the inner value when `ok` is true and with the inner error text otherwise.
    const char* reply;
    const char* call;  // the body call expected, or "" for none
};

TEST(Dispatcher, AnswersEachCallExactly) {
    // The argument column uses raw literals, so a doubled backslash there is a JSON escape; in the
    // ordinary literals of the other columns it is a C++ escape. Both stand for a single backslash
    // by the time the body sees D:\Apps.
    const Case cases[] = {
        {"perform_install", R"({"installPath":"D:\\Apps"})", true, true,
         "D:\\Apps\\lumora\\Release\\velmar.exe", "perform_install(D:\\Apps)"},
        {"perform_install", R"({"installPath":"fail"})", true, false,
         "无法创建安装目录: boom (os error 5)", "perform_install(fail)"},
        {"get_default_install_path", "{}", true, true, "C:\\Users\\名\\AppData\\Local",
         "get_default_install_path()"},
        {"get_default_install_path", R"({"unused":1})", true, true, "C:\\Users\\名\\AppData\\Local",
         "get_default_install_path()"},
        {"try_shutdown_app", "{}", true, true, "软件未在运行", "try_shutdown_app()"},
        {"save_install_path", R"({"installPath":""})", true, true, "安装路径已保存",
         "save_install_path()"},
        {"create_shortcut", R"({"targetPath":"C:\\a.exe","shortcutName":"Lumora","extra":[1]})",
         true, true, "快捷方式已创建: Lumora", "create_shortcut(C:\\a.exe,Lumora)"},
        // Names match exactly: no case folding, no trimming, no prefixes.
        {"Perform_Install", R"({"installPath":"x"})", false, false, "", ""},
        {"install", R"({"installPath":"x"})", false, false, "", ""},
        {"perform_install ", R"({"installPath":"x"})", false, false, "", ""},
        {"", "{}", false, false, "", ""},
        // Missing and ill-typed arguments stop before the body runs.
        {"perform_install", "{}", true, false,
         "invalid args `installPath` for command `perform_install`: command perform_install "
         "missing required key installPath",
         ""},
        {"perform_install", R"({"InstallPath":"x"})", true, false,
         "invalid args `installPath` for command `perform_install`: command perform_install "
         "missing required key installPath",
         ""},
        {"perform_install", R"({"installPath":42})", true, false,
         "invalid args `installPath` for command `perform_install`: type must be string, but is "
         "number",
         ""},
        {"perform_install", R"({"installPath":null})", true, false,
         "invalid args `installPath` for command `perform_install`: type must be string, but is "
         "null",
         ""},
        {"save_install_path", R"({"installPath":{}})", true, false,
         "invalid args `installPath` for command `save_install_path`: type must be string, but is "
         "object",
         ""},
        {"save_install_path", R"({"installPath":["a"]})", true, false,
         "invalid args `installPath` for command `save_install_path`: type must be string, but is "
         "array",
         ""},
        {"save_install_path", R"({"installPath":true})", true, false,
         "invalid args `installPath` for command `save_install_path`: type must be string, but is "
         "boolean",
         ""},
        // Both keys missing: only the first in table order is named.
        {"create_shortcut", "{}", true, false,
         "invalid args `targetPath` for command `create_shortcut`: command create_shortcut missing "
         "required key targetPath",
         ""},
        {"create_shortcut", R"({"targetPath":"C:\\a.exe","shortcutName":1.5})", true, false,
         "invalid args `shortcutName` for command `create_shortcut`: type must be string, but is "
         "number",
         ""},
        // Arguments that are not an object count as missing keys.
        {"perform_install", "[]", true, false,
         "invalid args `installPath` for command `perform_install`: command perform_install "
         "missing required key installPath",
         ""},
        {"perform_install", "not json", true, false,
         "invalid args `installPath` for command `perform_install`: command perform_install "
         "missing required key installPath",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        // A new recorder for each row keeps the calls of earlier rows out of the count below.
        Recorder recorder;
        const auto reply = dispatch(recorder.commands(), c.name, c.args);
        // This must be an assertion that stops the test, because the next lines look inside the
        // reply. A failure here also skips the rows that follow.
        ASSERT_EQ(reply.has_value(), c.handled);
        if (c.handled) {
            ASSERT_EQ(reply->has_value(), c.ok);
            // The first star opens the outer reply and the second the inner result. Reading the
            // value or the error is valid only once the line above has confirmed which of the two
            // is held.
            EXPECT_EQ(c.ok ? **reply : reply->error(), c.reply);
        }
        // Looks at the first character: an empty text begins with its terminating zero, so it
        // counts as no expected call.
        if (*c.call) {
            ASSERT_EQ(recorder.calls.size(), 1u);
            EXPECT_EQ(recorder.calls[0], c.call);
        } else {
            // Covers unknown names as well as refused arguments, so a body that ran before its
            // arguments were checked would show up here.
            EXPECT_TRUE(recorder.calls.empty());
        }
    }
}

TEST(Dispatcher, PassesStringsUnchanged) {
    Recorder recorder;
    // In this raw literal the escapes belong to JSON. Reading it yields plain quotes and a single
    // byte of value 1, while the two leading blanks and the trailing one must survive untrimmed.
    const std::string tricky = R"({"installPath":"  D:\\Ä \"q\" \u0001 😀 "})";
    const auto reply = dispatch(recorder.commands(), "save_install_path", tricky);
    // Checks both layers: the outer reply exists and the inner result is a success. Testing the
    // outer one alone would let an error through.
    ASSERT_TRUE(reply && *reply);
    ASSERT_EQ(recorder.calls.size(), 1u);
    // The blank after \x01 also ends the hex escape, which would otherwise swallow any hex digits
    // that followed it.
    EXPECT_EQ(recorder.calls[0], "save_install_path(  D:\\Ä \"q\" \x01 😀 )");
}

TEST(Dispatcher, NotFoundText) {
    // For an unknown name dispatch gives just an empty reply; this separate function words the
    // message and keeps the name's spelling as it was asked for.
    EXPECT_EQ(command_not_found("Perform_Install"), "Command Perform_Install not found");
}

// The progress sink reaches the body that takes it and no other.
TEST(Dispatch, ProgressGoesToPerformInstallOnly) {
    Recorder recorder;
    // One table serves all the calls of this test. Its bodies point into the recorder, which is
    // declared first and therefore destroyed last.
    const std::vector<Command> commands = recorder.commands();
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    const InstallProgress progress = [&reports](uint64_t written, uint64_t total) {
        reports.emplace_back(written, total);
    };
    (void)dispatch(commands, "save_install_path", R"({"installPath":"D:\\x"})", progress);
    (void)dispatch(commands, "perform_install", R"({"installPath":5})", progress);
    // Has to come before the successful install. Up to here one command took no sink and the other
    // had a number for its path, so its body did not run and could not report.
    EXPECT_TRUE(reports.empty());
    (void)dispatch(commands, "perform_install", R"({"installPath":"D:\\Apps"})", progress);
    // D:\Apps has seven characters, so the body reports 7 of 14, exactly once. The extra
    // parentheses keep the macro from splitting the type at its comma.
    EXPECT_EQ(reports, (std::vector<std::pair<uint64_t, uint64_t>>{{7, 14}}));
    // Without a sink the body gets an empty one.
    EXPECT_TRUE(dispatch(commands, "perform_install", R"({"installPath":"D:\\Apps"})").has_value());
}

}  // namespace
}  // namespace quenlet::app
