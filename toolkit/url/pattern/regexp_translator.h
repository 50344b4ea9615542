#pragma once

// The parser behind translate_ecmascript_regexp(), shared by ecmascript_regexp.cpp (the pattern
// structure) and regexp_character_class.cpp (character classes). Internal to this folder.

#include "ascii_set.h"
#include "ecmascript_regexp.h"

#include "toolkit/url/code_points.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk::url::pattern::detail {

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

// https://tc39.es/ecma262/#prod-SyntaxCharacter
bool is_syntax_character(char32_t c);

// Reads an ECMAScript pattern with the `v` flag and writes it in the common dialect.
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
    char32_t next_code_point() { return tk::url::detail::decode_utf8_at(m_pattern, m_position); }

    // https://tc39.es/ecma262/#prod-Pattern
    Result<void> parse_pattern();

    // https://tc39.es/ecma262/#prod-Disjunction
    Result<void> parse_disjunction();

    // https://tc39.es/ecma262/#prod-Alternative
    Result<void> parse_alternative();

    // https://tc39.es/ecma262/#prod-Term (with the `u` and `v` flags no assertion is quantifiable)
    Result<void> parse_term();

    Result<void> refuse_quantifier();

    // https://tc39.es/ecma262/#prod-Quantifier
    Result<void> parse_quantifier(std::size_t size_before, std::size_t atom_size);

    std::optional<uint64_t> parse_decimal_digits();

    // https://tc39.es/ecma262/#prod-Atom
    Result<void> parse_atom();

    Result<void> parse_group();

    Result<void> parse_group_rest();

    // https://tc39.es/ecma262/#prod-GroupName: "<" RegExpIdentifierName ">", after the "<".
    Result<std::string> parse_group_name();

    // https://tc39.es/ecma262/#prod-AtomEscape, after the "\".
    Result<void> parse_atom_escape();

    // https://tc39.es/ecma262/#prod-CharacterEscape with the `u` flag, after the "\".
    Result<char32_t> parse_character_escape();

    // https://tc39.es/ecma262/#prod-RegExpUnicodeEscapeSequence with the `u` flag, after "\u".
    Result<char32_t> parse_unicode_escape_after_u();

    // https://tc39.es/ecma262/#prod-CharacterClassEscape, at the letter after the "\".
    Result<ClassSet> parse_character_class_escape();

    AsciiSet fold(AsciiSet set) const { return m_ignore_case ? set.case_closed() : set; }

    // What one code point matches in ASCII subjects.
    AsciiSet character_set(char32_t c) const;

    // https://tc39.es/ecma262/#prod-CharacterClass with the `v` flag.
    Result<ClassSet> parse_class();

    bool at_class_operator() const;

    // https://tc39.es/ecma262/#prod-ClassSetExpression
    Result<ClassSet> parse_class_set_expression();

    // A ClassSetRange or a ClassSetOperand.
    Result<ClassSet> parse_class_union_item(bool& is_operand);

    // https://tc39.es/ecma262/#prod-ClassSetOperand
    Result<ClassSet> parse_class_set_operand();

    // https://tc39.es/ecma262/#prod-ClassStringDisjunction, after "\q".
    Result<ClassSet> parse_class_string_disjunction();

    void add_class_string(ClassSet& set, const std::u32string& string) const;

    // https://tc39.es/ecma262/#prod-ClassSetCharacter
    Result<char32_t> parse_class_set_character();

    static void unite(ClassSet& result, const ClassSet& other);

    static ClassSet intersect(const ClassSet& a, const ClassSet& b);

    static ClassSet subtract(const ClassSet& a, const ClassSet& b);

    void emit_character(char32_t c);

    void emit_backreference(unsigned number);

    void emit_class(AsciiSet set);

    // A class with strings matches the longest string first, as ECMAScript tries them.
    void emit_set(const ClassSet& set);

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

} // namespace tk::url::pattern::detail
