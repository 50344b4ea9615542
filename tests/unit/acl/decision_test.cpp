// The program's access decisions, row by row: who may call what from which page.

#include "config/access_rules.h"
#include "toolkit/acl/decide.h"
#include "toolkit/internal_address.h"
#include "toolkit/url/url.h"

#include "tests/unit/support/row_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace {

using tk::PageClass;
using tk::acl::Verdict;

constexpr std::string_view linux_internal_address = "talvoro://localhost";
constexpr std::string_view windows_internal_address = "http://talvoro.localhost";

enum class Internal { Linux, Windows };

enum class Expect {
    AdmittedLocal, // admitted by the local entries alone
    AdmittedRemote, // admitted by the remote entries alone
    Unchecked, // a local page's application operation: admitted without the rules
    Refused, // the name is granted, but no entry fits
    NoGrant, // the name is not granted at all
};

struct DecisionCase {
    const char* name;
    std::string_view call;
    // The calling frame's address. {hub} stands for the hub host, {HUB} for it in upper case,
    // {hub_pct_dot} for it with its first dot percent-encoded, {hub_ideographic} for it with every
    // dot an ideographic full stop, {hub_fullwidth} for it in full-width letters.
    std::string_view page;
    Expect expect;
    std::string_view window = "main";
    std::string_view webview = "main";
    Internal internal = Internal::Linux;
    // Set to hand the check a page class other than the router's, to see entries keep to their kind.
    std::optional<PageClass> page_class = std::nullopt;
};

std::string replace_all(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string expand(std::string_view page)
{
    std::string hub = TALVORO_HUB_HOST;
    std::string upper = hub;
    std::string fullwidth;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char c : hub) {
        if (c >= 'a' && c <= 'z') {
            // U+FF41 FULLWIDTH LATIN SMALL LETTER A onwards, three bytes in UTF-8.
            char32_t code_point = 0xFF41 + (c - 'a');
            fullwidth += static_cast<char>(0xE0 | (code_point >> 12));
            fullwidth += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            fullwidth += static_cast<char>(0x80 | (code_point & 0x3F));
        } else {
            fullwidth += c;
        }
    }
    std::string text(page);
    size_t first_dot = hub.find('.');
    std::string pct_dot
        = first_dot == std::string::npos ? hub : hub.substr(0, first_dot) + "%2E" + hub.substr(first_dot + 1);
    text = replace_all(text, "{hub_pct_dot}", pct_dot);
    text = replace_all(text, "{hub_ideographic}", replace_all(hub, ".", "\xE3\x80\x82"));
    text = replace_all(text, "{hub_fullwidth}", fullwidth);
    text = replace_all(text, "{HUB}", upper);
    return replace_all(text, "{hub}", hub);
}

constexpr std::string_view notify = "notification.notify";

