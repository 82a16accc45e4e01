// The silent run's commands in the run log: each with its path arguments,
// its reply and its time, through the same bodies.
#include "app/command_log.h"

#include <gtest/gtest.h>

#include "app/silent_install.h"
#include "platform/run_log.h"

namespace quenlet::app {
namespace {

std::vector<Command> fake_commands(bool shortcut_fails) {
    return {
        command("get_default_install_path", [] { return std::string("D:\\Recorded 安装"); }),
        command("try_shutdown_app", []() -> CommandResult { return "软件未在运行"; }),
        command(
            "perform_install",
            [](const std::string& path, const InstallProgress&) -> CommandResult {
                return path + "\\lumora\\Release\\velmar.exe";
            },
            "installPath"),
        command(
            "create_shortcut",
            [shortcut_fails](const std::string&, const std::string& name) -> CommandResult {
                // This failure text leaves the name out, while the success reply below carries it.
                // Only the failing case can therefore show that the name is absent from the whole
                // log.
                if (shortcut_fails)
                    return std::unexpected("保存桌面快捷方式失败: 拒绝访问。 (os error 5)");
                return "快捷方式已创建: C:\\Desktop\\" + name + ".lnk";
            },
            "targetPath", "shortcutName"),
        command(
            "save_install_path",
            [](const std::string&) -> CommandResult { return "安装路径已保存"; }, "installPath"),
    };
}

// An engine whose checks all pass: the folder is accepted, nothing was installed before and no
// desktop link exists, so the shortcut's outcome is the one thing that varies.
SilentEngine fake_engine(bool shortcut_fails) {
    return SilentEngine{
        .commands = fake_commands(shortcut_fails),
        .remembered =
            [] {
                // The folder a run falls back on when the switches give an empty one, as the first
                // test does.
                return RememberedFolders{"D:\\Recorded 安装", "", ""};
            },
        .check_folder = [](const std::string&) -> std::expected<void, std::string> { return {}; },
        .install = [](const std::string& path, const InstallProgress&)
            -> std::expected<install::Installed, install::InstallError> {
            // Matches the reply of the perform_install fake, so the shortcut's target agrees with
            // the install line in the log.
            return install::Installed{path + "\\lumora\\Release\\velmar.exe", path, 1, {}};
        },
        .installed_before = [](const std::string&) { return false; },
        .desktop_link_exists = [] { return false; },
    };
}

// Collects log output in memory under a controlled clock. The callbacks hold `this`, so an object
// must stay where it was built; a copy's log would still write to the first one's text.
struct Logged {
    std::string text;
    // Moves on by 20 at each reading, so a command timed by one reading before and one after takes
    // exactly 20 ms on any machine.
    uint64_t now = 0;
    // The date is fixed as well, which lets a test compare whole lines, time stamp included.
    platform::RunLog log{[this](std::string_view line) { text += line; },
                         [] { return platform::LocalTime{2025, 1, 2, 3, 4, 5, 6}; },
                         [this] { return now += 20; }};
};

// Forces silent mode whatever the caller passed and discards both output streams, leaving the exit
// code and the log as the results to check.
int run(const SilentEngine& engine, Switches switches) {
    switches.mode = StartMode::silent;
    return run_silent_install(engine, switches,
                              SilentOutput{[](std::string_view) {}, [](std::string_view) {}});
}

TEST(CommandLog, EveryCommandWithItsPathsReplyAndTime) {
    Logged logged;
    // Declared after `logged`, so it is destroyed first and the log outlives its time as the
    // active one.
    platform::ActiveLog open(logged.log);
    EXPECT_EQ(run(logged_engine(fake_engine(false)), {.desktop_shortcut = true, .folder = ""}),
              kExitInstalled);
    // Comparing the full text also pins the order of the commands, the CRLF line ends and the
    // absence of a line for get_default_install_path. The shortcut's name shows up only inside the
    // reply, not among the arguments.
    const char* const expected =
        "2025-01-02 03:04:05.006 command try_shutdown_app ok in 20 ms: 软件未在运行\r\n"
        "2025-01-02 03:04:05.006 command perform_install (installPath: D:\\Recorded 安装) ok in 20 "
        "ms: D:\\Recorded 安装\\lumora\\Release\\velmar.exe\r\n"
        "2025-01-02 03:04:05.006 command create_shortcut (targetPath: D:\\Recorded "
        "安装\\lumora\\Release\\velmar.exe) ok in 20 ms: 快捷方式已创建: "
        "C:\\Desktop\\Lumora.lnk\r\n"
        "2025-01-02 03:04:05.006 command save_install_path (installPath: D:\\Recorded 安装) ok in "
        "20 ms: 安装路径已保存\r\n";
    EXPECT_EQ(logged.text, expected);
}

// A failed shortcut changes the exit code but does not stop the run: the folder is still saved
// afterwards.
TEST(CommandLog, AFailingCommandIsRecordedAndTheShortcutNameIsNot) {
    Logged logged;
    platform::ActiveLog open(logged.log);
    EXPECT_EQ(run(logged_engine(fake_engine(true)), {.desktop_shortcut = true, .folder = "C:\\x"}),
              kExitShortcutFailed);
    EXPECT_NE(logged.text.find(
                  "command create_shortcut (targetPath: C:\\x\\lumora\\Release\\velmar.exe) failed "
                  "in 20 ms: 保存桌面快捷方式失败: 拒绝访问。 (os error 5)\r\n"),
              std::string::npos)
        << logged.text;
    // Installed all the same: the record still names the folder.
    EXPECT_TRUE(logged.text.ends_with(
        "command save_install_path (installPath: C:\\x) ok in 20 ms: 安装路径已保存\r\n"))
        << logged.text;
    // A name the caller typed reaches the body, never the log.
    const std::vector<Command> commands = logged_commands(fake_commands(true));
    // Calls the command directly with a recognisable name while the log is still active, so the
    // search below covers this call too.
    EXPECT_EQ(dispatch(commands, "create_shortcut",
                       R"({"targetPath":"C:\\t.exe","shortcutName":"秘密"})"),
              CommandResult(
                  std::unexpected(std::string("保存桌面快捷方式失败: 拒绝访问。 (os error 5)"))));
    EXPECT_EQ(logged.text.find("秘密"), std::string::npos);
}

// No log is made active here. The name "N" coming back in the reply shows that the wrapped command
// still hands its arguments to the body in the right order.
TEST(CommandLog, WithoutALogTheBodiesAnswerAsBefore) {
    const std::vector<Command> commands = logged_commands(fake_commands(false));
    EXPECT_EQ(dispatch(commands, "get_default_install_path", "{}"),
              CommandResult("D:\\Recorded 安装"));
    EXPECT_EQ(
        dispatch(commands, "create_shortcut", R"({"targetPath":"C:\\t.exe","shortcutName":"N"})"),
        CommandResult("快捷方式已创建: C:\\Desktop\\N.lnk"));
    EXPECT_EQ(
        run(logged_engine(fake_engine(false)), {.desktop_shortcut = false, .folder = "C:\\y"}),
        kExitInstalled);
}

}  // namespace
}  // namespace quenlet::app
