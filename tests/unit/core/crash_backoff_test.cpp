// The reload-after-crash back-off both backends use, on a clock the test moves by hand.

#include "toolkit/crash_backoff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = tk::CrashBackoff::Clock;

struct BackoffCase {
    const char* name;
    // Each crash comes this long after the page was brought back from the one before (the first one
    // this long after start).
    std::vector<std::chrono::milliseconds> up_for;
    // One delay per crash, in the same order as up_for.
    std::vector<std::chrono::milliseconds> expected_delays;
};

class Backoff : public testing::TestWithParam<BackoffCase> { };

TEST_P(Backoff, WaitsAsTheTableSays)
{
    const BackoffCase& row = GetParam();
    // Both lists are read with the same index below, so a row with unequal lengths must stop here.
    ASSERT_EQ(row.up_for.size(), row.expected_delays.size());
    // One object for the whole row, because each delay depends on the crashes before it.
    tk::CrashBackoff backoff;
    Clock::time_point now {};
    for (size_t crash = 0; crash < row.up_for.size(); ++crash) {
        now += row.up_for[crash];
        auto delay = backoff.delay_after_crash(now);
        EXPECT_EQ(delay, row.expected_delays[crash]) << "crash " << crash;
        // Moves the clock to the reload, so the next up_for counts time the page was really up. In
        // "long_waits_count_from_the_reload" a 60 s wait and 59 s up put 119 s between two
        // crashes, yet the delay stays at 60 s.
        now += delay;
    }
}

// Delays double from 1 s, and 32 s is followed by 60 s because 64 s would pass the limit. Staying
// up for exactly 60 s starts over at 1 s, while 59999 ms still doubles from 2 s to 4 s.
INSTANTIATE_TEST_SUITE_P(CrashBackoff, Backoff,
    testing::Values(BackoffCase { "first_crash_waits_a_second", { 5min }, { 1s } },
        BackoffCase { "crash_at_once_after_start", { 0ms }, { 1s } },
        BackoffCase {
            "repeated_crashes_double", { 0ms, 100ms, 100ms, 100ms, 100ms, 100ms }, { 1s, 2s, 4s, 8s, 16s, 32s } },
        BackoffCase { "doubling_stops_at_a_minute", { 0ms, 0ms, 0ms, 0ms, 0ms, 0ms, 0ms, 0ms },
            { 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s } },
        BackoffCase { "a_minute_up_starts_over", { 0ms, 0ms, 0ms, 60s }, { 1s, 2s, 4s, 1s } },
        BackoffCase { "just_under_a_minute_keeps_doubling", { 0ms, 0ms, 59999ms }, { 1s, 2s, 4s } },
        BackoffCase { "long_waits_count_from_the_reload", { 0ms, 0ms, 0ms, 0ms, 0ms, 0ms, 0ms, 59s, 60s },
            { 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 1s } },
        BackoffCase { "after_starting_over_doubles_again", { 0ms, 0ms, 2min, 0ms, 0ms }, { 1s, 2s, 1s, 2s, 4s } }),
    [](const testing::TestParamInfo<BackoffCase>& row) { return std::string(row.param.name); });

} // namespace
