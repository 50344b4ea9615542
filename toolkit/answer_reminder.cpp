/*
 * Decides when the reminder appears and goes, from the number of open dialogs and the time since
 * which they have been unattended. Dialog and window events set or clear that time, due() derives
 * the deadline from it, and only time_passed() returns Show.
 */
#include "toolkit/answer_reminder.h"

namespace tk {

AnswerReminder::AnswerReminder(bool window_active)
    : m_window_active(window_active)
{
}

AnswerReminder::Action AnswerReminder::dialog_opened(Clock::time_point now)
{
    if (m_open_dialogs++ > 0)
        return Action::None;
    m_reminded = false;
    if (!m_window_active)
        m_unattended_since = now;
    return Action::None;
}

AnswerReminder::Action AnswerReminder::dialog_closed()
{
    // The test for zero comes first so that a stray close cannot make the count negative.
    if (m_open_dialogs == 0 || --m_open_dialogs > 0)
        return Action::None;
    m_unattended_since.reset();
    m_reminded = false;
    if (!m_showing)
        return Action::None;
    m_showing = false;
    return Action::Withdraw;
}

AnswerReminder::Action AnswerReminder::window_activated()
{
    m_window_active = true;
    // m_reminded stays set, so leaving the window again brings no second reminder for the same
    // wait.
    m_unattended_since.reset();
    return Action::None;
}

AnswerReminder::Action AnswerReminder::window_deactivated(Clock::time_point now)
{
    // A repeated deactivation keeps the earlier start; otherwise it would push the deadline back.
    if (m_window_active && m_open_dialogs > 0)
        m_unattended_since = now;
    m_window_active = false;
    return Action::None;
}

AnswerReminder::Action AnswerReminder::time_passed(Clock::time_point now)
{
    auto when = due();
    if (!when || now < *when)
        return Action::None;
    m_reminded = true;
    m_showing = true;
    return Action::Show;
}

std::optional<AnswerReminder::Clock::time_point> AnswerReminder::due() const
{
    if (m_open_dialogs == 0 || m_reminded || !m_unattended_since)
        return std::nullopt;
    return *m_unattended_since + unattended_time;
}

DesktopNotification answer_reminder_notification(const std::string& product_name, std::string tag)
{
    DesktopNotification notification;
    notification.title = product_name;
    notification.body = "La dashboard aspetta una risposta: apri " + product_name + ".";
    notification.tag = std::move(tag);
    return notification;
}

} // namespace tk
