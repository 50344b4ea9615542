// Pattern strings through the pattern parser, then back out as a regular expression and as a
// pattern string, for the three kinds of options the standard uses.

#include "tests/unit/support/row_name.h"

#include "toolkit/url/pattern/pattern_parser.h"
#include "toolkit/url/pattern/pattern_string_generation.h"
#include "toolkit/url/pattern/regexp_generation.h"

#include <gtest/gtest.h>

namespace tk::url::pattern {
namespace {

// Leaves text unchanged, so that only the parser is under test.
Result<std::string> identity(std::string_view text)
{
    return std::string(text);
}

// Fails on text holding an "x", so a test can tell which pieces of a pattern reach the encoding
// callback: put the "x" in one piece and see whether the parse fails.
Result<std::string> refuse_x(std::string_view text)
{
    if (text.find('x') != std::string_view::npos)
        return pattern_error("x");
    return std::string(text);
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// PartType gains one.
const char* type_name(PartType type)
{
    switch (type) {
    case PartType::FixedText:
        return "fixed";
    case PartType::Regexp:
        return "regexp";
    case PartType::SegmentWildcard:
        return "segment";
    case PartType::FullWildcard:
        return "full";
    }
    return "?";
}

// "type(value) name=... prefix=... suffix=... modifier", one part after the other, " | " between.
std::string describe(const PartList& parts)
{
    std::string out;
    for (const Part& part : parts) {
        // An empty part list leaves the string empty, which is what the rows "empty" and
        // "empty_group_with_modifier" expect.
        if (!out.empty())
            out += " | ";
        out += type_name(part.type);
        // Empty fields are left out, so "full name=0" also states that the part has no value,
        // prefix or suffix.
        if (!part.value.empty())
            out += "(" + part.value + ")";
        if (!part.name.empty())
            out += " name=" + part.name;
        if (!part.prefix.empty())
            out += " prefix=" + part.prefix;
        if (!part.suffix.empty())
            out += " suffix=" + part.suffix;
        // The modifier follows with no space or label. In "segment name=id prefix=/?" the prefix
        // is "/" and the "?" is the modifier; a part without a modifier adds nothing.
        out += convert_a_modifier_to_a_string(part.modifier);
    }
    return out;
}

enum class Kind { Default, Hostname, Pathname };

Options options_of(Kind kind)
{
    switch (kind) {
    case Kind::Default:
        return default_options;
    case Kind::Hostname:
        return hostname_options;
    case Kind::Pathname:
        return pathname_options;
    }
    return default_options;
}

// In an error row only input and parts count: the test returns before it reads regexp and pattern,
// which those rows leave empty.
struct ParserCase {
    const char* name;
    Kind kind;
    const char* input;
    const char* parts; // describe() of the part list, or "error"
    const char* regexp; // the generated regular expression
    const char* pattern; // the generated pattern string
};

const ParserCase k_cases[] = {
    { "empty", Kind::Default, "", "", "^$", "" },
    { "fixed_text", Kind::Pathname, "/foo/bar", "fixed(/foo/bar)", "^\\/foo\\/bar$", "/foo/bar" },
    { "full_wildcard", Kind::Default, "*", "full name=0", "^(.*)$", "*" },
    { "slash_wildcard_in_path", Kind::Pathname, "/*", "full name=0 prefix=/", "^(?:\\/(.*))$", "/*" },
    { "slash_wildcard_elsewhere", Kind::Default, "/*", "fixed(/) | full name=0", "^\\/(.*)$", "/*" },
    { "named_segment", Kind::Pathname, "/:id", "segment name=id prefix=/", "^(?:\\/([^\\/]+?))$", "/:id" },
    { "named_segment_hostname", Kind::Hostname, ":sub.example", "segment name=sub | fixed(.example)",
        "^([^\\.]+?)\\.example$", ":sub.example" },
    { "optional_segment", Kind::Pathname, "/:id?", "segment name=id prefix=/?", "^(?:\\/([^\\/]+?))?$", "/:id?" },
    { "repeated_segment", Kind::Pathname, "/:id+", "segment name=id prefix=/+",
        "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))$", "/:id+" },
    { "zero_or_more_segment", Kind::Pathname, "/:id*", "segment name=id prefix=/*",
        "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))?$", "/:id*" },
    { "repeated_without_prefix", Kind::Default, ":id+", "segment name=id+", "^((?:[^]+?)+)$", ":id+" },
    { "regexp_group", Kind::Pathname, "/(\\d+)", "regexp(\\d+) name=0 prefix=/", "^(?:\\/(\\d+))$", "/(\\d+)" },
    { "named_regexp_group", Kind::Pathname, "/:id(\\d+)", "regexp(\\d+) name=id prefix=/", "^(?:\\/(\\d+))$",
        "/:id(\\d+)" },
    { "regexp_equal_to_segment_wildcard", Kind::Pathname, "/([^\\/]+?)", "segment name=0 prefix=/",
        "^(?:\\/([^\\/]+?))$", "/([^\\/]+?)" },
    { "regexp_equal_to_full_wildcard", Kind::Default, "(.*)", "full name=0", "^(.*)$", "*" },
    { "group_with_prefix_and_suffix", Kind::Default, "{a:id(b)c}?", "regexp(b) name=id prefix=a suffix=c?",
        "^(?:a(b)c)?$", "{a:id(b)c}?" },
    { "plain_group_merges", Kind::Default, "a{b}c", "fixed(abc)", "^abc$", "abc" },
    { "optional_fixed_group", Kind::Default, "a{b}?c", "fixed(a) | fixed(b)? | fixed(c)", "^a(?:b)?c$", "a{b}?c" },
    { "empty_group_with_modifier", Kind::Default, "{}?", "", "^$", "" },
    { "escaped_characters", Kind::Default, "\\:\\*", "fixed(:*)", "^:\\*$", "\\:\\*" },
    { "numbered_names_count_up", Kind::Pathname, "/*/(a)", "full name=0 prefix=/ | regexp(a) name=1 prefix=/",
        "^(?:\\/(.*))(?:\\/(a))$", "/*/(a)" },
    { "name_followed_by_name_char", Kind::Default, "{:a}b", "segment name=a | fixed(b)", "^([^]+?)b$", "{:a}b" },
    { "custom_name_suffix_escaped", Kind::Default, "{:a\\b}", "segment name=a suffix=b", "^(?:([^]+?)b)$", "{:a\\b}" },
    { "wildcard_after_named", Kind::Default, ":a*", "segment name=a*", "^((?:[^]+?)*)$", ":a*" },
    { "wildcard_after_fixed", Kind::Default, "a(.*)", "fixed(a) | full name=0", "^a(.*)$", "a*" },
    { "wildcard_after_modified", Kind::Default, "{a}?(.*)", "fixed(a)? | full name=0", "^(?:a)?(.*)$", "{a}?*" },
    { "wildcard_after_group", Kind::Default, "(a)(.*)", "regexp(a) name=0 | full name=1", "^(a)(.*)$", "(a)(.*)" },
    { "duplicate_name", Kind::Default, ":a:a", "error", "", "" },
    { "unclosed_group", Kind::Default, "{a", "error", "", "" },
    { "nested_group", Kind::Default, "{a{b}}", "error", "", "" },
    { "stray_close", Kind::Default, "a}", "error", "", "" },
    { "lone_modifier", Kind::Default, "?", "error", "", "" },
    { "double_modifier", Kind::Default, ":a??", "error", "", "" },
    { "tokenizer_error", Kind::Default, "(", "error", "", "" },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParserCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ParserCase& c, std::ostream* out)
{
    *out << c.name;
}

class PatternParserTest : public ::testing::TestWithParam<ParserCase> { };

TEST_P(PatternParserTest, PartsRegexpAndPatternString)
{
    const ParserCase& c = GetParam();
    Options options = options_of(c.kind);
    auto parts = parse_a_pattern_string(c.input, options, identity);
    // Going through string_view compares the characters; two const char pointers would compare
    // addresses.
    if (std::string_view(c.parts) == "error") {
        // The streamed text is evaluated only when the expectation fails, so describe() runs only
        // on a parse that wrongly succeeded.
        EXPECT_FALSE(parts) << "input \"" << c.input << "\" parsed as " << (parts ? describe(*parts) : "");
        return;
    }
    // This has to be fatal, since the lines below dereference parts.
    ASSERT_TRUE(parts) << parts.error().message;
    EXPECT_EQ(describe(*parts), c.parts);
    EXPECT_EQ(generate_a_regular_expression_and_name_list(*parts, options).regular_expression, c.regexp);
    EXPECT_EQ(generate_a_pattern_string(*parts, options), c.pattern);
    // A generated pattern string parses back to the same parts.
    auto again = parse_a_pattern_string(generate_a_pattern_string(*parts, options), options, identity);
    ASSERT_TRUE(again);
    // The comparison is between parts and not strings, because the generated text may differ from
    // the input: "(.*)" comes back as "*", yet both describe as "full name=0".
    EXPECT_EQ(describe(*again), describe(*parts));
}

INSTANTIATE_TEST_SUITE_P(Inputs, PatternParserTest, ::testing::ValuesIn(k_cases), test_support::RowName());

TEST(PatternParser, NameListFollowsGroupOrder)
{
    auto parts = parse_a_pattern_string("/:a/*/(b)/:c?", pathname_options, identity);
    ASSERT_TRUE(parts);
    auto generated = generate_a_regular_expression_and_name_list(*parts, pathname_options);
    EXPECT_EQ(generated.name_list, (std::vector<std::string> { "a", "0", "1", "c" }));
}

TEST(PatternParser, EncodingCallbackErrorsFailTheParse)
{
    // Fixed text, a prefix and a suffix each go through the callback.
    EXPECT_FALSE(parse_a_pattern_string("ax", default_options, refuse_x));
    // Inside the braces, text before the name is the prefix, so here the "x" reaches the callback
    // as a prefix. In the next line it follows the group "(b)" and is the suffix.
    EXPECT_FALSE(parse_a_pattern_string("{x:a}", default_options, refuse_x));
    EXPECT_FALSE(parse_a_pattern_string("{:a(b)x}", default_options, refuse_x));
    EXPECT_TRUE(parse_a_pattern_string(":x", default_options, refuse_x)) << "names are not encoded";
}

TEST(PatternParser, EscapeARegexpString)
{
    // The slash is escaped along with the syntax characters, while "a" and "-" pass unchanged. The
    // literals are doubled once more for C++: the four backslashes before "a-" are one escaped
    // backslash.
    EXPECT_EQ(escape_a_regexp_string(".+*?^${}()[]|/\\a-"), "\\.\\+\\*\\?\\^\\$\\{\\}\\(\\)\\[\\]\\|\\/\\\\a-");
}

TEST(PatternParser, EscapeAPatternString)
{
    // Unlike in the regular expression case above, "." and "/" stay as they are, since neither is
    // special in a pattern string.
    EXPECT_EQ(escape_a_pattern_string("+*?:{}()\\./"), "\\+\\*\\?\\:\\{\\}\\(\\)\\\\./");
}

} // namespace
} // namespace tk::url::pattern
