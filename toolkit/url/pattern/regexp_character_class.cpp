// Character classes of ECMAScript regular expressions with the `v` flag
// (https://tc39.es/ecma262/#prod-CharacterClass), reduced to the ASCII code points they match.

#include "regexp_translator.h"

#include "unicode_data.h"

#include <algorithm>

namespace tk::url::pattern::detail {

namespace {

// https://tc39.es/ecma262/#prod-ClassSetSyntaxCharacter
bool is_class_set_syntax_character(char32_t c)
{
    switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '-':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

// https://tc39.es/ecma262/#prod-ClassSetReservedDoublePunctuator (each doubled)
bool is_class_set_reserved_double_punctuator_character(char32_t c)
{
    switch (c) {
    case '&':
    case '!':
    case '#':
    case '$':
    case '%':
    case '*':
    case '+':
    case ',':
    case '.':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '^':
    case '`':
    case '~':
        return true;
    default:
        return false;
    }
}

// https://tc39.es/ecma262/#prod-ClassSetReservedPunctuator
bool is_class_set_reserved_punctuator(char32_t c)
{
    switch (c) {
    case '&':
    case '-':
    case '!':
    case '#':
    case '%':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '@':
    case '`':
    case '~':
        return true;
    default:
        return false;
    }
}

AsciiSet digit_set()
{
    return AsciiSet::range('0', '9');
}
AsciiSet space_set()
{
    // WhiteSpace and LineTerminator, ASCII members: TAB, LF, VT, FF, CR, SPACE.
    AsciiSet set = AsciiSet::range(0x09, 0x0D);
    set.add(0x20);
    return set;
}
// No caller folds these sets for case, and none needs to: word_set() holds both cases of each
// letter, and the digit and space sets hold no letters, so their complements hold both cases as
// well.
AsciiSet word_set()
{
    AsciiSet set = AsciiSet::range('a', 'z') | AsciiSet::range('A', 'Z') | digit_set();
    set.add('_');
    return set;
}

} // namespace

// https://tc39.es/ecma262/#prod-CharacterClassEscape, at the letter after the "\".
Result<ClassSet> Translator::parse_character_class_escape()
{
    // Reads without an end check, so the caller must have seen a letter of dDsSwWpP here, as
    // parse_class_set_operand() does. The switch then leaves just p and P for the property code
    // below.
    char c = m_pattern[m_position++];
    switch (c) {
    case 'd':
        return ClassSet { digit_set(), {}, false };
    case 'D':
        return ClassSet { ~digit_set(), {}, false };
    case 's':
        return ClassSet { space_set(), {}, false };
    case 'S':
        return ClassSet { ~space_set(), {}, false };
    case 'w':
        return ClassSet { word_set(), {}, false };
    case 'W':
        return ClassSet { ~word_set(), {}, false };
    default:
        break;
    }
    bool negated = c == 'P';
    if (!eat('{'))
        return error("invalid property name");
    std::size_t start = m_position;
    while (!at_end() && peek() != '}')
        ++m_position;
    if (!eat('}'))
        return error("invalid property name");
    // eat() has already moved past the brace, hence the - 1. In "\p{L}" at position 0, start is 3
    // and m_position is 5, giving the one character "L".
    std::string_view expression = m_pattern.substr(start, m_position - 1 - start);
    std::string_view name;
    std::string_view value = expression;
    // Without "=", name stays empty and the whole expression is looked up as value. "Script=Greek"
    // is split in two, while "=Greek" and "Script=" are refused.
    if (auto equals = expression.find('='); equals != std::string_view::npos) {
        name = expression.substr(0, equals);
        value = expression.substr(equals + 1);
        if (name.empty() || value.empty())
            return error("invalid property name");
    }
    auto property = lookup_unicode_property(name, value);
    if (!property)
        return error("invalid property name");
    if (property->of_strings && negated)
        return error("invalid property name (a property of strings cannot be negated)");
    // Folding has to precede the complement, so that whatever fold() adds is excluded too. If {A}
    // folds to {A, a}, the negated set lacks both; folding afterwards could bring A back through
    // a.
    AsciiSet members = fold(property->members);
    return ClassSet { negated ? ~members : members, {}, property->of_strings };
}

// What one code point matches in ASCII subjects.
AsciiSet Translator::character_set(char32_t c) const
{
    AsciiSet set;
    if (c < 128) {
        set.add(c);
        return fold(set);
    }
    // Long s and the Kelvin sign case-fold to s and k, so when case is ignored they can match
    // ASCII letters. Other non-ASCII code points give an empty set, which is not an error.
    if (m_ignore_case && c == k_long_s)
        return AsciiSet::range('s', 's').case_closed();
    if (m_ignore_case && c == k_kelvin)
        return AsciiSet::range('k', 'k').case_closed();
    return set;
}

// https://tc39.es/ecma262/#prod-CharacterClass with the `v` flag.
Result<ClassSet> Translator::parse_class()
{
    ++m_position; // "["
    bool negated = eat('^');
    // Nested classes recurse into this method through parse_class_set_operand(). "[]" yields the
    // empty set, so "[^]" yields its complement, every ASCII character.
    TK_TRY_ASSIGN(set, parse_class_set_expression());
    if (!eat(']'))
        return error("unterminated character class");
    if (!negated)
        return set;
    // Tests the flag and not the list of strings, because add_class_string() drops strings that no
    // ASCII subject can match. "[^\q{éa}]" has an empty list here and must still be refused.
    if (set.may_contain_strings)
        return error("negated character class may contain strings");
    return ClassSet { ~set.characters, {}, false };
}

// Needs both characters: a single "-" may form a range in parse_class_union_item(), and a single
// "&" is an ordinary class character.
bool Translator::at_class_operator() const
{
    return (peek() == '&' && peek(1) == '&') || (peek() == '-' && peek(1) == '-');
}

// https://tc39.es/ecma262/#prod-ClassSetExpression
Result<ClassSet> Translator::parse_class_set_expression()
{
    if (peek() == ']')
        return ClassSet {};
    bool first_is_operand = false;
    TK_TRY_ASSIGN(first, parse_class_union_item(first_is_operand));

    // ClassIntersection and ClassSubtraction.
    if (at_class_operator()) {
        // A range must be bracketed to take part in a set operation: "[a-z&&b]" fails here, while
        // "[[a-z]&&b]" passes because a nested class counts as an operand.
        if (!first_is_operand)
            return error("invalid set operation in character class");
        // The first operator fixes the kind for the whole class. In "[a&&b--c]" the loop stops at
        // "--", and the check for "]" after it reports the error. Repeated operators apply from
        // left to right, so "[\w--\d--_]" leaves just the letters.
        char op = peek();
        ClassSet result = std::move(first);
        while (peek() == op && peek(1) == op) {
            m_position += 2;
            if (op == '&' && peek() == '&')
                return error("invalid character in character class");
            TK_TRY_ASSIGN(operand, parse_class_set_operand());
            if (op == '&')
                result = intersect(result, operand);
            else
                result = subtract(result, operand);
        }
        if (peek() != ']')
            return error("invalid set operation in character class");
        return result;
    }

    // ClassUnion
    ClassSet result = std::move(first);
    // Operators are not allowed once a union has begun, so "[ab&&c]" is an error. Running out of
    // input merely ends the loop; parse_class() then finds no "]" and reports it.
    while (!at_end() && peek() != ']') {
        if (at_class_operator())
            return error("invalid set operation in character class");
        bool is_operand = false;
        TK_TRY_ASSIGN(item, parse_class_union_item(is_operand));
        unite(result, item);
    }
    return result;
}

// A ClassSetRange or a ClassSetOperand.
Result<ClassSet> Translator::parse_class_union_item(bool& is_operand)
{
    is_operand = true;
    // These items cannot begin a range. In "[\d-z]" the "-" is left for the next item, where
    // parse_class_set_character() refuses it unescaped.
    if (peek() == '[' || (peek() == '\\' && std::string_view("dDsSwWpPq").find(peek(1)) != std::string_view::npos))
        return parse_class_set_operand();
    TK_TRY_ASSIGN(low, parse_class_set_character());
    // A doubled "-" is the subtraction operator and stays unread for the caller, so "[a--b]"
    // yields just a here.
    if (peek() != '-' || peek(1) == '-')
        return ClassSet { character_set(low), {}, false };
    ++m_position; // "-"
    is_operand = false;
    TK_TRY_ASSIGN(high, parse_class_set_character());
    if (low > high)
        return error("range out of order in character class");
    // Subjects are ASCII, so the upper end is clipped to 127. That would lose long s and the
    // Kelvin sign, so the two checks below add their ASCII matches when the unclipped range covers
    // them.
    AsciiSet set = fold(AsciiSet::range(low, std::min<char32_t>(high, 127)));
    if (m_ignore_case && low <= k_long_s && k_long_s <= high)
        set = set | character_set(k_long_s);
    if (m_ignore_case && low <= k_kelvin && k_kelvin <= high)
        set = set | character_set(k_kelvin);
    return ClassSet { set, {}, false };
}

// https://tc39.es/ecma262/#prod-ClassSetOperand
Result<ClassSet> Translator::parse_class_set_operand()
{
    if (peek() == '[')
        return parse_class();
    if (peek() == '\\' && peek(1) == 'q') {
        m_position += 2;
        return parse_class_string_disjunction();
    }
    // Steps over the backslash alone, since parse_character_class_escape() expects to start at the
    // letter.
    if (peek() == '\\' && std::string_view("dDsSwWpP").find(peek(1)) != std::string_view::npos) {
        ++m_position;
        return parse_character_class_escape();
    }
    TK_TRY_ASSIGN(c, parse_class_set_character());
    return ClassSet { character_set(c), {}, false };
}

// https://tc39.es/ecma262/#prod-ClassStringDisjunction, after "\q".
Result<ClassSet> Translator::parse_class_string_disjunction()
{
    if (!eat('{'))
        return error("invalid escape");
    ClassSet set;
    while (true) {
        std::u32string alternative;
        while (!at_end() && peek() != '|' && peek() != '}') {
            TK_TRY_ASSIGN(c, parse_class_set_character());
            alternative += c;
        }
        if (at_end())
            return error("unterminated class string disjunction");
        // Runs for empty alternatives too: "\q{abc|d|}" adds the string abc, the character d and
        // the empty string.
        add_class_string(set, alternative);
        if (eat('}'))
            break;
        ++m_position; // "|"
    }
    return set;
}

void Translator::add_class_string(ClassSet& set, const std::u32string& string) const
{
    // A single code point counts as a character and not as a string, so "[^\q{a}]" is valid and
    // set operations compare it with ordinary characters.
    if (string.size() == 1) {
        set.characters = set.characters | character_set(string[0]);
        return;
    }
    // Set before the loop, which may return early on a non-ASCII code point; the class still
    // counts as containing strings for the negation check.
    set.may_contain_strings = true;
    std::string ascii;
    for (char32_t c : string) {
        if (m_ignore_case && c == k_long_s)
            c = 's';
        else if (m_ignore_case && c == k_kelvin)
            c = 'k';
        if (c >= 128)
            return; // never matches an ASCII subject
        // Lowercasing when case is ignored lets unite(), intersect() and subtract() compare
        // strings by plain equality: "AB" and "ab" are stored once.
        ascii += m_ignore_case ? tk::url::detail::ascii_lower(static_cast<char>(c)) : static_cast<char>(c);
    }
    if (std::find(set.strings.begin(), set.strings.end(), ascii) == set.strings.end())
        set.strings.push_back(std::move(ascii));
}

// https://tc39.es/ecma262/#prod-ClassSetCharacter
Result<char32_t> Translator::parse_class_set_character()
{
    if (at_end())
        return error("unterminated character class");
    if (eat('\\')) {
        char c = peek();
        // Inside a class \b is a backspace, not a word boundary.
        if (c == 'b') {
            ++m_position;
            return char32_t { 0x08 };
        }
        if (is_class_set_reserved_punctuator(static_cast<unsigned char>(c))) {
            ++m_position;
            return static_cast<char32_t>(c);
        }
        return parse_character_escape();
    }
    char c = peek();
    if (is_class_set_syntax_character(static_cast<unsigned char>(c)))
        return error(concat("invalid character \"", std::string(1, c), "\" in character class"));
    // Only the doubled form is reserved: "[!]" is accepted and "[!!]" is not.
    if (is_class_set_reserved_double_punctuator_character(static_cast<unsigned char>(c)) && peek(1) == c)
        return error("invalid character in character class");
    return next_code_point();
}

void Translator::unite(ClassSet& result, const ClassSet& other)
{
    result.characters = result.characters | other.characters;
    for (const auto& string : other.strings) {
        if (std::find(result.strings.begin(), result.strings.end(), string) == result.strings.end())
            result.strings.push_back(string);
    }
    result.may_contain_strings = result.may_contain_strings || other.may_contain_strings;
}

ClassSet Translator::intersect(const ClassSet& a, const ClassSet& b)
{
    // The flag follows the operands, not the outcome: "[\q{ab}&&\q{cd}]" shares no string but
    // still may not be negated.
    ClassSet result { a.characters & b.characters, {}, a.may_contain_strings && b.may_contain_strings };
    for (const auto& string : a.strings) {
        if (std::find(b.strings.begin(), b.strings.end(), string) != b.strings.end())
            result.strings.push_back(string);
    }
    return result;
}

ClassSet Translator::subtract(const ClassSet& a, const ClassSet& b)
{
    // Subtraction cannot add strings, so only the left side decides the flag, which stays set even
    // if every string is removed.
    ClassSet result { a.characters - b.characters, {}, a.may_contain_strings };
    for (const auto& string : a.strings) {
        if (std::find(b.strings.begin(), b.strings.end(), string) == b.strings.end())
            result.strings.push_back(string);
    }
    return result;
}

} // namespace tk::url::pattern::detail
