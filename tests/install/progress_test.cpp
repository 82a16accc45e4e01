// Progress reports: how often, in what order, and the final one.
#include "install/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace quenlet::install {
namespace {

using Reports = std::vector<std::pair<uint64_t, uint64_t>>;

TEST(ProgressMeter, ThrottlesAndAlwaysEndsAtTheTotal) {
    struct Step {
        uint64_t at_ms;
        uint64_t bytes;  // 0: finish()
    };
    struct Case {
        const char* what;
        uint64_t total;
        std::vector<Step> steps;
        Reports expected;
    };
    const Case cases[] = {
        {"the first write reports at once, then at most one report per 33 ms",
         100,
         {{0, 10}, {10, 10}, {32, 10}, {33, 10}, {40, 10}, {80, 10}, {81, 0}},
         {{10, 100}, {40, 100}, {60, 100}, {100, 100}}},
        {"finish after a report of the total adds nothing",
         30,
         {{0, 10}, {50, 20}, {51, 0}},
         {{10, 30}, {30, 30}}},
        {"more bytes than announced never go past the total",
         10,
         {{0, 8}, {100, 8}, {200, 8}, {300, 0}},
         {{8, 10}, {10, 10}}},
        {"a huge count does not wrap around",
         10,
         {{0, UINT64_MAX}, {100, UINT64_MAX}, {101, 0}},
         {{10, 10}}},
        {"nothing written: finish still reports the total once", 5, {{0, 0}}, {{5, 5}}},
        {"a second finish says nothing new",
         100,
         {{0, 50}, {500, 0}, {0, 0}},
         {{50, 100}, {100, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t now = 0;
        Reports reports;
        ProgressMeter meter(
            c.total, [&reports](uint64_t w, uint64_t t) { reports.emplace_back(w, t); },
            [&now] { return now; });
        for (const Step& step : c.steps) {
            now = step.at_ms;
            if (step.bytes == 0)
                meter.finish();
            else
                meter.add(step.bytes);
        }
        EXPECT_EQ(reports, c.expected);
    }
}

// Folders are written on several threads: every add may report (the clock
// moves on at each reading), yet reports come one at a time, never go
// backwards, and the bytes of all threads add up to the total.
TEST(ProgressMeter, ManyWritersReportInOrder) {
    constexpr uint64_t kThreads = 4, kAdds = 3000;
    std::atomic<uint64_t> clock = 0;
    std::atomic<bool> inside = false;
    bool overlapped = false;
    Reports reports;
    ProgressMeter meter(
        kThreads * kAdds,
        [&](uint64_t w, uint64_t t) {
            if (inside.exchange(true)) overlapped = true;
            reports.emplace_back(w, t);
            inside = false;
        },
        [&clock] { return clock.fetch_add(ProgressMeter::kMinIntervalMs); });
    std::vector<std::thread> writers;
    for (uint64_t k = 0; k < kThreads; ++k)
        writers.emplace_back([&meter] {
            for (uint64_t i = 0; i < kAdds; ++i) meter.add(1);
        });
    for (auto& w : writers) w.join();
    EXPECT_FALSE(overlapped);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().first, kThreads * kAdds);
    for (std::size_t i = 1; i < reports.size(); ++i)
        ASSERT_LT(reports[i - 1].first, reports[i].first) << "report " << i;
}

}  // namespace
}  // namespace quenlet::install
