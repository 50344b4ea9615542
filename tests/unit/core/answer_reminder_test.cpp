// When a page that waits for an answer is reported to the operator, on a clock the test moves by hand:
// each row plays a day of dialogs and window focus and says what the rule does at every step and when it
// wants to be asked next. Then the reminder's text, and the withdrawal on the fake desktop.

#include "toolkit/answer_reminder.h"
#include "toolkit/application.h"
#include "toolkit/fake/fake_backend.h"

#include "tests/unit/support/fake_app.h"
#include "tests/unit/support/row_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Action = tk::AnswerReminder::Action;
using Clock = tk::AnswerReminder::Clock;

// Each event stands for one call on the reminder. Tick plays the timer that fires, at whatever
// moment the row chooses, early or late.
enum class Event { Open, Close, Activate, Deactivate, Tick };

struct Step {
    // Counted from the start of the row, not from the step before.
    std::chrono::milliseconds at;
    Event event;
    // What the call itself must return; None means that the desktop is left alone.
    Action expected;
    // When the rule wants time_passed next, counted from the start; nothing when no time counts.
    std::optional<std::chrono::milliseconds> due;
};

struct ReminderCase {
    std::string name;
    // Handed to the constructor. It decides whether a dialog opened in the first step starts the
    // count at once or has to wait until the window is left.
    bool window_active_at_start;
    std::vector<Step> steps;
};

// Names the row in test listings. googletest finds this function through the row's type, so it
// must stay in the same namespace as ReminderCase.
void PrintTo(const ReminderCase& row, std::ostream* out)
{
    *out << row.name;
}

// Gives an action as a word, so a failed check prints "show" or "withdraw" instead of a number.
const char* describe(Action action)
{
    // There is no default branch, which lets the compiler warn when an action is added without a
    // word for it. The "?" below is for values outside the enum.
    switch (action) {
    case Action::None:
        return "none";
    case Action::Show:
        return "show";
    case Action::Withdraw:
        return "withdraw";
    }
    return "?";
}

class Reminder : public testing::TestWithParam<ReminderCase> { };

TEST_P(Reminder, ActsAsTheTableSays)
{
    const ReminderCase& row = GetParam();
    // One reminder lives through the whole row, so each step builds on the state left by those
    // before it.
    tk::AnswerReminder reminder(row.window_active_at_start);
    // The zero point of the clock serves as the start. The test passes in each moment itself and
    // never waits, so ten minutes in a row cost no real time.
    const Clock::time_point start {};
    for (size_t i = 0; i < row.steps.size(); ++i) {
        const Step& step = row.steps[i];
        Clock::time_point now = start + step.at;
        Action action = Action::None;
        // Opening and leaving pass the time because a count may start from it, and a tick passes
        // it to be compared with the due moment. Closing and activating start no count from their
        // own moment, so they need no time.
        switch (step.event) {
        case Event::Open:
            action = reminder.dialog_opened(now);
            break;
        case Event::Close:
            action = reminder.dialog_closed();
            break;
        case Event::Activate:
            action = reminder.window_activated();
            break;
        case Event::Deactivate:
            action = reminder.window_deactivated(now);
            break;
        case Event::Tick:
            action = reminder.time_passed(now);
            break;
        }
        // The words are compared as text; EXPECT_EQ on two char pointers would compare addresses.
        // A mismatch does not stop the row, and the step number and time tell which entry is
        // wrong.
        EXPECT_STREQ(describe(action), describe(step.expected)) << "step " << i << " at " << step.at.count() << " ms";
        // Stays empty when the row expects no deadline, so a deadline left over after a close or
        // an activation fails the check below.
        std::optional<Clock::time_point> due;
        if (step.due)
            due = start + *step.due;
        EXPECT_EQ(reminder.due(), due) << "step " << i << " at " << step.at.count() << " ms";
    }
}

// Keeps the rows short. It means "no deadline" and is not the same as Action::None.
constexpr auto none = std::nullopt;

