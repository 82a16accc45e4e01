// Waiting out another process's passing hold on a file or folder that the
// installer owns: on-access scanners, sync clients and indexers open files
// without sharing for a moment. Every removal, rename, replacement and write
// of our own items goes through `retrying`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include "platform/error_text.h"

namespace quenlet::platform {

// The pauses double from `first_pause_ms` up to `longest_pause_ms`; no try
// starts once `give_up_after_ms` have passed since the first.
struct RetryTiming {
    uint32_t first_pause_ms = 25;
    uint32_t longest_pause_ms = 500;
    uint32_t give_up_after_ms = 12000;
    // Empty: the system's Sleep and tick count.
    std::function<void(uint32_t)> sleep;
    std::function<uint64_t()> now_ms;
};

// The timing in force, read and replaced under one lock; tests shorten it or
// replace the clock.
RetryTiming retry_timing();
void set_retry_timing(RetryTiming timing);

// A sharing or lock violation, or access denied, which a passing hold gives
// too.
bool is_passing_hold(uint32_t code);

// What the retrying layer tells its observer: each pause before another
// try, and, after one or more pauses, how the tries ended.
struct RetryEvent {
    enum class Kind { pausing, succeeded, gave_up };
    Kind kind;
    uint32_t code;       // what the last try met; 0 when it succeeded
    uint32_t attempt;    // tries made so far
    uint32_t pause_ms;   // pausing: the pause about to start
    uint64_t waited_ms;  // since the first try
};
using RetryObserver = std::function<void(const RetryEvent&)>;

// Empty: no one is told (the default).
void set_retry_observer(RetryObserver observer);

// Runs `attempt` until it succeeds, fails with anything but a passing hold,
// or the time is up; gives its last result. `permanent` (may be empty) tells
// an access denial that no wait will cure (a read-only item): it is not
// retried.
std::expected<void, OsError> retrying(const std::function<std::expected<void, OsError>()>& attempt,
                                      const std::function<bool()>& permanent = {});

// The same, but gives up after `budget_ms` (or the timing's own limit, if
// shorter).
std::expected<void, OsError> retrying_within(
    uint32_t budget_ms, const std::function<std::expected<void, OsError>()>& attempt);

}  // namespace quenlet::platform
