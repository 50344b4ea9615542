#include "toolkit/crash_backoff.h"

namespace tk {

std::chrono::milliseconds CrashBackoff::delay_after_crash(Clock::time_point now)
{
    using namespace std::chrono_literals;
    bool again_at_once = m_last_crash && now - *m_last_crash < 1s;
    m_last_crash = now;
    return again_at_once ? 2000ms : 0ms;
}

} // namespace tk
