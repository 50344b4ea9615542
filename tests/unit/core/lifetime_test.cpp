// The application's lifetime on the fake desktop: how start-up ends, how exit requests end the loop
// (always queued, never prevented), clean-up, the window registry's unique labels, and the exit
// request that finds the loop already gone.

#include "toolkit/builder.h"
#include "toolkit/fake/fake_backend.h"

#include "tests/unit/support/fake_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tk::fake::FakeBackend;
using tk::fake::FakeDesktop;

const tk::Config& test_config()
{
    static const tk::Config config = test_support::test_config("Lifetime Test", "it.talvoro.lifetimetest");
    return config;
}

tk::Result<void> create_windows(tk::Application& app, const std::vector<std::string>& labels)
{
    for (const std::string& label : labels) {
        auto window = app.create_window(test_support::window_desc(label));
        if (!window)
            return window.error();
    }
    return tk::success();
}

tk::Result<void> create_window_and_tray(tk::Application& app)
{
    TK_TRY(create_windows(app, { "main" }));
    tk::TrayDesc tray;
    auto entry = app.create_tray(std::move(tray));
    if (!entry)
        return entry.error();
    return tk::success();
}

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

// ---- How a run ends ----

using Event = std::function<void(tk::Application&, FakeDesktop&)>;

struct LifetimeCase {
    const char* name;
    std::optional<tk::Error> assemble_error;
    // Returns the set-up step's outcome; runs once the loop is ready.
    std::function<tk::Result<void>(tk::Application&)> setup;
    // Played in order once the set-up step has succeeded; each logs "event N done" after it returns.
    std::vector<Event> events;
    // Expected outcome: an exit code, or a failure of this stage with this message.
    std::optional<int> exit_code;
    std::optional<tk::StartupFailure::Stage> failure_stage;
    const char* failure_message;
    // How many events ran before the loop stopped; -1 when the loop never played one.
    int events_run;
};

void PrintTo(const LifetimeCase& c, std::ostream* out)
{
    *out << c.name;
}

Event request_exit(std::optional<int> code)
{
    return [code](tk::Application& app, FakeDesktop&) { app.request_exit(code); };
}

Event close_window(std::string label)
{
    return [label](tk::Application&, FakeDesktop& desktop) { desktop.backend->close_window(label); };
}

Event nothing()
{
    return [](tk::Application&, FakeDesktop&) {};
}

tk::Result<void> setup_main_and_tray(tk::Application& app)
{
    return create_window_and_tray(app);
}

class Lifetime : public testing::TestWithParam<LifetimeCase> { };

TEST_P(Lifetime, EndsAsExpected)
{
    const LifetimeCase& c = GetParam();
    FakeDesktop desktop;
    desktop.assemble_error = c.assemble_error;
    int setup_calls = 0;
    bool loop_ran_at_setup = false;
    size_t windows_at_setup = 99;
    auto setup = [&](tk::Application& app) -> tk::Result<void> {
        ++setup_calls;
        loop_ran_at_setup = desktop.loop_running;
        windows_at_setup = app.window_count();
        return c.setup(app);
    };
    int events_run = -1;
    for (size_t i = 0; i < c.events.size(); ++i) {
        desktop.script.push_back([&, i](tk::Application& app) {
            c.events[i](app, desktop);
            desktop.log.push_back("event " + std::to_string(i) + " done");
            events_run = int(i) + 1;
        });
    }

    tk::Builder builder;
    builder.setup(setup);
    auto outcome = builder.run(test_config(), std::make_unique<FakeBackend>(desktop));

    if (c.exit_code) {
        ASSERT_TRUE(std::holds_alternative<int>(outcome)) << std::get<tk::StartupFailure>(outcome).error.message;
        EXPECT_EQ(std::get<int>(outcome), *c.exit_code);
    } else {
        auto* failure = std::get_if<tk::StartupFailure>(&outcome);
        ASSERT_NE(failure, nullptr) << "ran with code " << std::get<int>(outcome);
        EXPECT_EQ(failure->stage, *c.failure_stage);
        EXPECT_EQ(failure->error.message, c.failure_message);
    }
    EXPECT_EQ(events_run, c.events_run) << describe(desktop.log);

    if (c.assemble_error) {
        EXPECT_EQ(setup_calls, 0);
        EXPECT_EQ(position(desktop.log, "loop ready"), -1) << describe(desktop.log);
        return;
    }
    // The set-up step runs once, on the running loop, before any window exists.
    EXPECT_EQ(setup_calls, 1);
    EXPECT_TRUE(loop_ran_at_setup);
    EXPECT_EQ(windows_at_setup, 0u);
    EXPECT_EQ(position(desktop.log, "assemble"), 0) << describe(desktop.log);
    EXPECT_FALSE(desktop.loop_running);

    // Clean-up: the tray store is emptied and every window that is left is hidden.
    for (const auto& tray : desktop.trays)
        EXPECT_TRUE(tray->removed);
    for (const auto& window : desktop.windows) {
        if (!window->destroyed) {
            EXPECT_FALSE(window->visible) << window->desc.label;
        }
    }

    if (c.exit_code && c.events_run > 0) {
        // The request that ended the loop was queued by the last event and carried out after it.
        std::string last = "event " + std::to_string(c.events_run - 1) + " done";
        long posted = position(desktop.log, "posted");
        EXPECT_GE(posted, 0) << describe(desktop.log);
        EXPECT_LT(posted, position(desktop.log, last)) << describe(desktop.log);
        EXPECT_GT(position(desktop.log, "stop"), position(desktop.log, last)) << describe(desktop.log);
        EXPECT_EQ(desktop.log.back(), "loop stopped") << describe(desktop.log);
    }
}

