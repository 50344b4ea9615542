// Page calls end to end through the router with the program's own rule set and plug-ins: who is
// admitted, the exact refusal and not-found texts, and that a refused call changes nothing.

#include "bridge/notification_plugin.h"
#include "config/configuration.h"
#include "config/identity.h"
#include "toolkit/application.h"
#include "toolkit/builtins.h"
#include "toolkit/fake/fake_backend.h"
#include "toolkit/page_answer.h"

#include "tests/unit/support/fake_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace talvoro::test {

// The page tests' recorded answers (tests/page/fixtures/router-answers.json), embedded at build time.
extern const std::string_view recorded_router_answers;

} // namespace talvoro::test

namespace {

// What one page call got back. `answered` starts false and is set only by the reply, so a call
// that was never answered can be told from one that was rejected.
struct Answer {
    bool answered = false;
    bool ok = false;
    // The command's result when `ok` is true, otherwise the error text as a JSON string.
    tk::Json value;
};

// Builds a fresh application on a fake desktop for each test, so notifications and window states
// left by one test never reach the next.
class RouterTest : public ::testing::Test {
protected:
    // A fatal assertion in here makes GoogleTest skip the test body, so no test runs on a
    // half-built application.
    void SetUp() override
    {
        auto config = talvoro::build_configuration();
        ASSERT_TRUE(config) << config.error().message;
        // The built-in plug-ins answer commands such as app.name, window.hide and menu-free bare
        // lookups alike; the notification plug-in is the program's own and has to be added by
        // hand.
        std::vector<tk::Plugin> plugins = tk::builtin_plugins();
        plugins.push_back(talvoro::notification_plugin());
        m_app = std::make_unique<tk::Application>(
            *config.value(), std::make_unique<tk::fake::FakeBackend>(m_desktop), std::move(plugins));
        ASSERT_TRUE(m_app->backend().assemble(*m_app));
        // Creation order matters: "main" becomes windows[0] and "other" windows[1] on the fake
        // desktop. Both load the same address, so a different answer for "other" can come only
        // from the window's label.
        ASSERT_TRUE(m_app->create_window(test_support::window_desc("main", talvoro::dashboard_url())));
        ASSERT_TRUE(m_app->create_window(test_support::window_desc("other", talvoro::dashboard_url())));
    }

    // Sends one message as if `page` had posted it from `window` and returns the reply. The page
    // address is passed separately from the window, so a test can pretend that the window has
    // moved to another site.
    Answer call(const std::string& window, const std::string& page, const std::string& message)
    {
        Answer answer;
        // The reply writes to a local by reference, so the router has to answer before route
        // returns. Tests that must prove an answer came check `answered`.
        m_app->router().route(window, window, page, message, tk::Reply([&answer](tk::Outcome outcome, tk::Json value) {
            answer.answered = true;
            answer.ok = outcome == tk::Outcome::Resolved;
            answer.value = std::move(value);
        }));
        return answer;
    }

