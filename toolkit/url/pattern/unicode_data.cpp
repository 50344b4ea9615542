/*
 * Answers two Unicode questions for the pattern code from the included tables: whether a code
 * point may stand in a name, and what a property escape covers. Name checks search sorted ranges
 * by bisection, while property lookups scan name lists from front to back. Unknown names come back
 * as nullopt.
 */
#include "unicode_data.h"

#include <algorithm>
#include <iterator>

namespace tk::url::pattern {

namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

struct PropertyName {
    std::string_view name;
    uint64_t low;
    uint64_t high;
};

#include "unicode_tables.inc"

template<std::size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], char32_t c)
{
    // The ranges must be ascending and disjoint: only the last range starting at or before c can
    // hold it. With 41-5A and 61-7A (hex), 5F steps back to 41-5A and fails because it exceeds 5A.
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    if (it == std::begin(ranges))
        return false;
    --it;
    return c <= it->last;
}

template<std::size_t N>
std::optional<UnicodeProperty> find_in(const PropertyName (&names)[N], std::string_view value)
{
    for (const auto& entry : names) {
        if (entry.name == value)
            return UnicodeProperty { AsciiSet { entry.low, entry.high }, false };
    }
    return std::nullopt;
}

} // namespace

bool is_valid_name_code_point(char32_t code_point, bool first)
{
    if (code_point == '$' || code_point == '_')
        return true;
    if (first)
        return in_ranges(k_id_start, code_point);
    if (code_point == 0x200C || code_point == 0x200D)
        return true;
    return in_ranges(k_id_continue, code_point);
}

std::optional<UnicodeProperty> lookup_unicode_property(std::string_view name, std::string_view value)
{
    // https://tc39.es/ecma262/#sec-static-semantics-unicodematchproperty: names and values are
    // matched exactly, aliases included, case-sensitively.
    if (name.empty()) {
        // A bare value is never looked up among the scripts, so a script needs its property name
        // written out.
        if (auto gc = find_in(k_general_category_values, value))
            return gc;
        if (auto binary = find_in(k_binary_properties, value))
            return binary;
        for (auto string_property : k_string_properties) {
            // The member set stays empty here, so callers have to check of_strings before relying
            // on it.
            if (string_property == value)
                return UnicodeProperty { AsciiSet {}, true };
        }
        return std::nullopt;
    }
    if (name == "General_Category" || name == "gc")
        return find_in(k_general_category_values, value);
    // Script and Script_Extensions share one table, so both give the same set for a value.
    if (name == "Script" || name == "sc" || name == "Script_Extensions" || name == "scx")
        return find_in(k_script_values, value);
    return std::nullopt;
}

} // namespace tk::url::pattern
