#pragma once

// https://urlpattern.spec.whatwg.org/#parts and https://urlpattern.spec.whatwg.org/#options-header

#include <string>
#include <string_view>
#include <vector>

namespace tk::url::pattern {

// https://urlpattern.spec.whatwg.org/#part-type
enum class PartType {
    FixedText, // a simple fixed text string
    Regexp, // a matching group with a custom regular expression
    SegmentWildcard, // a matching group that matches up to the next separator code point
    FullWildcard, // a matching group that greedily matches all code points
};

// https://urlpattern.spec.whatwg.org/#part-modifier
enum class Modifier {
    None,
    Optional, // "?"
    ZeroOrMore, // "*"
    OneOrMore, // "+"
};

// https://urlpattern.spec.whatwg.org/#part
struct Part {
    // "A part has an associated type, a string, which must be set upon creation."
    PartType type = PartType::FixedText;
    // "A part has an associated value, a string, which must be set upon creation."
    std::string value;
    // "A part has an associated modifier a string, which must be set upon creation."
    Modifier modifier = Modifier::None;
    // "A part has an associated name, a string, initially the empty string."
    std::string name;
    // "A part has an associated prefix, a string, initially the empty string."
    std::string prefix;
    // "A part has an associated suffix, a string, initially the empty string."
    std::string suffix;

    bool operator==(const Part&) const = default;
};

// https://urlpattern.spec.whatwg.org/#part-list
using PartList = std::vector<Part>;

enum class IgnoreCase { No, Yes };

// https://urlpattern.spec.whatwg.org/#options
struct Options {
    // "It must contain one ASCII code point or the empty string." (0 stands for the empty string.)
    char delimiter_code_point = 0;
    // "It must contain one ASCII code point or the empty string." (0 stands for the empty string.)
    char prefix_code_point = 0;
    // "It defaults to false."
    IgnoreCase ignore_case = IgnoreCase::No;
};

// https://urlpattern.spec.whatwg.org/#default-options
inline constexpr Options default_options {};
// https://urlpattern.spec.whatwg.org/#hostname-options
inline constexpr Options hostname_options { '.', 0, IgnoreCase::No };
// https://urlpattern.spec.whatwg.org/#pathname-options
inline constexpr Options pathname_options { '/', '/', IgnoreCase::No };

// https://urlpattern.spec.whatwg.org/#full-wildcard-regexp-value
inline constexpr std::string_view full_wildcard_regexp_value = ".*";

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string
constexpr std::string_view convert_a_modifier_to_a_string(Modifier modifier)
{
    switch (modifier) {
    // 1. If modifier is "zero-or-more", then return "*".
    case Modifier::ZeroOrMore:
        return "*";
    // 2. If modifier is "optional", then return "?".
    case Modifier::Optional:
        return "?";
    // 3. If modifier is "one-or-more", then return "+".
    case Modifier::OneOrMore:
        return "+";
    // 4. Return the empty string.
    case Modifier::None:
        break;
    }
    return "";
}

} // namespace tk::url::pattern
