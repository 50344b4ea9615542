#pragma once

// A set of ASCII code points, 128 bits. Our regular expressions only ever run on ASCII subjects
// (every URL component is canonicalized and percent-encoded before matching), so a character
// class is fully described by the ASCII code points it matches.

#include <bit>
#include <cstdint>

namespace tk::url::pattern {

class AsciiSet {
public:
    constexpr AsciiSet() = default;
    constexpr AsciiSet(uint64_t low, uint64_t high)
        : m_low(low)
        , m_high(high)
    {
    }

    static constexpr AsciiSet all() { return { ~uint64_t { 0 }, ~uint64_t { 0 } }; }
    static constexpr AsciiSet range(char32_t first, char32_t last)
    {
        AsciiSet set;
        for (char32_t c = first; c <= last && c < 128; ++c)
            set.add(c);
        return set;
    }

    constexpr bool contains(char32_t c) const
    {
        if (c >= 128)
            return false;
        return c < 64 ? (m_low >> c) & 1 : (m_high >> (c - 64)) & 1;
    }
    constexpr void add(char32_t c)
    {
        if (c >= 128)
            return;
        if (c < 64)
            m_low |= uint64_t { 1 } << c;
        else
            m_high |= uint64_t { 1 } << (c - 64);
    }
    constexpr bool empty() const { return m_low == 0 && m_high == 0; }
    constexpr int size() const { return std::popcount(m_low) + std::popcount(m_high); }

    constexpr AsciiSet operator|(AsciiSet other) const { return { m_low | other.m_low, m_high | other.m_high }; }
    constexpr AsciiSet operator&(AsciiSet other) const { return { m_low & other.m_low, m_high & other.m_high }; }
    constexpr AsciiSet operator-(AsciiSet other) const { return { m_low & ~other.m_low, m_high & ~other.m_high }; }
    constexpr AsciiSet operator~() const { return { ~m_low, ~m_high }; }
    constexpr bool operator==(const AsciiSet&) const = default;

    // The set closed under ASCII case mapping: what a class matches under the `i` flag, where
    // both sides are compared after simple case folding.
    constexpr AsciiSet case_closed() const
    {
        // Letters sit at 0x41..0x5A and 0x61..0x7A, 32 apart, all in the high word.
        constexpr uint64_t upper = 0x0000000007FFFFFEull; // 'A'..'Z' at bits 1..26 of the high word
        constexpr uint64_t lower = upper << 32; // 'a'..'z'
        uint64_t high = m_high | ((m_high & upper) << 32) | ((m_high & lower) >> 32);
        return { m_low, high };
    }

private:
    uint64_t m_low = 0; // U+0000..U+003F
    uint64_t m_high = 0; // U+0040..U+007F
};

} // namespace tk::url::pattern
