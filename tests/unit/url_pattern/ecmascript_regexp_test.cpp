// ECMAScript `v`-flag regular expressions: which ones are refused, and what the accepted ones
// match once rewritten for each engine.

#include "tests/unit/support/row_name.h"

#include "toolkit/url/pattern/ecmascript_regexp.h"
#include "toolkit/url/pattern/std_regex_engine.h"
#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
#include "toolkit/url/pattern/pcre2_regex_engine.h"
#endif

#include <gtest/gtest.h>

#include <sstream>

namespace tk::url::pattern {
namespace {

std::vector<std::string> split(std::string_view list)
{
    std::vector<std::string> items;
    if (list.empty())
        return items;
    std::size_t start = 0;
    while (true) {
        std::size_t bar = list.find('|', start);
        items.emplace_back(list.substr(start, bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return items;
}

enum class Needs { Nothing, Lookbehind };

struct RegexpCase {
    const char* name;
    const char* pattern;
    IgnoreCase ignore_case;
    bool valid;
    const char* matching; // subjects it matches, "|"-separated ("" is one empty subject when listed as "<empty>")
    const char* not_matching; // subjects it does not match
    Needs needs = Needs::Nothing;
};

const RegexpCase k_cases[] = {
    // Refused by ECMAScript with the v flag.
    { "identity_escape_of_letter", "\\m", IgnoreCase::No, false, "", "" },
    { "horizontal_space_escape", "\\H", IgnoreCase::No, false, "", "" },
    { "escaped_hyphen_outside_class", "\\-", IgnoreCase::No, false, "", "" },
    { "recursion", "(?R)", IgnoreCase::No, false, "", "" },
    { "modifier_group", "(?i:a)", IgnoreCase::No, false, "", "" },
    { "numbers_out_of_order", "a{2,1}", IgnoreCase::No, false, "", "" },
    { "lone_bracket", "a]", IgnoreCase::No, false, "", "" },
    { "lone_brace", "a{", IgnoreCase::No, false, "", "" },
    { "lone_closing_brace", "a}", IgnoreCase::No, false, "", "" },
    { "nothing_to_repeat", "*a", IgnoreCase::No, false, "", "" },
    { "double_quantifier", "a**", IgnoreCase::No, false, "", "" },
    { "quantified_assertion", "^*", IgnoreCase::No, false, "", "" },
    { "quantified_lookahead", "(?=a)+", IgnoreCase::No, false, "", "" },
    { "unterminated_group", "(a", IgnoreCase::No, false, "", "" },
    { "unmatched_paren", "a)", IgnoreCase::No, false, "", "" },
    { "unterminated_class", "[a", IgnoreCase::No, false, "", "" },
    { "unescaped_hyphen_in_class", "[a-]", IgnoreCase::No, false, "", "" },
    { "unescaped_paren_in_class", "[(]", IgnoreCase::No, false, "", "" },
    { "reserved_double_punctuator", "[a!!b]", IgnoreCase::No, false, "", "" },
    { "range_in_intersection", "[a-z&&b]", IgnoreCase::No, false, "", "" },
    { "triple_ampersand", "[a&&&b]", IgnoreCase::No, false, "", "" },
    { "mixed_set_operators", "[a&&b--c]", IgnoreCase::No, false, "", "" },
    { "union_then_operator", "[ab&&c]", IgnoreCase::No, false, "", "" },
    { "negated_class_with_strings", "[^\\q{ab}]", IgnoreCase::No, false, "", "" },
    { "negated_property_of_strings", "\\P{RGI_Emoji}", IgnoreCase::No, false, "", "" },
    { "unknown_property", "\\p{Foo}", IgnoreCase::No, false, "", "" },
    { "unknown_script", "\\p{Script=Foo}", IgnoreCase::No, false, "", "" },
    { "property_names_are_case_sensitive", "\\p{lu}", IgnoreCase::No, false, "", "" },
    { "backreference_without_group", "\\1", IgnoreCase::No, false, "", "" },
    { "named_reference_without_group", "\\k<x>", IgnoreCase::No, false, "", "" },
    { "duplicate_group_name", "(?<a>x)(?<a>y)", IgnoreCase::No, false, "", "" },
    { "group_name_starting_with_digit", "(?<1a>x)", IgnoreCase::No, false, "", "" },
    { "control_escape_without_letter", "\\c1", IgnoreCase::No, false, "", "" },
    { "short_hex_escape", "\\x4", IgnoreCase::No, false, "", "" },
    { "code_point_out_of_range", "\\u{110000}", IgnoreCase::No, false, "", "" },
    { "octal_escape", "\\01", IgnoreCase::No, false, "", "" },
    { "huge_repetition", "a{100001}", IgnoreCase::No, false, "", "" },
    { "repetitions_multiplying", "(?:(?:a{1000}){1000})", IgnoreCase::No, false, "", "" },

    // Accepted, and what they match.
    { "class_subtraction", "^[[a-z]--a]$", IgnoreCase::No, true, "b|z", "a|A|1" },
    { "class_intersection", "^[\\d&&[0-1]]$", IgnoreCase::No, true, "0|1", "2|a" },
    { "escape_minus_escape", "^[\\w--\\d]+$", IgnoreCase::No, true, "abc_|Z", "a1|-" },
    { "nested_negated_class", "^[[^a]&&[a-c]]$", IgnoreCase::No, true, "b|c", "a|d" },
    { "class_strings_longest_first", "^[\\q{abc|ab|d}]c?$", IgnoreCase::No, true, "abc|abcc|d|dc|ab", "a|abd" },
    { "class_strings_empty_alternative", "^x[\\q{|y}]$", IgnoreCase::No, true, "x|xy", "xz" },
    { "class_strings_subtracted", "^[\\q{ab|cd}--\\q{ab}]$", IgnoreCase::No, true, "cd", "ab" },
    { "property_general_category", "^\\p{Lu}+$", IgnoreCase::No, true, "ABC", "aBC|1" },
    { "property_general_category_folded", "^\\p{Lu}+$", IgnoreCase::Yes, true, "aBC|abc", "1" },
    { "negated_property_folded", "^\\P{Lu}$", IgnoreCase::Yes, true, "1|-", "a|A" },
    { "property_long_names", "^\\p{General_Category=Decimal_Number}\\p{gc=L}$", IgnoreCase::No, true, "1a", "a1" },
    { "property_script", "^\\p{Script=Latin}\\p{sc=Zyyy}$", IgnoreCase::No, true, "a1|Z-", "1a" },
    { "property_binary", "^[\\p{ASCII}--\\p{Alphabetic}]+$", IgnoreCase::No, true, "1-_", "a" },
    { "property_of_strings_matches_no_ascii", "^\\p{RGI_Emoji}?$", IgnoreCase::No, true, "<empty>", "a" },
    { "negated_class_folded", "^[^a]$", IgnoreCase::Yes, true, "b|B", "a|A" },
    { "kelvin_sign_folds_to_k", "^\\u212A$", IgnoreCase::Yes, true, "k|K", "x" },
    { "kelvin_sign_without_ignore_case", "^\\u212A?$", IgnoreCase::No, true, "<empty>", "k" },
    { "long_s_folds_to_s", "^[\\u017F]$", IgnoreCase::Yes, true, "s|S", "f" },
    { "ignore_case_literal", "^abc$", IgnoreCase::Yes, true, "ABC|aBc", "abd" },
    { "named_group_and_reference", "^(?<year>\\d{2})-\\k<year>$", IgnoreCase::No, true, "20-20", "20-21" },
    { "forward_reference_name", "^\\k<b>?(?<b>x)$", IgnoreCase::No, true, "x", "xx" },
    { "escaped_group_name", "^(?<\\u0061b>x)\\k<ab>$", IgnoreCase::No, true, "xx", "x" },
    { "numbered_reference", "^(a)\\1$", IgnoreCase::No, true, "aa", "ab" },
    { "backreference_ignore_case", "^(a)\\1$", IgnoreCase::Yes, true, "aA|Aa", "ab" },
    { "reference_then_digit", "^(a)\\1{2}0$", IgnoreCase::No, true, "aaa0", "a10|aa0" },
    { "dot_excludes_line_terminators", "^.$", IgnoreCase::No, true, "a|\t", "\n|\r" },
    { "character_escapes", "^\\x41\\u0042\\u{43}\\cJ\\0?$", IgnoreCase::No, true, "ABC\n", "ABC" },
    { "surrogate_pair_escape_is_one_code_point", "^\\uD83D\\uDE00?a$", IgnoreCase::No, true, "a", "" },
    { "class_escapes", "^[\\-\\&\\b]+$", IgnoreCase::No, true, "-&|\b", "a" },
    { "word_boundary", "^\\bfoo\\b$", IgnoreCase::No, true, "foo", "foo " },
    { "lookahead", "^(?=a)\\w+$", IgnoreCase::No, true, "abc", "bcd" },
    { "negative_lookahead", "^(?!a)\\w+$", IgnoreCase::No, true, "bcd", "abc" },
    { "counted_repetition", "^a{2,3}$", IgnoreCase::No, true, "aa|aaa", "a|aaaa" },
    { "open_repetition", "^a{2,}$", IgnoreCase::No, true, "aa|aaaaa", "a" },
    { "lazy_repetition", "^a+?b$", IgnoreCase::No, true, "aab", "b" },
    { "white_space", "^\\s\\S$", IgnoreCase::No, true, "\ta| a", "ab" },
    { "alternation", "^(?:ab|cd)+$", IgnoreCase::No, true, "abcd|cd", "ac" },
    { "empty_class_matches_nothing", "^a[]?$", IgnoreCase::No, true, "a", "ab" },
    { "lookbehind", "^a(?<=a)b$", IgnoreCase::No, true, "ab", "b", Needs::Lookbehind },
};

void PrintTo(const RegexpCase& c, std::ostream* out)
{
    *out << c.name;
}

template<RegexEngine E>
void check(const RegexpCase& c)
{
    auto translated = translate_ecmascript_regexp(c.pattern, c.ignore_case, E::dialect());
    bool expect_valid = c.valid && (c.needs != Needs::Lookbehind || E::dialect().lookbehind);
    if (!expect_valid) {
        EXPECT_FALSE(translated) << "/" << c.pattern << "/ was accepted as " << (translated ? translated->source : "");
        return;
    }
    ASSERT_TRUE(translated) << translated.error().message;
    auto regex = E::compile(translated->source, c.ignore_case);
    ASSERT_TRUE(regex) << "/" << translated->source << "/: " << regex.error().message;
    auto subject = [](const std::string& s) { return s == "<empty>" ? std::string() : s; };
    for (const auto& s : split(c.matching)) {
        auto matched = E::test(*regex, subject(s));
        ASSERT_TRUE(matched);
        EXPECT_TRUE(*matched) << "/" << c.pattern << "/ (as /" << translated->source << "/) should match \"" << s
                              << "\"";
    }
    for (const auto& s : split(c.not_matching)) {
        auto matched = E::test(*regex, subject(s));
        ASSERT_TRUE(matched);
        EXPECT_FALSE(*matched) << "/" << c.pattern << "/ (as /" << translated->source << "/) should not match \"" << s
                               << "\"";
    }
}

class EcmascriptRegexpTest : public ::testing::TestWithParam<RegexpCase> { };

TEST_P(EcmascriptRegexpTest, StdRegexEngine)
{
    check<StdRegexEngine>(GetParam());
}

#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
TEST_P(EcmascriptRegexpTest, Pcre2RegexEngine)
{
    check<Pcre2RegexEngine>(GetParam());
}
#endif

INSTANTIATE_TEST_SUITE_P(Patterns, EcmascriptRegexpTest, ::testing::ValuesIn(k_cases), test_support::RowName());

TEST(EcmascriptRegexp, CountsCapturingGroupsAsEcmascriptNumbersThem)
{
    auto translated = translate_ecmascript_regexp("(a)(?:b)(?<n>c(d))(?=(e))", IgnoreCase::No, RegexDialect {});
    ASSERT_TRUE(translated);
    EXPECT_EQ(translated->capture_count, 4u);
}

TEST(EcmascriptRegexp, ReportsGroupsMadeOptional)
{
    auto translated = translate_ecmascript_regexp("^(a)?(b(c))?(d)*(e){0,1}(f)$", IgnoreCase::No, RegexDialect {});
    ASSERT_TRUE(translated);
    std::ostringstream groups;
    for (const auto& group : translated->optional_groups)
        groups << group.first << "-" << group.last << " ";
    EXPECT_EQ(groups.str(), "1-1 2-3 5-5 ");
}

} // namespace
} // namespace tk::url::pattern
