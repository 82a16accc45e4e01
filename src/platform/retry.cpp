#include "platform/retry.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

namespace quenlet::platform {
namespace {

std::mutex timing_mutex;
RetryTiming timing_in_force;

}  // namespace

RetryTiming retry_timing() {
    const std::lock_guard lock(timing_mutex);
    return timing_in_force;
}

void set_retry_timing(RetryTiming timing) {
    const std::lock_guard lock(timing_mutex);
    timing_in_force = std::move(timing);
}

bool is_passing_hold(uint32_t code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_ACCESS_DENIED;
}

namespace {

std::expected<void, OsError> retry_with(RetryTiming timing,
                                        const std::function<std::expected<void, OsError>()>& attempt,
                                        const std::function<bool()>& permanent) {
    const auto now = [&] { return timing.now_ms ? timing.now_ms() : GetTickCount64(); };
    const auto sleep = [&](uint32_t ms) { timing.sleep ? timing.sleep(ms) : Sleep(ms); };
    const uint64_t start = now();
    uint32_t pause = timing.first_pause_ms;
    for (;;) {
        auto result = attempt();
        if (result || !is_passing_hold(result.error().code)) return result;
        if (result.error().code == ERROR_ACCESS_DENIED && permanent && permanent()) return result;
        const uint64_t elapsed = now() - start;
        if (elapsed >= timing.give_up_after_ms) return result;
        sleep(static_cast<uint32_t>(std::min<uint64_t>(pause, timing.give_up_after_ms - elapsed)));
        pause = std::min(pause * 2, timing.longest_pause_ms);
    }
}

}  // namespace

std::expected<void, OsError> retrying(const std::function<std::expected<void, OsError>()>& attempt,
                                      const std::function<bool()>& permanent) {
    return retry_with(retry_timing(), attempt, permanent);
}

std::expected<void, OsError> retrying_within(
    uint32_t budget_ms, const std::function<std::expected<void, OsError>()>& attempt) {
    RetryTiming timing = retry_timing();
    timing.give_up_after_ms = std::min(timing.give_up_after_ms, budget_ms);
    timing.first_pause_ms = std::min(timing.first_pause_ms, std::max<uint32_t>(budget_ms / 8, 1));
    return retry_with(std::move(timing), attempt, {});
}

}  // namespace quenlet::platform
