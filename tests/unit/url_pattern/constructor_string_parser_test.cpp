// The constructor string parser: one row per shape of input, every field checked, absent ones too.

#include "tests/unit/support/row_name.h"

#include "toolkit/url/pattern/constructor_string_parser.h"
#include "toolkit/url/pattern/url_pattern_impl.h"

#include <gtest/gtest.h>

namespace tk::url::pattern {
namespace {

Result<bool> matches_special_scheme(std::string_view protocol_string)
{
    TK_TRY_ASSIGN(component,
        CompiledComponent<StdRegexEngine>::compile(protocol_string, canonicalize_a_protocol, default_options));
    return detail::protocol_component_matches_a_special_scheme(component);
}

// The expected value of each field; nullptr (`absent`) for a field the result does not hold.
struct Fields {
    const char* protocol;
    const char* username;
    const char* password;
    const char* hostname;
    const char* port;
    const char* pathname;
    const char* search;
    const char* hash;
};

constexpr const char* absent = nullptr;

struct ConstructorCase {
    const char* name;
    const char* input;
    Fields expected;
};

const ConstructorCase k_cases[] = {
    { "absolute_url", "https://example.com/foo?bar#baz",
        { "https", absent, absent, "example.com", "", "/foo", "bar", "baz" } },
    { "hostname_only", "https://example.com", { "https", absent, absent, "example.com", "", absent, absent, absent } },
    { "hub_pattern", "https://hub.talvoro.it/*",
        { "https", absent, absent, "hub.talvoro.it", "", "/*", absent, absent } },
    { "port_number", "https://example.com:8080/",
        { "https", absent, absent, "example.com", "8080", "/", absent, absent } },
    { "port_wildcard", "https://*:*", { "https", absent, absent, "*", "*", absent, absent, absent } },
    { "ipv6_with_port_number", "http://[::1]:8080/x",
        { "http", absent, absent, "[::1]", "8080", "/x", absent, absent } },
    // ":pass" is a named group: only an escaped ":" separates the password.
    { "named_group_after_username", "https://user:pass@example.com/",
        { "https", "user:pass", absent, "example.com", "", "/", absent, absent } },
    { "username_and_password", "https://user\\:pass@example.com/",
        { "https", "user", "pass", "example.com", "", "/", absent, absent } },
    { "username_only", "https://user@example.com",
        { "https", "user", absent, "example.com", "", absent, absent, absent } },
    { "search_without_path", "https://example.com?q",
        { "https", absent, absent, "example.com", "", "/", "q", absent } },
    { "hash_without_search", "https://example.com#h", { "https", absent, absent, "example.com", "", "/", "", "h" } },
    // ":text" is a named group, so this has no protocol at all.
    { "named_group_looks_like_protocol", "data:text/plain,x",
        { absent, absent, absent, absent, absent, "data:text/plain,x", absent, absent } },
    { "non_special_opaque_path", "data\\:text/plain,x",
        { "data", absent, absent, "", "", "text/plain,x", absent, absent } },
    { "non_special_with_authority", "foo://host/path", { "foo", absent, absent, "host", "", "/path", absent, absent } },
    { "non_special_hash_without_path", "foo:#h", { "foo", absent, absent, "", "", "", "", "h" } },
    { "special_scheme_without_slashes", "https\\:example.com/x",
        { "https", absent, absent, "example.com", "", "/x", absent, absent } },
    { "wildcard_protocol_is_special", "*://example.com",
        { "*", absent, absent, "example.com", "", absent, absent, absent } },
    { "named_group_in_hostname", "https://:sub.example.com:8080",
        { "https", absent, absent, ":sub.example.com", "8080", absent, absent, absent } },
    { "group_hides_separators", "https://example.com/{a?b}",
        { "https", absent, absent, "example.com", "", "/{a?b}", absent, absent } },
    { "modifier_question_mark_is_not_search", "https://example.com/:id?",
        { "https", absent, absent, "example.com", "", "/:id?", absent, absent } },
    { "relative_path", "/foo/bar", { absent, absent, absent, absent, absent, "/foo/bar", absent, absent } },
    { "relative_search", "?q=1", { absent, absent, absent, absent, absent, absent, "q=1", absent } },
    { "relative_hash", "#frag", { absent, absent, absent, absent, absent, absent, absent, "frag" } },
    { "empty", "", { absent, absent, absent, absent, absent, "", absent, absent } },
};

void PrintTo(const ConstructorCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConstructorStringParserTest : public ::testing::TestWithParam<ConstructorCase> { };

TEST_P(ConstructorStringParserTest, Fields)
{
    const ConstructorCase& c = GetParam();
    auto init = parse_a_constructor_string(c.input, matches_special_scheme);
    ASSERT_TRUE(init) << init.error().message;
    const char* expected[] = { c.expected.protocol, c.expected.username, c.expected.password, c.expected.hostname,
        c.expected.port, c.expected.pathname, c.expected.search, c.expected.hash };
    for (Component component : all_components) {
        const auto& actual = member(*init, component);
        const char* wanted = expected[static_cast<int>(component)];
        if (!wanted)
            EXPECT_FALSE(actual) << component_name(component) << " should be absent, is \"" << actual.value_or("")
                                 << "\"";
        else
            EXPECT_EQ(actual.value_or("<absent>"), wanted) << component_name(component);
    }
    EXPECT_FALSE(init->base_url);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConstructorStringParserTest, ::testing::ValuesIn(k_cases), test_support::RowName());

TEST(ConstructorStringParser, InvalidProtocolRegexpIsAnError)
{
    // Telling whether the protocol is special compiles it, so its errors surface here.
    EXPECT_FALSE(parse_a_constructor_string("(a[)\\://x", matches_special_scheme));
}

} // namespace
} // namespace tk::url::pattern
