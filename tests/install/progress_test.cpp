// Progress reports: how often, in what order, and the final one.
#include "install/progress.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quenlet::install {
namespace {

using Reports = std::vector<std::pair<uint64_t, uint64_t>>;

// Runs each row through a new meter with a clock the test sets by hand, so the times are exact and
// no row has to wait. The whole list of reports is compared, which catches a missing or extra
// report as well as a wrong one.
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
    // Expected counts are running sums. In the first row the sum is 30 at 32 ms, still inside the
    // interval, and 40 at 33 ms, which is reported; the 50 at 40 ms is held back and 60 goes out
    // at 80 ms. The finish then reports 100 although only 60 bytes came.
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
            // The clock moves before the call, because the meter reads it through the captured
            // reference.
            now = step.at_ms;
            if (step.bytes == 0)
                meter.finish();
            else
                meter.add(step.bytes);
        }
        EXPECT_EQ(reports, c.expected);
    }
}

}  // namespace
}  // namespace quenlet::install
