/*
 * Steps the stored delay on each crash, so rapid crashes wait 1, 2, 4, 8, 16, 32 and then 60 s.
 */
#include "toolkit/crash_backoff.h"

#include <algorithm>

namespace tk {

std::chrono::milliseconds CrashBackoff::delay_after_crash(Clock::time_point now)
{
    if (m_last_reload && now - *m_last_reload >= stable_time)
        m_next_delay = first_delay;
    std::chrono::milliseconds delay = m_next_delay;
    m_next_delay = std::min(m_next_delay * 2, longest_delay);
    // Counts from the planned reload, so the wait itself does not pass for uptime.
    m_last_reload = now + delay;
    return delay;
}

} // namespace tk
