#pragma once

// The Unicode data the URL pattern matcher needs, from unicode_tables.inc (generated from the
// Unicode Character Database by generate_unicode_tables.py).

#include "ascii_set.h"

#include <optional>
#include <string_view>

namespace tk::url::pattern {

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
// 1. If first is true return the result of checking if code point is contained in the
//    IdentifierStart set of code points.
// 2. Otherwise return the result of checking if code point is contained in the IdentifierPart
//    set of code points.
// (ECMAScript: IdentifierStart is ID_Start, "$" and "_"; IdentifierPart is ID_Continue, "$",
// U+200C and U+200D.)
bool is_valid_name_code_point(char32_t code_point, bool first);

// What a `\p{...}` escape of an ECMAScript regular expression stands for, reduced to ASCII (the
// only code points our subjects contain). Empty when the name is not one ECMAScript accepts.
struct UnicodeProperty {
    AsciiSet members;
    // A property of strings (only with the v flag); it cannot be negated.
    bool of_strings = false;
};

// `name` and `value` as written in "\p{name=value}"; for "\p{value}" pass an empty name.
std::optional<UnicodeProperty> lookup_unicode_property(std::string_view name, std::string_view value);

} // namespace tk::url::pattern
