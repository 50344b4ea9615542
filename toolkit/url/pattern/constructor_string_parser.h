#pragma once

// https://urlpattern.spec.whatwg.org/#constructor-string-parsing

#include "pattern_error.h"
#include "url_pattern_init.h"

#include <functional>
#include <string_view>

namespace tk::url::pattern {

// Compiles a protocol pattern string and tells whether it matches a special scheme
// (https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme). The
// parser needs the answer half-way; the regular expression engine that gives it is the caller's.
using ProtocolMatchesSpecialScheme = std::function<Result<bool>(std::string_view protocol_string)>;

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
// `input` must be well-formed UTF-8.
[[nodiscard]] Result<URLPatternInit> parse_a_constructor_string(
    std::string_view input, const ProtocolMatchesSpecialScheme& matches_special_scheme);

} // namespace tk::url::pattern
