// The tray menu on the fake desktop: what the set-up step puts into the tray store, what each menu
// choice does to the main window, that "esci" ends the program only after the handler has returned,
// and that a failing creation step ends the set-up step with its error.

#include "shell/main_window.h"
#include "shell/setup.h"
#include "shell/tray_menu.h"
#include "toolkit/builder.h"
#include "toolkit/fake/fake_backend.h"

#include "tests/unit/support/fake_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tk::fake::FakeBackend;
using tk::fake::FakeDesktop;
using tk::fake::FakeWindowState;

const tk::Config& test_config()
{
    static const tk::Config config = test_support::test_config("Talvoro Chat", "it.talvoro.talvorochat");
    return config;
}

tk::RunOutcome run_program(FakeDesktop& desktop, tk::SetupStep step = talvoro::setup)
{
    tk::Builder builder;
    builder.setup(std::move(step));
    return builder.run(test_config(), std::make_unique<FakeBackend>(desktop));
}

// Position of the first log entry equal to `entry`, or -1.
long position(const std::vector<std::string>& log, std::string_view entry)
{
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : long(it - log.begin());
}

std::string describe(const std::vector<std::string>& log)
{
    std::string text;
    for (const std::string& entry : log)
        text += "\n  " + entry;
    return text;
}

// ---- The entry in the tray store ----

TEST(TrayEntry, StoreHoldsAnImageFreeEntryWithTheTwoItemMenu)
{
    FakeDesktop desktop;
    size_t trays_while_running = 0;
    desktop.script.push_back([&](tk::Application& app) { trays_while_running = app.tray_count(); });

    auto outcome = run_program(desktop);

    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    EXPECT_EQ(trays_while_running, 1u);
    ASSERT_EQ(desktop.trays.size(), 1u);
    const tk::TrayDesc& tray = desktop.trays[0]->desc;
    EXPECT_FALSE(tray.icon.has_value());
    EXPECT_FALSE(tray.tooltip.has_value());
    EXPECT_FALSE(tray.title.has_value());
    EXPECT_EQ(tray.menu_on_left_click, tk::MenuOnLeftClick::Yes);
    ASSERT_TRUE(tray.menu.has_value());
    ASSERT_EQ(tray.menu->items.size(), 2u);

    const tk::MenuItem& open = tray.menu->items[0];
    EXPECT_EQ(open.id, "apri");
    EXPECT_EQ(open.text, "Apri Talvoro Chat");
    EXPECT_TRUE(open.enabled);
    EXPECT_FALSE(open.accelerator.has_value());

    const tk::MenuItem& quit = tray.menu->items[1];
    EXPECT_EQ(quit.id, "esci");
    EXPECT_EQ(quit.text, "Esci");
    EXPECT_TRUE(quit.enabled);
    EXPECT_FALSE(quit.accelerator.has_value());
}

TEST(TrayEntry, IsCreatedAfterTheMainWindowAndLeavesWithTheProgram)
{
    FakeDesktop desktop;
    auto outcome = run_program(desktop);

    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    long window = position(desktop.log, "create window main");
    long tray = position(desktop.log, "create tray");
    ASSERT_GE(window, 0) << describe(desktop.log);
    EXPECT_GT(tray, window) << describe(desktop.log);
    ASSERT_EQ(desktop.trays.size(), 1u);
    EXPECT_TRUE(desktop.trays[0]->removed);
}

// ---- A failing creation step ends the set-up step with its error ----

