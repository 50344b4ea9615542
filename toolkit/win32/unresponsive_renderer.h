#pragma once

// When an unresponsive renderer is worth a reload. The engine reports a renderer that stopped answering
// again every few seconds while it stays so; one report is often just a busy machine (waking from
// sleep, say), and reloading then would throw away the operator's page for nothing. Only several reports
// in a row, with no sign of life from the page between them, mean a hung page.

#include <chrono>
#include <optional>

namespace tk::win32 {

class UnresponsiveRenderer {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr unsigned reports_before_reload = 3;
    // Reports further apart than this are not "in a row": the renderer answered in between.
    static constexpr std::chrono::milliseconds longest_gap { 30000 };

    // One report at `now`; true when the page should be reloaded (and the count starts over).
    [[nodiscard]] bool report(Clock::time_point now);
    // The page showed it is alive (it called the host, or it was loaded again).
    void alive();

private:
    unsigned m_reports = 0;
    std::optional<Clock::time_point> m_last;
};

} // namespace tk::win32
