/*
 * Keeps the last view and pushes it to the shell's taskbar object, which is made on the first push
 * and made again once the shell announces a new button.
 */
#include "shell/taskbar_button.h"

#include <objbase.h>

namespace quenlet::shell {

void TaskbarButton::show(const TaskbarView& view) {
    view_ = view;
    apply();
}

void TaskbarButton::recreated() {
    // The old object may speak for a taskbar that is gone.
    list_.reset();
    // Left set, this would make apply() skip the creation and return with an empty list_.
    tried_ = false;
    if (view_.state != TaskbarView::State::none) apply();
}

void TaskbarButton::apply() {
    if (!tried_) {
        // Set before the attempt, so a failed creation is not repeated on every progress report.
        tried_ = true;
        Com<TaskbarList3> list;
        if (SUCCEEDED(CoCreateInstance(kClsidTaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                       kIidTaskbarList3, reinterpret_cast<void**>(list.out()))) &&
            list && SUCCEEDED(list->HrInit()))
            list_ = std::move(list);
    }
    if (!list_) return;
    // Failures are the shell's business: the button shows what it can.
    switch (view_.state) {
        case TaskbarView::State::none:
            list_->SetProgressState(window_, kTaskbarNoProgress);
            break;
        case TaskbarView::State::normal:
            list_->SetProgressState(window_, kTaskbarNormal);
            // The fraction counts, not the unit: 50 of 200 fills a quarter.
            list_->SetProgressValue(window_, view_.done, view_.total);
            break;
        case TaskbarView::State::error:
            list_->SetProgressState(window_, kTaskbarError);
            list_->SetProgressValue(window_, view_.done, view_.total);
            break;
    }
}

}  // namespace quenlet::shell
