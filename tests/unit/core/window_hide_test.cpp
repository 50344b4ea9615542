// A page's window.hide on the fake desktop: the window is hidden only while a notification-area host
// shows a tray entry to bring it back from; otherwise it is minimised, so it stays in the task bar.

#include "toolkit/application.h"
#include "toolkit/builtins.h"
#include "toolkit/fake/fake_backend.h"

#include "tests/unit/support/fake_app.h"
#include "tests/unit/support/row_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tk::fake::FakeDesktop;
using tk::fake::FakeWindowState;

const tk::Config& test_config()
{
    static const tk::Config config = test_support::test_config("Hide Test", "it.talvoro.hidetest");
    return config;
}

struct Answer {
    bool answered = false;
    bool resolved = false;
    tk::Json value;
};

// The application with the built-in interfaces and one window, "main", on the fake desktop.
class WindowHide : public testing::Test {
protected:
    void start(bool window_visible = true)
    {
        m_app = std::make_unique<tk::Application>(
            test_config(), std::make_unique<tk::fake::FakeBackend>(m_desktop), tk::builtin_plugins());
        ASSERT_TRUE(m_app->backend().assemble(*m_app));
        tk::WindowDesc desc = test_support::window_desc("main");
        desc.visible = window_visible;
        ASSERT_TRUE(m_app->create_window(desc));
    }

    void add_tray(bool has_host)
    {
        m_desktop.tray_host = has_host;
        ASSERT_TRUE(m_app->create_tray(tk::TrayDesc {}));
    }

    // What a page in the main window gets for window.hide.
    Answer hide()
    {
        Answer answer;
        tk::CallContext context;
        context.window_label = "main";
        for (const tk::Plugin& plugin : m_app->plugins()) {
            if (plugin.name == "window")
                plugin.operations.at("hide")(
                    *m_app, context, tk::Json::object(), tk::Reply([&answer](tk::Outcome outcome, tk::Json value) {
                        answer.answered = true;
                        answer.resolved = outcome == tk::Outcome::Resolved;
                        answer.value = std::move(value);
                    }));
        }
        return answer;
    }

    const FakeWindowState& window() const { return *m_desktop.windows.at(0); }

    FakeDesktop m_desktop;
    std::unique_ptr<tk::Application> m_app;
};

struct HideCase {
    const char* name;
    // One entry per tray entry: whether a host shows it.
    std::vector<bool> trays;
    bool window_visible;
    bool hidden;
};

void PrintTo(const HideCase& c, std::ostream* out)
{
    *out << c.name;
}

class HideRule : public WindowHide, public testing::WithParamInterface<HideCase> { };

TEST_P(HideRule, HidesOnlyWhatATrayHostCanBringBack)
{
    const HideCase& row = GetParam();
    start(row.window_visible);
    for (bool has_host : row.trays)
        add_tray(has_host);

    Answer answer = hide();

    ASSERT_TRUE(answer.answered);
    EXPECT_TRUE(answer.resolved) << answer.value;
    EXPECT_TRUE(answer.value.is_null());
    if (row.hidden) {
        EXPECT_EQ(window().hide_calls, 1);
        EXPECT_EQ(window().minimize_calls, 0);
        EXPECT_FALSE(window().visible);
    } else {
        EXPECT_EQ(window().hide_calls, 0);
        EXPECT_EQ(window().minimize_calls, 1);
        // Still in the task bar, where the user finds it again.
        EXPECT_TRUE(window().visible);
        EXPECT_TRUE(window().minimized);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HideRule,
    testing::Values(HideCase { "no_tray_entry", {}, true, false },
        HideCase { "entry_without_host", { false }, true, false }, HideCase { "entry_with_host", { true }, true, true },
        HideCase { "one_of_two_entries_shown", { false, true }, true, true },
        HideCase { "no_entry_shown_of_two", { false, false }, true, false },
        // A window hidden while a host was there comes back, minimised, once the host has gone.
        HideCase { "hidden_window_without_host", { false }, false, false },
        HideCase { "hidden_window_with_host", { true }, false, true }),
    test_support::RowName {});

TEST_F(WindowHide, FollowsTheHostComingAndGoing)
{
    start();
    add_tray(false);

    ASSERT_TRUE(hide().resolved);
    EXPECT_EQ(window().minimize_calls, 1);
    EXPECT_TRUE(window().visible);

    // A panel starts and the entry registers with it: hiding hides.
    m_desktop.trays.at(0)->has_host = true;
    ASSERT_TRUE(hide().resolved);
    EXPECT_EQ(window().hide_calls, 1);
    EXPECT_FALSE(window().visible);

    // The panel quits: the next hide minimises again.
    ASSERT_TRUE(m_app->window("main")->show());
    m_desktop.trays.at(0)->has_host = false;
    ASSERT_TRUE(hide().resolved);
    EXPECT_EQ(window().hide_calls, 1);
    EXPECT_EQ(window().minimize_calls, 2);
    EXPECT_TRUE(window().visible);
}

} // namespace
