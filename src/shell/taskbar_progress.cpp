#include "shell/taskbar_progress.h"

namespace quenlet::shell {

TaskbarProgress::TaskbarProgress(std::function<void(const TaskbarView&)> show)
    : show_(std::move(show)) {}

void TaskbarProgress::show(const TaskbarView& view) {
    if (view == view_) return;
    view_ = view;
    if (show_) show_(view_);
}

void TaskbarProgress::command_started(std::string_view name) {
    if (name == "try_shutdown_app" || (name == "perform_install" && !in_flow_)) {
        in_flow_ = true;
        show({});
    }
}

void TaskbarProgress::progress(uint64_t written, uint64_t total) {
    if (!in_flow_) return;
    // An empty payload is complete at once.
    show(total == 0 ? TaskbarView{TaskbarView::State::normal, 1, 1}
                    : TaskbarView{TaskbarView::State::normal, written, total});
}

void TaskbarProgress::command_replied(std::string_view name, bool ok) {
    if (!in_flow_) return;
    if (!ok) {
        in_flow_ = false;
        // Red over what was done; a failure before any progress shows a
        // full red bar, which an empty one would not.
        TaskbarView failed = view_;
        failed.state = TaskbarView::State::error;
        if (failed.total == 0) failed.done = failed.total = 1;
        show(failed);
    } else if (name == "save_install_path") {
        in_flow_ = false;
        show({});
    }
}

}  // namespace quenlet::shell
