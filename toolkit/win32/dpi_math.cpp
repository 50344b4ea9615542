/*
 * Scales logical sizes by DPI / 96 and rounds: 801 at 120 DPI is 1001.25, so 1001.
 */
#include "toolkit/win32/dpi_math.h"

#include <cmath>

namespace tk::win32 {

namespace {

constexpr double largest_window_pixels = 65535;

unsigned known(unsigned dpi)
{
    return dpi == 0 ? baseline_dpi : dpi;
}

} // namespace

double scale_factor_for(unsigned dpi)
{
    return double(known(dpi)) / baseline_dpi;
}

int32_t to_physical(double logical, unsigned dpi)
{
    double physical = logical * scale_factor_for(dpi);
    // Negated so that NaN, which fails every comparison, also gives 0.
    if (!(physical > 0))
        return 0;
    // Clamp before converting: lround has no defined result for values out of range.
    if (physical > largest_window_pixels)
        return int32_t(largest_window_pixels);
    return int32_t(std::lround(physical));
}

PixelSize to_physical(LogicalSize size, unsigned dpi)
{
    return { to_physical(size.width, dpi), to_physical(size.height, dpi) };
}

} // namespace tk::win32
