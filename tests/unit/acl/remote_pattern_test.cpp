/*
 * Checks how a remote pattern is read from text, compiled and matched against a page address. The
 * read tests stop after the text is split into components, which shows the adjustments before a
 * compiler can reject anything. The match tests go the whole way: a pattern is compiled, the page
 * address goes through the URL parser, and the parsed page is given to the matcher. The error
 * tests expect compiling to hand back a message instead of a pattern. The cases live in tables, so
 * a new case is one more row.
 */
#include "toolkit/acl/remote_pattern.h"

#include "toolkit/url/pattern/url_pattern.h"
#include "toolkit/url/url.h"

#include "tests/unit/support/row_name.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using tk::acl::RemotePattern;

// What reading a pattern text gives, before compiling: nullopt stands for a component the text
// leaves out.
struct ReadCase {
    const char* name;
    std::string_view text;
    std::optional<std::string_view> pathname;
    std::optional<std::string_view> search;
    std::optional<std::string_view> hash;
};

const ReadCase read_cases[] = {
    // The three adjustments.
    { "no_path_query_fragment", "https://hub.test", "*", "*", "*" },
    { "root_path", "https://hub.test/", "*", "*", "*" },
    { "root_path_empty_query", "https://hub.test/?", "*", "*", "*" },
    { "root_path_empty_fragment", "https://hub.test/#", "*", "*", "*" },
    { "empty_query_and_fragment", "https://hub.test/?#", "*", "*", "*" },
    { "query_without_path", "https://hub.test?a=1", "*", "a=1", "*" },
    { "fragment_without_path", "https://hub.test#top", "*", "*", "top" },
    { "non_special_scheme_empty_path", "talvoro://localhost?", "*", "*", "*" },
    // What the text gives stays as it is.
    { "wildcard_path", "https://hub.test/*", "/*", "*", "*" },
    { "fixed_path", "https://hub.test/dashboard-login/", "/dashboard-login/", "*", "*" },
    { "fixed_query", "https://hub.test/app?tab=chat", "/app", "tab=chat", "*" },
    { "fixed_fragment", "https://hub.test/app#inbox", "/app", "*", "inbox" },
    { "double_slash_path", "https://hub.test//", "//", "*", "*" },
};

class ReadRemotePattern : public testing::TestWithParam<ReadCase> { };

// Each component is compared on its own, so a failing row shows which adjustment went wrong. The
// ASSERT has to come first because the result is dereferenced below it; a failed ASSERT leaves the
// test body at once.
TEST_P(ReadRemotePattern, AdjustsQueryFragmentAndPath)
{
    const ReadCase& row = GetParam();
    auto init = tk::acl::read_remote_pattern(row.text);
    ASSERT_TRUE(init) << init.error().message;
    EXPECT_EQ(init->pathname, row.pathname);
    EXPECT_EQ(init->search, row.search);
    EXPECT_EQ(init->hash, row.hash);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadRemotePattern, testing::ValuesIn(read_cases), test_support::RowName());

// The hub pattern compiles to these component patterns: user info and any path, query and
// fragment are wildcards, the port only the default one.
TEST(RemotePattern, HubPatternComponents)
{
    auto pattern = RemotePattern::compile("https://hub.test/*");
    ASSERT_TRUE(pattern) << pattern.error().message;
    const auto& compiled = pattern->pattern();
    EXPECT_EQ(compiled.protocol(), "https");
    EXPECT_EQ(compiled.username(), "*");
    EXPECT_EQ(compiled.password(), "*");
    EXPECT_EQ(compiled.hostname(), "hub.test");
    // The pattern names no port, and the URL parser drops 443 from an https address, so an empty
    // port stands for the default one. An address with ":444" keeps its port and is refused, as
    // the other_port row below shows.
    EXPECT_EQ(compiled.port(), "");
    EXPECT_EQ(compiled.pathname(), "/*");
    EXPECT_EQ(compiled.search(), "*");
    EXPECT_EQ(compiled.hash(), "*");
    // The text is kept as it was given, apart from the compiled components.
    EXPECT_EQ(pattern->text(), "https://hub.test/*");
}

// The page's host is lower-cased when it is parsed, so a pattern host left as "HUB.Test" would
// match no parsed address.
TEST(RemotePattern, HostIsCanonicalised)
{
    auto pattern = RemotePattern::compile("https://HUB.Test/*");
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->pattern().hostname(), "hub.test");
}

enum class Expect { Match, NoMatch };

struct MatchCase {
    const char* name;
    std::string_view pattern;
    std::string_view page;
    Expect expect;
};

