// The silent run against a table of fake bodies: the page's order and texts, the folder
// it picks, and the exit code of each failing step.
#include "app/silent_install.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quenlet::app {
namespace {

// Records calls and output; a body named in `failing` answers an error.
struct Fake {
    std::vector<std::string> calls;
    std::vector<std::string> status;
    std::vector<std::string> errors;
    std::set<std::string> failing;
    std::string recorded = "D:\\Recorded";

    CommandResult answer(const std::string& name, std::string ok) {
        if (failing.contains(name)) return std::unexpected(name + "失败: 原因 (os error 5)");
        return ok;
    }
    std::vector<Command> commands() {
        return {
            command("get_default_install_path",
                    [this] {
                        calls.push_back("get_default_install_path()");
                        return recorded;
                    }),
            command("try_shutdown_app",
                    [this] {
                        calls.push_back("try_shutdown_app()");
                        return answer("try_shutdown_app", "软件未在运行");
                    }),
            command(
                "perform_install",
                [this](const std::string& path, const InstallProgress& progress) {
                    calls.push_back("perform_install(" + path + ")");
                    for (uint64_t written : {0, 5, 15, 16, 55, 99, 100}) progress(written, 100);
                    return answer("perform_install", path + "\\lumora\\Release\\velmar.exe");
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
    }
    int run(Switches switches) {
        switches.mode = StartMode::silent;
        return run_silent_install(
            commands(), switches,
            SilentOutput{[this](std::string_view line) { status.emplace_back(line); },
                         [this](std::string_view line) { errors.emplace_back(line); }});
    }
};

TEST(SilentInstall, RunsThePageStepsInOrderWithItsTexts) {
    Fake fake;
    EXPECT_EQ(fake.run({.desktop_shortcut = true, .folder = "C:\\My Apps \"x\""}), kExitInstalled);
    const std::vector<std::string> calls = {
        "try_shutdown_app()",
        "perform_install(C:\\My Apps \"x\")",
        "create_shortcut(C:\\My Apps \"x\"\\lumora\\Release\\velmar.exe,Lumora)",
        "save_install_path(C:\\My Apps \"x\")",
    };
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

TEST(SilentInstall, WithoutAFolderTakesTheProposalAndWithoutShortcutSkipsItsStep) {
    Fake fake;
    EXPECT_EQ(fake.run({.desktop_shortcut = false, .folder = ""}), kExitInstalled);
    const std::vector<std::string> calls = {
        "get_default_install_path()",
        "try_shutdown_app()",
        "perform_install(D:\\Recorded)",
        "save_install_path(D:\\Recorded)",
    };
    EXPECT_EQ(fake.calls, calls);
    for (const auto& line : fake.status) EXPECT_EQ(line.find("快捷方式"), std::string::npos);

    // No proposal at all (no local application-data folder): nothing runs.
    Fake none;
    none.recorded.clear();
    EXPECT_EQ(none.run({}), kExitInstallFailed);
    EXPECT_EQ(none.calls, std::vector<std::string>{"get_default_install_path()"});
    EXPECT_EQ(none.errors, std::vector<std::string>{"请选择安装路径"});
}

TEST(SilentInstall, EachFailingStepEndsTheRunWithItsOwnCode) {
    const std::pair<const char*, int> cases[] = {
        {"try_shutdown_app", kExitShutdownFailed},
        {"perform_install", kExitInstallFailed},
        {"create_shortcut", kExitShortcutFailed},
        {"save_install_path", kExitRecordFailed},
    };
    std::set<int> codes;
    for (const auto& [step, code] : cases) {
        SCOPED_TRACE(step);
        Fake fake;
        fake.failing = {step};
        EXPECT_EQ(fake.run({.desktop_shortcut = true, .folder = "C:\\x"}), code);
        codes.insert(code);
        // The page's prefix, then the body's text with its own prefix.
        EXPECT_EQ(fake.errors, std::vector<std::string>{std::string("安装失败: ") + step +
                                                        "失败: 原因 (os error 5)"});
        EXPECT_TRUE(fake.calls.back().starts_with(step)) << "a later step ran";
        EXPECT_NE(fake.status.back(), "安装完成！");
    }
    EXPECT_EQ(codes.size(), 4u);
    for (int code : {0, 1, 2, 101, 1602, 1603, 1618, 1641, 3010})
        EXPECT_FALSE(codes.contains(code));
    EXPECT_FALSE(codes.contains(kExitBadCommandLine));
    EXPECT_FALSE(codes.contains(kExitAlreadyRunning));
}

}  // namespace
}  // namespace quenlet::app
