#include "ecmascript_regexp.h"

#include "ascii_set.h"
#include "toolkit/url/code_points.h"
#include "unicode_data.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tk::url::pattern {

namespace {

// NOTE: ECMAScript puts no limit on repetition counts. std::regex builds its automaton by copying
// the repeated part once per count, so "(?:a{1000}){1000}" would need a million states; a
// pattern whose repetitions multiply beyond this size is refused instead.
constexpr std::size_t k_max_expanded_size = 100'000;

constexpr char32_t k_long_s = 0x017F; // simple case folding maps it to "s"
constexpr char32_t k_kelvin = 0x212A; // simple case folding maps it to "k"

// A character class (or class set operand) reduced to what it matches in ASCII subjects.
struct ClassSet {
    AsciiSet characters;
    // Strings of a length other than 1 (from \q{...}), ASCII only, folded to lower case under `i`.
    std::vector<std::string> strings;
    // The static semantics MayContainStrings, which decides whether the class may be negated.
    bool may_contain_strings = false;
};

bool is_syntax_character(char32_t c)
{
    switch (c) {
    case '^': case '$': case '\\': case '.': case '*': case '+': case '?': case '(': case ')':
    case '[': case ']': case '{': case '}': case '|':
        return true;
    default:
        return false;
    }
}

// https://tc39.es/ecma262/#prod-ClassSetSyntaxCharacter
bool is_class_set_syntax_character(char32_t c)
{
    switch (c) {
    case '(': case ')': case '[': case ']': case '{': case '}': case '/': case '-': case '\\': case '|':
        return true;
    default:
        return false;
    }
}

// https://tc39.es/ecma262/#prod-ClassSetReservedDoublePunctuator (each doubled)
bool is_class_set_reserved_double_punctuator_character(char32_t c)
{
    switch (c) {
    case '&': case '!': case '#': case '$': case '%': case '*': case '+': case ',': case '.': case ':':
    case ';': case '<': case '=': case '>': case '?': case '@': case '^': case '`': case '~':
        return true;
    default:
        return false;
    }
}

// https://tc39.es/ecma262/#prod-ClassSetReservedPunctuator
bool is_class_set_reserved_punctuator(char32_t c)
{
    switch (c) {
    case '&': case '-': case '!': case '#': case '%': case ',': case ':': case ';': case '<': case '=':
    case '>': case '@': case '`': case '~':
        return true;
    default:
        return false;
    }
}

AsciiSet digit_set() { return AsciiSet::range('0', '9'); }
AsciiSet space_set()
{
    // WhiteSpace and LineTerminator, ASCII members: TAB, LF, VT, FF, CR, SPACE.
    AsciiSet set = AsciiSet::range(0x09, 0x0D);
    set.add(0x20);
    return set;
}
AsciiSet word_set()
{
    AsciiSet set = AsciiSet::range('a', 'z') | AsciiSet::range('A', 'Z') | digit_set();
    set.add('_');
    return set;
}

void append_literal(std::string& out, char32_t c)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    if (tk::url::detail::is_ascii_alpha(c)) {
        out += static_cast<char>(c);
        return;
    }
    out += "\\x";
    out += hex[(c >> 4) & 0xF];
    out += hex[c & 0xF];
}

class Translator {
public:
    Translator(std::string_view pattern, IgnoreCase ignore_case, const RegexDialect& dialect)
        : m_pattern(pattern)
        , m_ignore_case(ignore_case == IgnoreCase::Yes)
        , m_dialect(dialect)
    {
    }

    // The first pass collects the group names and the number of capturing groups, which
    // backreferences may name before the group appears; the second checks and writes.
    Result<TranslatedRegexp> run()
    {
        m_collecting = true;
        TK_TRY(parse_pattern());
        m_collecting = false;
        m_total_captures = m_captures_seen;
        m_captures_seen = 0;
        m_position = 0;
        m_out.clear();
        m_expanded_size = 0;
        TK_TRY(parse_pattern());
        return TranslatedRegexp { std::move(m_out), m_total_captures, std::move(m_optional_groups) };
    }

private:
    Error error(std::string_view what) const
    {
        return pattern_error(concat("invalid regular expression /", m_pattern, "/: ", what));
    }