const MatchCase match_cases[] = {
    // A root pattern admits the whole site, as "/*" does.
    { "root_any_path", "https://hub.test/", "https://hub.test/a/b?c#d", Expect::Match },
    { "bare_host_any_path", "https://hub.test", "https://hub.test/a", Expect::Match },
    { "empty_query_any_query", "https://hub.test/app?", "https://hub.test/app?x=1", Expect::Match },
    { "empty_fragment_any_fragment", "https://hub.test/app#", "https://hub.test/app#x", Expect::Match },
    // A given path, query or fragment still narrows.
    { "fixed_path_same", "https://hub.test/app", "https://hub.test/app?x#y", Expect::Match },
    { "fixed_path_other", "https://hub.test/app", "https://hub.test/other", Expect::NoMatch },
    { "fixed_query_other", "https://hub.test/app?tab=chat", "https://hub.test/app?tab=mail", Expect::NoMatch },
    { "fixed_fragment_other", "https://hub.test/app#inbox", "https://hub.test/app#sent", Expect::NoMatch },
    // Scheme, host and port are exact.
    { "other_scheme", "https://hub.test/*", "http://hub.test/", Expect::NoMatch },
    { "other_port", "https://hub.test/*", "https://hub.test:444/", Expect::NoMatch },
    { "explicit_port", "https://hub.test:8443/*", "https://hub.test:8443/x", Expect::Match },
    { "explicit_port_default_page", "https://hub.test:8443/*", "https://hub.test/x", Expect::NoMatch },
    { "sub_domain", "https://hub.test/*", "https://a.hub.test/", Expect::NoMatch },
    { "host_wildcard_sub_domain", "https://*.hub.test/*", "https://a.hub.test/", Expect::Match },
    { "host_wildcard_needs_a_label", "https://*.hub.test/*", "https://hub.test/", Expect::NoMatch },
    { "ipv4_host", "http://127.0.0.1/*", "http://127.0.0.1/x", Expect::Match },
    // In a pattern a ":" starts a group name, so the address's colons are escaped.
    { "ipv6_host", "http://[\\:\\:1]/*", "http://[0:0::1]/x", Expect::Match },
    { "ipv6_host_other_address", "http://[\\:\\:1]/*", "http://[::2]/x", Expect::NoMatch },
    // A line break cannot reach the matcher: the URL parser removes or encodes it.
    { "tab_in_path", "https://hub.test/*", "https://hub.test/a\tb", Expect::Match },
};

class RemotePatternMatch : public testing::TestWithParam<MatchCase> { };

// Pattern and page must both be usable before they are compared, so a typing mistake in a row
// stops here and is not counted as a NoMatch. The failure message prints the parsed address, which
// can differ from the row's text.
TEST_P(RemotePatternMatch, MatchesParsedAddress)
{
    const MatchCase& row = GetParam();
    auto pattern = RemotePattern::compile(row.pattern);
    ASSERT_TRUE(pattern) << pattern.error().message;
    auto page = tk::url::parse(row.page);
    ASSERT_TRUE(page) << row.page;
    EXPECT_EQ(pattern->matches(*page), row.expect == Expect::Match) << row.pattern << " against " << page->href();
}

INSTANTIATE_TEST_SUITE_P(Rows, RemotePatternMatch, testing::ValuesIn(match_cases), test_support::RowName());

struct ErrorCase {
    const char* name;
    std::string_view text;
};

// The first three texts have no scheme, and a pattern has no base address to borrow one from. The
// port 99999 is above the largest port, 65535, and a space is not allowed in a host. The two group
// rows open a "(" that nothing closes.
const ErrorCase error_cases[] = {
    { "no_scheme", "/dashboard/*" },
    { "host_only", "hub.test" },
    { "empty", "" },
    { "unclosed_group", "https://hub.test/(" },
    { "bad_regexp", "https://hub.test/(a" },
    { "bad_port", "https://hub.test:99999/*" },
    { "bad_host", "https://hub test/*" },
};

class RemotePatternError : public testing::TestWithParam<ErrorCase> { };

// The message is checked for being present, not for its wording, so the texts of the errors can
// change without touching these rows.
TEST_P(RemotePatternError, IsAConfigurationFailure)
{
    auto pattern = RemotePattern::compile(GetParam().text);
    ASSERT_FALSE(pattern) << GetParam().text;
    EXPECT_FALSE(pattern.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, RemotePatternError, testing::ValuesIn(error_cases), test_support::RowName());

} // namespace
