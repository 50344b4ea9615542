// test() on a URL record reads the components in place and compares fixed text without building
// strings; it must answer as test() on the URL's string does, for every shape of component.

#include "tests/unit/support/row_name.h"

#include "toolkit/url/pattern/url_pattern.h"

#include <gtest/gtest.h>

namespace tk::url::pattern {
namespace {

struct ParsedCase {
    const char* name;
    const char* pattern;
    IgnoreCase ignore_case;
    const char* url;
    bool matches;
};

const ParsedCase k_cases[] = {
    { "fixed_path", "https://example.com/a/b", IgnoreCase::No, "https://example.com/a/b", true },
    { "fixed_path_longer_url", "https://example.com/a/b", IgnoreCase::No, "https://example.com/a/bc", false },
    { "fixed_path_shorter_url", "https://example.com/a/b", IgnoreCase::No, "https://example.com/a/", false },
    { "fixed_path_case", "https://example.com/a/b", IgnoreCase::No, "https://example.com/A/b", false },
    { "fixed_path_ignore_case", "https://example.com/a/b", IgnoreCase::Yes, "https://example.com/A/B", true },
    { "prefix_path", "https://example.com/a/*", IgnoreCase::No, "https://example.com/a/b/c", true },
    { "prefix_path_segment_boundary", "https://example.com/a/*", IgnoreCase::No, "https://example.com/ab", false },
    { "prefix_path_exact", "https://example.com/a/*", IgnoreCase::No, "https://example.com/a/", true },
    { "prefix_path_ignore_case", "https://example.com/a/*", IgnoreCase::Yes, "https://example.com/A/x", true },
    { "percent_encoded_path", "https://example.com/caf%C3%A9", IgnoreCase::No, "https://example.com/caf\xC3\xA9",
        true },
    { "opaque_path_fixed", "data\\:text/plain,hi", IgnoreCase::No, "data:text/plain,hi", true },
    { "opaque_path_other", "data\\:text/plain,hi", IgnoreCase::No, "data:text/plain,ho", false },
    { "empty_host", "file:///etc/*", IgnoreCase::No, "file:///etc/hosts", true },
    { "ipv4_host", "http://127.0.0.1/*", IgnoreCase::No, "http://0x7f.0.0.1/x", true },
    { "ipv6_host", "http://[\\:\\:1]/*", IgnoreCase::No, "http://[0::1]/x", true },
    { "port_fixed", "https://example.com:8443/*", IgnoreCase::No, "https://example.com:8443/x", true },
    { "port_fixed_default_given", "https://example.com:8443/*", IgnoreCase::No, "https://example.com/x", false },
    { "port_wildcard", "https://example.com:*/*", IgnoreCase::No, "https://example.com:1/x", true },
    { "hostname_wildcard_label", "https://*.example.com/*", IgnoreCase::No, "https://a.b.example.com/", true },
    { "hostname_named_group", "https://:sub.example.com/*", IgnoreCase::No, "https://a.b.example.com/", false },
    { "search_fixed", "https://example.com/*\\?q=1", IgnoreCase::No, "https://example.com/x?q=1", true },
    { "search_fixed_missing", "https://example.com/*\\?q=1", IgnoreCase::No, "https://example.com/x", false },
    { "hash_fixed_ignore_case", "https://example.com/*#Top", IgnoreCase::Yes, "https://example.com/x#TOP", true },
    { "username_fixed", "https://alice@example.com/*", IgnoreCase::No, "https://alice:pw@example.com/", true },
    { "username_other", "https://alice@example.com/*", IgnoreCase::No, "https://bob@example.com/", false },
    { "regexp_path", "https://example.com/:id(\\d+)", IgnoreCase::No, "https://example.com/42", true },
    { "regexp_path_mismatch", "https://example.com/:id(\\d+)", IgnoreCase::No, "https://example.com/x", false },
    { "regexp_protocol", "(https|wss)://example.com/*", IgnoreCase::No, "wss://example.com/", true },
};

void PrintTo(const ParsedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParsedURLTest : public ::testing::TestWithParam<ParsedCase> { };

TEST_P(ParsedURLTest, AgreesWithTheString)
{
    const ParsedCase& c = GetParam();
    auto pattern = URLPattern::create(c.pattern, std::nullopt, c.ignore_case);
    ASSERT_TRUE(pattern) << pattern.error().message;
    auto url = tk::url::parse(c.url);
    ASSERT_TRUE(url);
    auto by_string = pattern->test(c.url);
    auto by_url = pattern->test(*url);
    ASSERT_TRUE(by_string);
    ASSERT_TRUE(by_url);
    EXPECT_EQ(*by_string, c.matches);
    EXPECT_EQ(*by_url, c.matches);
    auto executed = pattern->exec(*url);
    ASSERT_TRUE(executed);
    EXPECT_EQ(executed->has_value(), c.matches);
    if (*executed) {
        ASSERT_EQ((*executed)->inputs.size(), 1u);
        EXPECT_EQ(std::get<std::string>((*executed)->inputs[0]), url->href()) << "exec() of a URL lists its href";
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, ParsedURLTest, ::testing::ValuesIn(k_cases), test_support::RowName());

} // namespace
} // namespace tk::url::pattern
