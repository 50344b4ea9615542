#pragma once

// The portable engine: std::regex with its ECMAScript grammar. It builds on every toolchain we
// use (gcc on Linux, mingw-w64 g++ for Windows).
//
// Limits of this engine. The first two are errors rather than wrong answers; the others are
// answers that differ from ECMAScript's:
// - libstdc++ matches by recursion, several stack frames per subject character, so a long
//   subject would exhaust the stack. Measured with gcc 12 (-O0, the worst case): about 160 bytes
//   per character for each group and alternative of the pattern, plus two. A subject is refused
//   when that estimate exceeds stack_budget; for the usual "([^\/]+?)" that is about 540 bytes.
// - No lookbehind: such patterns are refused at compile time.
// - No bound on backtracking: a pattern with nested quantifiers ("(a+)+$") can take time
//   exponential in the subject. Give it only patterns you trust; the access rule set's patterns
//   never reach a regular expression at all (see component.h).
// - A backreference to a group that did not participate fails to match, where ECMAScript
//   matches the empty string.
// - Captures inside a repeated group keep the value of an earlier iteration, where ECMAScript
//   resets them to undefined at each iteration ("(?:(a)|b)+" on "ab").
// (Forward references, which std::regex refuses, are written as the empty match they are.)

#include "regex_engine.h"

#include <memory>

namespace tk::url::pattern {

struct StdRegexEngine {
    // Holds the std::regex; defined in the .cpp so that <regex> stays out of this header.
    struct Code;
    using Regex = std::shared_ptr<const Code>;

    // Stack the matcher may use; Windows gives the main thread 1 MiB.
    static constexpr std::size_t stack_budget = 256 * 1024;
    static constexpr std::size_t stack_per_character_and_state = 160;

    // The longest subject the pattern may be matched against.
    static std::size_t max_subject_length(const Regex& regex);

    static RegexDialect dialect() { return RegexDialect { false, false, "\\", "" }; }
    [[nodiscard]] static Result<Regex> compile(std::string_view source, IgnoreCase ignore_case);
    [[nodiscard]] static Result<bool> test(const Regex& regex, std::string_view subject);
    [[nodiscard]] static Result<bool> exec(const Regex& regex, std::string_view subject, RegexCaptures& captures);
};

static_assert(RegexEngine<StdRegexEngine>);

} // namespace tk::url::pattern
