#pragma once

// The engine used on Linux: PCRE2 (Debian libpcre2-dev), with its JIT where available.
//
// Over std::regex it gives ECMAScript's answers in more cases and cannot be driven into a crash:
// - a backreference to a group that did not participate matches the empty string, as in
//   ECMAScript (PCRE2_MATCH_UNSET_BACKREF);
// - lookbehind assertions work when each branch has a fixed length;
// - matching keeps its backtracking state on the heap, under match and heap limits, so a long
//   subject or a pathological pattern ends in an error instead of a stack overflow or a hang.
// Left as in std::regex: captures in a repeated group keep an earlier iteration's value
// ("(?:(a)|b)+" on "ab" gives "a" where ECMAScript gives undefined). Lookbehind with a branch of
// variable length ("(?<=a+)") is refused by PCRE2 10.42.

#include "regex_engine.h"

#include <memory>

namespace tk::url::pattern {

struct Pcre2RegexEngine {
    struct Code;
    using Regex = std::shared_ptr<const Code>;

    static RegexDialect dialect() { return RegexDialect { true, true, "\\g{", "}" }; }
    [[nodiscard]] static Result<Regex> compile(std::string_view source, IgnoreCase ignore_case);
    [[nodiscard]] static Result<bool> test(const Regex& regex, std::string_view subject);
    [[nodiscard]] static Result<bool> exec(const Regex& regex, std::string_view subject, RegexCaptures& captures);
};

static_assert(RegexEngine<Pcre2RegexEngine>);

} // namespace tk::url::pattern
