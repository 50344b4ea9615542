/*
 * Checks next_zoom_level in two ways: a table of rows, each with a level, a step direction and the
 * level expected back, and a walk that feeds each result into the next call. The rows cover both
 * ends of the range, levels read back slightly off a step and levels between or beyond the steps.
 */
#include "toolkit/desktop/zoom.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using tk::desktop::next_zoom_level;
using tk::desktop::ZoomStep;

struct ZoomCase {
    const char* name;
    double current;
    ZoomStep step;
    double expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in a
// failure instead of the struct's raw bytes.
void PrintTo(const ZoomCase& c, std::ostream* out)
{
    *out << c.name;
}

const ZoomCase zoom_cases[] = {
    { "in_from_normal", 1.0, ZoomStep::In, 1.1 },
    { "out_from_normal", 1.0, ZoomStep::Out, 0.9 },
    { "reset_from_large", 2.5, ZoomStep::Reset, 1.0 },
    { "reset_from_small", 0.5, ZoomStep::Reset, 1.0 },
    { "in_stops_at_largest", 3.0, ZoomStep::In, 3.0 },
    { "out_stops_at_smallest", 0.5, ZoomStep::Out, 0.5 },
    // The engine hands back doubles that are not exactly the step we set.
    { "in_from_step_read_back_slightly_low", 0.66999, ZoomStep::In, 0.75 },
    { "out_from_step_read_back_slightly_high", 1.10001, ZoomStep::Out, 1.0 },
    // A level set elsewhere, between two steps, goes to the nearest step in the asked direction.
    { "in_from_between_steps", 1.3, ZoomStep::In, 1.5 },
    { "out_from_between_steps", 1.3, ZoomStep::Out, 1.25 },
    { "in_from_beyond_largest_stays", 4.0, ZoomStep::In, 4.0 },
    { "out_from_beyond_largest", 4.0, ZoomStep::Out, 3.0 },
    { "in_from_below_smallest", 0.3, ZoomStep::In, 0.5 },
};

class NextZoomLevel : public testing::TestWithParam<ZoomCase> { };

TEST_P(NextZoomLevel, LandsOnTheExpectedStep)
{
    const ZoomCase& row = GetParam();
    EXPECT_DOUBLE_EQ(next_zoom_level(row.current, row.step), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextZoomLevel, testing::ValuesIn(zoom_cases),
    [](const testing::TestParamInfo<ZoomCase>& row) { return std::string(row.param.name); });

TEST(NextZoomLevel, InThenOutReturnsToNormal)
{
    double level = 1.0;
    // Four steps in must be undone by four steps out. If the climb met the largest step early, a
    // step in would be lost and the way back would end below 1.0.
    for (int i = 0; i < 4; ++i)
        level = next_zoom_level(level, ZoomStep::In);
    for (int i = 0; i < 4; ++i)
        level = next_zoom_level(level, ZoomStep::Out);
    EXPECT_DOUBLE_EQ(level, 1.0);
}

} // namespace
