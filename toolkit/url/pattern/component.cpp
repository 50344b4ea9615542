/*
 * String comparisons with which CompiledComponent matches fixed text and simple wildcards without
 * the regular expression engine.
 */
#include "component.h"

#include "toolkit/url/code_points.h"

namespace tk::url::pattern {

bool ascii_equal(std::string_view a, std::string_view b, IgnoreCase ignore_case)
{
    if (a.size() != b.size())
        return false;
    if (ignore_case == IgnoreCase::No)
        return a == b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (tk::url::detail::ascii_lower(a[i]) != tk::url::detail::ascii_lower(b[i]))
            return false;
    }
    return true;
}

bool ascii_starts_with(std::string_view text, std::string_view prefix, IgnoreCase ignore_case)
{
    // True means text is at least as long as prefix, so CompiledComponent::test can then take
    // substr at that length without a throw.
    return text.size() >= prefix.size() && ascii_equal(text.substr(0, prefix.size()), prefix, ignore_case);
}

bool has_line_terminator(std::string_view text)
{
    // Empty text gives false, so "*" also matches an empty component.
    return text.find_first_of("\n\r") != std::string_view::npos;
}

} // namespace tk::url::pattern
