// The host notification interface on the fake desktop: `notify` answers at once with null once the
// notification is handed over, and with the backend's own text when the backend refuses it at once;
// bad arguments and refusals hand nothing to the desktop.

#include "bridge/notification_plugin.h"
#include "toolkit/application.h"
#include "toolkit/fake/fake_backend.h"

#include "tests/unit/support/fake_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// Built once and kept for the whole run, so it outlives each Application that is given a reference
// to it.
const tk::Config& test_config()
{
    static const tk::Config config = test_support::test_config("Notification Test", "it.talvoro.notificationtest");
    return config;
}

// Records what the Reply delivers. Counting the answers shows a missing or repeated one, which the
// last value alone would hide.
struct Answer {
    int answers = 0;
    bool ok = false;
    tk::Json value;
};

struct NotifyCase {
    const char* name;
    tk::Json args;
    // When set, the fake desktop refuses the notification with this error; nullopt lets it
    // through.
    std::optional<tk::Error> backend_refusal;
    bool ok;
    // The value the page gets: null on success, otherwise the error text.
    tk::Json answer;
    // What reaches the desktop when the call succeeds.
    std::string title;
    std::string body;
};

class Notify : public testing::TestWithParam<NotifyCase> { };

TEST_P(Notify, AnswersOnceAndHandsOverOnlyOnSuccess)
{
    const NotifyCase& row = GetParam();
    // Declared before the application, so it is destroyed after the backend that refers to it.
    tk::fake::FakeDesktop desktop;
    desktop.notification_error = row.backend_refusal;
    std::vector<tk::Plugin> plugins { talvoro::notification_plugin() };
    // The plugin list is moved away here, so the operation has to be looked up through
    // app.plugins() below.
    tk::Application app(test_config(), std::make_unique<tk::fake::FakeBackend>(desktop), std::move(plugins));
    ASSERT_TRUE(app.backend().assemble(app));

    const tk::Plugin& plugin = app.plugins().front();
    auto notify = plugin.operations.find("notify");
    // Stops the test if the operation is not registered; calling through the end iterator would be
    // undefined.
    ASSERT_NE(notify, plugin.operations.end());

    Answer answer;
    // The caller is a page of class Remote, so the successful rows also show that such a page may
    // notify.
    tk::CallContext context { "main", "main", tk::PageClass::Remote, "https://hub.example/" };
    // The callback writes into the local answer by reference, which is valid because the reply is
    // expected before this call returns.
    notify->second(app, context, row.args, tk::Reply([&answer](tk::Outcome outcome, tk::Json value) {
        ++answer.answers;
        answer.ok = outcome == tk::Outcome::Resolved;
        answer.value = std::move(value);
    }));

    // Answered within the call: nothing waits for the desktop.
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.ok, row.ok);
    EXPECT_EQ(answer.value, row.answer);
    // Refused rows leave title and body empty as fillers, so the test ends here once it is clear
    // that nothing reached the desktop.
    if (!row.ok) {
        EXPECT_TRUE(desktop.notifications.empty());
        return;
    }
    // Must hold before element 0 is read below.
    ASSERT_EQ(desktop.notifications.size(), 1u);
    EXPECT_EQ(desktop.notifications[0].title, row.title);
    EXPECT_EQ(desktop.notifications[0].body, row.body);
}

const tk::Json message = { { "options", { { "title", "Talvoro" }, { "body", "Hai un nuovo messaggio in chat." } } } };

// A null title or body counts as absent and arrives as empty text, so a call with neither still
// succeeds. A value of the wrong type is refused, and the error names the full member, as
// "options.title" for the number 7. In the last row the backend is set to refuse as well, yet the
// answer speaks of "options.body", which proves that the arguments are checked first.
INSTANTIATE_TEST_SUITE_P(Bridge, Notify,
    testing::Values(NotifyCase { "handed_over", message, std::nullopt, true, nullptr, "Talvoro",
                        "Hai un nuovo messaggio in chat." },
        NotifyCase {
            "title_only", { { "options", { { "title", "Talvoro" } } } }, std::nullopt, true, nullptr, "Talvoro", "" },
        NotifyCase { "null_members_are_absent", { { "options", { { "title", nullptr }, { "body", nullptr } } } },
            std::nullopt, true, nullptr, "", "" },
        NotifyCase { "backend_refuses_at_once", message,
            tk::Error { "The specified module could not be found (0x0000007E)" }, false,
            "The specified module could not be found (0x0000007E)", "", "" },
        NotifyCase { "options_missing", tk::Json::object(), std::nullopt, false,
            "invalid arguments: \"options\" must be an object", "", "" },
        NotifyCase { "options_not_a_record", { { "options", "Talvoro" } }, std::nullopt, false,
            "invalid arguments: \"options\" must be an object", "", "" },
        NotifyCase { "title_not_text", { { "options", { { "title", 7 } } } }, std::nullopt, false,
            "invalid arguments: \"options.title\" must be a string", "", "" },
        // Bad arguments are refused before the backend is asked, whatever it would say.
        NotifyCase { "bad_arguments_win_over_refusal", { { "options", { { "body", false } } } },
            tk::Error { "refused" }, false, "invalid arguments: \"options.body\" must be a string", "", "" }),
    [](const testing::TestParamInfo<NotifyCase>& row) { return std::string(row.param.name); });

} // namespace
