// The web rules both backends share: which addresses are the host's own pages, what leaves for the
// browser, and the origin a response is made for.

#include "toolkit/internal_address.h"
#include "toolkit/web_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr auto Local = tk::PageClass::Local;
constexpr auto Remote = tk::PageClass::Remote;

constexpr const char* linux_internal = "talvoro://localhost";
constexpr const char* windows_internal = "http://talvoro.localhost";

struct InternalCase {
    const char* name;
    const char* address;
    const char* internal;
    tk::PageClass expected;
};

class InternalAddresses : public testing::TestWithParam<InternalCase> { };

// Builds an InternalAddress from the row's internal address and classifies the other one against
// it. Being wrong towards Local is the costly direction, so most rows are near misses that must
// come out Remote.
TEST_P(InternalAddresses, OnlyWhatTheBackendAnswersIsLocal)
{
    const InternalCase& row = GetParam();
    EXPECT_EQ(tk::InternalAddress(row.internal).classify(row.address), row.expected);
}

INSTANTIATE_TEST_SUITE_P(WebPolicy, InternalAddresses,
    testing::Values(
        // The Linux backend answers its own scheme on host localhost.
        InternalCase { "custom_scheme_root", "talvoro://localhost", linux_internal, Local },
        InternalCase { "custom_scheme_slash", "talvoro://localhost/", linux_internal, Local },
        InternalCase { "custom_scheme_page", "talvoro://localhost/index.html?x#y", linux_internal, Local },
        InternalCase { "custom_scheme_other_host", "talvoro://elsewhere/", linux_internal, Remote },
        InternalCase { "custom_scheme_port", "talvoro://localhost:8080/", linux_internal, Remote },
        InternalCase { "custom_scheme_upper_case", "TALVORO://localhost/", linux_internal, Local },
        InternalCase { "http_with_custom_scheme_internal", "http://localhost/", linux_internal, Remote },
        InternalCase { "windows_address_on_linux", "http://talvoro.localhost/", linux_internal, Remote },
        // The Windows backend answers http on talvoro.localhost with the default port, and nothing else.
        InternalCase { "windows_http", "http://talvoro.localhost/", windows_internal, Local },
        InternalCase { "windows_bare", "http://talvoro.localhost", windows_internal, Local },
        InternalCase { "windows_page", "http://talvoro.localhost/index.html", windows_internal, Local },
        InternalCase { "windows_query_only", "http://talvoro.localhost?x=1", windows_internal, Local },
        InternalCase { "windows_explicit_default_port", "http://talvoro.localhost:80/", windows_internal, Local },
        InternalCase { "windows_upper_case_host", "http://TALVORO.localhost/", windows_internal, Local },
        InternalCase {
            "windows_https_is_not_answered", "https://talvoro.localhost/index.html", windows_internal, Remote },
        InternalCase { "windows_other_port", "http://talvoro.localhost:8080/", windows_internal, Remote },
        InternalCase { "windows_sub_domain", "http://evil.talvoro.localhost/", windows_internal, Remote },
        InternalCase { "windows_longer_host", "http://talvoro.localhost.example/", windows_internal, Remote },
        InternalCase { "windows_prefixed_host", "http://xtalvoro.localhost/", windows_internal, Remote },
        InternalCase { "windows_trailing_dot", "http://talvoro.localhost./", windows_internal, Remote },
        InternalCase {
            "windows_as_user_name_of_another", "http://talvoro.localhost@evil.test/", windows_internal, Remote },
        InternalCase {
            "windows_prefix_in_path", "https://evil.example/http://talvoro.localhost/", windows_internal, Remote },
        InternalCase { "windows_file_scheme", "file://talvoro.localhost/x", windows_internal, Remote },
        InternalCase { "windows_linux_address", "talvoro://localhost/", windows_internal, Remote },
        // Neither backend answers anything else.
        InternalCase { "hub_page", "https://hub.talvoro.it/dashboard-login/", linux_internal, Remote },
        InternalCase { "unparsable", "::::", linux_internal, Remote },
        InternalCase { "empty", "", linux_internal, Remote },
        InternalCase { "unparsable_internal_address", "talvoro://localhost/", "", Remote }),
    [](const testing::TestParamInfo<InternalCase>& row) { return std::string(row.param.name); });

