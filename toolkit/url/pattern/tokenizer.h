#pragma once

// https://urlpattern.spec.whatwg.org/#tokenizing

#include "pattern_error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tk::url::pattern {

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType {
    Open, // "{"
    Close, // "}"
    Regexp, // "(<regular expression>)", ASCII only
    Name, // ":<name>"
    Char, // a code point without special meaning
    EscapedChar, // "\<char>"
    OtherModifier, // "?" or "+"
    Asterisk, // "*", a wildcard or a modifier
    End, // the end of the pattern string
    InvalidChar, // a code point that is invalid in the pattern (lenient policy only)
};

// https://urlpattern.spec.whatwg.org/#token
struct Token {
    // "A token has an associated type, a string, initially "invalid-char"."
    TokenType type = TokenType::InvalidChar;
    // "A token has an associated index, a number, initially 0. It is the position of the first
    // code point in the pattern string represented by the token."
    // NOTE: a byte offset into the UTF-8 input rather than a code point count; every user of it
    // takes substrings of the same input, so only the unit changes.
    std::size_t index = 0;
    // "A token has an associated value, a string, initially the empty string."
    std::string_view value;
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#tokenize
// `input` must be well-formed UTF-8 and outlive the tokens, whose values are views into it.
[[nodiscard]] Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

} // namespace tk::url::pattern
