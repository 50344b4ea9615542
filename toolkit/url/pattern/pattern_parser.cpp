#include "pattern_parser.h"

#include "regexp_generation.h"
#include "tokenizer.h"

namespace tk::url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#pattern-parser
struct PatternParser {
    // "A pattern parser has an associated token list, a token list, initially an empty list."
    std::vector<Token> token_list;
    // "A pattern parser has an associated encoding callback, an encoding callback, that must be
    // set upon creation."
    EncodingCallback encoding_callback;
    // "A pattern parser has an associated segment wildcard regexp, a string, that must be set
    // upon creation."
    std::string segment_wildcard_regexp;
    // "A pattern parser has an associated part list, a part list, initially an empty list."
    PartList part_list;
    // "A pattern parser has an associated pending fixed value, a string, initially the empty string."
    std::string pending_fixed_value;
    // "A pattern parser has an associated index, a number, initially 0."
    std::size_t index = 0;
    // "A pattern parser has an associated next numeric name, a number, initially 0."
    unsigned next_numeric_name = 0;

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
    const Token* try_to_consume_a_token(TokenType type)
    {
        // 1. Assert: parser's index is less than parser's token list size.
        // 2. Let next token be parser's token list[parser's index].
        const Token& next_token = token_list[index];
        // 3. If next token's type is not type return null.
        if (next_token.type != type)
            return nullptr;
        // 4. Increment parser's index by 1.
        ++index;
        // 5. Return next token.
        return &next_token;
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
    const Token* try_to_consume_a_modifier_token()
    {
        // 1. Let token be the result of running try to consume a token given parser and "other-modifier".
        // 2. If token is not null, then return token.
        if (const Token* token = try_to_consume_a_token(TokenType::OtherModifier))
            return token;
        // 3. Set token to the result of running try to consume a token given parser and "asterisk".
        // 4. Return token.
        return try_to_consume_a_token(TokenType::Asterisk);
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-regexp-or-wildcard-token
    const Token* try_to_consume_a_regexp_or_wildcard_token(const Token* name_token)
    {
        // 1. Let token be the result of running try to consume a token given parser and "regexp".
        const Token* token = try_to_consume_a_token(TokenType::Regexp);
        // 2. If name token is null and token is null, then set token to the result of running
        //    try to consume a token given parser and "asterisk".
        if (!name_token && !token)
            token = try_to_consume_a_token(TokenType::Asterisk);
        // 3. Return token.
        return token;
    }

    // https://urlpattern.spec.whatwg.org/#consume-a-required-token
    [[nodiscard]] Result<const Token*> consume_a_required_token(TokenType type)
    {
        // 1. Let result be the result of running try to consume a token given parser and type.
        const Token* result = try_to_consume_a_token(type);
        // 2. If result is null, then throw a TypeError.
        if (!result) {
            const Token& found = token_list[index];
            return pattern_error(concat("unexpected \"", found.value, "\" at offset ", std::to_string(found.index),
                type == TokenType::Close ? ", expected \"}\"" : ""));
        }
        // 3. Return result.
        return result;
    }

    // https://urlpattern.spec.whatwg.org/#consume-text
    std::string consume_text()
    {
        // 1. Let result be the empty string.
        std::string result;
        // 2. While true:
        while (true) {
            // 1. Let token be the result of running try to consume a token given parser and "char".
            const Token* token = try_to_consume_a_token(TokenType::Char);
            // 2. If token is null, then set token to the result of running try to consume a token
            //    given parser and "escaped-char".
            if (!token)
                token = try_to_consume_a_token(TokenType::EscapedChar);
            // 3. If token is null, then break.
            if (!token)
                break;
            // 4. Append token's value to the end of result.
            result += token->value;
        }
        // 3. Return result.
        return result;
    }

    // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
    [[nodiscard]] Result<void> maybe_add_a_part_from_the_pending_fixed_value()
    {
        // 1. If parser's pending fixed value is the empty string, then return.
        if (pending_fixed_value.empty())
            return {};
        // 2. Let encoded value be the result of running parser's encoding callback given parser's
        //    pending fixed value.
        TK_TRY_ASSIGN(encoded_value, encoding_callback(pending_fixed_value));
        // 3. Set parser's pending fixed value to the empty string.
        pending_fixed_value.clear();
        // 4. Let part be a new part whose type is "fixed-text", value is encoded value, and
        //    modifier is "none".
        // 5. Append part to parser's part list.
        part_list.push_back(Part { PartType::FixedText, std::move(encoded_value), Modifier::None, {}, {}, {} });
        return {};
    }

    // https://urlpattern.spec.whatwg.org/#is-a-duplicate-name
    bool is_a_duplicate_name(std::string_view name) const
    {
        // 1. For each part of parser's part list:
        for (const Part& part : part_list) {
            // 1. If part's name is name, then return true.
            if (part.name == name)
                return true;
        }
        // 2. Return false.
        return false;
    }

    // https://urlpattern.spec.whatwg.org/#add-a-part
    [[nodiscard]] Result<void> add_a_part(std::string_view prefix, const Token* name_token,
        const Token* regexp_or_wildcard_token, std::string_view suffix, const Token* modifier_token)
    {
        // 1. Let modifier be "none".
        Modifier modifier = Modifier::None;
        // 2. If modifier token is not null:
        if (modifier_token) {
            // 1. If modifier token's value is "?" then set modifier to "optional".
            if (modifier_token->value == "?")
                modifier = Modifier::Optional;
            // 2. Otherwise if modifier token's value is "*" then set modifier to "zero-or-more".
            else if (modifier_token->value == "*")
                modifier = Modifier::ZeroOrMore;
            // 3. Otherwise if modifier token's value is "+" then set modifier to "one-or-more".
            else if (modifier_token->value == "+")
                modifier = Modifier::OneOrMore;
        }
        // 3. If name token is null and regexp or wildcard token is null and modifier is "none":
        if (!name_token && !regexp_or_wildcard_token && modifier == Modifier::None) {
            // 1. Append prefix to the end of parser's pending fixed value.
            pending_fixed_value += prefix;
            // 2. Return.
            return {};
        }
        // 4. Run maybe add a part from the pending fixed value given parser.
        TK_TRY(maybe_add_a_part_from_the_pending_fixed_value());
        // 5. If name token is null and regexp or wildcard token is null:
        if (!name_token && !regexp_or_wildcard_token) {
            // 1. Assert: suffix is the empty string.
            // 2. If prefix is the empty string, then return.
            if (prefix.empty())
                return {};
            // 3. Let encoded value be the result of running parser's encoding callback given prefix.
            TK_TRY_ASSIGN(encoded_value, encoding_callback(prefix));
            // 4. Let part be a new part whose type is "fixed-text", value is encoded value, and
            //    modifier is modifier.
            // 5. Append part to parser's part list.
            part_list.push_back(Part { PartType::FixedText, std::move(encoded_value), modifier, {}, {}, {} });
            // 6. Return.
            return {};
        }
        // 6. Let regexp value be the empty string.
        std::string regexp_value;
        // 7. If regexp or wildcard token is null, then set regexp value to parser's segment
        //    wildcard regexp.
        if (!regexp_or_wildcard_token)
            regexp_value = segment_wildcard_regexp;
        // 8. Otherwise if regexp or wildcard token's type is "asterisk", then set regexp value to
        //    the full wildcard regexp value.
        else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
            regexp_value = full_wildcard_regexp_value;
        // 9. Otherwise set regexp value to regexp or wildcard token's value.
        else
            regexp_value = regexp_or_wildcard_token->value;
        // 10. Let type be "regexp".
        PartType type = PartType::Regexp;
        // 11. If regexp value is parser's segment wildcard regexp:
        if (regexp_value == segment_wildcard_regexp) {
            // 1. Set type to "segment-wildcard".
            type = PartType::SegmentWildcard;
            // 2. Set regexp value to the empty string.
            regexp_value.clear();
        }
        // 12. Otherwise if regexp value is the full wildcard regexp value:
        else if (regexp_value == full_wildcard_regexp_value) {
            // 1. Set type to "full-wildcard".
            type = PartType::FullWildcard;
            // 2. Set regexp value to the empty string.
            regexp_value.clear();
        }
        // 13. Let name be the empty string.
        std::string name;
        // 14. If name token is not null, then set name to name token's value.
        if (name_token) {
            name = name_token->value;
        }
        // 15. Otherwise if regexp or wildcard token is not null:
        else if (regexp_or_wildcard_token) {
            // 1. Set name to parser's next numeric name, serialized.
            name = std::to_string(next_numeric_name);
            // 2. Increment parser's next numeric name by 1.
            ++next_numeric_name;
        }
        // 16. If the result of running is a duplicate name given parser and name is true, then
        //     throw a TypeError.
        if (is_a_duplicate_name(name))
            return pattern_error(concat("the group name \"", name, "\" is used twice"));
        // 17. Let encoded prefix be the result of running parser's encoding callback given prefix.
        TK_TRY_ASSIGN(encoded_prefix, encoding_callback(prefix));
        // 18. Let encoded suffix be the result of running parser's encoding callback given suffix.
        TK_TRY_ASSIGN(encoded_suffix, encoding_callback(suffix));
        // 19. Let part be a new part whose type is type, value is regexp value, modifier is
        //     modifier, name is name, prefix is encoded prefix, and suffix is encoded suffix.
        // 20. Append part to parser's part list.
        part_list.push_back(Part { type, std::move(regexp_value), modifier, std::move(name), std::move(encoded_prefix),
            std::move(encoded_suffix) });
        return {};
    }
};

} // namespace

std::string generate_a_segment_wildcard_regexp(const Options& options)
{
    // 1. Let result be "[^".
    std::string result = "[^";
    // 2. Append the result of running escape a regexp string given options's delimiter code point
    //    to the end of result.
    if (options.delimiter_code_point)
        result += escape_a_regexp_string(std::string_view(&options.delimiter_code_point, 1));
    // 3. Append "]+?" to the end of result.
    result += "]+?";
    // 4. Return result.
    return result;
}

Result<PartList> parse_a_pattern_string(
    std::string_view input, const Options& options, EncodingCallback encoding_callback)
{
    // 1. Let parser be a new pattern parser whose encoding callback is encoding callback and
    //    segment wildcard regexp is the result of running generate a segment wildcard regexp
    //    given options.
    PatternParser parser;
    parser.encoding_callback = encoding_callback;
    parser.segment_wildcard_regexp = generate_a_segment_wildcard_regexp(options);
    // 2. Set parser's token list to the result of running tokenize given input and "strict".
    TK_TRY_ASSIGN(token_list, tokenize(input, TokenizePolicy::Strict));
    parser.token_list = std::move(token_list);

    // 3. While parser's index is less than parser's token list's size:
    while (parser.index < parser.token_list.size()) {
        // 1. Let char token be the result of running try to consume a token given parser and "char".
        const Token* char_token = parser.try_to_consume_a_token(TokenType::Char);
        // 2. Let name token be the result of running try to consume a token given parser and "name".
        const Token* name_token = parser.try_to_consume_a_token(TokenType::Name);
        // 3. Let regexp or wildcard token be the result of running try to consume a regexp or
        //    wildcard token given parser and name token.
        const Token* regexp_or_wildcard_token = parser.try_to_consume_a_regexp_or_wildcard_token(name_token);
        // 4. If name token is not null or regexp or wildcard token is not null:
        if (name_token || regexp_or_wildcard_token) {
            // 1. Let prefix be the empty string.
            std::string prefix;
            // 2. If char token is not null then set prefix to char token's value.
            if (char_token)
                prefix = char_token->value;
            // 3. If prefix is not the empty string and not options's prefix code point:
            if (!prefix.empty()
                && !(options.prefix_code_point && prefix == std::string_view(&options.prefix_code_point, 1))) {
                // 1. Append prefix to the end of parser's pending fixed value.
                parser.pending_fixed_value += prefix;
                // 2. Set prefix to the empty string.
                prefix.clear();
            }
            // 4. Run maybe add a part from the pending fixed value given parser.
            TK_TRY(parser.maybe_add_a_part_from_the_pending_fixed_value());
            // 5. Let modifier token be the result of running try to consume a modifier token given parser.
            const Token* modifier_token = parser.try_to_consume_a_modifier_token();
            // 6. Run add a part given parser, prefix, name token, regexp or wildcard token, the empty
            //    string, and modifier token.
            TK_TRY(parser.add_a_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token));
            // 7. Continue.
            continue;
        }
        // 5. Let fixed token be char token.
        const Token* fixed_token = char_token;
        // 6. If fixed token is null, then set fixed token to the result of running try to consume
        //    a token given parser and "escaped-char".
        if (!fixed_token)
            fixed_token = parser.try_to_consume_a_token(TokenType::EscapedChar);
        // 7. If fixed token is not null:
        if (fixed_token) {
            // 1. Append fixed token's value to parser's pending fixed value.
            parser.pending_fixed_value += fixed_token->value;
            // 2. Continue.
            continue;
        }
        // 8. Let open token be the result of running try to consume a token given parser and "open".
        const Token* open_token = parser.try_to_consume_a_token(TokenType::Open);
        // 9. If open token is not null:
        if (open_token) {
            // 1. Let prefix be the result of running consume text given parser.
            std::string prefix = parser.consume_text();
            // 2. Set name token to the result of running try to consume a token given parser and "name".
            name_token = parser.try_to_consume_a_token(TokenType::Name);
            // 3. Set regexp or wildcard token to the result of running try to consume a regexp or
            //    wildcard token given parser and name token.
            regexp_or_wildcard_token = parser.try_to_consume_a_regexp_or_wildcard_token(name_token);
            // 4. Let suffix be the result of running consume text given parser.
            std::string suffix = parser.consume_text();
            // 5. Run consume a required token given parser and "close".
            TK_TRY(parser.consume_a_required_token(TokenType::Close));
            // 6. Let modifier token be the result of running try to consume a modifier token given parser.
            const Token* modifier_token = parser.try_to_consume_a_modifier_token();
            // 7. Run add a part given parser, prefix, name token, regexp or wildcard token, suffix,
            //    and modifier token.
            TK_TRY(parser.add_a_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token));
            // 8. Continue.
            continue;
        }
        // 10. Run maybe add a part from the pending fixed value given parser.
        TK_TRY(parser.maybe_add_a_part_from_the_pending_fixed_value());
        // 11. Run consume a required token given parser and "end".
        TK_TRY(parser.consume_a_required_token(TokenType::End));
    }
    // 4. Return parser's part list.
    return std::move(parser.part_list);
}

} // namespace tk::url::pattern
