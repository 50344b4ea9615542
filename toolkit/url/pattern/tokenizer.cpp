#include "tokenizer.h"

#include "toolkit/url/code_points.h"
#include "unicode_data.h"

namespace tk::url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#tokenizer
struct Tokenizer {
    // "A tokenizer has an associated input, a pattern string, initially the empty string."
    std::string_view input;
    // "A tokenizer has an associated policy, a tokenize policy, initially "strict"."
    TokenizePolicy policy = TokenizePolicy::Strict;
    // "A tokenizer has an associated token list, a token list, initially an empty list."
    std::vector<Token> token_list;
    // "A tokenizer has an associated index, a number, initially 0."
    std::size_t index = 0;
    // "A tokenizer has an associated next index, a number, initially 0."
    std::size_t next_index = 0;
    // "A tokenizer has an associated code point, a Unicode code point, initially null."
    char32_t code_point = 0;

    // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
    void get_the_next_code_point()
    {
        // 1. Set tokenizer's code point to the Unicode code point in tokenizer's input at the
        //    position indicated by tokenizer's next index.
        // 2. Increment tokenizer's next index by 1. (By the code point's length in bytes here.)
        code_point = tk::url::detail::decode_utf8_at(input, next_index);
    }

    // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
    void seek_and_get_the_next_code_point(std::size_t to)
    {
        // 1. Set tokenizer's next index to index.
        next_index = to;
        // 2. Run get the next code point given tokenizer.
        get_the_next_code_point();
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token
    void add_a_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length)
    {
        // 1. Let token be a new token.
        // 2. Set token's type to type.
        // 3. Set token's index to tokenizer's index.
        // 4. Set token's value to the code point substring from value position with length value
        //    length within tokenizer's input.
        // 5. Append token to the back of tokenizer's token list.
        token_list.push_back(Token { type, index, input.substr(value_position, value_length) });
        // 6. Set tokenizer's index to next position.
        index = next_position;
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-length
    void add_a_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position)
    {
        // 1. Let computed length be next position − value position.
        // 2. Run add a token given tokenizer, type, next position, value position, and computed length.
        add_a_token(type, next_position, value_position, next_position - value_position);
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-position-and-length
    void add_a_token_with_default_position_and_length(TokenType type)
    {
        // 1. Run add a token with default length given tokenizer, type, tokenizer's next index,
        //    and tokenizer's index.
        add_a_token_with_default_length(type, next_index, index);
    }

    // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
    [[nodiscard]] Result<void> process_a_tokenizing_error(
        std::size_t next_position, std::size_t value_position, std::string_view what)
    {
        // 1. If tokenizer's policy is "strict", then throw a TypeError.
        if (policy == TokenizePolicy::Strict)
            return pattern_error(what);
        // 2. Assert: tokenizer's policy is "lenient".
        // 3. Run add a token with default length given tokenizer, "invalid-char", next position,
        //    and value position.
        add_a_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return {};
    }
};

bool is_ascii_code_point(char32_t c)
{
    return c <= 0x7F;
}

} // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy)
{
    // 1. Let tokenizer be a new tokenizer.
    Tokenizer tokenizer;
    // 2. Set tokenizer's input to input.
    tokenizer.input = input;
    // 3. Set tokenizer's policy to policy.
    tokenizer.policy = policy;

#define TK_TOKENIZING_ERROR(next_position, value_position, what)                                                       \
    do {                                                                                                               \
        auto error_result_ = tokenizer.process_a_tokenizing_error(next_position, value_position, what);                \
        if (!error_result_)                                                                                            \
            return error_result_.error();                                                                              \
    } while (0)

    // 4. While tokenizer's index is less than tokenizer's input's code point length:
    while (tokenizer.index < input.size()) {
        // 1. Run seek and get the next code point given tokenizer and tokenizer's index.
        tokenizer.seek_and_get_the_next_code_point(tokenizer.index);

        // 2. If tokenizer's code point is U+002A (*):
        if (tokenizer.code_point == '*') {
            // 1. Run add a token with default position and length given tokenizer and "asterisk".
            tokenizer.add_a_token_with_default_position_and_length(TokenType::Asterisk);
            // 2. Continue.
            continue;
        }

        // 3. If tokenizer's code point is U+002B (+) or U+003F (?):
        if (tokenizer.code_point == '+' || tokenizer.code_point == '?') {
            // 1. Run add a token with default position and length given tokenizer and "other-modifier".
            tokenizer.add_a_token_with_default_position_and_length(TokenType::OtherModifier);
            // 2. Continue.
            continue;
        }

        // 4. If tokenizer's code point is U+005C (\):
        if (tokenizer.code_point == '\\') {
            // 1. If tokenizer's index is equal to tokenizer's input's code point length − 1:
            if (tokenizer.index == input.size() - 1) {
                // 1. Run process a tokenizing error given tokenizer, tokenizer's next index, and
                //    tokenizer's index.
                TK_TOKENIZING_ERROR(tokenizer.next_index, tokenizer.index, "a trailing \"\\\" escapes nothing");
                // 2. Continue.
                continue;
            }
            // 2. Let escaped index be tokenizer's next index.
            std::size_t escaped_index = tokenizer.next_index;
            // 3. Run get the next code point given tokenizer.
            tokenizer.get_the_next_code_point();
            // 4. Run add a token with default length given tokenizer, "escaped-char", tokenizer's
            //    next index, and escaped index.
            tokenizer.add_a_token_with_default_length(TokenType::EscapedChar, tokenizer.next_index, escaped_index);
            // 5. Continue.
            continue;
        }

        // 5. If tokenizer's code point is U+007B ({):
        if (tokenizer.code_point == '{') {
            // 1. Run add a token with default position and length given tokenizer and "open".
            tokenizer.add_a_token_with_default_position_and_length(TokenType::Open);
            // 2. Continue.
            continue;
        }

        // 6. If tokenizer's code point is U+007D (}):
        if (tokenizer.code_point == '}') {
            // 1. Run add a token with default position and length given tokenizer and "close".
            tokenizer.add_a_token_with_default_position_and_length(TokenType::Close);
            // 2. Continue.
            continue;
        }

        // 7. If tokenizer's code point is U+003A (:):
        if (tokenizer.code_point == ':') {
            // 1. Let name position be tokenizer's next index.
            std::size_t name_position = tokenizer.next_index;
            // 2. Let name start be name position.
            std::size_t name_start = name_position;
            // 3. While name position is less than tokenizer's input's code point length:
            while (name_position < input.size()) {
                // 1. Run seek and get the next code point given tokenizer and name position.
                tokenizer.seek_and_get_the_next_code_point(name_position);
                // 2. Let first code point be true if name position equals name start and false otherwise.
                bool first_code_point = name_position == name_start;
                // 3. Let valid code point be the result of running is a valid name code point given
                //    tokenizer's code point and first code point.
                bool valid_code_point = is_valid_name_code_point(tokenizer.code_point, first_code_point);
                // 4. If valid code point is false break.
                if (!valid_code_point)
                    break;
                // 5. Set name position to tokenizer's next index.
                name_position = tokenizer.next_index;
            }
            // 4. If name position is less than or equal to name start:
            if (name_position <= name_start) {
                // 1. Run process a tokenizing error given tokenizer, name start, and tokenizer's index.
                TK_TOKENIZING_ERROR(name_start, tokenizer.index, "\":\" is not followed by a group name");
                // 2. Continue.
                continue;
            }
            // 5. Run add a token with default length given tokenizer, "name", name position, and name start.
            tokenizer.add_a_token_with_default_length(TokenType::Name, name_position, name_start);
            // 6. Continue.
            continue;
        }

        // 8. If tokenizer's code point is U+0028 (():
        if (tokenizer.code_point == '(') {
            // 1. Let depth be 1.
            int depth = 1;
            // 2. Let regexp position be tokenizer's next index.
            std::size_t regexp_position = tokenizer.next_index;
            // 3. Let regexp start be regexp position.
            std::size_t regexp_start = regexp_position;
            // 4. Let error be false.
            bool error = false;
            std::string_view what;
            // 5. While regexp position is less than tokenizer's input's code point length:
            while (regexp_position < input.size()) {
                // 1. Run seek and get the next code point given tokenizer and regexp position.
                tokenizer.seek_and_get_the_next_code_point(regexp_position);
                // 2. If tokenizer's code point is not an ASCII code point:
                if (!is_ascii_code_point(tokenizer.code_point)) {
                    // 1. Run process a tokenizing error given tokenizer, regexp start, and tokenizer's index.
                    // 2. Set error to true.
                    // 3. Break.
                    error = true;
                    what = "a regular expression group may only contain ASCII characters";
                    break;
                }
                // 3. If regexp position equals regexp start and tokenizer's code point is U+003F (?):
                if (regexp_position == regexp_start && tokenizer.code_point == '?') {
                    // 1. Run process a tokenizing error given tokenizer, regexp start, and tokenizer's index.
                    // 2. Set error to true.
                    // 3. Break.
                    error = true;
                    what = "a regular expression group may not begin with \"?\"";
                    break;
                }
                // 4. If tokenizer's code point is U+005C (\):
                if (tokenizer.code_point == '\\') {
                    // 1. If regexp position equals tokenizer's input's code point length − 1:
                    if (regexp_position == input.size() - 1) {
                        // 1. Run process a tokenizing error given tokenizer, regexp start, and
                        //    tokenizer's index.
                        // 2. Set error to true.
                        // 3. Break.
                        error = true;
                        what = "a regular expression group ends in \"\\\"";
                        break;
                    }
                    // 2. Run get the next code point given tokenizer.
                    tokenizer.get_the_next_code_point();
                    // 3. If tokenizer's code point is not an ASCII code point:
                    if (!is_ascii_code_point(tokenizer.code_point)) {
                        // 1. Run process a tokenizing error given tokenizer, regexp start, and
                        //    tokenizer's index.
                        // 2. Set error to true.
                        // 3. Break.
                        error = true;
                        what = "a regular expression group may only contain ASCII characters";
                        break;
                    }
                    // 4. Set regexp position to tokenizer's next index.
                    regexp_position = tokenizer.next_index;
                    // 5. Continue.
                    continue;
                }
                // 5. If tokenizer's code point is U+0029 ()):
                if (tokenizer.code_point == ')') {
                    // 1. Decrement depth by 1.
                    --depth;
                    // 2. If depth is 0:
                    if (depth == 0) {
                        // 1. Set regexp position to tokenizer's next index.
                        regexp_position = tokenizer.next_index;
                        // 2. Break.
                        break;
                    }
                }
                // 6. Otherwise if tokenizer's code point is U+0028 (():
                else if (tokenizer.code_point == '(') {
                    // 1. Increment depth by 1.
                    ++depth;
                    // 2. If regexp position equals tokenizer's input's code point length − 1:
                    if (regexp_position == input.size() - 1) {
                        // 1. Run process a tokenizing error given tokenizer, regexp start, and
                        //    tokenizer's index.
                        // 2. Set error to true.
                        // 3. Break.
                        error = true;
                        what = "a regular expression group ends in \"(\"";
                        break;
                    }
                    // 3. Let temporary position be tokenizer's next index.
                    std::size_t temporary_position = tokenizer.next_index;
                    // 4. Run get the next code point given tokenizer.
                    tokenizer.get_the_next_code_point();
                    // 5. If tokenizer's code point is not U+003F (?):
                    if (tokenizer.code_point != '?') {
                        // 1. Run process a tokenizing error given tokenizer, regexp start, and
                        //    tokenizer's index.
                        // 2. Set error to true.
                        // 3. Break.
                        error = true;
                        what = "a regular expression group may not contain capturing groups";
                        break;
                    }
                    // 6. Set tokenizer's next index to temporary position.
                    tokenizer.next_index = temporary_position;
                }
                // 7. Set regexp position to tokenizer's next index.
                regexp_position = tokenizer.next_index;
            }
            // 6. If error is true continue.
            if (error) {
                TK_TOKENIZING_ERROR(regexp_start, tokenizer.index, what);
                continue;
            }
            // 7. If depth is not zero:
            if (depth != 0) {
                // 1. Run process a tokenizing error given tokenizer, regexp start, and tokenizer's index.
                TK_TOKENIZING_ERROR(regexp_start, tokenizer.index, "a regular expression group is not closed");
                // 2. Continue.
                continue;
            }
            // 8. Let regexp length be regexp position − regexp start − 1.
            std::size_t regexp_length = regexp_position - regexp_start - 1;
            // 9. If regexp length is zero:
            if (regexp_length == 0) {
                // 1. Run process a tokenizing error given tokenizer, regexp start, and tokenizer's index.
                TK_TOKENIZING_ERROR(regexp_start, tokenizer.index, "a regular expression group is empty");
                // 2. Continue.
                continue;
            }
            // 10. Run add a token given tokenizer, "regexp", regexp position, regexp start, and regexp length.
            tokenizer.add_a_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
            // 11. Continue.
            continue;
        }

        // 9. Run add a token with default position and length given tokenizer and "char".
        tokenizer.add_a_token_with_default_position_and_length(TokenType::Char);
    }
#undef TK_TOKENIZING_ERROR

    // 5. Run add a token with default length given tokenizer, "end", tokenizer's index, and
    //    tokenizer's index.
    tokenizer.add_a_token_with_default_length(TokenType::End, tokenizer.index, tokenizer.index);
    // 6. Return tokenizer's token list.
    return std::move(tokenizer.token_list);
}

} // namespace tk::url::pattern
