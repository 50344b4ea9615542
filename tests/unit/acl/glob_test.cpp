#include "toolkit/acl/glob.h"

#include "tests/unit/support/row_name.h"

#include <gtest/gtest.h>

namespace {

using tk::acl::Glob;

enum class Expect { Match, NoMatch };

struct MatchCase {
    const char* name;
    std::string_view pattern;
    std::string_view label;
    Expect expect;
};

// The names come from GoogleTest's rules: letters, digits and underscores.
const MatchCase match_cases[] = {
    { "literal_equal", "main", "main", Expect::Match },
    { "literal_prefix_only", "main", "mainx", Expect::NoMatch },
    { "literal_suffix_only", "main", "xmain", Expect::NoMatch },
    { "literal_shorter_label", "main", "mai", Expect::NoMatch },
    { "literal_is_case_sensitive", "main", "Main", Expect::NoMatch },
    { "literal_empty_label", "main", "", Expect::NoMatch },
    { "literal_trailing_space", "main", "main ", Expect::NoMatch },
    { "literal_embedded_nul", "main", std::string_view("main\0", 5), Expect::NoMatch },
    { "empty_pattern_empty_label", "", "", Expect::Match },
    { "empty_pattern_other_label", "", "a", Expect::NoMatch },
    { "star_alone_empty", "*", "", Expect::Match },
    { "star_alone_any", "*", "settings/panel", Expect::Match },
    { "star_suffix", "main-*", "main-2", Expect::Match },
    { "star_suffix_empty_rest", "main-*", "main-", Expect::Match },
    { "star_suffix_wrong_prefix", "main-*", "mainx2", Expect::NoMatch },
    { "star_prefix", "*-main", "left-main", Expect::Match },
    { "star_middle", "a*z", "abcz", Expect::Match },
    { "star_middle_needs_end", "a*z", "abcza", Expect::NoMatch },
    { "two_stars_backtrack", "*ab*cd", "xxabyyabcd", Expect::Match },
    { "two_stars_no_match", "*ab*cd", "xxabyyabc", Expect::NoMatch },
    { "consecutive_stars", "a**b", "ab", Expect::Match },
    { "question_one", "win?", "win1", Expect::Match },
    { "question_needs_one", "win?", "win", Expect::NoMatch },
    { "question_only_one", "win?", "win12", Expect::NoMatch },
    { "question_multibyte_character", "?", "\xC3\xA8", Expect::Match }, // "è" is one character
    { "question_emoji", "x?y",
        "x\xF0\x9F\x92\xAC"
        "y",
        Expect::Match }, // U+1F4AC, four bytes
    { "question_not_two_characters", "?", "ab", Expect::NoMatch },
    { "question_stray_byte_is_one", "a?b",
        "a\xFF"
        "b",
        Expect::Match },
    { "set_member", "[abc]x", "bx", Expect::Match },
    { "set_non_member", "[abc]x", "dx", Expect::NoMatch },
    { "set_range", "w[0-9]", "w7", Expect::Match },
    { "set_range_outside", "w[0-9]", "wa", Expect::NoMatch },
    { "set_complement_bang", "[!a]", "b", Expect::Match },
    { "set_complement_bang_member", "[!a]", "a", Expect::NoMatch },
    { "set_complement_caret", "[^a]", "b", Expect::Match },
    { "set_close_bracket_first", "[]a]", "]", Expect::Match },
    { "set_complement_close_bracket_first", "[!]]", "]", Expect::NoMatch },
    { "set_dash_last", "[a-]", "-", Expect::Match },
    { "set_dash_first", "[-a]", "-", Expect::Match },
    { "set_star_is_literal", "[*]", "*", Expect::Match },
    { "set_star_is_not_wildcard", "[*]", "x", Expect::NoMatch },
    { "set_question_is_literal", "a[?]", "a?", Expect::Match },
    { "set_multibyte_member", "[\xC3\xA8\xC3\xA9]", "\xC3\xA9", Expect::Match },
    { "set_multibyte_range", "[\xC3\xA0-\xC3\xBF]", "\xC3\xA8", Expect::Match },
    { "set_stray_byte_in_no_range", "[\x01-\xF4\x8F\xBF\xBF]", "\xFF", Expect::NoMatch },
    { "backslash_is_literal", "a\\b", "a\\b", Expect::Match },
    { "backslash_escapes_nothing", "a\\*", "a\\xyz", Expect::Match },
    { "label_chars_that_look_special", "main", "m[a]in", Expect::NoMatch },
};

class GlobMatch : public testing::TestWithParam<MatchCase> { };

TEST_P(GlobMatch, MatchesTheWholeLabel)
{
    const MatchCase& row = GetParam();
    auto glob = Glob::compile(row.pattern);
    ASSERT_TRUE(glob) << glob.error().message;
    EXPECT_EQ(glob->matches(row.label), row.expect == Expect::Match)
        << "pattern \"" << row.pattern << "\", label \"" << row.label << "\"";
}

INSTANTIATE_TEST_SUITE_P(Rows, GlobMatch, testing::ValuesIn(match_cases), test_support::RowName());

struct CompileCase {
    const char* name;
    std::string_view pattern;
    bool compiles;
    bool literal;
};

const CompileCase compile_cases[] = {
    { "plain_word_is_literal", "main", true, true },
    { "empty_is_literal", "", true, true },
    { "star_is_not_literal", "m*", true, false },
    { "question_is_not_literal", "m?", true, false },
    { "set_is_not_literal", "[m]", true, false },
    { "close_bracket_alone_is_literal", "a]", true, true },
    { "unclosed_set", "main[", false, false },
    { "unclosed_set_with_members", "[abc", false, false },
    { "unclosed_set_close_bracket_first", "[]", false, false },
    { "unclosed_complement", "[!", false, false },
    { "reversed_range", "[z-a]", false, false },
    { "not_utf8", "ma\xFFin", false, false },
};

class GlobCompile : public testing::TestWithParam<CompileCase> { };

TEST_P(GlobCompile, ChecksThePatternOnce)
{
    const CompileCase& row = GetParam();
    auto glob = Glob::compile(row.pattern);
    ASSERT_EQ(glob.has_value(), row.compiles) << "pattern \"" << row.pattern << "\"";
    if (glob) {
        EXPECT_EQ(glob->is_literal(), row.literal);
        EXPECT_EQ(glob->text(), row.pattern);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, GlobCompile, testing::ValuesIn(compile_cases), test_support::RowName());

} // namespace
