#include "install/progress.h"

#include <algorithm>
#include <chrono>

namespace quenlet::install {

ProgressMeter::ProgressMeter(uint64_t total, ProgressReport report,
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
    written_ = std::min(total_, written_ + std::min(bytes, total_));
    if (reported_ && written_ == last_written_) return;
    const uint64_t now = now_ms_();
    if (!reported_ || now - last_time_ >= kMinIntervalMs) emit(now);
}

void ProgressMeter::finish() {
    if (!report_) return;
    written_ = total_;
    if (!reported_ || last_written_ != total_) emit(now_ms_());
}

void ProgressMeter::emit(uint64_t now) {
    reported_ = true;
    last_time_ = now;
    last_written_ = written_;
    report_(written_, total_);
}

}  // namespace quenlet::install
