#pragma once

// Logical pixels (what a window description says) to the physical pixels of a display with a given DPI.
// Plain arithmetic, so it can be checked anywhere.

#include "toolkit/window.h"

#include <cstdint>

namespace tk::win32 {

// The DPI at which one logical pixel is one physical pixel (scale factor 1).
inline constexpr unsigned baseline_dpi = 96;

struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

[[nodiscard]] double scale_factor_for(unsigned dpi);

// Rounded to the nearest pixel; negative, NaN and absurdly large inputs are clamped to what a window
// can be (0 to 65535), and a DPI of 0 (unknown) counts as the baseline.
[[nodiscard]] int32_t to_physical(double logical, unsigned dpi);
[[nodiscard]] PixelSize to_physical(LogicalSize size, unsigned dpi);

} // namespace tk::win32
