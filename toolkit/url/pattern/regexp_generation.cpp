#include "regexp_generation.h"

#include "pattern_parser.h"

namespace tk::url::pattern {

std::string escape_a_regexp_string(std::string_view input)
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
        // 3. If c is one of . + * ? ^ $ { } ( ) [ ] | / \, then append "\" to the end of result.
        switch (c) {
        case '.':
        case '+':
        case '*':
        case '?':
        case '^':
        case '$':
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case '|':
        case '/':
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

RegularExpressionAndNameList generate_a_regular_expression_and_name_list(
    const PartList& part_list, const Options& options)
{
    // 1. Let result be "^".
    std::string result = "^";
    // 2. Let name list be a new list.
    std::vector<std::string> name_list;
    // 3. For each part of part list:
    for (const Part& part : part_list) {
        // 1. If part's type is "fixed-text":
        if (part.type == PartType::FixedText) {
            // 1. If part's modifier is "none", then append the result of running escape a regexp
            //    string given part's value to the end of result.
            if (part.modifier == Modifier::None) {
                result += escape_a_regexp_string(part.value);
            }
            // 2. Otherwise:
            else {
                // 1. Append "(?:" to the end of result.
                result += "(?:";
                // 2. Append the result of running escape a regexp string given part's value to
                //    the end of result.
                result += escape_a_regexp_string(part.value);
                // 3. Append ")" to the end of result.
                result += ')';
                // 4. Append the result of running convert a modifier to a string given part's
                //    modifier to the end of result.
                result += convert_a_modifier_to_a_string(part.modifier);
            }
            // 2. Continue.
            continue;
        }
        // 2. Assert: part's name is not the empty string.
        // 3. Append part's name to name list.
        name_list.push_back(part.name);
        // 4. Let regexp value be part's value.
        std::string regexp_value = part.value;
        // 5. If part's type is "segment-wildcard", then set regexp value to the result of running
        //    generate a segment wildcard regexp given options.
        if (part.type == PartType::SegmentWildcard)
            regexp_value = generate_a_segment_wildcard_regexp(options);
        // 6. Otherwise if part's type is "full-wildcard", then set regexp value to full wildcard
        //    regexp value.
        else if (part.type == PartType::FullWildcard)
            regexp_value = full_wildcard_regexp_value;
        // 7. If part's prefix is the empty string and part's suffix is the empty string:
        if (part.prefix.empty() && part.suffix.empty()) {
            // 1. If part's modifier is "none" or "optional", then:
            if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
                // 1. Append "(" to the end of result.
                // 2. Append regexp value to the end of result.
                // 3. Append ")" to the end of result.
                // 4. Append the result of running convert a modifier to a string given part's
                //    modifier to the end of result.
                result += '(';
                result += regexp_value;
                result += ')';
                result += convert_a_modifier_to_a_string(part.modifier);
            }
            // 2. Otherwise:
            else {
                // 1. Append "((?:" to the end of result.
                // 2. Append regexp value to the end of result.
                // 3. Append ")" to the end of result.
                // 4. Append the result of running convert a modifier to a string given part's
                //    modifier to the end of result.
                // 5. Append ")" to the end of result.
                result += "((?:";
                result += regexp_value;
                result += ')';
                result += convert_a_modifier_to_a_string(part.modifier);
                result += ')';
            }
            // 2. Continue.
            continue;
        }
        // 8. If part's modifier is "none" or "optional":
        if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
            // 1. Append "(?:" to the end of result.
            // 2. Append the result of running escape a regexp string given part's prefix to the
            //    end of result.
            // 3. Append "(" to the end of result.
            // 4. Append regexp value to the end of result.
            // 5. Append ")" to the end of result.
            // 6. Append the result of running escape a regexp string given part's suffix to the
            //    end of result.
            // 7. Append ")" to the end of result.
            // 8. Append the result of running convert a modifier to a string given part's
            //    modifier to the end of result.
            result += "(?:";
            result += escape_a_regexp_string(part.prefix);
            result += '(';
            result += regexp_value;
            result += ')';
            result += escape_a_regexp_string(part.suffix);
            result += ')';
            result += convert_a_modifier_to_a_string(part.modifier);
            // 9. Continue.
            continue;
        }
        // 9. Assert: part's modifier is "zero-or-more" or "one-or-more".
        // 10. Assert: part's prefix is not the empty string or part's suffix is not the empty string.
        // 11. Append "(?:" to the end of result.
        result += "(?:";
        // 12. Append the result of running escape a regexp string given part's prefix to the end
        //     of result.
        result += escape_a_regexp_string(part.prefix);
        // 13. Append "((?:" to the end of result.
        result += "((?:";
        // 14. Append regexp value to the end of result.
        result += regexp_value;
        // 15. Append ")(?:" to the end of result.
        result += ")(?:";
        // 16. Append the result of running escape a regexp string given part's suffix to the end
        //     of result.
        result += escape_a_regexp_string(part.suffix);
        // 17. Append the result of running escape a regexp string given part's prefix to the end
        //     of result.
        result += escape_a_regexp_string(part.prefix);
        // 18. Append "(?:" to the end of result.
        result += "(?:";
        // 19. Append regexp value to the end of result.
        result += regexp_value;
        // 20. Append "))*)" to the end of result.
        result += "))*)";
        // 21. Append the result of running escape a regexp string given part's suffix to the end
        //     of result.
        result += escape_a_regexp_string(part.suffix);
        // 22. Append ")" to the end of result.
        result += ')';
        // 23. If part's modifier is "zero-or-more" then append "?" to the end of result.
        if (part.modifier == Modifier::ZeroOrMore)
            result += '?';
    }
    // 4. Append "$" to the end of result.
    result += '$';
    // 5. Return (result, name list).
    return { std::move(result), std::move(name_list) };
}

} // namespace tk::url::pattern
