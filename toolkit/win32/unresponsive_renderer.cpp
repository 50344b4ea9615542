/*
 * Counts consecutive reports: at 0, 10 and 20 seconds they return false, false and true, then
 * counting restarts.
 */
#include "toolkit/win32/unresponsive_renderer.h"

namespace tk::win32 {

bool UnresponsiveRenderer::report(Clock::time_point now)
{
    if (m_last && now - *m_last > longest_gap)
        m_reports = 0;
    m_last = now;
    if (++m_reports < reports_before_reload)
        return false;
    alive();
    return true;
}

void UnresponsiveRenderer::alive()
{
    m_reports = 0;
    m_last.reset();
}

} // namespace tk::win32
