#pragma once

// ECMAScript regular expressions with the `v` flag (https://tc39.es/ecma262/#sec-regexp-regular-
// expression-objects), as the URL Pattern Standard compiles them ("RegExpCreate(regular
// expression string, flags)" with flags "v" or "vi").
//
// Neither std::regex nor PCRE2 reads this syntax: they know no `v` flag (class set operations,
// \q{...}, properties of strings), no `u`-mode strictness (an unknown escape like "\m" is an
// error), and differ on details such as `\k<name>`. So the pattern is parsed here, checked as
// ECMAScript checks it, and rewritten in a small dialect that both engines read the same way:
// ASCII literals as "\xHH", character classes as explicit positive sets, groups, lookarounds,
// alternation, quantifiers (greedy and lazy), "^", "$", "\b", "\B" and numbered backreferences.
//
// Classes are resolved to the ASCII code points they match because every subject is ASCII:
// components are canonicalized (and so percent-encoded) before they are matched. Under the `i`
// flag a class is closed under ASCII case mapping, and the two non-ASCII code points whose simple
// case folding is ASCII (U+017F to "s", U+212A to "k") are folded in, which is all the `i` flag
// changes for ASCII subjects.

#include "part.h"
#include "pattern_error.h"

#include <string>
#include <string_view>
#include <vector>

namespace tk::url::pattern {

// What the engine that runs the translated pattern understands beyond the common dialect.
struct RegexDialect {
    // Lookbehind assertions "(?<=...)" and "(?<!...)"; with false they are rejected.
    bool lookbehind = false;
    // Backreferences to a group that comes later in the pattern; with false they are written as
    // the empty match that ECMAScript gives them (outside a loop, the group cannot have matched yet).
    bool forward_references = false;
    // How a backreference to group N is written: open + N + close.
    std::string_view backreference_open = "\\";
    std::string_view backreference_close;
};

// Capturing groups [first, last] (numbers) that belong to a capturing group made optional by
// "?" (or "{0,1}"): the group `first` and the groups nested in it.
//
// ECMAScript refuses an iteration of a quantified atom that matches the empty string once the
// minimum count is reached, so "(.*)?" at the end of a subject leaves its group undefined. The
// engines accept the empty iteration and report "". When `first` matched "", ECMAScript has
// undefined for all of [first, last], which the matcher applies after the engine ran.
// NOTE: exact when the empty match is the group's last choice, as in the patterns the URL Pattern
// Standard generates ("(.*)?", "([^\/]+?)?"); a group that prefers the empty string, like
// "(a*?)?", may end differently in ECMAScript.
struct OptionalGroup {
    unsigned first = 0;
    unsigned last = 0;
};

struct TranslatedRegexp {
    std::string source;
    // The number of capturing groups, named ones included, numbered as ECMAScript numbers them.
    unsigned capture_count = 0;
    std::vector<OptionalGroup> optional_groups;
};

// Checks `pattern` as ECMAScript's RegExp constructor does with the `v` flag (and `i` when
// ignore_case is Yes) and rewrites it in the common dialect. A pattern ECMAScript rejects is an
// error; so is a pattern this translator cannot reproduce, with a message saying which part.
[[nodiscard]] Result<TranslatedRegexp> translate_ecmascript_regexp(
    std::string_view pattern, IgnoreCase ignore_case, const RegexDialect& dialect);

} // namespace tk::url::pattern
