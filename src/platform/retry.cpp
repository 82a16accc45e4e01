/*
 * Repeats an operation while it fails with an error that a brief hold by another process can
 * cause, doubling the pause up to a cap. retrying and retrying_within copy the shared timing and
 * observer under the lock and pass them to retry_with, which loops without holding it. A setter
 * therefore affects later calls, not a loop already under way. The time limit is checked between
 * attempts: one attempt is made even with a limit of zero, and a running attempt is not cut short.
 */
#include "platform/retry.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

namespace quenlet::platform {
namespace {

// The timing and the observer are read and replaced under this one lock.
std::mutex settings_mutex;
RetryTiming timing_in_force;
RetryObserver observer_in_force;

std::expected<void, OsError> retry_with(
    RetryTiming timing, const RetryObserver& observe,
    const std::function<std::expected<void, OsError>()>& attempt,
    const std::function<bool()>& permanent) {
    // An empty clock or sleep function in the timing falls back to the system's.
    const auto now = [&] { return timing.now_ms ? timing.now_ms() : GetTickCount64(); };
    const auto sleep = [&](uint32_t ms) { timing.sleep ? timing.sleep(ms) : Sleep(ms); };
    const uint64_t start = now();
    uint32_t pause = timing.first_pause_ms;
    uint32_t tries = 0;
    // After one or more pauses the observer hears how the tries ended.
    const auto ended = [&](std::expected<void, OsError> result) {
        if (observe && tries > 1)
            observe({result ? RetryEvent::Kind::succeeded : RetryEvent::Kind::gave_up,
                     result ? 0 : result.error().code, tries, 0, now() - start});
        return result;
    };
    for (;;) {
        auto result = attempt();
        ++tries;
        if (result || !is_passing_hold(result.error().code)) return ended(std::move(result));
        // Access denied can be a passing hold or a lasting refusal, so the caller's `permanent`
        // test decides. It is not asked about sharing or lock violations.
        if (result.error().code == ERROR_ACCESS_DENIED && permanent && permanent())
            return ended(std::move(result));
        const uint64_t elapsed = now() - start;
        if (elapsed >= timing.give_up_after_ms) return ended(std::move(result));
        // The last pause is cut to the time left: with a limit of 1000, 900 elapsed and a pause of
        // 200, it waits 100 and then tries once more.
        const auto wait =
            static_cast<uint32_t>(std::min<uint64_t>(pause, timing.give_up_after_ms - elapsed));
        if (observe)
            observe({RetryEvent::Kind::pausing, result.error().code, tries, wait, elapsed});
        sleep(wait);
        // A first pause of 50 with a cap of 300 gives 50, 100, 200, 300, 300.
        pause = std::min(pause * 2, timing.longest_pause_ms);
    }
}

RetryObserver retry_observer() {
    const std::lock_guard lock(settings_mutex);
    // Returns a copy, so the observer runs without the lock and may itself call the setters.
    return observer_in_force;
}

}  // namespace

RetryTiming retry_timing() {
    const std::lock_guard lock(settings_mutex);
    return timing_in_force;
}

void set_retry_timing(RetryTiming timing) {
    const std::lock_guard lock(settings_mutex);
    timing_in_force = std::move(timing);
}

void set_retry_observer(RetryObserver observer) {
    const std::lock_guard lock(settings_mutex);
    observer_in_force = std::move(observer);
}

bool is_passing_hold(uint32_t code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_ACCESS_DENIED;
}

std::expected<void, OsError> retrying(const std::function<std::expected<void, OsError>()>& attempt,
                                      const std::function<bool()>& permanent) {
    return retry_with(retry_timing(), retry_observer(), attempt, permanent);
}

std::expected<void, OsError> retrying_within(
    uint32_t budget_ms, const std::function<std::expected<void, OsError>()>& attempt) {
    RetryTiming timing = retry_timing();
    // The budget can shorten the configured limit but not extend it.
    timing.give_up_after_ms = std::min(timing.give_up_after_ms, budget_ms);
    // A small budget needs a short first pause to fit several tries: 400 allows at most 50, and 5
    // would give 0, which is raised to 1.
    timing.first_pause_ms = std::min(timing.first_pause_ms, std::max<uint32_t>(budget_ms / 8, 1));
    return retry_with(std::move(timing), retry_observer(), attempt, {});
}

}  // namespace quenlet::platform
