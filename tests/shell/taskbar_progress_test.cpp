// The taskbar button through the page's install flows: what it is told to
// show, and only when that changes.
#include "shell/taskbar_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace quenlet::shell {
namespace {

using State = TaskbarView::State;

struct Shown {
    std::vector<TaskbarView> views;
    TaskbarProgress taskbar{[this](const TaskbarView& view) { views.push_back(view); }};
};

TEST(TaskbarProgress, FollowsTheUnpackingAndClearsWhenTheFlowCompletes) {
    Shown shown;
    // Loading the page is no installation.
    shown.taskbar.command_started("get_default_install_path");
    shown.taskbar.progress(5, 10);
    shown.taskbar.command_replied("get_default_install_path", true);
    EXPECT_TRUE(shown.views.empty());

    shown.taskbar.command_started("try_shutdown_app");
    shown.taskbar.command_replied("try_shutdown_app", true);
    shown.taskbar.command_started("perform_install");
    shown.taskbar.progress(0, 400);
    shown.taskbar.progress(100, 400);
    shown.taskbar.progress(100, 400);  // no change, nothing told
    shown.taskbar.progress(400, 400);
    shown.taskbar.command_replied("perform_install", true);
    shown.taskbar.command_started("create_shortcut");
    shown.taskbar.command_replied("create_shortcut", true);
    shown.taskbar.command_started("save_install_path");
    shown.taskbar.command_replied("save_install_path", true);
    const std::vector<TaskbarView> expected = {
        {State::normal, 0, 400}, {State::normal, 100, 400}, {State::normal, 400, 400}, {}};
    EXPECT_EQ(shown.views, expected);
}

TEST(TaskbarProgress, AFailedStepTurnsItRedUntilTheNextAttempt) {
    struct Case {
        const char* failing;
        uint64_t written_before;  // 0: no progress before the failure
        TaskbarView red;
    };
    const Case cases[] = {
        // Refused before unpacking: a full red bar, not an empty one.
        {"perform_install", 0, {State::error, 1, 1}},
        {"perform_install", 30, {State::error, 30, 100}},
        {"create_shortcut", 100, {State::error, 100, 100}},
        {"save_install_path", 100, {State::error, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        Shown shown;
        shown.taskbar.command_started("try_shutdown_app");
        shown.taskbar.command_replied("try_shutdown_app", true);
        shown.taskbar.command_started("perform_install");
        if (c.written_before) shown.taskbar.progress(c.written_before, 100);
        for (const char* command : {"perform_install", "create_shortcut", "save_install_path"}) {
            const bool ok = std::string_view(command) != c.failing;
            shown.taskbar.command_replied(command, ok);
            if (!ok) break;
        }
        EXPECT_EQ(shown.taskbar.view(), c.red);
        // Nothing later in the failed flow changes it; the next press does.
        shown.taskbar.progress(50, 100);
        shown.taskbar.command_replied("save_install_path", true);
        EXPECT_EQ(shown.taskbar.view(), c.red);
        shown.taskbar.command_started("try_shutdown_app");
        EXPECT_EQ(shown.taskbar.view(), TaskbarView{});
        EXPECT_EQ(shown.views.back(), TaskbarView{});
    }
}

TEST(TaskbarProgress, AnInstallationWithoutTheShutdownRequestIsAFlowToo) {
    Shown shown;
    shown.taskbar.command_started("perform_install");
    shown.taskbar.progress(0, 0);  // an empty payload is complete at once
    EXPECT_EQ(shown.taskbar.view(), (TaskbarView{State::normal, 1, 1}));
    shown.taskbar.command_replied("perform_install", false);
    EXPECT_EQ(shown.taskbar.view(), (TaskbarView{State::error, 1, 1}));
    shown.taskbar.command_started("perform_install");
    EXPECT_EQ(shown.taskbar.view(), TaskbarView{});
}

}  // namespace
}  // namespace quenlet::shell