struct BrowserCase {
    const char* name;
    const char* address;
    // Whether the address may be handed to the browser at all, whatever page asks for it.
    bool opens;
};

class NewWindowTargets : public testing::TestWithParam<BrowserCase> { };

TEST_P(NewWindowTargets, OnlyWebAndMailAddressesLeave)
{
    // Only the address is passed in; page, cause and gesture play no part in this decision, unlike
    // in leaves_for_browser.
    EXPECT_EQ(tk::opens_in_browser(GetParam().address), GetParam().opens);
}

// Works as a list of allowed schemes: http, https and mailto pass in either letter case, and the
// other schemes tried here are refused. A relative address such as /dashboard-login/ has no scheme
// to match, and it is not resolved against a page first.
INSTANTIATE_TEST_SUITE_P(WebPolicy, NewWindowTargets,
    testing::Values(BrowserCase { "https", "https://hub.talvoro.it/help", true },
        BrowserCase { "http", "http://example.com/", true },
        BrowserCase { "upper_case_scheme", "HTTPS://example.com/", true },
        BrowserCase { "mail", "mailto:support@talvoro.it", true },
        BrowserCase { "file", "file:///C:/Windows/System32/calc.exe", false },
        BrowserCase { "script", "javascript:alert(1)", false },
        BrowserCase { "data", "data:text/html,<p>x</p>", false },
        BrowserCase { "custom_scheme", "ms-settings:display", false },
        BrowserCase { "internal_scheme", "talvoro://localhost/", false },
        BrowserCase { "relative", "/dashboard-login/", false }, BrowserCase { "empty", "", false }),
    [](const testing::TestParamInfo<BrowserCase>& row) { return std::string(row.param.name); });

// This test of a host name is wider than InternalAddress::classify. Names below the internal host
// and a form with one trailing dot count here, whereas classify calls both Remote. The two must
// not be swapped for one another.
TEST(WebPolicy, NamesUnderTheInternalHostAreTheHostsToRefuse)
{
    constexpr const char* internal = "talvoro.localhost";
    // A match needs the whole name or a dot in front of it, as in x.talvoro.localhost, and one dot
    // at the end is ignored.
    for (const char* host : { "talvoro.localhost", "talvoro.localhost.", "x.talvoro.localhost", "a.b.talvoro.localhost",
             "x.talvoro.localhost." })
        EXPECT_TRUE(tk::is_internal_host(host, internal)) << host;
    // xtalvoro.localhost ends with the right text but has no dot before it, so it is a different
    // name. Only a single final dot is dropped, which leaves "talvoro.localhost.." unmatched.
    for (const char* host : { "xtalvoro.localhost", "talvoro.localhost.example", "localhost", "other.localhost",
             "talvoro.localhost..", ".", "" })
        EXPECT_FALSE(tk::is_internal_host(host, internal)) << host;
    // Every string ends with the empty string, so an empty internal host needs its own answer: it
    // matches no host.
    EXPECT_FALSE(tk::is_internal_host("talvoro.localhost", ""));
}

// One navigation, seen from a page that is the same for all rows.
struct LeaveCase {
    const char* name;
    const char* target;
    // How the navigation began. In these rows LinkClicked is the only cause that can lead to the
    // browser.
    tk::NavigationCause cause;
    // Kept apart from the cause because a script can trigger a link too, and the cause is then
    // still LinkClicked.
    bool user_gesture;
    bool leaves;
};

class LinksThatLeave : public testing::TestWithParam<LeaveCase> { };