    bool at_end() const { return m_position >= m_pattern.size(); }
    char peek(std::size_t ahead = 0) const
    {
        return m_position + ahead < m_pattern.size() ? m_pattern[m_position + ahead] : '\0';
    }
    bool eat(char c)
    {
        if (at_end() || m_pattern[m_position] != c)
            return false;
        ++m_position;
        return true;
    }
    bool eat(std::string_view text)
    {
        if (m_pattern.substr(m_position, text.size()) != text)
            return false;
        m_position += text.size();
        return true;
    }
    char32_t next_code_point()
    {
        return tk::url::detail::decode_utf8_at(m_pattern, m_position);
    }

    // https://tc39.es/ecma262/#prod-Pattern
    Result<void> parse_pattern()
    {
        TK_TRY(parse_disjunction());
        if (!at_end())
            return error("unmatched \")\"");
        return {};
    }

    // https://tc39.es/ecma262/#prod-Disjunction
    Result<void> parse_disjunction()
    {
        TK_TRY(parse_alternative());
        while (eat('|')) {
            m_out += '|';
            TK_TRY(parse_alternative());
        }
        return {};
    }

    // https://tc39.es/ecma262/#prod-Alternative
    Result<void> parse_alternative()
    {
        while (!at_end() && peek() != '|' && peek() != ')')
            TK_TRY(parse_term());
        return {};
    }

    // https://tc39.es/ecma262/#prod-Term (with the `u` and `v` flags no assertion is quantifiable)
    Result<void> parse_term()
    {
        if (eat('^')) {
            m_out += '^';
            return refuse_quantifier();
        }
        if (eat('$')) {
            m_out += '$';
            return refuse_quantifier();
        }
        if (eat("\\b")) {
            m_out += "\\b";
            return refuse_quantifier();
        }
        if (eat("\\B")) {
            m_out += "\\B";
            return refuse_quantifier();
        }
        if (eat("(?=") || eat("(?!")) {
            m_out += m_pattern.substr(m_position - 3, 3);
            TK_TRY(parse_group_rest());
            return refuse_quantifier();
        }
        if (eat("(?<=") || eat("(?<!")) {
            if (!m_dialect.lookbehind)
                return error("lookbehind assertions are not supported by this regular expression engine");
            m_out += m_pattern.substr(m_position - 4, 4);
            TK_TRY(parse_group_rest());
            return refuse_quantifier();
        }

        std::size_t size_before = m_expanded_size;
        m_atom_group.reset();
        TK_TRY(parse_atom());
        std::size_t atom_size = std::max<std::size_t>(m_expanded_size - size_before, 1);
        return parse_quantifier(size_before, atom_size);
    }

    Result<void> refuse_quantifier()
    {
        char c = peek();
        if (c == '*' || c == '+' || c == '?' || c == '{')
            return error("nothing to repeat");
        return {};
    }

