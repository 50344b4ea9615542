#include "toolkit/acl/glob.h"

#include <cstdint>

namespace tk::acl {

namespace {

// One character of UTF-8 text: its code point and its length in bytes. A byte that starts no
// well-formed sequence stands alone, with a value above the code point range so that it equals
// nothing but itself and falls in no range of a set.
struct Character {
    char32_t value;
    size_t length;
};

constexpr char32_t stray_byte_base = 0x110000;

bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

Character character_at(std::string_view text, size_t index)
{
    auto byte = [&](size_t offset) -> unsigned char {
        return index + offset < text.size() ? static_cast<unsigned char>(text[index + offset]) : 0;
    };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return { lead, 1 };
    Character stray { stray_byte_base + lead, 1 };
    // Well-formed sequences as the Unicode Standard's table 3-7 lists them.
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!is_continuation(byte(1)))
            return stray;
        return { (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F), 2 };
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        if (!is_continuation(byte(1), low, high) || !is_continuation(byte(2)))
            return stray;
        return { (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F), 3 };
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        if (!is_continuation(byte(1), low, high) || !is_continuation(byte(2)) || !is_continuation(byte(3)))
            return stray;
        return { (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6)
                | (byte(3) & 0x3F),
            4 };
    }
    return stray;
}

enum class SetScan { Matched, NotMatched, Unclosed, ReversedRange };

struct SetResult {
    SetScan scan;
    size_t end; // index just past the closing "]"
};

// Reads the set that starts with the "[" at `start` and tells whether `candidate` is in it.
SetResult scan_set(std::string_view pattern, size_t start, char32_t candidate)
{
    size_t index = start + 1;
    bool complement = false;
    if (index < pattern.size() && (pattern[index] == '!' || pattern[index] == '^')) {
        complement = true;
        ++index;
    }
    bool in_set = false;
    bool first = true;
    for (;;) {
        if (index >= pattern.size())
            return { SetScan::Unclosed, index };
        if (pattern[index] == ']' && !first)
            break;
        first = false;
        Character low = character_at(pattern, index);
        index += low.length;
        char32_t high = low.value;
        if (index + 1 < pattern.size() && pattern[index] == '-' && pattern[index + 1] != ']') {
            Character upper = character_at(pattern, index + 1);
            index += 1 + upper.length;
            if (upper.value < low.value)
                return { SetScan::ReversedRange, index };
            high = upper.value;
        }
        if (candidate >= low.value && candidate <= high)
            in_set = true;
    }
    return { in_set != complement ? SetScan::Matched : SetScan::NotMatched, index + 1 };
}

} // namespace

Result<Glob> Glob::compile(std::string_view pattern)
{
    bool literal = true;
    for (size_t index = 0; index < pattern.size();) {
        Character character = character_at(pattern, index);
        if (character.value >= stray_byte_base)
            return Error { "the label pattern \"" + std::string(pattern) + "\" is not UTF-8" };
        switch (character.value) {
        case '*':
        case '?':
            literal = false;
            break;
        case '[': {
            literal = false;
            SetResult set = scan_set(pattern, index, 0);
            if (set.scan == SetScan::Unclosed)
                return Error { "the label pattern \"" + std::string(pattern) + "\" opens a set it does not close" };
            if (set.scan == SetScan::ReversedRange)
                return Error { "the label pattern \"" + std::string(pattern) + "\" has a reversed range" };
            index = set.end;
            continue;
        }
        default:
            break;
        }
        index += character.length;
    }
    return Glob(std::string(pattern), literal);
}

bool Glob::matches(std::string_view label) const
{
    if (m_literal)
        return label == m_text;

    std::string_view pattern = m_text;
    size_t p = 0;
    size_t t = 0;
    // Where the last "*" seen resumes in the pattern and how much of the label it has taken so far.
    // Going back to the last star alone is enough: an earlier star can never do better.
    size_t star_resume = std::string_view::npos;
    size_t star_label = 0;

    while (t < label.size()) {
        if (p < pattern.size()) {
            if (pattern[p] == '*') {
                star_resume = ++p;
                star_label = t;
                continue;
            }
            Character character = character_at(label, t);
            if (pattern[p] == '?') {
                ++p;
                t += character.length;
                continue;
            }
            if (pattern[p] == '[') {
                SetResult set = scan_set(pattern, p, character.value);
                if (set.scan == SetScan::Matched) {
                    p = set.end;
                    t += character.length;
                    continue;
                }
            } else {
                Character expected = character_at(pattern, p);
                if (expected.value == character.value) {
                    p += expected.length;
                    t += character.length;
                    continue;
                }
            }
        }
        if (star_resume == std::string_view::npos)
            return false;
        // Let the last star take one more character and try again from just after it.
        star_label += character_at(label, star_label).length;
        t = star_label;
        p = star_resume;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace tk::acl