    // Declared before m_app, so it is destroyed after it: the backend inside the application works
    // on this desktop until the application is gone.
    tk::fake::FakeDesktop m_desktop;
    std::unique_ptr<tk::Application> m_app;
};

// Scheme and host without a trailing slash; each use appends its own path.
const std::string hub = "https://" + std::string(talvoro::hub_host);
const std::string notify
    = R"({"cmd":"notification.notify","args":{"options":{"title":"Talvoro","body":"Hai un nuovo messaggio in chat."}}})";

TEST_F(RouterTest, HubPageInTheMainWindowReachesTheNotificationInterface)
{
    // The query and fragment in this address, and the differing paths in the calls below, show
    // that admission does not depend on them.
    auto granted = call("main", hub + "/dashboard-login/?x=1#top", R"({"cmd":"notification.is_permission_granted"})");
    EXPECT_TRUE(granted.ok);
    EXPECT_EQ(granted.value, true);
    auto permission = call("main", hub + "/dashboard-login/", R"({"cmd":"notification.request_permission"})");
    EXPECT_TRUE(permission.ok);
    EXPECT_EQ(permission.value, "granted");
    auto notified = call("main", hub + "/any/path", notify);
    EXPECT_TRUE(notified.ok);
    // A notification that was shown resolves with JSON null, not with true or a text.
    EXPECT_TRUE(notified.value.is_null());
    // Stops the test if nothing was recorded, since the next lines index the first entry.
    ASSERT_EQ(m_desktop.notifications.size(), 1u);
    EXPECT_EQ(m_desktop.notifications[0].title, "Talvoro");
    EXPECT_EQ(m_desktop.notifications[0].body, "Hai un nuovo messaggio in chat.");
}

TEST_F(RouterTest, ApplicationInformation)
{
    EXPECT_EQ(call("main", hub + "/", R"({"cmd":"app.name"})").value, "Talvoro Chat");
    EXPECT_EQ(call("main", hub + "/", R"({"cmd":"app.version"})").value, "0.1.0");
    EXPECT_EQ(call("main", hub + "/", R"({"cmd":"app.identifier"})").value, "it.talvoro.talvorochat");
}

// One call and the answer it must get. `text` is compared only when `ok` is false, so the admitted
// row leaves it empty.
struct RefusalCase {
    const char* name;
    const char* window;
    std::string page;
    std::string message;
    bool ok;
    std::string text;
};

// Joins the router fixture with a table parameter, so each row gets its own application and an
// empty notification list.
class Refusals : public RouterTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(Refusals, AnswerWithTheExactText)
{
    const RefusalCase& row = GetParam();
    Answer answer = call(row.window, row.page, row.message);
    // Without this check, a call that got no answer would look like a refusal, because `ok` is
    // false by default.
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(answer.ok, row.ok);
    if (!row.ok) {
        EXPECT_EQ(answer.value, row.text);
        // A refused or failed call changes nothing.
        EXPECT_TRUE(m_desktop.notifications.empty());
    }
}

// The two texts show the order of the checks. A refusal by the rules names the full command, as in
// "notification.notify", while a command that passes the rules but has no handler is named by its
// last part: "notification.list_channels" gives "list_channels not found". The bare "quit" is
// refused from the hub but only not found from the local page, so admission is decided before the
// handler is looked up.
INSTANTIATE_TEST_SUITE_P(Router, Refusals,
    ::testing::Values(RefusalCase { "other_host", "main", "https://other.talvoro.test/", notify, false,
                          "Command notification.notify not allowed by ACL" },
        RefusalCase { "plain_http", "main", "http://" + std::string(talvoro::hub_host) + "/", notify, false,
            "Command notification.notify not allowed by ACL" },
        RefusalCase { "sub_domain", "main", "https://sub." + std::string(talvoro::hub_host) + "/", notify, false,
            "Command notification.notify not allowed by ACL" },
        RefusalCase { "other_window", "other", hub + "/dashboard-login/", notify, false,
            "Command notification.notify not allowed by ACL" },
        RefusalCase { "unknown_interface", "main", hub + "/", R"({"cmd":"shell.execute"})", false,
            "Command shell.execute not allowed by ACL" },
        RefusalCase { "granted_but_not_offered", "main", hub + "/", R"({"cmd":"notification.list_channels"})", false,
            "Command list_channels not found" },
        RefusalCase { "granted_interface_not_offered", "main", hub + "/", R"({"cmd":"menu.append"})", false,
            "Command append not found" },
        RefusalCase {
            "bare_name_from_hub", "main", hub + "/", R"({"cmd":"quit"})", false, "Command quit not allowed by ACL" },
        RefusalCase { "bare_name_from_local", "main", "talvoro://localhost/", R"({"cmd":"quit"})", false,
            "Command quit not found" },
        RefusalCase { "local_page_may_notify", "main", "talvoro://localhost/index.html", notify, true, "" },
        RefusalCase { "local_page_in_other_window", "other", "talvoro://localhost/", notify, false,
            "Command notification.notify not allowed by ACL" },
        RefusalCase { "about_blank_frame", "main", "about:blank", notify, false,
            "Command notification.notify not allowed by ACL" },
        RefusalCase { "bad_options", "main", hub + "/", R"({"cmd":"notification.notify","args":{"options":"x"}})",
            false, "invalid arguments: \"options\" must be an object" },
        RefusalCase { "bad_title", "main", hub + "/", R"({"cmd":"notification.notify","args":{"options":{"title":5}}})",
            false, "invalid arguments: \"options.title\" must be a string" },
        RefusalCase { "not_json", "main", hub + "/", "{", false, "invalid call: the message is not JSON" }),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(RouterTest, HubPageMayHideItsWindowAndNothingElse)
{
    // A tray entry a host shows, so hiding really hides.
    ASSERT_TRUE(m_app->create_tray(tk::TrayDesc {}));
    EXPECT_TRUE(call("main", hub + "/", R"({"cmd":"window.hide"})").ok);
    EXPECT_FALSE(m_desktop.windows[0]->visible);
    EXPECT_TRUE(m_desktop.windows[1]->visible);
    // The page can still call from its hidden window; is_visible reports the hidden state and show
    // brings the window back.
    EXPECT_EQ(call("main", hub + "/", R"({"cmd":"window.is_visible"})").value, false);
    EXPECT_TRUE(call("main", hub + "/", R"({"cmd":"window.show"})").ok);
    EXPECT_TRUE(m_desktop.windows[0]->visible);
}

// The page tests answer Windows page calls from recorded texts; each must be what this router and the
// one answer encoding really send, or those tests would pass against answers the host never gives.
TEST_F(RouterTest, RecordedAnswersOfThePageTestsAreTheRoutersOwn)
{
    tk::Json recorded = tk::Json::parse(talvoro::test::recorded_router_answers);
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(recorded.at("answers").empty());
    for (const tk::Json& row : recorded.at("answers")) {
        // A row names its sender by key; the address itself stands once in the "senders" table.
        std::string sender = recorded.at("senders").at(row.at("sender").get<std::string>()).get<std::string>();
        if (size_t hub_at = sender.find("{hub}"); hub_at != std::string::npos)
            sender.replace(hub_at, 5, talvoro::hub_host);
        Answer answer = call("main", sender, row.at("call").get<std::string>());
        ASSERT_TRUE(answer.answered) << row.dump();
        // Compares the encoded text character by character, so a change in the encoding fails here
        // as surely as a change in the router's answer.
        EXPECT_EQ(tk::encode_page_answer(answer.ok ? tk::Outcome::Resolved : tk::Outcome::Rejected, answer.value),
            row.at("answer").get<std::string>())
            << row.dump();
    }
}

} // namespace