// clang-format off
const DecisionCase decision_cases[] = {
    // Hub pages in the main window: any path, query and fragment.
    { "hub_root", notify, "https://{hub}/", Expect::AdmittedRemote },
    { "hub_no_path", notify, "https://{hub}", Expect::AdmittedRemote },
    { "hub_dashboard", notify, "https://{hub}/dashboard-login/", Expect::AdmittedRemote },
    { "hub_deep_path_query_fragment", notify, "https://{hub}/wp-admin/admin-ajax.php?action=x&y=1#top", Expect::AdmittedRemote },
    { "hub_query_without_path", notify, "https://{hub}?q=1", Expect::AdmittedRemote },
    { "hub_fragment_without_path", notify, "https://{hub}#section", Expect::AdmittedRemote },
    { "hub_empty_query_and_fragment", notify, "https://{hub}/?#", Expect::AdmittedRemote },
    { "hub_encoded_path", notify, "https://{hub}/%E2%9C%93/a%20b", Expect::AdmittedRemote },
    { "hub_path_with_newline_escape", notify, "https://{hub}/a%0Ab", Expect::AdmittedRemote },
    { "hub_backslash_is_a_path_separator", notify, "https://{hub}\\evil.test", Expect::AdmittedRemote },
    { "hub_is_permission_granted", "notification.is_permission_granted", "https://{hub}/", Expect::AdmittedRemote },
    { "hub_request_permission", "notification.request_permission", "https://{hub}/", Expect::AdmittedRemote },
    { "hub_app_version", "app.version", "https://{hub}/", Expect::AdmittedRemote },
    { "hub_window_hide", "window.hide", "https://{hub}/", Expect::AdmittedRemote },
    { "hub_granted_but_unimplemented", "notification.list_channels", "https://{hub}/", Expect::AdmittedRemote },

    // Other pages in the main window.
    { "another_host", notify, "https://example.com/", Expect::Refused },
    { "hub_over_http", notify, "http://{hub}/", Expect::Refused },
    { "hub_over_websocket", notify, "wss://{hub}/", Expect::Refused },
    { "sub_domain", notify, "https://www.{hub}/", Expect::Refused },
    { "parent_domain", notify, "https://talvoro.it/", Expect::Refused },
    { "hub_as_sub_domain_of_another", notify, "https://{hub}.evil.test/", Expect::Refused },
    { "hub_with_a_letter_before", notify, "https://x{hub}/", Expect::Refused },
    { "hub_as_sub_domain_with_port", notify, "https://{hub}.evil.test:443/", Expect::Refused },
    { "hub_in_query_of_another", notify, "https://evil.test/?https://{hub}/", Expect::Refused },
    { "hub_in_fragment_of_another", notify, "https://evil.test/#https://{hub}/", Expect::Refused },
    { "hub_in_path_of_another", notify, "https://evil.test/https://{hub}/", Expect::Refused },
    { "hub_as_user_name_of_another", notify, "https://{hub}@evil.test/", Expect::Refused },
    { "hub_other_port", notify, "https://{hub}:8443/", Expect::Refused },
    { "hub_trailing_dot", notify, "https://{hub}./", Expect::Refused },
    { "hub_trailing_dot_without_path", notify, "https://{hub}.", Expect::Refused },
    { "hub_upper_case_trailing_dot", notify, "https://{HUB}./", Expect::Refused },
    { "hub_with_port_as_user_info_of_another", notify, "https://{hub}:443@evil.test/", Expect::Refused },
    { "idn_look_alike_cyrillic_a", notify, "https://hub.t\xD0\xB0lvoro.it/", Expect::Refused },
    { "idn_look_alike_greek_omicron", notify, "https://hub.talv\xCE\xBFro.it/", Expect::Refused },
    { "punycode_host", notify, "https://xn--hub-talvoro-it.test/", Expect::Refused },
    { "blob_of_hub", notify, "blob:https://{hub}/7f0c9a56-7a1c-4a4e-9d77-1e2bd1a0c3f1", Expect::Refused },
    { "about_blank", notify, "about:blank", Expect::Refused },
    { "about_srcdoc", notify, "about:srcdoc", Expect::Refused },
    { "data_page", notify, "data:text/html,<script>1</script>", Expect::Refused },
    { "javascript_page", notify, "javascript:alert(1)", Expect::Refused },
    { "file_page", notify, "file:///home/user/index.html", Expect::Refused },
    { "unparsable_address", notify, "https://[::1", Expect::Refused },
    { "unparsable_host", notify, "https://hub%00.talvoro.it/", Expect::Refused },
    { "empty_address", notify, "", Expect::Refused },
    { "relative_address", notify, "/dashboard-login/", Expect::Refused },

    // Forms the URL parser turns into the hub's own address, as the engine reports them.
    { "hub_user_info", notify, "https://user:pw@{hub}/", Expect::AdmittedRemote },
    { "hub_default_port", notify, "https://{hub}:443/", Expect::AdmittedRemote },
    { "hub_default_port_leading_zero", notify, "https://{hub}:0443/", Expect::AdmittedRemote },
    { "hub_empty_port", notify, "https://{hub}:/", Expect::AdmittedRemote },
    { "hub_upper_case", notify, "https://{HUB}/", Expect::AdmittedRemote },
    { "hub_upper_case_scheme", notify, "HTTPS://{hub}/", Expect::AdmittedRemote },
    { "hub_percent_encoded_dot", notify, "https://{hub_pct_dot}/", Expect::AdmittedRemote },
    { "hub_ideographic_full_stops", notify, "https://{hub_ideographic}/", Expect::AdmittedRemote },
    { "hub_fullwidth_letters", notify, "https://{hub_fullwidth}/", Expect::AdmittedRemote },
    { "hub_surrounding_spaces", notify, "  https://{hub}/  ", Expect::AdmittedRemote },

    // Window and web view labels.
    { "hub_other_window", notify, "https://{hub}/", Expect::Refused, "settings" },
    { "hub_window_label_case", notify, "https://{hub}/", Expect::Refused, "Main" },
    { "hub_window_label_prefix", notify, "https://{hub}/", Expect::Refused, "main2" },
    { "hub_window_label_space", notify, "https://{hub}/", Expect::Refused, "main " },
    { "hub_empty_window_label", notify, "https://{hub}/", Expect::Refused, "" },
    { "hub_any_webview_in_main", notify, "https://{hub}/", Expect::AdmittedRemote, "main", "sidebar" },
    { "hub_empty_webview_label_in_main", notify, "https://{hub}/", Expect::AdmittedRemote, "main", "" },
    { "hub_webview_main_in_other_window", notify, "https://{hub}/", Expect::Refused, "other", "main" },
    { "local_other_window", notify, "talvoro://localhost/", Expect::Refused, "settings" },

    // Local pages.
    { "local_root", notify, "talvoro://localhost/", Expect::AdmittedLocal },
    { "local_no_path", notify, "talvoro://localhost", Expect::AdmittedLocal },
    { "local_index", notify, "talvoro://localhost/index.html", Expect::AdmittedLocal },
    { "local_app_name", "app.name", "talvoro://localhost/index.html?x#y", Expect::AdmittedLocal },
    { "local_other_scheme_host", notify, "talvoro://elsewhere/", Expect::Refused },
    { "local_host_on_http_is_remote_on_linux", notify, "http://localhost/", Expect::Refused },
    { "windows_local_root", notify, "http://talvoro.localhost/", Expect::AdmittedLocal, "main", "main", Internal::Windows },
    { "windows_local_index", notify, "http://talvoro.localhost/index.html", Expect::AdmittedLocal, "main", "main", Internal::Windows },
    { "windows_local_over_https_is_remote", notify, "https://talvoro.localhost/", Expect::Refused, "main", "main", Internal::Windows },
    { "windows_local_sub_domain_is_remote", notify, "http://x.talvoro.localhost/", Expect::Refused, "main", "main", Internal::Windows },
    { "windows_linux_address_is_remote", notify, "talvoro://localhost/", Expect::Refused, "main", "main", Internal::Windows },
    { "linux_windows_address_is_remote", notify, "http://talvoro.localhost/", Expect::Refused },

    // Entries keep to their kind.
    { "local_entry_never_admits_remote_page", notify, "talvoro://localhost/", Expect::Refused, "main", "main", Internal::Linux, PageClass::Remote },
    { "remote_entry_never_admits_local_page", notify, "https://{hub}/", Expect::AdmittedLocal, "main", "main", Internal::Linux, PageClass::Local },
    { "remote_page_without_address", notify, "not an address", Expect::Refused, "main", "main", Internal::Linux, PageClass::Remote },

    // Names the rule set does not grant.
    { "unknown_notification_operation", "notification.vibrate", "https://{hub}/", Expect::NoGrant },
    { "unknown_interface", "shell.execute", "https://{hub}/", Expect::NoGrant },
    { "ungranted_window_operation", "window.set_title", "https://{hub}/", Expect::NoGrant },
    { "ungranted_from_local_page", "window.close", "talvoro://localhost/", Expect::NoGrant },
    { "application_operation_from_hub", "notify", "https://{hub}/", Expect::NoGrant },
    { "application_operation_from_local_page", "ping", "talvoro://localhost/", Expect::Unchecked },
    { "application_operation_from_windows_local_page", "ping", "http://talvoro.localhost/", Expect::Unchecked, "main", "main", Internal::Windows },
    { "application_operation_from_windows_https_page", "ping", "https://talvoro.localhost/", Expect::NoGrant, "main", "main", Internal::Windows },
    { "name_case", "Notification.Notify", "https://{hub}/", Expect::NoGrant },
    { "name_trailing_space", "notification.notify ", "https://{hub}/", Expect::NoGrant },
    { "name_trailing_nul", std::string_view("notification.notify\0", 20), "https://{hub}/", Expect::NoGrant },
    { "name_double_dot", "notification..notify", "https://{hub}/", Expect::NoGrant },
    { "name_interface_only", "notification.", "https://{hub}/", Expect::NoGrant },
    { "name_empty", "", "https://{hub}/", Expect::NoGrant },
    { "name_prefix_of_granted", "notification.notif", "https://{hub}/", Expect::NoGrant },
    { "name_granted_plus_suffix", "notification.notify2", "https://{hub}/", Expect::NoGrant },
};
// clang-format on

