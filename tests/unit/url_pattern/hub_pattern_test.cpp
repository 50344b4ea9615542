// The pattern the access rule set uses, "https://hub.talvoro.it/*": what it compiles to, which page
// addresses it admits, and how the rule set's three adjustments of pattern text change it.

#include "tests/unit/support/row_name.h"

#include "toolkit/url/pattern/url_pattern_impl.h"

#include <gtest/gtest.h>

namespace tk::url::pattern {
namespace {

constexpr std::string_view k_hub_pattern = "https://hub.talvoro.it/*";

// The default engine with every component matched by its regular expression.
struct RegexOnly : DefaultRegexEngine {
    static constexpr bool match_part_lists_directly = false;
};

struct AddressCase {
    const char* name;
    const char* address;
    bool admitted;
};

const AddressCase k_addresses[] = {
    { "root", "https://hub.talvoro.it/", true },
    { "no_path", "https://hub.talvoro.it", true },
    { "dashboard", "https://hub.talvoro.it/dashboard-login/", true },
    { "query", "https://hub.talvoro.it/wp-admin/admin-ajax.php?action=tlvh_check_new_messages", true },
    { "fragment", "https://hub.talvoro.it/chat#latest", true },
    { "empty_query_and_fragment", "https://hub.talvoro.it/?#", true },
    { "default_port_written_out", "https://hub.talvoro.it:443/x", true },
    { "upper_case", "HTTPS://HUB.TALVORO.IT/X", true },
    { "percent_encoded_host_dot", "https://hub%2Etalvoro.it/", true },
    { "tab_in_address", "https://hub.talvo\tro.it/", true },
    { "dot_segments", "https://hub.talvoro.it/a/../../b", true },
    // The username and password components are "*": user info does not change the answer.
    { "user_info", "https://user:secret@hub.talvoro.it/", true },
    { "plain_http", "http://hub.talvoro.it/", false },
    { "websocket", "wss://hub.talvoro.it/", false },
    { "other_port", "https://hub.talvoro.it:8443/", false },
    { "port_zero", "https://hub.talvoro.it:0/", false },
    { "sub_domain", "https://sub.hub.talvoro.it/", false },
    { "parent_domain", "https://talvoro.it/", false },
    { "trailing_dot_host", "https://hub.talvoro.it./", false },
    { "hub_as_prefix_of_host", "https://hub.talvoro.it.evil.example/", false },
    { "lookalike_host", "https://hub-talvoro.it/", false },
    { "hub_with_a_letter_before", "https://xhub.talvoro.it/", false },
    { "hub_as_sub_domain_of_another", "https://hub.talvoro.it.evil.test/", false },
    { "trailing_dot_host_without_path", "https://hub.talvoro.it.", false },
    { "trailing_dot_with_default_port", "https://hub.talvoro.it.:443/", false },
    { "hub_as_user_info_of_another_test_host", "https://hub.talvoro.it@evil.test/", false },
    { "hub_with_password_as_user_info", "https://hub.talvoro.it:443@evil.test/", false },
    { "hub_in_path", "https://evil.example/https://hub.talvoro.it/", false },
    { "hub_in_query", "https://evil.example/?https://hub.talvoro.it/", false },
    { "hub_as_user_info", "https://hub.talvoro.it@evil.example/", false },
    { "blob_of_hub", "blob:https://hub.talvoro.it/0b7b1d8e", false },
    { "local_page", "talvoro://localhost/index.html", false },
    { "not_a_url", "hub.talvoro.it/", false },
};

void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.name;
}

class HubPatternTest : public ::testing::TestWithParam<AddressCase> {
protected:
    static void SetUpTestSuite()
    {
        auto created = URLPattern::create(k_hub_pattern);
        ASSERT_TRUE(created) << created.error().message;
        s_pattern = new URLPattern(std::move(*created));
    }
    static void TearDownTestSuite()
    {
        delete s_pattern;
        s_pattern = nullptr;
    }
    static URLPattern* s_pattern;
};

URLPattern* HubPatternTest::s_pattern = nullptr;

TEST_P(HubPatternTest, AdmitsOnlyTheHubOrigin)
{
    const AddressCase& c = GetParam();
    auto by_string = s_pattern->test(c.address);
    ASSERT_TRUE(by_string) << by_string.error().message;
    EXPECT_EQ(*by_string, c.admitted) << c.address;

    auto executed = s_pattern->exec(c.address);
    ASSERT_TRUE(executed);
    EXPECT_EQ(executed->has_value(), c.admitted) << "exec() and test() disagree";

    // The rule set matches addresses the URL parser has read already.
    auto url = tk::url::parse(c.address);
    if (!url) {
        EXPECT_FALSE(c.admitted);
        return;
    }
    auto by_url = s_pattern->test(*url);
    ASSERT_TRUE(by_url);
    EXPECT_EQ(*by_url, c.admitted) << "test(URL) and test(string) disagree for " << c.address;

    // Through the regular expressions, as the standard matches, the answer is the same.
    auto by_regexp = BasicURLPattern<RegexOnly>::create(k_hub_pattern);
    ASSERT_TRUE(by_regexp);
    auto regexp_answer = by_regexp->test(*url);
    ASSERT_TRUE(regexp_answer);
    EXPECT_EQ(*regexp_answer, c.admitted) << "the regular expressions disagree for " << c.address;
}

INSTANTIATE_TEST_SUITE_P(Addresses, HubPatternTest, ::testing::ValuesIn(k_addresses), test_support::RowName());

TEST(HubPattern, CompiledComponents)
{
    auto pattern = URLPattern::create(k_hub_pattern);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->protocol(), "https");
    EXPECT_EQ(pattern->username(), "*");
    EXPECT_EQ(pattern->password(), "*");
    EXPECT_EQ(pattern->hostname(), "hub.talvoro.it");
    EXPECT_EQ(pattern->port(), "");
    // The standard keeps the "/" of "/*"; for a special scheme, whose paths all begin with "/",
    // it matches what "*" matches.
    EXPECT_EQ(pattern->pathname(), "/*");
    EXPECT_EQ(pattern->search(), "*");
    EXPECT_EQ(pattern->hash(), "*");
    EXPECT_FALSE(pattern->has_regexp_groups());
}

