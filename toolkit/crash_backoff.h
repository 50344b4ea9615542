#pragma once

// When to reload a page whose engine process ended. A blank window would silently stop every
// notification, so the page always comes back; but a page that crashes the engine again and again
// waits longer each time (1 s, doubling up to 60 s), so it cannot spin the CPU. A page that has stayed
// up for a minute since its reload starts over at 1 s.

#include <chrono>
#include <optional>

namespace tk {

class CrashBackoff {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds first_delay { 1000 };
    static constexpr std::chrono::milliseconds longest_delay { 60000 };
    static constexpr std::chrono::milliseconds stable_time { 60000 };

    // The wait before reloading after a crash at `now`.
    [[nodiscard]] std::chrono::milliseconds delay_after_crash(Clock::time_point now);

private:
    std::chrono::milliseconds m_next_delay = first_delay;
    // When the page was last brought back (the crash plus its wait).
    std::optional<Clock::time_point> m_last_reload;
};

} // namespace tk
