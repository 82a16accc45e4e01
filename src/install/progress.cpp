/*
 * Counts written bytes from several threads and turns them into spaced-out reports. The count is
 * an atomic, raised without the lock; deciding on a report and making it happen under the mutex,
 * so the callback must not call back into the same meter.
 */
#include "install/progress.h"

#include <algorithm>
#include <chrono>

namespace quenlet::install {

ProgressMeter::ProgressMeter(uint64_t total, InstallProgress report,
                             std::function<uint64_t()> now_ms)
    : total_(total), report_(std::move(report)), now_ms_(std::move(now_ms)) {
    if (!now_ms_) {
        now_ms_ = [] {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        };
    }
}

void ProgressMeter::add(uint64_t bytes) {
    if (!report_) return;
    // Cutting the step first keeps the sum from wrapping on a huge `bytes`: with total 100 and 90
    // seen, adding 500 becomes 90 + 100, capped to 100.
    const uint64_t step = std::min(bytes, total_);
    uint64_t seen = written_.load();
    while (!written_.compare_exchange_weak(seen, std::min(total_, seen + step))) {
    }
    std::lock_guard lock(mutex_);
    // Read again under the lock: a report made after another one never
    // shows less, whichever thread's bytes came first.
    const uint64_t written = written_.load();
    if (reported_ && written == last_written_) return;
    const uint64_t now = now_ms_();
    // After a report at 100 ms, an add at 120 only counts; one at 133 reports both.
    if (!reported_ || now - last_time_ >= kMinIntervalMs) emit(now, written);
}

void ProgressMeter::finish() {
    if (!report_) return;
    written_ = total_;
    std::lock_guard lock(mutex_);
    if (!reported_ || last_written_ != total_) emit(now_ms_(), total_);
}

void ProgressMeter::emit(uint64_t now, uint64_t written) {
    reported_ = true;
    last_time_ = now;
    last_written_ = written;
    report_(written, total_);
}

}  // namespace quenlet::install
