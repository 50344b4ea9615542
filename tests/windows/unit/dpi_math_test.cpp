/*
 * Checks the conversion from logical to physical pixels, where 96 dpi is a scale of 1. A table
 * drives the conversion of single lengths through rounding and odd input, and a second test covers
 * whole sizes and the scale factor.
 */
#include "toolkit/win32/dpi_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tk::win32 {
namespace {

struct LengthCase {
    std::string name;
    double logical;
    unsigned dpi;
    int32_t physical;
};

class ToPhysical : public testing::TestWithParam<LengthCase> { };

TEST_P(ToPhysical, ScalesAndRounds)
{
    EXPECT_EQ(to_physical(GetParam().logical, GetParam().dpi), GetParam().physical);
}

// A length becomes logical * dpi / 96, rounded to the nearest pixel: 1 at 144 dpi is 1.5 and gives
// 2, while 1 at 130 dpi is about 1.35 and gives 1. A dpi of 0 counts as 96. Negative lengths and
// NaN give 0, and anything too large, infinity included, ends at 65535.
INSTANTIATE_TEST_SUITE_P(Dpi, ToPhysical,
    testing::Values(LengthCase { "Baseline", 1200, 96, 1200 }, LengthCase { "Scale125", 900, 120, 1125 },
        LengthCase { "Scale150Width", 1200, 144, 1800 }, LengthCase { "Scale150Height", 800, 144, 1200 },
        LengthCase { "Scale175", 600, 168, 1050 }, LengthCase { "Scale200", 1200, 192, 2400 },
        LengthCase { "HalfRoundsUp", 1, 144, 2 }, LengthCase { "BelowHalfRoundsDown", 1, 130, 1 },
        LengthCase { "UnknownDpiIsBaseline", 900, 0, 900 }, LengthCase { "NegativeIsZero", -5, 96, 0 },
        LengthCase { "NotANumberIsZero", std::nan(""), 96, 0 },
        LengthCase { "InfinityIsClamped", std::numeric_limits<double>::infinity(), 96, 65535 },
        LengthCase { "HugeIsClamped", 1e9, 192, 65535 }),
    [](const testing::TestParamInfo<LengthCase>& row) { return row.param.name; });

TEST(Dpi, MainWindowSizesAtOneAndAHalf)
{
    // The main window: 1200 × 800 inside, at least 900 × 600, on a display at 150 %.
    EXPECT_EQ(to_physical(LogicalSize { 1200, 800 }, 144), (PixelSize { 1800, 1200 }));
    EXPECT_EQ(to_physical(LogicalSize { 900, 600 }, 144), (PixelSize { 1350, 900 }));
    EXPECT_DOUBLE_EQ(scale_factor_for(144), 1.5);
    EXPECT_DOUBLE_EQ(scale_factor_for(0), 1.0);
}

} // namespace
} // namespace tk::win32
