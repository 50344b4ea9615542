/*
 * Compiles translated patterns into shared, immutable std::regex objects and matches subjects
 * against them. Compiling also derives a subject length limit from the pattern's text and stores
 * it beside the regex. Both matching calls check that limit before the recursive matcher starts,
 * and exceptions thrown while compiling or searching come back as error results.
 */
#include "std_regex_engine.h"

#include <regex>

namespace tk::url::pattern {

struct StdRegexEngine::Code {
    std::regex regex;
    std::size_t max_subject_length = 0;
};

namespace {

Error subject_too_long(std::size_t limit)
{
    return input_error(concat("a component longer than ", std::to_string(limit),
        " bytes cannot be matched against this regular expression here"));
}

} // namespace

Result<StdRegexEngine::Regex> StdRegexEngine::compile(std::string_view source, IgnoreCase ignore_case)
{
    auto flags = std::regex::ECMAScript;
    if (ignore_case == IgnoreCase::Yes)
        flags |= std::regex::icase;
    // std::regex reports failure by exception only; it stays inside this function.
    // Every literal of the translated pattern is escaped, so each "(" opens a group and each "|"
    // separates alternatives.
    std::size_t states = 2;
    for (char c : source)
        states += c == '(' || c == '|';
    // With one group and no "|", states is 3 and the limit is 262144 / (160 * 3) = 546 bytes.
    // Starting the count at 2 keeps the divisor above zero.
    std::size_t limit = stack_budget / (stack_per_character_and_state * states);
    try {
        return Regex(std::make_shared<const Code>(Code { std::regex(source.begin(), source.end(), flags), limit }));
    } catch (const std::exception& e) {
        return pattern_error(concat("the regular expression engine refused the pattern (", e.what(), ")"));
    }
}

std::size_t StdRegexEngine::max_subject_length(const Regex& regex)
{
    return regex->max_subject_length;
}

Result<bool> StdRegexEngine::test(const Regex& regex, std::string_view subject)
{
    if (subject.size() > regex->max_subject_length)
        return subject_too_long(regex->max_subject_length);
    try {
        // A search may match anywhere in the subject, so matching the whole of it depends on the
        // pattern's own ^ and $.
        return std::regex_search(subject.begin(), subject.end(), regex->regex);
    } catch (const std::exception& e) {
        return input_error(concat("the regular expression engine gave up (", e.what(), ")"));
    }
}

Result<bool> StdRegexEngine::exec(const Regex& regex, std::string_view subject, RegexCaptures& captures)
{
    if (subject.size() > regex->max_subject_length)
        return subject_too_long(regex->max_subject_length);
    std::match_results<std::string_view::const_iterator> match;
    try {
        // Without a match, captures keeps whatever the caller had in it.
        if (!std::regex_search(subject.begin(), subject.end(), match, regex->regex))
            return false;
    } catch (const std::exception& e) {
        return input_error(concat("the regular expression engine gave up (", e.what(), ")"));
    }
    // mark_count() leaves out the whole match, which is match[0], so group i lands in slot i - 1.
    // A group that took no part stays nullopt, distinct from one that matched empty text.
    captures.assign(regex->regex.mark_count(), std::nullopt);
    for (std::size_t i = 1; i < match.size() && i - 1 < captures.size(); ++i) {
        if (match[i].matched) {
            auto offset = static_cast<std::size_t>(match[i].first - subject.begin());
            captures[i - 1] = subject.substr(offset, static_cast<std::size_t>(match[i].length()));
        }
    }
    return true;
}

} // namespace tk::url::pattern
