// Install progress as bytes written out of all of them, reported at most
// about 30 times a second and always once at the end.
#pragma once

#include <cstdint>
#include <functional>

namespace quenlet::install {

using ProgressReport = std::function<void(uint64_t written, uint64_t total)>;

class ProgressMeter {
  public:
    static constexpr uint64_t kMinIntervalMs = 33;

    // `now_ms`: a monotonic clock in milliseconds; empty means the steady clock.
    ProgressMeter(uint64_t total, ProgressReport report, std::function<uint64_t()> now_ms = {});

    // `bytes` more were written. Reports when the last report is at least
    // kMinIntervalMs old; the count never goes past the total.
    void add(uint64_t bytes);
    // Everything is written: reports written == total unless that was the
    // last report already.
    void finish();

  private:
    void emit(uint64_t now);

    uint64_t total_;
    uint64_t written_ = 0;
    ProgressReport report_;
    std::function<uint64_t()> now_ms_;
    bool reported_ = false;
    uint64_t last_time_ = 0;
    uint64_t last_written_ = 0;
};

}  // namespace quenlet::install
