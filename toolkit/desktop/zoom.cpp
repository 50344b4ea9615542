/*
 * Finds the neighbouring entry of zoom_levels for a step in or out, which relies on that table
 * being in ascending order.
 */
#include "toolkit/desktop/zoom.h"

#include <iterator>

namespace tk::desktop {

namespace {

// Levels come back from the engine as doubles; 0.67 may read as 0.66999….
constexpr double tolerance = 0.005;

} // namespace

double next_zoom_level(double current, ZoomStep step)
{
    switch (step) {
    case ZoomStep::Reset:
        return normal_zoom;
    case ZoomStep::In:
        for (double level : zoom_levels) {
            // Without the tolerance, a step in from 0.66999 would land on 0.67 and change nothing
            // visible.
            if (level > current + tolerance)
                return level;
        }
        // A current zoom beyond the last level is kept, so a step in never shrinks the page.
        return current < zoom_levels[std::size(zoom_levels) - 1] ? zoom_levels[std::size(zoom_levels) - 1] : current;
    case ZoomStep::Out:
        for (auto it = std::rbegin(zoom_levels); it != std::rend(zoom_levels); ++it) {
            if (*it < current - tolerance)
                return *it;
        }
        return current > zoom_levels[0] ? zoom_levels[0] : current;
    }
    return current;
}

} // namespace tk::desktop
