/*
 * Plays a scripted row of events to an UnresponsiveRenderer and compares its answers with the
 * row's expected ones. Time is made up and handed to report(), so gaps of 31 or 40 seconds cost no
 * waiting. Each row gets a fresh renderer, so no count carries over.
 */
#include "toolkit/win32/unresponsive_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk::win32 {
namespace {

using namespace std::chrono_literals;
using Clock = UnresponsiveRenderer::Clock;

struct ReportCase {
    std::string name;
    // What happens, in order: a report after that many seconds, or a sign of life (negative).
    std::vector<double> events;
    // Which reports asked for a reload.
    std::vector<bool> reloads;
};

class UnresponsiveReports : public testing::TestWithParam<ReportCase> { };

TEST_P(UnresponsiveReports, ReloadOnlyAfterSeveralInARow)
{
    UnresponsiveRenderer renderer;
    Clock::time_point now {};
    std::vector<bool> reloads;
    for (double event : GetParam().events) {
        // A sign of life yields no answer, so { 0, 5, -1, 5, 5 } expects four results. Zero is
        // still a report.
        if (event < 0) {
            renderer.alive();
            continue;
        }
        // Events are gaps, not moments: { 0, 40, 1, 1 } reports at 0, 40, 41 and 42 seconds.
        now += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(event));
        reloads.push_back(renderer.report(now));
    }
    EXPECT_EQ(reloads, GetParam().reloads);
}

INSTANTIATE_TEST_SUITE_P(Renderer, UnresponsiveReports,
    testing::Values(ReportCase { "one_report_is_a_busy_machine", { 0 }, { false } },
        ReportCase { "two_in_a_row_still_wait", { 0, 5 }, { false, false } },
        ReportCase { "the_third_in_a_row_reloads", { 0, 5, 5 }, { false, false, true } },
        ReportCase { "the_count_starts_over_after_a_reload", { 0, 5, 5, 5, 5 }, { false, false, true, false, false } },
        ReportCase { "a_sign_of_life_starts_over", { 0, 5, -1, 5, 5 }, { false, false, false, false } },
        ReportCase { "reports_far_apart_are_not_in_a_row", { 0, 31, 31, 31 }, { false, false, false, false } },
        ReportCase { "a_gap_then_three_close_ones", { 0, 40, 1, 1 }, { false, false, false, true } }),
    [](const testing::TestParamInfo<ReportCase>& row) { return row.param.name; });

} // namespace
} // namespace tk::win32
