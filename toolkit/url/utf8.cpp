/*
 * Converts between code points and UTF-8 bytes and detects or repairs ill-formed input. Validation
 * and sanitizing both step through the text with one sequence measurer, so they agree on what is
 * well-formed. Its signed result carries the verdict in the sign and the distance to advance in
 * the magnitude.
 */
#include "code_points.h"

namespace tk::url::detail {

void append_utf8(std::string& out, char32_t c)
{
    // Takes c to be a scalar value. U+20AC falls in the three-byte branch: 0xE0|2, 0x80|2,
    // 0x80|0x2C give E2 82 AC.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Length of the well-formed sequence at s[i], or the length of its maximal ill-formed subpart
// (at least 1) negated. https://encoding.spec.whatwg.org/#utf-8-decoder
int sequence_length(std::string_view s, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    int needed = 0;
    // Narrowed for the second byte only: E0 80 and F0 80 would be overlong, ED A0 a surrogate, F4
    // 90 above U+10FFFF.
    unsigned char lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        needed = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        needed = 2;
        if (b0 == 0xE0)
            lower = 0xA0;
        if (b0 == 0xED)
            upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        needed = 3;
        if (b0 == 0xF0)
            lower = 0x90;
        if (b0 == 0xF4)
            upper = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k <= needed; ++k) {
        // The offending byte is not counted: E2 82 41 gives -2, and 41 is then read afresh.
        if (i + k >= s.size())
            return -k;
        unsigned char b = byte(i + k);
        if (b < lower || b > upper)
            return -k;
        // Later continuation bytes have the full range again.
        lower = 0x80;
        upper = 0xBF;
    }
    return needed + 1;
}

} // namespace

bool is_valid_utf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        int n = sequence_length(s, i);
        if (n < 0)
            return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string utf8_sanitize(std::string_view s)
{
    std::string out;
    // A stray byte grows to three, so output can exceed the input's size.
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        int n = sequence_length(s, i);
        if (n > 0) {
            out.append(s.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

} // namespace tk::url::detail
