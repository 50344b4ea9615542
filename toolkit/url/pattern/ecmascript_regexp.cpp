// The structure of an ECMAScript pattern (https://tc39.es/ecma262/#sec-patterns): disjunctions,
// terms, atoms, groups and escapes, and the writing of the common dialect. Character classes are
// in regexp_character_class.cpp.

#include "ecmascript_regexp.h"

#include "regexp_translator.h"
#include "unicode_data.h"

#include <algorithm>

namespace tk::url::pattern {

namespace detail {

namespace {

// Writes one ASCII code point so that it cannot act as syntax. Letters go out as they are.
// Everything else becomes "\xHH", and digits are included so that they cannot lengthen a
// backreference before them: group 1 followed by a literal "0" gives "\1\x30", not "\10". Just the
// low eight bits are written, so c has to be below 128.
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

} // namespace

// https://tc39.es/ecma262/#prod-SyntaxCharacter
bool is_syntax_character(char32_t c)
{
    // "/" and "-" are not in this list. parse_character_escape adds "/" itself, so outside a class
    // "\/" is accepted and "\-" is an error.
    switch (c) {
    case '^':
    case '$':
    case '\\':
    case '.':
    case '*':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
        return true;
    default:
        return false;
    }
}

// https://tc39.es/ecma262/#prod-Pattern
Result<void> Translator::parse_pattern()
{
    // A disjunction ends at the end of the input or at a ")" that it leaves unread. Inside a group
    // parse_group_rest consumes that ")", so one still standing here has no opening partner.
    TK_TRY(parse_disjunction());
    if (!at_end())
        return error("unmatched \")\"");
    return {};
}

// https://tc39.es/ecma262/#prod-Disjunction
Result<void> Translator::parse_disjunction()
{
    TK_TRY(parse_alternative());
    while (eat('|')) {
        m_out += '|';
        TK_TRY(parse_alternative());
    }
    return {};
}

// https://tc39.es/ecma262/#prod-Alternative
Result<void> Translator::parse_alternative()
{
    // An empty alternative is valid and writes nothing, so "a||b" and "()" pass through unchanged
    // in structure.
    while (!at_end() && peek() != '|' && peek() != ')')
        TK_TRY(parse_term());
    return {};
}

// https://tc39.es/ecma262/#prod-Term (with the `u` and `v` flags no assertion is quantifiable)
Result<void> Translator::parse_term()
{
    // The assertions have to be tried before parse_atom. It would reject "\b" as an unknown escape
    // and "(?=" as an invalid group, and would take "(?<=" for the start of a group name.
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
        // eat has already moved past the three characters, so the opening is copied from just
        // behind the position.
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

    // m_expanded_size is a running estimate of the pattern's size with its repetitions written
    // out. What the atom adds to it is the part a quantifier multiplies. For "(ab){3}" the group,
    // "a" and "b" add 3, and the quantifier makes that 9. Inner quantifiers are already counted,
    // so nested ones multiply.
    std::size_t size_before = m_expanded_size;
    m_atom_group.reset();
    TK_TRY(parse_atom());
    // An atom may add nothing, as "\k<name>" does while m_collecting is set; it still counts as 1.
    std::size_t atom_size = std::max<std::size_t>(m_expanded_size - size_before, 1);
    return parse_quantifier(size_before, atom_size);
}

// Looks at the next character without consuming it. Called after an assertion, so that "^*" or
// "(?=a){2}" is an error.
Result<void> Translator::refuse_quantifier()
{
    char c = peek();
    if (c == '*' || c == '+' || c == '?' || c == '{')
        return error("nothing to repeat");
    return {};
}

// https://tc39.es/ecma262/#prod-Quantifier
Result<void> Translator::parse_quantifier(std::size_t size_before, std::size_t atom_size)
{
    // The factor for the size estimate, not an exact count: "*" counts as 1, "+" as 2 and "{n,}"
    // as n + 1.
    std::size_t repeat = 1;
    // Taken and cleared before any return, so that a later atom cannot inherit this group.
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
        // "{3}" keeps the maximum equal to the minimum. "{3,}" has no digits after the comma and
        // becomes unbounded; "{3,5}" sets both ends.
        std::optional<uint64_t> maximum = minimum;
        bool unbounded = false;
        if (eat(',')) {
            maximum = parse_decimal_digits();
            unbounded = !maximum;
        }
        if (!eat('}'))
            return error("lone \"{\"");
        // The test of unbounded must come first, because maximum holds no value in that case.
        if (!unbounded && *maximum < *minimum)
            return error("numbers out of order in {} quantifier");
        uint64_t largest = unbounded ? *minimum + 1 : *maximum;
        // Compared as 64 bits, before the cast below could cut the number down where std::size_t
        // is narrower.
        if (largest > k_max_expanded_size)
            return error("repetition count too large for this matcher");
        // "{0}" would give a factor of 0, and the overflow check below divides by it.
        repeat = std::max<std::size_t>(static_cast<std::size_t>(largest), 1);
        // "{0,1}" means the same as "?". Other counts that start at 0, such as "{0,2}" or "{0}",
        // are not treated as optional groups.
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
    // Replaces the atom's single count instead of adding to it. The check above bounds this
    // product alone; the one below bounds it together with everything before the atom.
    m_expanded_size = size_before + atom_size * repeat;
    if (m_expanded_size > k_max_expanded_size)
        return error("repetitions expand beyond what this matcher allows");
    return {};
}

// Reads a run of digits, or returns nothing and stays in place if there is none. The value is
// capped at 2^40 after each digit, so a number of any length cannot overflow the multiplication by
// ten.
std::optional<uint64_t> Translator::parse_decimal_digits()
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
Result<void> Translator::parse_atom()
{
    // parse_alternative stops before "|", ")" and the end, and parse_term has taken "^" and "$",
    // so none of them reaches this switch.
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
        TK_TRY_ASSIGN(set, parse_class());
        emit_set(set);
        return {};
    }
    case '\\':
        ++m_position;
        return parse_atom_escape();
    case '*':
    case '+':
    case '?':
        return error("nothing to repeat");
    case '{':
        return error("lone \"{\"");
    case '}':
    case ']':
        return error(concat("lone \"", std::string(1, c), "\""));
    default:
        emit_character(next_code_point());
        return {};
    }
}