    // https://tc39.es/ecma262/#prod-Quantifier
    Result<void> parse_quantifier(std::size_t size_before, std::size_t atom_size)
    {
        std::size_t repeat = 1;
        std::optional<OptionalGroup> atom_group = m_atom_group;
        m_atom_group.reset();
        bool optional = false;
        if (eat('*')) {
            m_out += '*';
        } else if (eat('+')) {
            m_out += '+';
            repeat = 2;
        } else if (eat('?')) {
            m_out += '?';
            optional = true;
        } else if (peek() == '{') {
            ++m_position;
            auto minimum = parse_decimal_digits();
            if (!minimum)
                return error("lone \"{\"");
            std::optional<uint64_t> maximum = minimum;
            bool unbounded = false;
            if (eat(',')) {
                maximum = parse_decimal_digits();
                unbounded = !maximum;
            }
            if (!eat('}'))
                return error("lone \"{\"");
            if (!unbounded && *maximum < *minimum)
                return error("numbers out of order in {} quantifier");
            uint64_t largest = unbounded ? *minimum + 1 : *maximum;
            if (largest > k_max_expanded_size)
                return error("repetition count too large for this matcher");
            repeat = std::max<std::size_t>(static_cast<std::size_t>(largest), 1);
            optional = *minimum == 0 && !unbounded && *maximum == 1;
            m_out += '{';
            m_out += std::to_string(*minimum);
            if (unbounded)
                m_out += ',';
            else if (*maximum != *minimum)
                m_out += ',' + std::to_string(*maximum);
            m_out += '}';
        } else {
            return {};
        }
        if (eat('?'))
            m_out += '?';
        if (optional && atom_group && !m_collecting)
            m_optional_groups.push_back(*atom_group);
        // Saturating: atom_size * repeat may not overflow before the check.
        if (atom_size > k_max_expanded_size / repeat)
            return error("repetitions expand beyond what this matcher allows");
        m_expanded_size = size_before + atom_size * repeat;
        if (m_expanded_size > k_max_expanded_size)
            return error("repetitions expand beyond what this matcher allows");
        return {};
    }

