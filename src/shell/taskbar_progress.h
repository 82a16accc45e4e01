// What the window's taskbar button shows while the page installs: the same
// progress as the page's bar, red when a step fails, nothing once the
// installation is complete. Portable: it follows the page's commands as the
// window sees them and tells a button what to show.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace quenlet::shell {

struct TaskbarView {
    enum class State { none, normal, error };
    State state = State::none;
    uint64_t done = 0;  // out of `total`; meaningful unless `state` is none
    uint64_t total = 0;

    bool operator==(const TaskbarView&) const = default;
};

class TaskbarProgress {
  public:
    // `show` is told each change of the view, on the window's thread.
    explicit TaskbarProgress(std::function<void(const TaskbarView&)> show);

    // The page called a command. Its install flow starts with the shutdown
    // request (or with the installation, when that comes first): whatever
    // an earlier attempt left on the button goes.
    void command_started(std::string_view name);
    // perform_install has written `written` bytes out of `total`.
    void progress(uint64_t written, uint64_t total);
    // A command of the page has replied. Any failure within an install
    // flow turns the button red; the flow's last command, saving the
    // chosen folder, succeeding clears it.
    void command_replied(std::string_view name, bool ok);

    const TaskbarView& view() const { return view_; }

  private:
    void show(const TaskbarView& view);

    std::function<void(const TaskbarView&)> show_;
    TaskbarView view_;
    bool in_flow_ = false;
};

}  // namespace quenlet::shell