TEST(HubPattern, NeedsNoRegularExpression)
{
    // Matching a page address is string comparison only: wildcards are not even read.
    auto pattern = URLPattern::create(k_hub_pattern);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->component(Component::Protocol).shape(), MatchShape::FixedText);
    EXPECT_EQ(pattern->component(Component::Username).shape(), MatchShape::Wildcard);
    EXPECT_EQ(pattern->component(Component::Password).shape(), MatchShape::Wildcard);
    EXPECT_EQ(pattern->component(Component::Hostname).shape(), MatchShape::FixedText);
    EXPECT_EQ(pattern->component(Component::Port).shape(), MatchShape::Empty);
    EXPECT_EQ(pattern->component(Component::Pathname).shape(), MatchShape::PrefixWildcard);
    EXPECT_EQ(pattern->component(Component::Search).shape(), MatchShape::Wildcard);
    EXPECT_EQ(pattern->component(Component::Hash).shape(), MatchShape::Wildcard);
}

TEST(HubPattern, ExecCapturesThePath)
{
    auto pattern = URLPattern::create(k_hub_pattern);
    ASSERT_TRUE(pattern);
    auto result = pattern->exec("https://hub.talvoro.it/chat/42?x#y");
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    const URLPatternResult& match = **result;
    EXPECT_EQ(match.pathname.input, "/chat/42");
    ASSERT_EQ(match.pathname.groups.size(), 1u);
    EXPECT_EQ(match.pathname.groups[0].first, "0");
    EXPECT_EQ(match.pathname.groups[0].second, std::optional<std::string>("chat/42"));
    EXPECT_EQ(match.search.input, "x");
    EXPECT_EQ(match.hash.input, "y");
    EXPECT_TRUE(match.port.groups.empty());
}