    std::optional<uint64_t> parse_decimal_digits()
    {
        if (!tk::url::detail::is_ascii_digit(static_cast<unsigned char>(peek())))
            return std::nullopt;
        uint64_t value = 0;
        while (tk::url::detail::is_ascii_digit(static_cast<unsigned char>(peek()))) {
            value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(peek() - '0'), uint64_t { 1 } << 40);
            ++m_position;
        }
        return value;
    }

    // https://tc39.es/ecma262/#prod-Atom
    Result<void> parse_atom()
    {
        char c = peek();
        switch (c) {
        case '.': {
            ++m_position;
            // Any code point but a LineTerminator; U+2028 and U+2029 are not ASCII.
            AsciiSet dot = AsciiSet::all();
            dot = dot - AsciiSet::range('\n', '\n') - AsciiSet::range('\r', '\r');
            emit_set(ClassSet { dot, {}, false });
            return {};
        }
        case '(':
            return parse_group();
        case '[': {
            TK_PATTERN_TRY_ASSIGN(set, parse_class());
            emit_set(set);
            return {};
        }
        case '\\':
            ++m_position;
            return parse_atom_escape();
        case '*': case '+': case '?':
            return error("nothing to repeat");
        case '{':
            return error("lone \"{\"");
        case '}': case ']':
            return error(concat("lone \"", std::string(1, c), "\""));
        default:
            emit_character(next_code_point());
            return {};
        }
    }

    Result<void> parse_group()
    {
        ++m_position; // "("
        if (eat("?:")) {
            m_out += "(?:";
            m_expanded_size += 1;
            return parse_group_rest();
        }
        if (peek() == '?' && peek(1) == '<') {
            m_position += 2;
            TK_PATTERN_TRY_ASSIGN(name, parse_group_name());
            if (m_collecting) {
                if (std::find(m_group_names.begin(), m_group_names.end(), name) != m_group_names.end())
                    return error(concat("duplicate group name \"", name, "\""));
                m_group_names.resize(m_captures_seen);
                m_group_names.push_back(name);
            }
        } else if (peek() == '?') {
            // NOTE: also the modifier groups "(?i:...)" of newer ECMAScript editions.
            return error("invalid group");
        }
        unsigned number = ++m_captures_seen;
        m_out += '(';
        m_expanded_size += 1;
        TK_TRY(parse_group_rest());
        m_atom_group = OptionalGroup { number, m_captures_seen };
        return {};
    }

    Result<void> parse_group_rest()
    {
        TK_TRY(parse_disjunction());
        if (!eat(')'))
            return error("unterminated group");
        m_out += ')';
        return {};
    }

    // https://tc39.es/ecma262/#prod-GroupName: "<" RegExpIdentifierName ">", after the "<".
    Result<std::string> parse_group_name()
    {
        std::string name;
        bool first = true;
        while (true) {
            if (at_end())
                return error("invalid capture group name");
            if (eat('>'))
                break;
            char32_t code_point;
            if (eat('\\')) {
                if (!eat('u'))
                    return error("invalid capture group name");
                TK_PATTERN_TRY_ASSIGN(escaped, parse_unicode_escape_after_u());
                code_point = escaped;
            } else {
                code_point = next_code_point();
            }
            if (!is_valid_name_code_point(code_point, first))
                return error("invalid capture group name");
            tk::url::detail::append_utf8(name, code_point);
            first = false;
        }
        if (name.empty())
            return error("invalid capture group name");
        return name;
    }

    // https://tc39.es/ecma262/#prod-AtomEscape, after the "\".
    Result<void> parse_atom_escape()
    {
        char c = peek();
        // DecimalEscape: a backreference.
        if (c >= '1' && c <= '9') {
            auto number = parse_decimal_digits();
            if (!m_collecting && *number > m_total_captures)
                return error("invalid escape (backreference to a group that does not exist)");
            emit_backreference(static_cast<unsigned>(*number));
            return {};
        }
        // CharacterClassEscape
        if (c == 'd' || c == 'D' || c == 's' || c == 'S' || c == 'w' || c == 'W' || c == 'p' || c == 'P') {
            TK_PATTERN_TRY_ASSIGN(set, parse_character_class_escape());
            emit_set(set);
            return {};
        }
        // "k" GroupName
        if (c == 'k') {
            ++m_position;
            if (!eat('<'))
                return error("invalid named reference");
            TK_PATTERN_TRY_ASSIGN(name, parse_group_name());
            if (!m_collecting) {
                auto it = std::find(m_group_names.begin(), m_group_names.end(), name);
                if (it == m_group_names.end())
                    return error("invalid named capture referenced");
                emit_backreference(static_cast<unsigned>(it - m_group_names.begin()) + 1);
            }
            return {};
        }
        TK_PATTERN_TRY_ASSIGN(code_point, parse_character_escape());
        emit_character(code_point);
        return {};
    }

    // https://tc39.es/ecma262/#prod-CharacterEscape with the `u` flag, after the "\".
    Result<char32_t> parse_character_escape()
    {
        if (at_end())
            return error("\\ at end of pattern");
        char c = m_pattern[m_position++];
        switch (c) {
        case 'f': return char32_t { 0x0C };
        case 'n': return char32_t { 0x0A };
        case 'r': return char32_t { 0x0D };
        case 't': return char32_t { 0x09 };
        case 'v': return char32_t { 0x0B };
        case 'c': {
            char letter = peek();
            if (!tk::url::detail::is_ascii_alpha(static_cast<unsigned char>(letter)))
                return error("invalid unicode escape");
            ++m_position;
            return static_cast<char32_t>(letter % 32);
        }
        case '0':
            if (tk::url::detail::is_ascii_digit(static_cast<unsigned char>(peek())))
                return error("invalid decimal escape");
            return char32_t { 0 };
        case 'x': {
            int high = tk::url::detail::hex_value(peek());
            int low = tk::url::detail::hex_value(peek(1));
            if (high < 0 || low < 0)
                return error("invalid escape");
            m_position += 2;
            return static_cast<char32_t>(high * 16 + low);
        }
        case 'u':
            return parse_unicode_escape_after_u();
        default:
            // IdentityEscape with the `u` flag: a SyntaxCharacter or "/".
            if (is_syntax_character(static_cast<unsigned char>(c)) || c == '/')
                return static_cast<char32_t>(static_cast<unsigned char>(c));
            return error(concat("invalid escape \"\\", std::string(1, c), "\""));
        }
    }

    // https://tc39.es/ecma262/#prod-RegExpUnicodeEscapeSequence with the `u` flag, after "\u".
    Result<char32_t> parse_unicode_escape_after_u()
    {
        if (eat('{')) {
            uint32_t value = 0;
            std::size_t digits = 0;
            while (tk::url::detail::hex_value(peek()) >= 0) {
                value = value * 16 + static_cast<uint32_t>(tk::url::detail::hex_value(peek()));
                ++m_position;
                ++digits;
                if (value > 0x10FFFF)
                    return error("invalid unicode escape");
            }
            if (digits == 0 || !eat('}'))
                return error("invalid unicode escape");
            return static_cast<char32_t>(value);
        }
        auto four_hex = [this]() -> std::optional<char32_t> {
            uint32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                int digit = tk::url::detail::hex_value(peek(i));
                if (digit < 0)
                    return std::nullopt;
                value = value * 16 + static_cast<uint32_t>(digit);
            }
            m_position += 4;
            return static_cast<char32_t>(value);
        };
        auto lead = four_hex();
        if (!lead)
            return error("invalid unicode escape");
        // A lead surrogate followed by an escaped trail surrogate is one code point.
        if (*lead >= 0xD800 && *lead <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
            std::size_t saved = m_position;
            m_position += 2;
            auto trail = four_hex();
            if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF)
                return static_cast<char32_t>(0x10000 + ((*lead - 0xD800) << 10) + (*trail - 0xDC00));
            m_position = saved;
        }
        return *lead;
    }

    // https://tc39.es/ecma262/#prod-CharacterClassEscape, at the letter after the "\".
    Result<ClassSet> parse_character_class_escape()
    {
        char c = m_pattern[m_position++];
        switch (c) {
        case 'd': return ClassSet { digit_set(), {}, false };
        case 'D': return ClassSet { ~digit_set(), {}, false };
        case 's': return ClassSet { space_set(), {}, false };
        case 'S': return ClassSet { ~space_set(), {}, false };
        case 'w': return ClassSet { word_set(), {}, false };
        case 'W': return ClassSet { ~word_set(), {}, false };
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
        std::string_view expression = m_pattern.substr(start, m_position - 1 - start);
        std::string_view name;
        std::string_view value = expression;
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
        AsciiSet members = fold(property->members);
        return ClassSet { negated ? ~members : members, {}, property->of_strings };
    }

    AsciiSet fold(AsciiSet set) const { return m_ignore_case ? set.case_closed() : set; }

    // What one code point matches in ASCII subjects.
    AsciiSet character_set(char32_t c) const
    {
        AsciiSet set;
        if (c < 128) {
            set.add(c);
            return fold(set);
        }
        if (m_ignore_case && c == k_long_s)
            return AsciiSet::range('s', 's').case_closed();
        if (m_ignore_case && c == k_kelvin)
            return AsciiSet::range('k', 'k').case_closed();
        return set;
    }

    // https://tc39.es/ecma262/#prod-CharacterClass with the `v` flag.
    Result<ClassSet> parse_class()
    {
        ++m_position; // "["
        bool negated = eat('^');
        TK_PATTERN_TRY_ASSIGN(set, parse_class_set_expression());
        if (!eat(']'))
            return error("unterminated character class");
        if (!negated)
            return set;
        if (set.may_contain_strings)
            return error("negated character class may contain strings");
        return ClassSet { ~set.characters, {}, false };
    }

    bool at_class_operator() const
    {
        return (peek() == '&' && peek(1) == '&') || (peek() == '-' && peek(1) == '-');
    }

    // https://tc39.es/ecma262/#prod-ClassSetExpression
    Result<ClassSet> parse_class_set_expression()
    {
        if (peek() == ']')
            return ClassSet {};
        bool first_is_operand = false;
        TK_PATTERN_TRY_ASSIGN(first, parse_class_union_item(first_is_operand));

        // ClassIntersection and ClassSubtraction.
        if (at_class_operator()) {
            if (!first_is_operand)
                return error("invalid set operation in character class");
            char op = peek();
            ClassSet result = std::move(first);
            while (peek() == op && peek(1) == op) {
                m_position += 2;
                if (op == '&' && peek() == '&')
                    return error("invalid character in character class");
                TK_PATTERN_TRY_ASSIGN(operand, parse_class_set_operand());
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
        while (!at_end() && peek() != ']') {
            if (at_class_operator())
                return error("invalid set operation in character class");
            bool is_operand = false;
            TK_PATTERN_TRY_ASSIGN(item, parse_class_union_item(is_operand));
            unite(result, item);
        }
        return result;
    }

    // A ClassSetRange or a ClassSetOperand.
    Result<ClassSet> parse_class_union_item(bool& is_operand)
    {
        is_operand = true;
        if (peek() == '[' || (peek() == '\\' && std::string_view("dDsSwWpPq").find(peek(1)) != std::string_view::npos))
            return parse_class_set_operand();
        TK_PATTERN_TRY_ASSIGN(low, parse_class_set_character());
        if (peek() != '-' || peek(1) == '-')
            return ClassSet { character_set(low), {}, false };
        ++m_position; // "-"
        is_operand = false;
        TK_PATTERN_TRY_ASSIGN(high, parse_class_set_character());
        if (low > high)
            return error("range out of order in character class");
        AsciiSet set = fold(AsciiSet::range(low, std::min<char32_t>(high, 127)));
        if (m_ignore_case && low <= k_long_s && k_long_s <= high)
            set = set | character_set(k_long_s);
        if (m_ignore_case && low <= k_kelvin && k_kelvin <= high)
            set = set | character_set(k_kelvin);
        return ClassSet { set, {}, false };
    }

    // https://tc39.es/ecma262/#prod-ClassSetOperand
    Result<ClassSet> parse_class_set_operand()
    {
        if (peek() == '[')
            return parse_class();
        if (peek() == '\\' && peek(1) == 'q') {
            m_position += 2;
            return parse_class_string_disjunction();
        }
        if (peek() == '\\' && std::string_view("dDsSwWpP").find(peek(1)) != std::string_view::npos) {
            ++m_position;
            return parse_character_class_escape();
        }
        TK_PATTERN_TRY_ASSIGN(c, parse_class_set_character());
        return ClassSet { character_set(c), {}, false };
    }

    // https://tc39.es/ecma262/#prod-ClassStringDisjunction, after "\q".
    Result<ClassSet> parse_class_string_disjunction()
    {
        if (!eat('{'))
            return error("invalid escape");
        ClassSet set;
        while (true) {
            std::u32string alternative;
            while (!at_end() && peek() != '|' && peek() != '}') {
                TK_PATTERN_TRY_ASSIGN(c, parse_class_set_character());
                alternative += c;
            }
            if (at_end())
                return error("unterminated class string disjunction");
            add_class_string(set, alternative);
            if (eat('}'))
                break;
            ++m_position; // "|"
        }
        return set;
    }

    void add_class_string(ClassSet& set, const std::u32string& string) const
    {
        if (string.size() == 1) {
            set.characters = set.characters | character_set(string[0]);
            return;
        }
        set.may_contain_strings = true;
        std::string ascii;
        for (char32_t c : string) {
            if (m_ignore_case && c == k_long_s)
                c = 's';
            else if (m_ignore_case && c == k_kelvin)
                c = 'k';
            if (c >= 128)
                return; // never matches an ASCII subject
            ascii += m_ignore_case ? tk::url::detail::ascii_lower(static_cast<char>(c)) : static_cast<char>(c);
        }
        if (std::find(set.strings.begin(), set.strings.end(), ascii) == set.strings.end())
            set.strings.push_back(std::move(ascii));
    }

    // https://tc39.es/ecma262/#prod-ClassSetCharacter
    Result<char32_t> parse_class_set_character()
    {
        if (at_end())
            return error("unterminated character class");
        if (eat('\\')) {
            char c = peek();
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
        if (is_class_set_reserved_double_punctuator_character(static_cast<unsigned char>(c)) && peek(1) == c)
            return error("invalid character in character class");
        return next_code_point();
    }

    static void unite(ClassSet& result, const ClassSet& other)
    {
        result.characters = result.characters | other.characters;
        for (const auto& string : other.strings) {
            if (std::find(result.strings.begin(), result.strings.end(), string) == result.strings.end())
                result.strings.push_back(string);
        }
        result.may_contain_strings = result.may_contain_strings || other.may_contain_strings;
    }

    static ClassSet intersect(const ClassSet& a, const ClassSet& b)
    {
        ClassSet result { a.characters & b.characters, {}, a.may_contain_strings && b.may_contain_strings };
        for (const auto& string : a.strings) {
            if (std::find(b.strings.begin(), b.strings.end(), string) != b.strings.end())
                result.strings.push_back(string);
        }
        return result;
    }

    static ClassSet subtract(const ClassSet& a, const ClassSet& b)
    {
        ClassSet result { a.characters - b.characters, {}, a.may_contain_strings };
        for (const auto& string : a.strings) {
            if (std::find(b.strings.begin(), b.strings.end(), string) == b.strings.end())
                result.strings.push_back(string);
        }
        return result;
    }

    void emit_character(char32_t c)
    {
        m_expanded_size += 1;
        AsciiSet set = character_set(c);
        if (set.size() == 1) {
            for (char32_t k = 0; k < 128; ++k) {
                if (set.contains(k))
                    append_literal(m_out, k);
            }
            return;
        }
        emit_class(set);
    }

    void emit_backreference(unsigned number)
    {
        m_expanded_size += 1;
        if (number > m_captures_seen && !m_dialect.forward_references) {
            m_out += "(?:)";
            return;
        }
        m_out += m_dialect.backreference_open;
        m_out += std::to_string(number);
        m_out += m_dialect.backreference_close;
    }

    void emit_class(AsciiSet set)
    {
        if (set.empty()) {
            // Matches nothing, as a group so that a quantifier applies to it.
            m_out += "(?:(?!))";
            return;
        }
        m_out += '[';
        for (char32_t c = 0; c < 128;) {
            if (!set.contains(c)) {
                ++c;
                continue;
            }
            char32_t last = c;
            while (last + 1 < 128 && set.contains(last + 1))
                ++last;
            append_literal(m_out, c);
            if (last > c) {
                if (last > c + 1)
                    m_out += '-';
                append_literal(m_out, last);
            }
            c = last + 1;
        }
        m_out += ']';
    }

    // A class with strings matches the longest string first, as ECMAScript tries them.
    void emit_set(const ClassSet& set)
    {
        m_expanded_size += 1;
        if (set.strings.empty()) {
            emit_class(set.characters);
            return;
        }
        std::vector<std::string> strings = set.strings;
        std::stable_sort(strings.begin(), strings.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        m_out += "(?:";
        bool first = true;
        auto separator = [&] {
            if (!first)
                m_out += '|';
            first = false;
        };
        for (const auto& string : strings) {
            if (string.empty())
                continue;
            separator();
            for (char c : string)
                append_literal(m_out, static_cast<unsigned char>(c));
            m_expanded_size += string.size();
        }
        if (!set.characters.empty()) {
            separator();
            emit_class(set.characters);
        }
        if (std::find(strings.begin(), strings.end(), std::string()) != strings.end())
            separator();
        m_out += ')';
    }

    std::string_view m_pattern;
    bool m_ignore_case;
    const RegexDialect& m_dialect;
    bool m_collecting = true;
    std::size_t m_position = 0;
    std::string m_out;
    std::size_t m_expanded_size = 0;
    unsigned m_captures_seen = 0;
    unsigned m_total_captures = 0;
    // The capturing group the atom just parsed is, with the groups nested in it.
    std::optional<OptionalGroup> m_atom_group;
    std::vector<OptionalGroup> m_optional_groups;
    // The name of each capturing group by number − 1, empty for an unnamed group.
    std::vector<std::string> m_group_names;
};

} // namespace

Result<TranslatedRegexp> translate_ecmascript_regexp(std::string_view pattern, IgnoreCase ignore_case,
                                                     const RegexDialect& dialect)
{
    Translator translator(pattern, ignore_case, dialect);
    return translator.run();
}

} // namespace tk::url::pattern