// The count needs an open dialog and an inactive window, and runs 30 s from the moment both hold:
// opened at 0 s, activated at 20 s and left at 25 s gives 25 + 30 = 55 s. The limit is inclusive,
// so 29999 ms does nothing and 30 s shows. Leaving again or opening a second dialog does not move
// a running deadline. Once shown, the reminder is not repeated during that wait, and it is
// withdrawn only when the last open dialog closes, not when the window becomes active.
INSTANTIATE_TEST_SUITE_P(AnswerReminder, Reminder,
    testing::Values(ReminderCase { "away_for_30_s_reminds_once", false,
                        { { 0ms, Event::Open, Action::None, 30s }, { 30s, Event::Tick, Action::Show, none },
                            { 60s, Event::Tick, Action::None, none }, { 10min, Event::Tick, Action::None, none } } },
        ReminderCase { "a_timer_that_fires_early_changes_nothing", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 29999ms, Event::Tick, Action::None, 30s },
                { 30s, Event::Tick, Action::Show, none } } },
        ReminderCase { "a_late_timer_still_reminds", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 95s, Event::Tick, Action::Show, none } } },
        ReminderCase { "withdrawn_when_the_dialog_closes", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 30s, Event::Tick, Action::Show, none },
                { 42s, Event::Close, Action::Withdraw, none }, { 43s, Event::Close, Action::None, none },
                { 90s, Event::Tick, Action::None, none } } },
        ReminderCase { "answered_within_30_s_nothing_is_shown", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 29s, Event::Close, Action::None, none },
                { 30s, Event::Tick, Action::None, none } } },
        ReminderCase { "active_window_never_reminds", true,
            { { 0ms, Event::Open, Action::None, none }, { 30s, Event::Tick, Action::None, none },
                { 5min, Event::Tick, Action::None, none }, { 6min, Event::Close, Action::None, none } } },
        ReminderCase { "activated_before_30_s_nothing_is_shown", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 20s, Event::Activate, Action::None, none },
                { 30s, Event::Tick, Action::None, none }, { 2min, Event::Tick, Action::None, none } } },
        ReminderCase { "leaving_the_window_again_counts_30_s_from_then", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 20s, Event::Activate, Action::None, none },
                { 25s, Event::Deactivate, Action::None, 55s }, { 30s, Event::Tick, Action::None, 55s },
                { 54999ms, Event::Tick, Action::None, 55s }, { 55s, Event::Tick, Action::Show, none } } },
        ReminderCase { "opened_in_the_active_window_then_left", true,
            { { 0ms, Event::Open, Action::None, none }, { 10s, Event::Deactivate, Action::None, 40s },
                { 39s, Event::Tick, Action::None, 40s }, { 40s, Event::Tick, Action::Show, none } } },
        ReminderCase { "time_away_before_the_dialog_does_not_count", true,
            { { 0ms, Event::Deactivate, Action::None, none }, { 10min, Event::Open, Action::None, 10min + 30s },
                { 10min + 29s, Event::Tick, Action::None, 10min + 30s },
                { 10min + 30s, Event::Tick, Action::Show, none } } },
        ReminderCase { "coming_back_after_the_reminder_keeps_it_until_answered", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 30s, Event::Tick, Action::Show, none },
                { 35s, Event::Activate, Action::None, none }, { 40s, Event::Deactivate, Action::None, none },
                { 80s, Event::Tick, Action::None, none }, { 81s, Event::Close, Action::Withdraw, none } } },
        ReminderCase { "repeated_deactivation_does_not_restart_the_count", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 10s, Event::Deactivate, Action::None, 30s },
                { 30s, Event::Tick, Action::Show, none } } },
        ReminderCase { "each_dialog_reminds_once", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 30s, Event::Tick, Action::Show, none },
                { 31s, Event::Close, Action::Withdraw, none }, { 32s, Event::Open, Action::None, 62s },
                { 61s, Event::Tick, Action::None, 62s }, { 62s, Event::Tick, Action::Show, none },
                { 63s, Event::Close, Action::Withdraw, none } } },
        ReminderCase { "a_dialog_over_another_is_one_wait", false,
            { { 0ms, Event::Open, Action::None, 30s }, { 5s, Event::Open, Action::None, 30s },
                { 10s, Event::Close, Action::None, 30s }, { 30s, Event::Tick, Action::Show, none },
                { 31s, Event::Close, Action::Withdraw, none } } },
        ReminderCase { "a_close_without_a_dialog_is_ignored", false,
            { { 0ms, Event::Close, Action::None, none }, { 1s, Event::Open, Action::None, 31s },
                { 31s, Event::Tick, Action::Show, none }, { 32s, Event::Close, Action::Withdraw, none } } },
        ReminderCase { "nothing_open_nothing_counts", false,
            { { 0ms, Event::Tick, Action::None, none }, { 1min, Event::Deactivate, Action::None, none },
                { 2min, Event::Tick, Action::None, none } } }),
    test_support::RowName {});

// The first argument is the title and also appears at the end of the body. The tag must come
// through unchanged, because withdrawing finds the notification by it.
TEST(AnswerReminderText, IsTheProductsOwnAndCarriesItsTag)
{
    auto notification = tk::answer_reminder_notification("Talvoro Chat", "answer-reminder:main");
    EXPECT_EQ(notification.title, "Talvoro Chat");
    EXPECT_EQ(notification.body, "La dashboard aspetta una risposta: apri Talvoro Chat.");
    EXPECT_EQ(notification.tag, "answer-reminder:main");
}

TEST(AnswerReminderWithdrawal, ReachesTheDesktopByTag)
{
    // Static, so it outlives the application below that is given a reference to it.
    static const tk::Config config = test_support::test_config("Reminder Test", "it.talvoro.remindertest");
    // Declared before the application, so the backend can still reach it while the application is
    // torn down.
    tk::fake::FakeDesktop desktop;
    tk::Application app(config, std::make_unique<tk::fake::FakeBackend>(desktop), {});
    ASSERT_TRUE(app.backend().assemble(app));
    // Has to succeed first; otherwise the withdrawal below would have no shown notification to
    // name.
    ASSERT_TRUE(app.show_notification(tk::answer_reminder_notification("Reminder Test", "answer-reminder:main")));
    // An untagged notification can never be withdrawn: an empty tag names nothing.
    app.withdraw_notification("");
    app.withdraw_notification("answer-reminder:main");
    // The fake keeps a log: a withdrawn notification stays in this list, and its tag is added to a
    // second one.
    ASSERT_EQ(desktop.notifications.size(), 1u);
    EXPECT_EQ(desktop.notifications[0].tag, "answer-reminder:main");
    // Exactly one entry, so the call with the empty tag above did not reach the desktop.
    EXPECT_EQ(desktop.withdrawn_notifications, std::vector<std::string> { "answer-reminder:main" });
}

} // namespace
