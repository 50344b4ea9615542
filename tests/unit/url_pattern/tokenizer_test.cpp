// The tokenizer of the URL Pattern Standard: what each kind of input becomes under each policy.

#include "toolkit/url/pattern/tokenizer.h"

#include "tests/unit/support/row_name.h"

#include <gtest/gtest.h>

namespace tk::url::pattern {
namespace {

// The parser test has functions of the same names; the anonymous namespaces keep them apart.
const char* type_name(TokenType type)
{
    switch (type) {
    case TokenType::Open:
        return "open";
    case TokenType::Close:
        return "close";
    case TokenType::Regexp:
        return "regexp";
    case TokenType::Name:
        return "name";
    case TokenType::Char:
        return "char";
    case TokenType::EscapedChar:
        return "escaped";
    case TokenType::OtherModifier:
        return "modifier";
    case TokenType::Asterisk:
        return "asterisk";
    case TokenType::End:
        return "end";
    case TokenType::InvalidChar:
        return "invalid";
    }
    return "?";
}

// "type:value@index" for each token, space-separated; "error" when tokenizing fails.
std::string describe(std::string_view input, TokenizePolicy policy)
{
    auto tokens = tokenize(input, policy);
    // The error's message is dropped, so a row can say that tokenizing fails but not why.
    if (!tokens)
        return "error";
    std::string out;
    for (const Token& token : *tokens) {
        if (!out.empty())
            out += ' ';
        out += type_name(token.type);
        out += ':';
        // The value leaves out the delimiters while the index still points at them: "(\d+)" gives
        // "regexp:\d+@0" and "/:id" gives "name:id@1".
        out += token.value;
        out += '@';
        // Indexes count bytes, not characters: ":caf" plus a two-byte letter puts the end token at
        // 6.
        out += std::to_string(token.index);
    }
    return out;
}

struct TokenizerCase {
    const char* name;
    const char* input;
    const char* strict; // the tokens under the strict policy, or "error"
    const char* lenient; // under the lenient policy; nullptr when the same as strict
};

// Under the lenient policy a bad construct becomes an invalid token of one character, and
// tokenizing resumes right after it. For "((a))" the first "(" is invalid at 0, "(a)" is then a
// proper regexp token at 1, the last ")" is a plain char at 4, and the end token sits at 5, the
// input's length. Every row with a strict "error" therefore spells out its own lenient tokens.
const TokenizerCase k_cases[] = {
    { "empty", "", "end:@0", nullptr },
    { "plain_text", "/a", "char:/@0 char:a@1 end:@2", nullptr },
    { "named_group", "/:id", "char:/@0 name:id@1 end:@4", nullptr },
    { "name_stops_at_non_identifier", ":a-b", "name:a@0 char:-@2 char:b@3 end:@4", nullptr },
    { "name_with_dollar_and_digits", ":$x1", "name:$x1@0 end:@4", nullptr },
    { "name_non_ascii", ":caf\xC3\xA9", "name:caf\xC3\xA9@0 end:@6", nullptr },
    { "name_cannot_start_with_digit", ":1", "error", "invalid::@0 char:1@1 end:@2" },
    { "colon_alone", ":", "error", "invalid::@0 end:@1" },
    { "regexp_group", "(\\d+)", "regexp:\\d+@0 end:@5", nullptr },
    { "regexp_with_non_capturing_group", "((?:a))", "regexp:(?:a)@0 end:@7", nullptr },
    { "regexp_with_capturing_group", "((a))", "error", "invalid:(@0 regexp:a@1 char:)@4 end:@5" },
    { "regexp_starting_with_question_mark", "(?a)", "error", "invalid:(@0 modifier:?@1 char:a@2 char:)@3 end:@4" },
    { "regexp_unclosed", "(a", "error", "invalid:(@0 char:a@1 end:@2" },
    { "regexp_empty", "()", "error", "invalid:(@0 char:)@1 end:@2" },
    { "regexp_non_ascii", "(\xC3\xA9)", "error", "invalid:(@0 char:\xC3\xA9@1 char:)@3 end:@4" },
    { "regexp_escaped_paren", "(a\\))", "regexp:a\\)@0 end:@5", nullptr },
    { "regexp_ends_in_backslash", "(a\\", "error", "invalid:(@0 char:a@1 invalid:\\@2 end:@3" },
    { "modifiers", "*+?", "asterisk:*@0 modifier:+@1 modifier:?@2 end:@3", nullptr },
    { "braces", "{a}", "open:{@0 char:a@1 close:}@2 end:@3", nullptr },
    { "escaped_char", "\\:", "escaped::@0 end:@2", nullptr },
    { "trailing_backslash", "a\\", "error", "char:a@0 invalid:\\@1 end:@2" },
};

// Has to stay in the namespace of TokenizerCase for GoogleTest to find it when it prints a row.
void PrintTo(const TokenizerCase& c, std::ostream* out)
{
    *out << c.name;
}

class TokenizerTest : public ::testing::TestWithParam<TokenizerCase> { };

TEST_P(TokenizerTest, Tokens)
{
    const TokenizerCase& c = GetParam();
    // describe() returns a std::string, so this compares text and not pointers. Both checks are
    // non-fatal, so one run reports a mismatch under either policy.
    EXPECT_EQ(describe(c.input, TokenizePolicy::Strict), c.strict) << "strict, input \"" << c.input << "\"";
    // A null lenient field falls back to the strict tokens, which asserts that the two policies
    // agree on that input.
    EXPECT_EQ(describe(c.input, TokenizePolicy::Lenient), c.lenient ? c.lenient : c.strict)
        << "lenient, input \"" << c.input << "\"";
}

INSTANTIATE_TEST_SUITE_P(Inputs, TokenizerTest, ::testing::ValuesIn(k_cases), test_support::RowName());

} // namespace
} // namespace tk::url::pattern