// Handles "(?:...)", "(?<name>...)" and plain capturing groups. Lookarounds have been taken by
// parse_term before, so "(?<" here starts a name.
Result<void> Translator::parse_group()
{
    ++m_position; // "("
    if (eat("?:")) {
        m_out += "(?:";
        m_expanded_size += 1;
        return parse_group_rest();
    }
    if (peek() == '?' && peek(1) == '<') {
        m_position += 2;
        TK_TRY_ASSIGN(name, parse_group_name());
        if (m_collecting) {
            if (std::find(m_group_names.begin(), m_group_names.end(), name) != m_group_names.end())
                return error(concat("duplicate group name \"", name, "\""));
            // Keeps the name of group N at index N - 1 by padding unnamed groups with empty
            // strings. In "(a)(?<x>b)" one group has been seen, so the list becomes "", "x" and x
            // is group 2. The padding cannot be mistaken for a name, as parse_group_name rejects
            // empty ones.
            m_group_names.resize(m_captures_seen);
            m_group_names.push_back(name);
        }
    } else if (peek() == '?') {
        // NOTE: also the modifier groups "(?i:...)" of newer ECMAScript editions.
        return error("invalid group");
    }
    // Numbered at the opening parenthesis, before the contents, so an outer group gets a lower
    // number than those inside it. A named group is written as a plain "(", since references to it
    // are written by number.
    unsigned number = ++m_captures_seen;
    m_out += '(';
    m_expanded_size += 1;
    TK_TRY(parse_group_rest());
    // Set after the contents, because the terms inside clear this field. By now m_captures_seen is
    // the number of the last nested group: "((a)b)" gives 1 to 2.
    m_atom_group = OptionalGroup { number, m_captures_seen };
    return {};
}

// Parses the contents and the ")" for groups and lookarounds whose opening has already been read
// and written.
Result<void> Translator::parse_group_rest()
{
    TK_TRY(parse_disjunction());
    if (!eat(')'))
        return error("unterminated group");
    m_out += ')';
    return {};
}

// https://tc39.es/ecma262/#prod-GroupName: "<" RegExpIdentifierName ">", after the "<".
Result<std::string> Translator::parse_group_name()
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
            TK_TRY_ASSIGN(escaped, parse_unicode_escape_after_u());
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
Result<void> Translator::parse_atom_escape()
{
    char c = peek();
    // DecimalEscape: a backreference.
    if (c >= '1' && c <= '9') {
        // All digits are read as one number: "\12" with fewer than 12 groups is an error, not
        // group 1 followed by "2".
        auto number = parse_decimal_digits();
        // A reference may point to a later group, so the number is checked against the total, and
        // not while m_collecting is set.
        if (!m_collecting && *number > m_total_captures)
            return error("invalid escape (backreference to a group that does not exist)");
        emit_backreference(static_cast<unsigned>(*number));
        return {};
    }
    // CharacterClassEscape
    if (c == 'd' || c == 'D' || c == 's' || c == 'S' || c == 'w' || c == 'W' || c == 'p' || c == 'P') {
        TK_TRY_ASSIGN(set, parse_character_class_escape());
        emit_set(set);
        return {};
    }
    // "k" GroupName
    if (c == 'k') {
        ++m_position;
        if (!eat('<'))
            return error("invalid named reference");
        TK_TRY_ASSIGN(name, parse_group_name());
        // The name may belong to a later group, so it is looked up once collecting is over. Until
        // then the reference writes nothing.
        if (!m_collecting) {
            auto it = std::find(m_group_names.begin(), m_group_names.end(), name);
            if (it == m_group_names.end())
                return error("invalid named capture referenced");
            emit_backreference(static_cast<unsigned>(it - m_group_names.begin()) + 1);
        }
        return {};
    }
    TK_TRY_ASSIGN(code_point, parse_character_escape());
    emit_character(code_point);
    return {};
}