// The rule set's three adjustments of pattern text, made when it reads a pattern: a missing or
// empty query takes "*", so does a missing or empty fragment, and a missing, empty or "/" path.
// (The rule set has its own implementation; this one states the expectation.)
Result<URLPattern> create_adjusted(std::string_view text)
{
    auto matches_special_scheme = [](std::string_view protocol_string) -> Result<bool> {
        TK_TRY_ASSIGN(protocol,
            CompiledComponent<DefaultRegexEngine>::compile(protocol_string, canonicalize_a_protocol, default_options));
        return detail::protocol_component_matches_a_special_scheme(protocol);
    };
    TK_TRY_ASSIGN(init, parse_a_constructor_string(text, matches_special_scheme));
    if (!init.search || init.search->empty())
        init.search = "*";
    if (!init.hash || init.hash->empty())
        init.hash = "*";
    if (!init.pathname || init.pathname->empty() || *init.pathname == "/")
        init.pathname = "*";
    return URLPattern::create(init);
}

struct AdjustmentCase {
    const char* name;
    const char* text;
    // pathname, search and hash as the standard compiles the text, then after the adjustments.
    const char* standard[3];
    const char* adjusted[3];
};

const AdjustmentCase k_adjustments[] = {
    { "path_wildcard", "https://hub.talvoro.it/*", { "/*", "*", "*" }, { "/*", "*", "*" } },
    { "no_path", "https://hub.talvoro.it", { "*", "*", "*" }, { "*", "*", "*" } },
    { "root_path", "https://hub.talvoro.it/", { "/", "*", "*" }, { "*", "*", "*" } },
    { "empty_query", "https://hub.talvoro.it/?", { "/", "", "*" }, { "*", "*", "*" } },
    // After "*" a "?" is a modifier (the wildcard becomes optional), not an empty query.
    { "question_mark_after_wildcard", "https://hub.talvoro.it/*?", { "/*?", "*", "*" }, { "/*?", "*", "*" } },
    { "empty_fragment", "https://hub.talvoro.it/*#", { "/*", "", "" }, { "/*", "*", "*" } },
    { "empty_query_and_fragment_without_path", "https://hub.talvoro.it?#", { "/", "", "" }, { "*", "*", "*" } },
};

void PrintTo(const AdjustmentCase& c, std::ostream* out)
{
    *out << c.name;
}

class HubPatternAdjustmentTest : public ::testing::TestWithParam<AdjustmentCase> { };

TEST_P(HubPatternAdjustmentTest, AdjustedPatternAdmitsTheHubOrigin)
{
    const AdjustmentCase& c = GetParam();
    auto standard = URLPattern::create(c.text);
    ASSERT_TRUE(standard) << standard.error().message;
    EXPECT_EQ(standard->pathname(), c.standard[0]);
    EXPECT_EQ(standard->search(), c.standard[1]);
    EXPECT_EQ(standard->hash(), c.standard[2]);

    auto adjusted = create_adjusted(c.text);
    ASSERT_TRUE(adjusted) << adjusted.error().message;
    EXPECT_EQ(adjusted->protocol(), "https");
    EXPECT_EQ(adjusted->hostname(), "hub.talvoro.it");
    EXPECT_EQ(adjusted->port(), "");
    EXPECT_EQ(adjusted->pathname(), c.adjusted[0]);
    EXPECT_EQ(adjusted->search(), c.adjusted[1]);
    EXPECT_EQ(adjusted->hash(), c.adjusted[2]);
    for (const AddressCase& address : k_addresses) {
        auto admitted = adjusted->test(address.address);
        ASSERT_TRUE(admitted);
        EXPECT_EQ(*admitted, address.admitted) << address.name << ": " << address.address;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PatternTexts, HubPatternAdjustmentTest, ::testing::ValuesIn(k_adjustments), test_support::RowName());

// Found by fuzzing. A tab or newline between wildcards is fixed text that canonicalizes to nothing, so the
// generated pattern string joins the wildcards: "***\r*?" becomes "****?", which the tokenizer refuses, as
// the reference implementation does too. The component strings are not always patterns of their own.
TEST(PatternString, WildcardsJoinedByStrippedTextDoNotParseAgain)
{
    URLPatternInit init;
    init.pathname = "***\r*?";
    auto joined = URLPattern::create(init);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->pathname(), "****?");

    URLPatternInit again;
    again.pathname = joined->pathname();
    EXPECT_FALSE(URLPattern::create(again));
}

} // namespace
} // namespace tk::url::pattern