INSTANTIATE_TEST_SUITE_P(Core, Lifetime,
    testing::Values(LifetimeCase { "exit_with_code_zero", {}, setup_main_and_tray,
                        { nothing(), request_exit(0), nothing() }, 0, {}, nullptr, 2 },
        LifetimeCase { "exit_without_code_is_zero", {}, setup_main_and_tray, { request_exit(std::nullopt), nothing() },
            0, {}, nullptr, 1 },
        // The toolkit hands a code through; the program itself only ever asks for 0.
        LifetimeCase { "exit_code_is_handed_through", {}, setup_main_and_tray, { request_exit(7) }, 7, {}, nullptr, 1 },
        LifetimeCase { "first_request_decides", {}, setup_main_and_tray, { [](tk::Application& app, FakeDesktop&) {
                          app.request_exit(3);
                          app.request_exit(4);
                      } },
            3, {}, nullptr, 1 },
        // Closing one of two windows is no reason to end; closing the last one is, tray entry or not.
        LifetimeCase { "last_window_closed_ends_with_zero", {},
            [](tk::Application& app) {
                return create_windows(app, { "main", "other" });
            },
            { close_window("other"), nothing(), close_window("main"), nothing() }, 0, {}, nullptr, 3 },
        LifetimeCase { "window_closed_although_a_tray_entry_exists", {}, setup_main_and_tray,
            { close_window("main"), nothing() }, 0, {}, nullptr, 1 },
        LifetimeCase { "assembly_fails", tk::Error { "cannot open the display" }, setup_main_and_tray, { nothing() },
            {}, tk::StartupFailure::Stage::Assembly, "cannot open the display", -1 },
        // The set-up step's error ends the loop before any event; what it made is cleaned up with the rest.
        LifetimeCase { "setup_fails_after_a_window", {},
            [](tk::Application& app) -> tk::Result<void> {
                TK_TRY(create_windows(app, { "main" }));
                return tk::Error { "the tray entry could not be created" };
            },
            { nothing() }, {}, tk::StartupFailure::Stage::Setup, "the tray entry could not be created", -1 },
        LifetimeCase { "setup_fails_at_once", {},
            [](tk::Application&) -> tk::Result<void> { return tk::Error { "bad url" }; }, { nothing() }, {},
            tk::StartupFailure::Stage::Setup, "bad url", -1 }),
    [](const auto& p) { return std::string(p.param.name); });

// ---- The window registry ----

TEST(WindowRegistry, RefusesASecondWindowWithTheSameLabel)
{
    FakeDesktop desktop;
    std::optional<tk::Result<tk::Window*>> second;
    tk::Window* first = nullptr;
    tk::Window* found = nullptr;
    tk::Builder builder;
    builder.setup([&](tk::Application& app) -> tk::Result<void> {
        auto window = app.create_window(test_support::window_desc("main"));
        if (!window)
            return window.error();
        first = window.value();
        second.emplace(app.create_window(test_support::window_desc("main")));
        found = app.window("main");
        return tk::success();
    });
    auto outcome = builder.run(test_config(), std::make_unique<FakeBackend>(desktop));

    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    ASSERT_TRUE(second.has_value());
    ASSERT_FALSE(*second);
    EXPECT_EQ(second->error().message, "a window with label `main` already exists");
    // The refusal comes before the backend is asked, and the first window is untouched.
    EXPECT_EQ(std::count(desktop.log.begin(), desktop.log.end(), "create window main"), 1) << describe(desktop.log);
    EXPECT_EQ(desktop.windows.size(), 1u);
    EXPECT_EQ(found, first);
}

TEST(WindowRegistry, LooksUpByExactLabel)
{
    FakeDesktop desktop;
    std::vector<bool> found;
    tk::Builder builder;
    builder.setup([&](tk::Application& app) -> tk::Result<void> {
        TK_TRY(create_windows(app, { "main" }));
        for (std::string_view label : { "main", "Main", "main ", "" })
            found.push_back(app.window(label) != nullptr);
        return tk::success();
    });
    auto outcome = builder.run(test_config(), std::make_unique<FakeBackend>(desktop));

    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    EXPECT_EQ(found, (std::vector<bool> { true, false, false, false }));
}

// ---- An exit request with the loop already gone ----

// What the death test's child reports on its way out: the tray entry must be gone before the process ends.
const tk::fake::FakeTrayState* g_tray_at_exit = nullptr;

void report_tray_at_exit()
{
    std::fprintf(stderr, "%s\n",
        g_tray_at_exit && g_tray_at_exit->removed ? "tray removed before exit" : "tray still there at exit");
}

[[noreturn]] void exit_with_loop_gone()
{
    static FakeDesktop desktop;
    desktop.script.push_back([](tk::Application& app) {
        g_tray_at_exit = desktop.trays.at(0).get();
        std::atexit(report_tray_at_exit);
        // The loop has gone away under the handler: nothing could carry out a queued request.
        desktop.loop_gone = true;
        app.request_exit(0);
        std::fprintf(stderr, "request_exit returned\n");
    });
    tk::Builder builder;
    builder.setup(create_window_and_tray);
    (void)builder.run(test_config(), std::make_unique<FakeBackend>(desktop));
    std::fprintf(stderr, "run returned\n");
    std::_Exit(42);
}

TEST(ExitRequestDeathTest, WithTheLoopGoneEmptiesTheTrayStoreAndExitsAtOnce)
{
    EXPECT_EXIT(exit_with_loop_gone(), testing::ExitedWithCode(0), "tray removed before exit");
}

} // namespace
