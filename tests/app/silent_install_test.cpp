// The silent run against fake bodies: the page's order and texts, the folder
// it picks, what it checks before anything changes, and the exit code of
// each outcome.
#include "app/silent_install.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quenlet::app {
namespace {

using install::InstallError;
using install::InstallStep;

// Records calls and output; a body named in `failing` answers an error.
struct Fake {
    // Table commands and the engine's own functions write to the same list, so the order between
    // the two kinds can be checked as well.
    std::vector<std::string> calls;
    std::vector<std::string> status;
    std::vector<std::string> errors;
    // Takes command names and also "check_folder". The install step does not look here; it fails
    // through `install_error`.
    std::set<std::string> failing;
    // All three are absolute by default, so a run without a folder settles on the first.
    RememberedFolders remembered{"D:\\Recorded", "E:\\Registered", "C:\\Local"};
    // Returned as a success unless the command is listed in `failing`. The run still judges the
    // text: this default lets it go on, while the answer set in the staying case ends it with
    // kExitStillRunning.
    std::string shutdown_answer = "软件未在运行";
    std::optional<InstallError> install_error;
    // Passed on inside a successful install result. When it is not empty the installation itself
    // has worked, yet the run ends with kExitPreviousLeft.
    std::string previous_left;
    bool installed_before = false;
    bool desktop_link = false;