struct FailureCase {
    const char* name;
    bool fail_window;
    bool fail_tray;
    const char* message;
    size_t windows_created;
    bool tray_attempted;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class SetupStepFailure : public testing::TestWithParam<FailureCase> { };

TEST_P(SetupStepFailure, ReturnsTheStepsErrorAndEndsBeforeAnyEvent)
{
    const FailureCase& c = GetParam();
    FakeDesktop desktop;
    if (c.fail_window)
        desktop.window_error = tk::Error { c.message };
    if (c.fail_tray)
        desktop.tray_error = tk::Error { c.message };
    bool event_ran = false;
    desktop.script.push_back([&](tk::Application&) { event_ran = true; });

    auto outcome = run_program(desktop);

    auto* failure = std::get_if<tk::StartupFailure>(&outcome);
    ASSERT_NE(failure, nullptr) << "the program ran with code " << std::get<int>(outcome);
    EXPECT_EQ(failure->stage, tk::StartupFailure::Stage::Setup);
    EXPECT_EQ(failure->error.message, c.message);
    EXPECT_EQ(desktop.windows.size(), c.windows_created);
    EXPECT_EQ(position(desktop.log, "create tray") >= 0, c.tray_attempted) << describe(desktop.log);
    EXPECT_TRUE(desktop.trays.empty());
    EXPECT_FALSE(event_ran);
    EXPECT_GE(position(desktop.log, "loop stopped"), 0) << describe(desktop.log);
}

INSTANTIATE_TEST_SUITE_P(Shell, SetupStepFailure,
    testing::Values(
        // The tray menu is never reached without the main window.
        FailureCase { "main_window", true, false, "the web runtime is missing", 0, false },
        // The window made before stays; the program ends anyway.
        FailureCase { "tray_entry", false, true, "the tray entry could not be created", 1, true }),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Menu choices ----

enum class Start {
    Behind, // visible, not minimised, another window is in front
    InFront, // already the foreground window
    Minimised, // visible but minimised
    Hidden, // a page hid it
    Absent, // no window has the label `main`; another window does
};

struct Effect {
    int show_calls;
    int bring_to_front_calls;
    bool visible;
    bool minimized;
    bool focused;
};

struct ChoiceCase {
    const char* name;
    std::string_view item_id;
    Start start;
    Effect effect;
    bool ends_program;
};

void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

void put_into(Start start, FakeWindowState& window)
{
    window.visible = start != Start::Hidden;
    window.minimized = start == Start::Minimised;
    window.focused = start == Start::InFront;
}

// The program's own set-up step, or, for the absent case, one whose only window has another label.
tk::SetupStep setup_for(Start start)
{
    if (start != Start::Absent)
        return talvoro::setup;
    return [](tk::Application& app) -> tk::Result<void> {
        auto desc = talvoro::main_window_desc("https://hub.talvoro.it/dashboard-login/");
        desc.label = "altra";
        auto window = app.create_window(std::move(desc));
        if (!window)
            return window.error();
        return talvoro::create_tray_entry(app);
    };
}

class MenuChoice : public testing::TestWithParam<ChoiceCase> { };

TEST_P(MenuChoice, ActsOnTheMainWindowOrEndsTheProgram)
{
    const ChoiceCase& c = GetParam();
    FakeDesktop desktop;
    FakeWindowState seen {};
    bool loop_running_after_handler = false;
    // The choice arrives the way the backend reports it: through the application-wide menu listeners.
    desktop.script.push_back([&](tk::Application& app) {
        ASSERT_EQ(desktop.windows.size(), 1u);
        FakeWindowState& window = *desktop.windows[0];
        put_into(c.start, window);
        desktop.log.push_back("choice");
        app.dispatch_menu_event(c.item_id);
        desktop.log.push_back("handler returned");
        seen = window;
        loop_running_after_handler = desktop.loop_running;
    });
    desktop.script.push_back([&](tk::Application&) { desktop.log.push_back("next event"); });

    auto outcome = run_program(desktop, setup_for(c.start));

    ASSERT_TRUE(std::holds_alternative<int>(outcome)) << std::get<tk::StartupFailure>(outcome).error.message;
    EXPECT_EQ(std::get<int>(outcome), 0);
    EXPECT_EQ(seen.show_calls, c.effect.show_calls);
    EXPECT_EQ(seen.bring_to_front_calls, c.effect.bring_to_front_calls);
    EXPECT_EQ(seen.visible, c.effect.visible);
    EXPECT_EQ(seen.minimized, c.effect.minimized);
    EXPECT_EQ(seen.focused, c.effect.focused);
    EXPECT_TRUE(loop_running_after_handler);

    const auto& log = desktop.log;
    long choice = position(log, "choice");
    long returned = position(log, "handler returned");
    long posted = position(log, "posted");
    ASSERT_GE(choice, 0) << describe(log);
    if (c.ends_program) {
        // The exit request is queued inside the handler and carried out after it has returned: the loop
        // stops before the next event, and clean-up takes the entry off the desktop.
        EXPECT_GT(posted, choice) << describe(log);
        EXPECT_LT(posted, returned) << describe(log);
        EXPECT_GT(position(log, "stop"), returned) << describe(log);
        EXPECT_EQ(log.back(), "loop stopped") << describe(log);
        EXPECT_EQ(position(log, "next event"), -1) << describe(log);
        ASSERT_EQ(desktop.trays.size(), 1u);
        EXPECT_TRUE(desktop.trays[0]->removed);
    } else {
        EXPECT_EQ(posted, -1) << describe(log);
        EXPECT_GE(position(log, "next event"), 0) << describe(log);
        EXPECT_EQ(position(log, "stop"), -1) << describe(log);
    }
}

constexpr Effect unchanged_behind { 0, 0, true, false, false };

INSTANTIATE_TEST_SUITE_P(Shell, MenuChoice,
    testing::Values(
        ChoiceCase { "apri_behind_comes_to_front", "apri", Start::Behind, { 0, 1, true, false, true }, false },
        ChoiceCase { "apri_in_front_changes_nothing", "apri", Start::InFront, { 0, 0, true, false, true }, false },
        ChoiceCase { "apri_minimised_stays_minimised", "apri", Start::Minimised, { 0, 0, true, true, false }, false },
        ChoiceCase { "apri_hidden_is_shown_and_in_front", "apri", Start::Hidden, { 1, 1, true, false, true }, false },
        ChoiceCase { "apri_without_main_window_does_nothing", "apri", Start::Absent, unchanged_behind, false },
        ChoiceCase { "esci_ends_the_program", "esci", Start::Behind, unchanged_behind, true },
        // Only the exact four bytes count.
        ChoiceCase { "upper_case_apri", "APRI", Start::Behind, unchanged_behind, false },
        ChoiceCase { "capitalised_esci", "Esci", Start::Behind, unchanged_behind, false },
        ChoiceCase { "upper_case_esci", "ESCI", Start::Behind, unchanged_behind, false },
        ChoiceCase { "empty_id", "", Start::Behind, unchanged_behind, false },
        ChoiceCase { "apri_with_trailing_blank", "apri ", Start::Behind, unchanged_behind, false },
        ChoiceCase { "esci_with_leading_blank", " esci", Start::Behind, unchanged_behind, false },
        ChoiceCase { "apri_with_trailing_nul", std::string_view("apri\0", 5), Start::Behind, unchanged_behind, false },
        ChoiceCase { "prefix_of_apri", "apr", Start::Behind, unchanged_behind, false },
        ChoiceCase { "item_text_instead_of_id", "Apri Talvoro Chat", Start::Behind, unchanged_behind, false }),
    [](const auto& p) { return std::string(p.param.name); });

// A menu a page creates reaches the handler too: it listens to every menu of the application.
TEST(MenuChoice, HandlerHearsChoicesBesideOtherListeners)
{
    FakeDesktop desktop;
    std::vector<std::string> other_listener;
    desktop.script.push_back([&](tk::Application& app) {
        app.add_menu_listener([&](tk::Application&, std::string_view id) { other_listener.emplace_back(id); });
        desktop.windows[0]->focused = false;
        app.dispatch_menu_event("apri");
    });

    auto outcome = run_program(desktop);

    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    EXPECT_EQ(other_listener, std::vector<std::string> { "apri" });
    ASSERT_EQ(desktop.windows.size(), 1u);
    EXPECT_EQ(desktop.windows[0]->bring_to_front_calls, 1);
}

} // namespace
