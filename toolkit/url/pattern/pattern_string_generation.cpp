#include "pattern_string_generation.h"

#include "pattern_parser.h"
#include "toolkit/url/code_points.h"
#include "unicode_data.h"

namespace tk::url::pattern {

namespace {

bool starts_with_valid_name_code_point(std::string_view text)
{
    if (text.empty())
        return false;
    std::size_t i = 0;
    return is_valid_name_code_point(tk::url::detail::decode_utf8_at(text, i), false);
}

bool name_starts_with_ascii_digit(const Part& part)
{
    return !part.name.empty() && tk::url::detail::is_ascii_digit(static_cast<unsigned char>(part.name[0]));
}

} // namespace

std::string escape_a_pattern_string(std::string_view input)
{
    // 1. Assert: input is an ASCII string.
    // 2. Let result be the empty string.
    std::string result;
    result.reserve(input.size());
    // 3. Let index be 0.
    // 4. While index is less than input's length:
    for (char c : input) {
        // 1. Let c be input[index].
        // 2. Increment index by 1.
        // 3. If c is one of + * ? : { } ( ) \, then append U+005C (\) to the end of result.
        switch (c) {
        case '+':
        case '*':
        case '?':
        case ':':
        case '{':
        case '}':
        case '(':
        case ')':
        case '\\':
            result += '\\';
            break;
        default:
            break;
        }
        // 4. Append c to the end of result.
        result += c;
    }
    // 5. Return result.
    return result;
}

std::string generate_a_pattern_string(const PartList& part_list, const Options& options)
{
    std::string_view prefix_code_point;
    if (options.prefix_code_point)
        prefix_code_point = std::string_view(&options.prefix_code_point, 1);

    // 1. Let result be the empty string.
    std::string result;
    // 2. Let index list be the result of getting the indices for part list.
    // 3. For each index of index list:
    for (std::size_t index = 0; index < part_list.size(); ++index) {
        // 1. Let part be part list[index].
        const Part& part = part_list[index];
        // 2. Let previous part be part list[index - 1] if index is greater than 0, otherwise let
        //    it be null.
        const Part* previous_part = index > 0 ? &part_list[index - 1] : nullptr;
        // 3. Let next part be part list[index + 1] if index is less than index list's size - 1,
        //    otherwise let it be null.
        const Part* next_part = index + 1 < part_list.size() ? &part_list[index + 1] : nullptr;
        // 4. If part's type is "fixed-text" then:
        if (part.type == PartType::FixedText) {
            // 1. If part's modifier is "none" then:
            if (part.modifier == Modifier::None) {
                // 1. Append the result of running escape a pattern string given part's value to
                //    the end of result.
                result += escape_a_pattern_string(part.value);
                // 2. Continue.
                continue;
            }
            // 2. Append "{" to the end of result.
            // 3. Append the result of running escape a pattern string given part's value to the
            //    end of result.
            // 4. Append "}" to the end of result.
            // 5. Append the result of running convert a modifier to a string given part's
            //    modifier to the end of result.
            result += '{';
            result += escape_a_pattern_string(part.value);
            result += '}';
            result += convert_a_modifier_to_a_string(part.modifier);
            // 6. Continue.
            continue;
        }
        // 5. Let custom name be true if part's name[0] is not an ASCII digit; otherwise false.
        bool custom_name = !name_starts_with_ascii_digit(part);
        // 6. Let needs grouping be true if at least one of the following are true, otherwise let
        //    it be false:
        //    - part's suffix is not the empty string.
        //    - part's prefix is not the empty string and is not options's prefix code point.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != prefix_code_point);
        // 7. If all of the following are true:
        //    - needs grouping is false; and
        //    - custom name is true; and
        //    - part's type is "segment-wildcard"; and
        //    - part's modifier is "none"; and
        //    - next part is not null; and
        //    - next part's prefix is the empty string; and
        //    - next part's suffix is the empty string
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard && part.modifier == Modifier::None
            && next_part && next_part->prefix.empty() && next_part->suffix.empty()) {
            // 1. If next part's type is "fixed-text":
            if (next_part->type == PartType::FixedText) {
                // 1. Set needs grouping to true if the result of running is a valid name code
                //    point given next part's value's first code point and the boolean false is true.
                needs_grouping = starts_with_valid_name_code_point(next_part->value);
            }
            // 2. Otherwise:
            else {
                // 1. Set needs grouping to true if next part's name[0] is an ASCII digit.
                needs_grouping = name_starts_with_ascii_digit(*next_part);
            }
        }
        // 8. If all of the following are true:
        //    - needs grouping is false; and
        //    - part's prefix is the empty string; and
        //    - previous part is not null; and
        //    - previous part's type is "fixed-text"; and
        //    - previous part's value's last code point is options's prefix code point.
        //    then set needs grouping to true.
        if (!needs_grouping && part.prefix.empty() && previous_part && previous_part->type == PartType::FixedText
            && !previous_part->value.empty() && !prefix_code_point.empty()
            && previous_part->value.back() == prefix_code_point[0]) {
            needs_grouping = true;
        }
        // 9. Assert: part's name is not the empty string or null.
        // 10. If needs grouping is true, then append "{" to the end of result.
        if (needs_grouping)
            result += '{';
        // 11. Append the result of running escape a pattern string given part's prefix to the end
        //     of result.
        result += escape_a_pattern_string(part.prefix);
        // 12. If custom name is true:
        if (custom_name) {
            // 1. Append ":" to the end of result.
            // 2. Append part's name to the end of result.
            result += ':';
            result += part.name;
        }
        // 13. If part's type is "regexp" then:
        if (part.type == PartType::Regexp) {
            // 1. Append "(" to the end of result.
            // 2. Append part's value to the end of result.
            // 3. Append ")" to the end of result.
            result += '(';
            result += part.value;
            result += ')';
        }
        // 14. Otherwise if part's type is "segment-wildcard" and custom name is false:
        else if (part.type == PartType::SegmentWildcard && !custom_name) {
            // 1. Append "(" to the end of result.
            // 2. Append the result of running generate a segment wildcard regexp given options to
            //    the end of result.
            // 3. Append ")" to the end of result.
            result += '(';
            result += generate_a_segment_wildcard_regexp(options);
            result += ')';
        }
        // 15. Otherwise if part's type is "full-wildcard":
        else if (part.type == PartType::FullWildcard) {
            // 1. If custom name is false and one of the following is true:
            //    - previous part is null; or
            //    - previous part's type is "fixed-text"; or
            //    - previous part's modifier is not "none"; or
            //    - needs grouping is true; or
            //    - part's prefix is not the empty string
            //    then append "*" to the end of result.
            if (!custom_name
                && (!previous_part || previous_part->type == PartType::FixedText
                    || previous_part->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
                result += '*';
            }
            // 2. Otherwise:
            else {
                // 1. Append "(" to the end of result.
                // 2. Append full wildcard regexp value to the end of result.
                // 3. Append ")" to the end of result.
                result += '(';
                result += full_wildcard_regexp_value;
                result += ')';
            }
        }
        // 16. If all of the following are true:
        //     - part's type is "segment-wildcard"; and
        //     - custom name is true; and
        //     - part's suffix is not the empty string; and
        //     - The result of running is a valid name code point given part's suffix's first code
        //       point and the boolean false is true
        //     then append U+005C (\) to the end of result.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty()
            && starts_with_valid_name_code_point(part.suffix)) {
            result += '\\';
        }
        // 17. Append the result of running escape a pattern string given part's suffix to the end
        //     of result.
        result += escape_a_pattern_string(part.suffix);
        // 18. If needs grouping is true, then append "}" to the end of result.
        if (needs_grouping)
            result += '}';
        // 19. Append the result of running convert a modifier to a string given part's modifier
        //     to the end of result.
        result += convert_a_modifier_to_a_string(part.modifier);
    }
    // 4. Return result.
    return result;
}

} // namespace tk::url::pattern
