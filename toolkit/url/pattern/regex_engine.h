#pragma once

// The regular expression engine a URL pattern runs its components on, as a concept: the matcher
// is a template over it, so an engine is chosen at compile time and costs no indirection.
//
// Engines receive patterns already checked and rewritten by translate_ecmascript_regexp() in
// the common dialect described there, and subjects that are ASCII. They do not see ECMAScript
// syntax.

#include "ecmascript_regexp.h"
#include "part.h"
#include "pattern_error.h"

#include <concepts>
#include <optional>
#include <string_view>
#include <vector>

namespace tk::url::pattern {

// The value of each capturing group after a match, by number − 1; nullopt for a group that did
// not participate (ECMAScript's undefined). The views point into the subject.
using RegexCaptures = std::vector<std::optional<std::string_view>>;

template<typename E>
concept RegexEngine = requires(std::string_view source, IgnoreCase ignore_case, const typename E::Regex& regex,
    std::string_view subject, RegexCaptures& captures)
{
    // A compiled pattern; copies are cheap and share the compiled form.
    typename E::Regex;
    requires std::copyable<typename E::Regex>;
    // The dialect features beyond the common ones.
    {
        E::dialect()
        } -> std::convertible_to<RegexDialect>;
    // Fails when the engine refuses the pattern.
    {
        E::compile(source, ignore_case)
        } -> std::same_as<Result<typename E::Regex>>;
    // Whether the pattern matches somewhere in the subject (ECMAScript's RegExpBuiltinExec with
    // lastIndex 0). Fails when the engine gives up (a resource limit), which is neither a match
    // nor a mismatch.
    {
        E::test(regex, subject)
        } -> std::same_as<Result<bool>>;
    // The same, filling `captures` (resized to the group count) on a match.
    {
        E::exec(regex, subject, captures)
        } -> std::same_as<Result<bool>>;
};

} // namespace tk::url::pattern
