#pragma once

// Code point classes of the Infra Standard and the URL Standard, and UTF-8 helpers.
// Internal to toolkit/url.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tk::url::detail {

// https://infra.spec.whatwg.org/#ascii-alpha
constexpr bool is_ascii_alpha(char32_t c)
{
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
// https://infra.spec.whatwg.org/#ascii-digit
constexpr bool is_ascii_digit(char32_t c)
{
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alphanumeric(char32_t c)
{
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
// https://infra.spec.whatwg.org/#ascii-hex-digit
constexpr bool is_ascii_hex_digit(char32_t c)
{
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
// https://infra.spec.whatwg.org/#c0-control-or-space
constexpr bool is_c0_control_or_space(char32_t c)
{
    return c <= 0x20;
}
// https://infra.spec.whatwg.org/#ascii-tab-or-newline
constexpr bool is_ascii_tab_or_newline(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\r';
}
constexpr char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}

constexpr int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr bool is_forbidden_host_code_point(char32_t c)
{
    switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x20:
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
constexpr bool is_forbidden_domain_code_point(char32_t c)
{
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// https://url.spec.whatwg.org/#url-code-points (U+0025 is not one of them).
constexpr bool is_url_code_point(char32_t c)
{
    if (is_ascii_alphanumeric(c))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
    case '_':
    case '~':
        return true;
    default:
        break;
    }
    if (c < 0xA0 || c > 0x10FFFD)
        return false;
    if (c >= 0xD800 && c <= 0xDFFF) // surrogates
        return false;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) // noncharacters
        return false;
    return true;
}

// Decodes the code point starting at s[i] of a well-formed UTF-8 string and advances i.
inline char32_t decode_utf8_at(std::string_view s, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    char32_t c = b0 & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < s.size(); ++k)
        c = (c << 6) | (byte(i + k) & 0x3F);
    i += length;
    return c;
}

void append_utf8(std::string& out, char32_t c);

// True when `s` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view s);

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom: every ill-formed sequence
// becomes one U+FFFD (the Encoding Standard's "maximal subpart" rule), so the result is well-formed.
std::string utf8_sanitize(std::string_view s);

} // namespace tk::url::detail
