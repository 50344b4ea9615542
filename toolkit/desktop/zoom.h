#pragma once

// Page zoom as a browser offers it: fixed steps from half to three times the normal size, so a few
// presses of Ctrl + plus or minus always land on the same, round levels.

namespace tk::desktop {

enum class ZoomStep {
    In,
    Out,
    Reset,
};

inline constexpr double zoom_levels[] = { 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 };
inline constexpr double normal_zoom = 1.0;

// The level after one step from `current`. A level between two steps (set by someone else) moves to the
// nearest step in the asked direction; at either end the level stays where it is.
[[nodiscard]] double next_zoom_level(double current, ZoomStep step);

} // namespace tk::desktop
