#pragma once

// https://urlpattern.spec.whatwg.org/#component: one compiled component of a URL pattern.
//
// NOTE: the standard matches every component with its regular expression. It allows matching the
// part list directly where that gives the same answer, and most components in practice are a
// wildcard, fixed text, or fixed text followed by a wildcard ("/*"): those are matched here by
// string comparison, and their regular expression is never built. Only part lists with named
// groups, regexp groups, modifiers or several wildcards go to the engine.

#include "ecmascript_regexp.h"
#include "part.h"
#include "pattern_error.h"
#include "pattern_parser.h"
#include "pattern_string_generation.h"
#include "regex_engine.h"
#include "regexp_generation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk::url::pattern {

// How a component is matched.
enum class MatchShape {
    Regex, // by the regular expression engine
    Empty, // the empty pattern: only the empty string
    Wildcard, // "*": anything without a line terminator, captured whole
    FixedText, // exact text (ASCII case-insensitive under ignore case)
    PrefixWildcard, // exact text, then anything without a line terminator, captured
};

template<RegexEngine E>
class CompiledComponent {
public:
    // https://urlpattern.spec.whatwg.org/#compile-a-component
    [[nodiscard]] static Result<CompiledComponent> compile(
        std::string_view input, EncodingCallback encoding_callback, const Options& options);

    // "pattern string, a well formed pattern string"
    const std::string& pattern_string() const { return m_pattern_string; }
    // "group name list, a list of strings"
    const std::vector<std::string>& group_name_list() const { return m_group_name_list; }
    // "has regexp groups, a boolean"
    bool has_regexp_groups() const { return m_has_regexp_groups; }
    MatchShape shape() const { return m_shape; }
    // The text a FixedText or PrefixWildcard component compares with.
    const std::string& fixed_text() const { return m_fixed_text; }
    IgnoreCase ignore_case() const { return m_ignore_case; }

    // Whether RegExpBuiltinExec(regular expression, input) is not null.
    [[nodiscard]] Result<bool> test(std::string_view input) const;
    // The same, and on a match the value of each group of the group name list.
    [[nodiscard]] Result<bool> exec(std::string_view input, RegexCaptures& captures) const;

private:
    std::string m_pattern_string;
    std::optional<typename E::Regex> m_regular_expression; // only for MatchShape::Regex
    std::vector<OptionalGroup> m_optional_groups;
    std::vector<std::string> m_group_name_list;
    bool m_has_regexp_groups = false;
    MatchShape m_shape = MatchShape::Regex;
    std::string m_fixed_text;
    IgnoreCase m_ignore_case = IgnoreCase::No;
};

// Whether part lists of the shapes above are matched directly. An engine may say no with a
// `static constexpr bool match_part_lists_directly = false;`, so that tests can check that both
// ways give the same answers.
template<typename E>
constexpr bool matches_part_lists_directly()
{
    if constexpr (requires { E::match_part_lists_directly; })
        return E::match_part_lists_directly;
    else
        return true;
}

bool ascii_equal(std::string_view a, std::string_view b, IgnoreCase ignore_case);
bool ascii_starts_with(std::string_view text, std::string_view prefix, IgnoreCase ignore_case);
// "." in the full wildcard ".*" matches any code point but a line terminator.
bool has_line_terminator(std::string_view text);