    // Gives the error if the name is listed in `failing`, otherwise the given text. Callers record
    // their call first, so a failing step still appears in `calls`.
    CommandResult answer(const std::string& name, std::string ok) {
        if (failing.contains(name)) return std::unexpected(name + "失败: 原因 (os error 5)");
        return ok;
    }
    // The bodies and functions refer back to this object, so tests can set its fields up to the
    // moment of the run, and it has to stay in place while the engine is in use.
    SilentEngine engine() {
        std::vector<Command> commands = {
            command("get_default_install_path",
                    [this] {
                        calls.push_back("get_default_install_path()");
                        return remembered.recorded;
                    }),
            command("try_shutdown_app",
                    [this] {
                        calls.push_back("try_shutdown_app()");
                        return answer("try_shutdown_app", shutdown_answer);
                    }),
            command(
                "perform_install",
                [this](const std::string& path, const InstallProgress&) {
                    calls.push_back("perform_install(" + path + ")");
                    // Answers with an error on purpose: the run is expected to install through the
                    // engine's `install` function, whose error also carries the step and a number.
                    // Going through the table instead would fail the tests.
                    return CommandResult(std::unexpected("the silent run uses install"));
                },
                "installPath"),
            command(
                "create_shortcut",
                [this](const std::string& target, const std::string& name) {
                    calls.push_back("create_shortcut(" + target + "," + name + ")");
                    return answer("create_shortcut", "桌面快捷方式已创建");
                },
                "targetPath", "shortcutName"),
            command(
                "save_install_path",
                [this](const std::string& path) {
                    calls.push_back("save_install_path(" + path + ")");
                    return answer("save_install_path", "安装路径已保存");
                },
                "installPath"),
        };
        return SilentEngine{
            .commands = std::move(commands),
            .remembered = [this] { return remembered; },
            .check_folder = [this](const std::string& folder) -> std::expected<void, std::string> {
                calls.push_back("check_folder(" + folder + ")");
                // Does not go through answer(), because success here carries no text and the
                // result type differs.
                if (failing.contains("check_folder"))
                    return std::unexpected("无法创建安装目录: Q:\\: not there");
                return {};
            },
            .install = [this](const std::string& folder, const InstallProgress& progress)
                -> std::expected<install::Installed, InstallError> {
                calls.push_back("install(" + folder + ")");
                // Checks how progress is thinned out. The tests expect lines for 10, 50, 90 and
                // 100 percent: 0 and 5 print nothing, 15 gives "10%", 16 adds nothing as it lies
                // in the same ten, 55 gives "50%" and 99 gives "90%". Tens that were jumped over
                // are not filled in.
                for (uint64_t written : {0, 5, 15, 16, 55, 99, 100}) progress(written, 100);
                // Comes after the reports, so a failed install has already shown progress, as one
                // that breaks off late would.
                if (install_error) return std::unexpected(*install_error);
                // The folder comes back with a backslash added, which makes it differ from the one
                // asked for. That way the tests can tell which of the two is saved.
                return install::Installed{folder + "\\lumora\\Release\\velmar.exe", folder + "\\",
                                          100, previous_left};
            },
            .installed_before = [this](const std::string&) { return installed_before; },
            .desktop_link_exists = [this] { return desktop_link; },
        };
    }
    // Sets the mode itself, so tests name just the switches they care about. The engine is a
    // temporary that lives until the run returns.
    int run(Switches switches) {
        switches.mode = StartMode::silent;
        return run_silent_install(
            engine(), switches,
            SilentOutput{[this](std::string_view line) { status.emplace_back(line); },
                         [this](std::string_view line) { errors.emplace_back(line); }});
    }
};

TEST(SilentInstall, RunsThePageStepsInOrderWithItsTexts) {
    Fake fake;
    // The blanks and quotes in the folder must reach each step unchanged.
    EXPECT_EQ(fake.run({.desktop_shortcut = true, .folder = "C:\\My Apps \"x\""}), kExitInstalled);
    const std::vector<std::string> calls = {
        "check_folder(C:\\My Apps \"x\")",
        "try_shutdown_app()",
        "install(C:\\My Apps \"x\")",
        "create_shortcut(C:\\My Apps \"x\"\\lumora\\Release\\velmar.exe,Lumora)",
        // The folder as installed into, absolute and plain.
        "save_install_path(C:\\My Apps \"x\"\\)",
    };
    // Compares the whole list, so a missing, extra or swapped step fails, including any use of
    // perform_install or get_default_install_path from the table.
    EXPECT_EQ(fake.calls, calls);
    const std::vector<std::string> status = {
        "正在尝试关闭运行中的软件...",
        "软件未在运行",
        "正在安装...",
        "10%",
        "50%",
        "90%",
        "100%",
        "C:\\My Apps \"x\"\\lumora\\Release\\velmar.exe",
        "正在创建桌面快捷方式...",
        "桌面快捷方式已创建",
        "正在保存安装信息...",
        "安装路径已保存",
        "安装完成！",
    };
    EXPECT_EQ(fake.status, status);
    EXPECT_TRUE(fake.errors.empty());
}

// Without /D=: the record, then the registered folder, then the local
// application-data folder; a remembered folder that is not absolute would
// name another place from every current folder, and is passed over.
TEST(SilentInstall, WithoutAFolderTakesTheFirstAbsoluteRememberedOne) {
    // An empty entry counts as missing. C:relative has a drive but no root, so it is passed over,
    // and with the second entry empty the third is taken. A network share counts as absolute.
    const struct {
        RememberedFolders remembered;
        const char* taken;
    } cases[] = {
        {{"D:\\Recorded", "E:\\Registered", "C:\\Local"}, "D:\\Recorded"},
        {{"", "E:\\Registered", "C:\\Local"}, "E:\\Registered"},
        {{"relative\\typed", "E:\\Registered", "C:\\Local"}, "E:\\Registered"},
        {{"C:relative", "", "C:\\Local"}, "C:\\Local"},
        {{"", "", "\\\\server\\share"}, "\\\\server\\share"},
    };
    for (const auto& c : cases) {
        Fake fake;
        fake.remembered = c.remembered;
        EXPECT_EQ(fake.run({.desktop_shortcut = false, .folder = ""}), kExitInstalled);
        // Reading the first element of an empty list is undefined, so the test has to stop here if
        // nothing was called.
        ASSERT_FALSE(fake.calls.empty());
        EXPECT_EQ(fake.calls.front(), std::string("check_folder(") + c.taken + ")");
        // With the shortcut switched off, its step must leave no trace in the output, neither the
        // announcement nor a result.
        for (const auto& line : fake.status) EXPECT_EQ(line.find("快捷方式"), std::string::npos);
    }

    // Nothing to propose at all: nothing runs.
    Fake none;
    none.remembered = {"", "", ""};
    EXPECT_EQ(none.run({}), kExitInstallFailed);
    // The run ends before the folder check, so the application has not been asked to close either.
    EXPECT_TRUE(none.calls.empty());
    // This message stands alone, without the "安装失败: " prefix that the refused folder and the
    // failed install get.
    EXPECT_EQ(none.errors, std::vector<std::string>{"请选择安装路径"});
}

// A refused folder, and an application that stays, change nothing: the
// application is not even asked to exit for a folder that cannot be used.
TEST(SilentInstall, NothingChangesBeforeTheFolderAndTheApplicationAreReady) {
    Fake refused;
    refused.failing = {"check_folder"};
    EXPECT_EQ(refused.run({.desktop_shortcut = true, .folder = "Q:\\nowhere"}), kExitInstallFailed);
    EXPECT_EQ(refused.calls, std::vector<std::string>{"check_folder(Q:\\nowhere)"});
    EXPECT_EQ(refused.errors,
              std::vector<std::string>{"安装失败: 无法创建安装目录: Q:\\: not there"});

    Fake staying;
    // The command itself succeeds here, as nothing is listed in `failing`; the run has to
    // recognise from the answer's text that the application may still be open.
    staying.shutdown_answer = "已发送关闭信号，但软件可能仍在运行";
    EXPECT_EQ(staying.run({.desktop_shortcut = true, .folder = "C:\\x"}), kExitStillRunning);
    EXPECT_EQ(staying.calls,
              (std::vector<std::string>{"check_folder(C:\\x)", "try_shutdown_app()"}));
    // The successful answer of the shutdown command turns into the error line, with the failure
    // prefix in front.
    EXPECT_EQ(staying.errors,
              std::vector<std::string>{"安装失败: 已发送关闭信号，但软件可能仍在运行"});
}

// A first install makes the desktop link unless /NS; an update makes it only
// where the user kept one.
TEST(SilentInstall, AnUpdateKeepsTheUsersChoiceAboutTheDesktopLink) {
    // The link is made when the switch allows it and either this is a first install or the link is
    // already there. In the fourth row an update finds no link, so none is made although the
    // switch is on.
    const struct {
        bool installed_before, link_there, desktop_shortcut, made;
    } cases[] = {
        {false, false, true, true}, {false, false, false, false}, {true, true, true, true},
        {true, false, true, false}, {true, true, false, false},
    };
    for (const auto& c : cases) {
        Fake fake;
        fake.installed_before = c.installed_before;
        fake.desktop_link = c.link_there;
        EXPECT_EQ(fake.run({.desktop_shortcut = c.desktop_shortcut, .folder = "C:\\x"}),
                  kExitInstalled);
        // Matches the beginning of the entry, since the rest holds the target and the name.
        const bool made = std::any_of(fake.calls.begin(), fake.calls.end(), [](const auto& call) {
            return call.starts_with("create_shortcut");
        });
        // The three inputs are printed one after another to identify the row that failed.
        EXPECT_EQ(made, c.made) << c.installed_before << c.link_there << c.desktop_shortcut;
    }
}

// Each outcome has its code: nothing changed (and nothing more runs), or
// installed but a later step failed (and the record is still saved, so the
// next run finds the folder that holds the application now).
TEST(SilentInstall, EachOutcomeHasItsOwnCode) {
    struct Case {
        const char* name;
        std::set<std::string> failing;
        std::optional<InstallError> install_error;
        std::string previous_left;
        int code;
        // False where the run stops before the new release is in place, true where it is in place
        // and only a later step went wrong.
        bool record_saved;
    };
    const InstallError in_use{"无法清理旧版本: C:\\x\\lumora\\Release\\a.dll: held (os error 32)",
                              InstallStep::old_release, false, 32};
    // Differs from `damaged` in its text and its last number, 112 against 0. Step and flag are the
    // same, so neither of those can be what separates kExitDiskFull from kExitInstallFailed.
    const InstallError full{"解压安装文件失败: cannot write file", InstallStep::unpack, false, 112};
    const InstallError damaged{"解压安装文件失败: corrupt compressed data", InstallStep::unpack,
                               false, 0};
    // From here on the flag is true, and these are the install errors after which the folder is
    // still saved.
    const InstallError script{"写入卸载脚本失败: denied (os error 5)", InstallStep::script, true,
                              5};
    const InstallError key{"写入注册表 DisplayName 失败: denied (os error 5)",
                           InstallStep::registration, true, 0};
    // Shares its flag and number with `key`, so the step has to decide between
    // kExitStartMenuFailed and kExitEntryFailed.
    const InstallError start_menu{"保存开始菜单快捷方式失败: io:denied", InstallStep::start_menu,
                                  true, 0};
    // Each row sets a single fault, so the code can be traced to it.
    const Case cases[] = {
        {"shutdown command failed", {"try_shutdown_app"}, {}, {}, kExitStillRunning, false},
        {"file in use", {}, in_use, {}, kExitFileInUse, false},
        {"disk full", {}, full, {}, kExitDiskFull, false},
        {"damaged payload", {}, damaged, {}, kExitInstallFailed, false},
        {"script after the swap", {}, script, {}, kExitEntryFailed, true},
        {"key after the swap", {}, key, {}, kExitEntryFailed, true},
        {"Start Menu link", {}, start_menu, {}, kExitStartMenuFailed, true},
        {"desktop link", {"create_shortcut"}, {}, {}, kExitShortcutFailed, true},
        {"record", {"save_install_path"}, {}, {}, kExitRecordFailed, true},
        {"previous installation",
         {},
         {},
         "E:\\old\\lumora\\Release: held",
         kExitPreviousLeft,
         true},
    };
    std::set<int> codes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        fake.failing = c.failing;
        fake.install_error = c.install_error;
        fake.previous_left = c.previous_left;
        // The shortcut is on and the fake reports no earlier install, so the desktop link step is
        // reached and can fail in its row.
        EXPECT_EQ(fake.run({.desktop_shortcut = true, .folder = "C:\\x"}), c.code);
        codes.insert(c.code);
        const bool saved = std::any_of(fake.calls.begin(), fake.calls.end(), [](const auto& call) {
            return call.starts_with("save_install_path");
        });
        EXPECT_EQ(saved, c.record_saved);
        // One fault gives exactly one error line, also when the run carries on to later steps. The
        // check also guards the access to the first entry below.
        ASSERT_EQ(fake.errors.size(), 1u);
        if (c.install_error) {
            EXPECT_EQ(fake.errors[0], "安装失败: " + c.install_error->text);
        }
        // The last status line must not announce completion, even where the new release is in
        // place.
        EXPECT_NE(fake.status.back(), "安装完成！");
    }
    // Works on the codes gathered from the rows, which the loop has compared with what the runs
    // returned. None may equal a number in this list or the two constants below.
    for (int code : {0, 1, 2, 101, 1602, 1603, 1618, 1641, 3010})
        EXPECT_FALSE(codes.contains(code));
    EXPECT_FALSE(codes.contains(kExitBadCommandLine));
    EXPECT_FALSE(codes.contains(kExitAlreadyRunning));
}

}  // namespace
}  // namespace quenlet::app