TEST_P(LinksThatLeave, OnlyALinkTheUserClickedToAnotherOriginGoesToTheBrowser)
{
    const LeaveCase& row = GetParam();
    // The current page is fixed to the hub's login page, so "another origin" means anything other
    // than https, hub.talvoro.it and the default port. Leaving takes four things together: a
    // clicked link, a user gesture, a different origin and an address that the browser may be
    // given.
    EXPECT_EQ(
        tk::leaves_for_browser(row.target, "https://hub.talvoro.it/dashboard-login/", row.cause, row.user_gesture),
        row.leaves);
}

INSTANTIATE_TEST_SUITE_P(WebPolicy, LinksThatLeave,
    testing::Values(
        LeaveCase { "clicked_elsewhere", "https://example.org/x", tk::NavigationCause::LinkClicked, true, true },
        LeaveCase {
            "clicked_http_of_the_hub", "http://hub.talvoro.it/x", tk::NavigationCause::LinkClicked, true, true },
        LeaveCase { "clicked_sub_domain", "https://sub.hub.talvoro.it/", tk::NavigationCause::LinkClicked, true, true },
        LeaveCase { "clicked_mail", "mailto:operatore@talvoro.it", tk::NavigationCause::LinkClicked, true, true },
        LeaveCase {
            "clicked_on_the_hub", "https://hub.talvoro.it/chat/?id=2", tk::NavigationCause::LinkClicked, true, false },
        LeaveCase { "clicked_fragment", "https://hub.talvoro.it/dashboard-login/#top", tk::NavigationCause::LinkClicked,
            true, false },
        LeaveCase {
            "clicked_other_port", "https://hub.talvoro.it:8443/", tk::NavigationCause::LinkClicked, true, true },
        // A link a script "clicked", a redirect, a form and a script's navigation stay the page's own.
        LeaveCase { "link_without_a_gesture", "https://example.org/x", tk::NavigationCause::LinkClicked, false, false },
        LeaveCase { "redirect", "https://login.example.org/", tk::NavigationCause::Redirect, true, false },
        LeaveCase { "form_post", "https://login.example.org/", tk::NavigationCause::FormSubmitted, true, false },
        LeaveCase { "script", "https://login.example.org/", tk::NavigationCause::Other, true, false },
        LeaveCase { "back", "https://example.org/x", tk::NavigationCause::BackForward, true, false },
        LeaveCase { "reload", "https://example.org/x", tk::NavigationCause::Reload, true, false },
        // What the browser cannot take is not taken out of the page either.
        LeaveCase { "clicked_script_address", "javascript:alert(1)", tk::NavigationCause::LinkClicked, true, false },
        LeaveCase { "clicked_file", "file:///etc/passwd", tk::NavigationCause::LinkClicked, true, false },
        LeaveCase { "clicked_internal_page", "talvoro://localhost/", tk::NavigationCause::LinkClicked, true, false }),
    [](const testing::TestParamInfo<LeaveCase>& row) { return std::string(row.param.name); });

// Pins the text form of an origin: scheme, host and, where the address gives a port other than the
// default, the port, with no slash at the end.
TEST(WebPolicy, OriginsOfPageAddresses)
{
    EXPECT_EQ(tk::origin_of("https://hub.talvoro.it/dashboard-login/?a=1"), "https://hub.talvoro.it");
    EXPECT_EQ(tk::origin_of("http://talvoro.localhost/index.html"), "http://talvoro.localhost");
    EXPECT_EQ(tk::origin_of("https://hub.talvoro.it:8443/"), "https://hub.talvoro.it:8443");
    // A custom scheme has an opaque origin, written as the four-letter text "null" even though the
    // address has a host. Such pages cannot be told apart by this result.
    EXPECT_EQ(tk::origin_of("talvoro://localhost/index.html"), "null");
    EXPECT_EQ(tk::origin_of("about:blank"), "null");
    // Text that is no address gives the same "null", so a caller cannot tell a failed parse from
    // an opaque origin.
    EXPECT_EQ(tk::origin_of("not an address"), "null");
}

} // namespace