template<RegexEngine E>
Result<CompiledComponent<E>> CompiledComponent<E>::compile(
    std::string_view input, EncodingCallback encoding_callback, const Options& options)
{
    CompiledComponent component;
    component.m_ignore_case = options.ignore_case;
    // 1. Let part list be the result of running parse a pattern string given input, options, and
    //    encoding callback.
    TK_TRY_ASSIGN(part_list, parse_a_pattern_string(input, options, encoding_callback));
    // 2. Let (regular expression string, name list) be the result of running generate a regular
    //    expression and name list given part list and options.
    auto [regular_expression_string, name_list] = generate_a_regular_expression_and_name_list(part_list, options);
    component.m_group_name_list = std::move(name_list);

    // Shapes that are matched without the regular expression.
    bool all_fixed = true;
    std::string fixed;
    for (std::size_t i = 0; i < part_list.size(); ++i) {
        const Part& part = part_list[i];
        if (part.type == PartType::FixedText && part.modifier == Modifier::None) {
            fixed += part.value;
            continue;
        }
        all_fixed = false;
        if (i + 1 == part_list.size() && part.type == PartType::FullWildcard && part.modifier == Modifier::None
            && part.suffix.empty()) {
            fixed += part.prefix;
            component.m_shape = fixed.empty() ? MatchShape::Wildcard : MatchShape::PrefixWildcard;
        }
        break;
    }
    if (part_list.empty())
        component.m_shape = MatchShape::Empty;
    else if (all_fixed)
        component.m_shape = MatchShape::FixedText;
    if (!matches_part_lists_directly<E>())
        component.m_shape = MatchShape::Regex;
    component.m_fixed_text = std::move(fixed);

    if (component.m_shape == MatchShape::Regex) {
        // 3. Let flags be an empty string.
        // 4. If options's ignore case is true then set flags to "vi".
        // 5. Otherwise set flags to "v"
        // 6. Let regular expression be RegExpCreate(regular expression string, flags). If this
        //    throws an exception, catch it, and throw a TypeError.
        TK_TRY_ASSIGN(
            translated, translate_ecmascript_regexp(regular_expression_string, options.ignore_case, E::dialect()));
        TK_TRY_ASSIGN(regular_expression, E::compile(translated.source, options.ignore_case));
        component.m_regular_expression = std::move(regular_expression);
        component.m_optional_groups = std::move(translated.optional_groups);
    }
    // 7. Let pattern string be the result of running generate a pattern string given part list
    //    and options.
    component.m_pattern_string = generate_a_pattern_string(part_list, options);
    // 8. Let has regexp groups be false.
    // 9. For each part of part list:
    for (const Part& part : part_list) {
        // 1. If part's type is "regexp", then set has regexp groups to true.
        if (part.type == PartType::Regexp)
            component.m_has_regexp_groups = true;
    }
    // 10. Return a new component whose pattern string is pattern string, regular expression is
    //     regular expression, group name list is name list, and has regexp groups is has regexp groups.
    return component;
}

template<RegexEngine E>
Result<bool> CompiledComponent<E>::test(std::string_view input) const
{
    switch (m_shape) {
    case MatchShape::Empty:
        return input.empty();
    case MatchShape::Wildcard:
        return !has_line_terminator(input);
    case MatchShape::FixedText:
        return ascii_equal(input, m_fixed_text, m_ignore_case);
    case MatchShape::PrefixWildcard:
        return ascii_starts_with(input, m_fixed_text, m_ignore_case)
            && !has_line_terminator(input.substr(m_fixed_text.size()));
    case MatchShape::Regex:
        break;
    }
    return E::test(*m_regular_expression, input);
}

template<RegexEngine E>
Result<bool> CompiledComponent<E>::exec(std::string_view input, RegexCaptures& captures) const
{
    if (m_shape != MatchShape::Regex) {
        TK_TRY_ASSIGN(matched, test(input));
        captures.clear();
        if (matched && (m_shape == MatchShape::Wildcard || m_shape == MatchShape::PrefixWildcard))
            captures.emplace_back(input.substr(m_fixed_text.size()));
        return matched;
    }
    TK_TRY_ASSIGN(matched, E::exec(*m_regular_expression, input, captures));
    if (matched) {
        for (const OptionalGroup& group : m_optional_groups) {
            if (group.first - 1 < captures.size() && captures[group.first - 1] && captures[group.first - 1]->empty()) {
                for (unsigned i = group.first; i <= group.last && i - 1 < captures.size(); ++i)
                    captures[i - 1].reset();
            }
        }
    }
    return matched;
}

} // namespace tk::url::pattern
