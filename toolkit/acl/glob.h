#pragma once

// Shell-style wildcard patterns for window and web view labels, matched against the whole label.
//
//   *        any run of characters, the empty one included
//   ?        exactly one character
//   [abc]    one character of the set; ranges as in [a-z]; [!...] or [^...] for the complement;
//            a "]" first in the set and a "-" first or last stand for themselves
//
// There is no escape character: a wildcard is matched literally by putting it in a set ("[*]").
// Characters are Unicode code points of UTF-8 text; a byte that starts no valid sequence is a
// character of its own, equal only to itself.

#include "toolkit/result.h"

#include <string>
#include <string_view>
#include <utility>

namespace tk::acl {

class Glob {
public:
    // Fails on a set without its closing "]" or with a reversed range ("[z-a]").
    [[nodiscard]] static Result<Glob> compile(std::string_view pattern);

    [[nodiscard]] bool matches(std::string_view label) const;

    const std::string& text() const { return m_text; }
    // True when the pattern holds no wildcard, so that it matches its own text alone.
    bool is_literal() const { return m_literal; }

private:
    Glob(std::string text, bool literal)
        : m_text(std::move(text))
        , m_literal(literal)
    {
    }

    std::string m_text;
    bool m_literal = true;
};

} // namespace tk::acl