class Decisions : public testing::TestWithParam<DecisionCase> { };

TEST_P(Decisions, MatchTheTable)
{
    const DecisionCase& row = GetParam();
    auto rules = talvoro::build_access_rules();
    ASSERT_TRUE(rules) << rules.error().message;

    std::string page = expand(row.page);
    std::string_view internal = row.internal == Internal::Linux ? linux_internal_address : windows_internal_address;
    PageClass page_class = row.page_class.value_or(tk::InternalAddress(std::string(internal)).classify(page));
    auto parsed = tk::url::parse(page);
    tk::acl::CallSite site { row.window, row.webview, page_class, parsed ? &*parsed : nullptr };
    tk::acl::Decision decision = tk::acl::decide(*rules, site, row.call);

    std::string seen = parsed ? parsed->href() : std::string("(does not parse)");
    SCOPED_TRACE(
        "page \"" + page + "\" read as " + seen + ", " + (page_class == PageClass::Local ? "local" : "remote"));

    switch (row.expect) {
    case Expect::NoGrant:
        EXPECT_EQ(decision.verdict(), Verdict::NoGrant);
        return;
    case Expect::Unchecked:
        EXPECT_EQ(decision.verdict(), Verdict::LocalApplicationOperation);
        EXPECT_TRUE(decision.admitted());
        return;
    case Expect::Refused:
        EXPECT_EQ(decision.verdict(), Verdict::NoMatchingEntry);
        return;
    case Expect::AdmittedLocal:
    case Expect::AdmittedRemote:
        break;
    }
    ASSERT_EQ(decision.verdict(), Verdict::Admitted);
    PageClass kind = row.expect == Expect::AdmittedLocal ? PageClass::Local : PageClass::Remote;
    // Every entry of the admitting kind admits, and no entry of the other kind does.
    for (size_t index = 0; index < decision.entries().size(); ++index)
        EXPECT_EQ(decision.admitted_by(index), decision.entries()[index].page_class == kind) << "entry " << index;
}

INSTANTIATE_TEST_SUITE_P(Rows, Decisions, testing::ValuesIn(decision_cases), test_support::RowName());

} // namespace
