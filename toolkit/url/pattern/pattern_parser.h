#pragma once

// https://urlpattern.spec.whatwg.org/#parsing

#include "part.h"
#include "pattern_error.h"

#include <string>
#include <string_view>

namespace tk::url::pattern {

// https://urlpattern.spec.whatwg.org/#encoding-callback: "takes a given string input [...]. It
// must return the encoded string or throw an exception."
using EncodingCallback = Result<std::string> (*)(std::string_view input);

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
// `input` must be well-formed UTF-8.
[[nodiscard]] Result<PartList> parse_a_pattern_string(
    std::string_view input, const Options& options, EncodingCallback encoding_callback);

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_a_segment_wildcard_regexp(const Options& options);

} // namespace tk::url::pattern
