// The two regular expression engines: where they agree with ECMAScript, and where the portable
// one stops, as std_regex_engine.h says it does.

#include "toolkit/url/pattern/ecmascript_regexp.h"
#include "toolkit/url/pattern/std_regex_engine.h"
#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
#include "toolkit/url/pattern/pcre2_regex_engine.h"
#endif

#include <gtest/gtest.h>

namespace tk::url::pattern {
namespace {

// Takes ECMAScript source, rewrites it for the engine's dialect and compiles the result. It is for
// patterns expected to succeed; tests of a refusal call translate_ecmascript_regexp or compile
// themselves.
template<RegexEngine E>
typename E::Regex compile_or_fail(std::string_view ecmascript)
{
    auto translated = translate_ecmascript_regexp(ecmascript, IgnoreCase::No, E::dialect());
    EXPECT_TRUE(translated) << ecmascript;
    auto regex = E::compile(translated->source, IgnoreCase::No);
    EXPECT_TRUE(regex) << translated->source;
    return *regex;
}

// Each TYPED_TEST on this fixture runs once per type in Engines, so it states behaviour the
// engines share. What holds for one engine only goes in a plain TEST.
template<typename E>
class RegexEngineTest : public ::testing::Test {
};

#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
using Engines = ::testing::Types<StdRegexEngine, Pcre2RegexEngine>;
#else
using Engines = ::testing::Types<StdRegexEngine>;
#endif
TYPED_TEST_SUITE(RegexEngineTest, Engines);

TYPED_TEST(RegexEngineTest, GroupsThatDidNotParticipateAreUnset)
{
    // Subject "b" takes the second alternative and skips the optional "(c)". Captures start at
    // group 1, without the whole match, so index 0 is "(a)", 1 is "(b)" and 2 is "(c)".
    auto regex = compile_or_fail<TypeParam>("^(?:(a)|(b))(c)?$");
    RegexCaptures captures;
    auto matched = TypeParam::exec(regex, "b", captures);
    // There are two layers: the outer result says whether the engine ran without an error, the
    // inner bool whether the subject matched.
    ASSERT_TRUE(matched);
    ASSERT_TRUE(*matched);
    ASSERT_EQ(captures.size(), 3u);
    EXPECT_FALSE(captures[0]);
    EXPECT_EQ(captures[1], std::optional<std::string_view>("b"));
    EXPECT_FALSE(captures[2]);
}

TYPED_TEST(RegexEngineTest, SearchesLikeExecWithoutAnchors)
{
    // Without "^" and "$" a match may start anywhere, as RegExpBuiltinExec with lastIndex 0.
    auto regex = compile_or_fail<TypeParam>("b(c)");
    RegexCaptures captures;
    auto matched = TypeParam::exec(regex, "abcd", captures);
    ASSERT_TRUE(matched);
    EXPECT_TRUE(*matched);
    EXPECT_EQ(captures.at(0), std::optional<std::string_view>("c"));
}

TYPED_TEST(RegexEngineTest, DollarIsTheVeryEnd)
{
    // PCRE2's "$" by default also matches before a final newline, which ECMAScript's does not
    // without the "m" flag, so "a\n" must fail here.
    auto regex = compile_or_fail<TypeParam>("^a$");
    auto matched = TypeParam::test(regex, "a\n");
    ASSERT_TRUE(matched);
    EXPECT_FALSE(*matched);
}

TYPED_TEST(RegexEngineTest, ForwardReferenceMatchesEmpty)
{
    // The reference is read before group 1 has captured anything. ECMAScript lets it match the
    // empty string, which leaves "a" for the group.
    auto regex = compile_or_fail<TypeParam>("^\\1(a)$");
    auto matched = TypeParam::test(regex, "a");
    ASSERT_TRUE(matched);
    EXPECT_TRUE(*matched);
}

TEST(StdRegexEngine, RefusesLongSubjectsInsteadOfExhaustingTheStack)
{
    auto regex = compile_or_fail<StdRegexEngine>("^([^\\/]+?)$");
    // The limit is computed per compiled pattern, so the test asks for it instead of assuming a
    // number.
    std::size_t limit = StdRegexEngine::max_subject_length(regex);
    EXPECT_GE(limit, 256u) << "a usual segment pattern should take a usual path segment";
    std::string subject(limit + 1, 'a');
    // False here is the outer result: an error, not "no match".
    EXPECT_FALSE(StdRegexEngine::test(regex, subject));
    RegexCaptures captures;
    EXPECT_FALSE(StdRegexEngine::exec(regex, subject, captures));
    // Removing one character gives exactly the limit, which must be accepted, so the bound is
    // inclusive.
    subject.pop_back();
    auto matched = StdRegexEngine::test(regex, subject);
    ASSERT_TRUE(matched);
    EXPECT_TRUE(*matched);
}

TEST(StdRegexEngine, LongerPatternsTakeShorterSubjects)
{
    auto simple = compile_or_fail<StdRegexEngine>("^(a)$");
    auto branching = compile_or_fail<StdRegexEngine>("^(?:(a|b|c|d)(e|f))+$");
    // Only the order of the two limits is checked, so the stack budget can change without breaking
    // this test.
    EXPECT_LT(StdRegexEngine::max_subject_length(branching), StdRegexEngine::max_subject_length(simple));
}

TEST(StdRegexEngine, RefusesLookbehind)
{
    // The refusal comes from the translation, by way of the dialect, before any regex is compiled.
    EXPECT_FALSE(translate_ecmascript_regexp("(?<=a)b", IgnoreCase::No, StdRegexEngine::dialect()));
}

TEST(StdRegexEngine, UnsetBackreferenceDoesNotMatchEmpty)
{
    // ECMAScript matches "bc" here: \1 refers to a group that did not participate. std::regex
    // does not; this is the documented difference.
    auto regex = compile_or_fail<StdRegexEngine>("^(?:(a)|b)\\1c$");
    auto matched = StdRegexEngine::test(regex, "bc");
    ASSERT_TRUE(matched);
    // The outer result is a success: the engine reports "no match", not an error.
    EXPECT_FALSE(*matched);
}

#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
TEST(Pcre2RegexEngine, UnsetBackreferenceMatchesEmptyAsInEcmascript)
{
    auto regex = compile_or_fail<Pcre2RegexEngine>("^(?:(a)|b)\\1c$");
    auto matched = Pcre2RegexEngine::test(regex, "bc");
    ASSERT_TRUE(matched);
    EXPECT_TRUE(*matched);
}

TEST(Pcre2RegexEngine, LongSubjectsMatch)
{
    auto regex = compile_or_fail<Pcre2RegexEngine>("^([^\\/]+?)$");
    // 1,048,576 characters. The lazy group must still stretch to "$", so its capture has the
    // length of the whole subject.
    std::string subject(1 << 20, 'a');
    RegexCaptures captures;
    auto matched = Pcre2RegexEngine::exec(regex, subject, captures);
    ASSERT_TRUE(matched) << matched.error().message;
    EXPECT_TRUE(*matched);
    EXPECT_EQ(captures.at(0)->size(), subject.size());
}

TEST(Pcre2RegexEngine, CatastrophicBacktrackingEndsInAnError)
{
    auto regex = compile_or_fail<Pcre2RegexEngine>("^(a+)+$");
    // Forty "a"s can be divided among the repetitions of "(a+)+" in 2^39 ways, and the final "!"
    // makes each of them fail at "$".
    std::string subject(40, 'a');
    subject += '!';
    auto matched = Pcre2RegexEngine::test(regex, subject);
    EXPECT_FALSE(matched) << "expected the match limit to stop the engine";
}

TEST(Pcre2RegexEngine, VariableLengthLookbehindIsRefusedByTheEngine)
{
    auto translated = translate_ecmascript_regexp("(?<=a+)b", IgnoreCase::No, Pcre2RegexEngine::dialect());
    // Here translation succeeds and the compile step refuses, the reverse of the std::regex
    // lookbehind test.
    ASSERT_TRUE(translated);
    EXPECT_FALSE(Pcre2RegexEngine::compile(translated->source, IgnoreCase::No));
}
#endif

} // namespace
} // namespace tk::url::pattern
