/*
 * Keeps the process-wide watcher in an atomic pointer; before_change loads it once, so clearing it
 * meanwhile cannot cause a null call.
 */
#include "platform/changes.h"

#include <atomic>

namespace quenlet::platform {
namespace {
std::atomic<ChangeWatcher> watcher{nullptr};
}  // namespace

void set_change_watcher(ChangeWatcher new_watcher) {
    watcher = new_watcher;
}

void before_change(Change kind, std::wstring_view where) {
    if (const ChangeWatcher current = watcher.load(std::memory_order_acquire)) current(kind, where);
}

}  // namespace quenlet::platform
