// Install progress as bytes written out of all of them, reported at most
// about 30 times a second and always once at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quenlet::install {

// Where perform_install reports bytes of the payload written out of all of
// them. The dispatcher and the window's channel pass it on under this name.
using InstallProgress = std::function<void(uint64_t written, uint64_t total)>;

class ProgressMeter {
  public:
    static constexpr uint64_t kMinIntervalMs = 33;

    // `now_ms`: a monotonic clock in milliseconds; empty means the steady clock.
    ProgressMeter(uint64_t total, InstallProgress report, std::function<uint64_t()> now_ms = {});

    // `bytes` more were written. Reports when the last report is at least
    // kMinIntervalMs old; the count never goes past the total. Safe to call
    // from several threads at once (the archive reader writes folders in
    // parallel): reports are made one at a time and never go backwards.
    void add(uint64_t bytes);
    // Everything is written: reports written == total unless that was the
    // last report already.
    void finish();

  private:
    void emit(uint64_t now, uint64_t written);

    uint64_t total_;
    std::atomic<uint64_t> written_ = 0;
    std::mutex mutex_;  // guards what follows and serialises reports
    InstallProgress report_;
    std::function<uint64_t()> now_ms_;
    bool reported_ = false;
    uint64_t last_time_ = 0;
    uint64_t last_written_ = 0;
};

}  // namespace quenlet::install
