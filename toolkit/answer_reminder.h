#pragma once

// Telling the operator that a page waits for an answer. A script dialog (alert, confirm, prompt, the
// question before leaving a page) or a print dialog the page opened holds the page, and with it the
// dashboard's polling for new messages, until someone answers; an operator who is not looking at the
// window would learn nothing. Once such a dialog has been open for 30 s in a row without the window being
// the active one, one silent reminder goes to the desktop; it is the only one for that dialog, and it is
// withdrawn when the dialog closes. A window that becomes active starts the 30 s over, since the operator
// has then seen the dialog. The backend translates its engine's events into the calls below and carries
// out what they return; the rule lives here, with the clock passed in.

#include "toolkit/notify/desktop_notification.h"

#include <chrono>
#include <optional>
#include <string>

namespace tk {

class AnswerReminder {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds unattended_time { 30 };

    enum class Action { None, Show, Withdraw };

    explicit AnswerReminder(bool window_active = false);

    // A dialog that holds the page opened. One opened while another is still open joins the same wait.
    [[nodiscard]] Action dialog_opened(Clock::time_point now);
    // A dialog closed; when it was the last one open, a reminder on the desktop is withdrawn.
    [[nodiscard]] Action dialog_closed();
    [[nodiscard]] Action window_activated();
    [[nodiscard]] Action window_deactivated(Clock::time_point now);
    // The backend calls this when due() has come. A timer may fire early: only the time given counts.
    [[nodiscard]] Action time_passed(Clock::time_point now);

    // When time_passed has something to decide next; nothing while no time counts.
    [[nodiscard]] std::optional<Clock::time_point> due() const;
    bool showing() const { return m_showing; }

private:
    int m_open_dialogs = 0;
    bool m_window_active;
    // Whether the reminder for the current wait has been shown (it stays shown until the wait ends).
    bool m_reminded = false;
    bool m_showing = false;
    // Since when a dialog has been open with the window not active.
    std::optional<Clock::time_point> m_unattended_since;
};

// The reminder as the desktop shows it: the product's name as its title, under `tag` so that it can be
// withdrawn.
DesktopNotification answer_reminder_notification(const std::string& product_name, std::string tag);

} // namespace tk