// https://tc39.es/ecma262/#prod-CharacterEscape with the `u` flag, after the "\".
Result<char32_t> Translator::parse_character_escape()
{
    if (at_end())
        return error("\\ at end of pattern");
    char c = m_pattern[m_position++];
    switch (c) {
    case 'f':
        return char32_t { 0x0C };
    case 'n':
        return char32_t { 0x0A };
    case 'r':
        return char32_t { 0x0D };
    case 't':
        return char32_t { 0x09 };
    case 'v':
        return char32_t { 0x0B };
    case 'c': {
        char letter = peek();
        if (!tk::url::detail::is_ascii_alpha(static_cast<unsigned char>(letter)))
            return error("invalid unicode escape");
        ++m_position;
        // Both cases give the same control character: "J" is 74 and "j" is 106, and each leaves
        // 10.
        return static_cast<char32_t>(letter % 32);
    }
    case '0':
        // "\0" stands for NUL only when no digit follows, so "\01" is not read as an octal escape.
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
Result<char32_t> Translator::parse_unicode_escape_after_u()
{
    if (eat('{')) {
        uint32_t value = 0;
        std::size_t digits = 0;
        while (tk::url::detail::hex_value(peek()) >= 0) {
            value = value * 16 + static_cast<uint32_t>(tk::url::detail::hex_value(peek()));
            ++m_position;
            ++digits;
            // Checked after each digit, which keeps the multiplication within 32 bits however many
            // digits follow. Leading zeros are accepted.
            if (value > 0x10FFFF)
                return error("invalid unicode escape");
        }
        if (digits == 0 || !eat('}'))
            return error("invalid unicode escape");
        return static_cast<char32_t>(value);
    }
    // Moves the position only when all four digits are there, so a failed try leaves it unchanged.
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
        // No trail followed, so the second escape is left to be read on its own and the lead is
        // returned alone.
        m_position = saved;
    }
    return *lead;
}

// Writes the ASCII characters that c matches. One is written as a bare literal; several, such as
// both cases of a letter under the `i` flag, become a class like "[Aa]"; an empty set becomes
// emit_class's group that matches nothing.
void Translator::emit_character(char32_t c)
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

// A number above m_captures_seen means that the group has not been opened yet. Without engine
// support it becomes an empty group, which a following quantifier can still apply to. A reference
// from inside its own group, as in "(a\1)", is not a forward one.
void Translator::emit_backreference(unsigned number)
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

void Translator::emit_class(AsciiSet set)
{
    if (set.empty()) {
        // Matches nothing, as a group so that a quantifier applies to it.
        m_out += "(?:(?!))";
        return;
    }
    m_out += '[';
    // Each round writes one run of neighbouring characters and jumps past it. The set a, b, c, x
    // gives "[a-cx]". A run of two is written without a hyphen, as "[ab]".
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
void Translator::emit_set(const ClassSet& set)
{
    // The set counts as 1, and each string adds its length below.
    m_expanded_size += 1;
    if (set.strings.empty()) {
        emit_class(set.characters);
        return;
    }
    std::vector<std::string> strings = set.strings;
    std::stable_sort(
        strings.begin(), strings.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    m_out += "(?:";
    bool first = true;
    auto separator = [&] {
        if (!first)
            m_out += '|';
        first = false;
    };
    for (const auto& string : strings) {
        // The empty string matches anywhere, so it is held back for the last alternative; earlier,
        // it would win over the single characters.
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
    // The separator with nothing after it is the empty alternative: the strings "ab" and "" with
    // the character "c" give "(?:ab|[c]|)". If the empty string is all there is, no "|" is written
    // and "(?:)" matches empty.
    if (std::find(strings.begin(), strings.end(), std::string()) != strings.end())
        separator();
    m_out += ')';
}

} // namespace detail

Result<TranslatedRegexp> translate_ecmascript_regexp(
    std::string_view pattern, IgnoreCase ignore_case, const RegexDialect& dialect)
{
    detail::Translator translator(pattern, ignore_case, dialect);
    return translator.run();
}

} // namespace tk::url::pattern
