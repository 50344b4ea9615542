#pragma once

// When to reload a page whose engine process ended. A blank window would silently stop every
// notification, so the page comes back; a process that dies again at once is given a moment, so a
// page that crashes the engine does not spin the CPU.

#include <chrono>
#include <optional>

namespace tk {

class CrashBackoff {
public:
    using Clock = std::chrono::steady_clock;

    // The wait before reloading after a crash at `now`; zero means at once.
    [[nodiscard]] std::chrono::milliseconds delay_after_crash(Clock::time_point now);

private:
    std::optional<Clock::time_point> m_last_crash;
};

} // namespace tk
