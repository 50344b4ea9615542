#pragma once

// GUIDs written as their usual text, checked and converted at compile time, so an interface's IID can
// be copied digit for digit from where it is documented.

#include <windows.h>

#include <cstddef>
#include <initializer_list>

namespace tk::win32::com {

namespace detail {

consteval unsigned hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    throw "a GUID holds hexadecimal digits only"; // not a constant expression: stops the build
}

consteval unsigned long hex_value(const char* text, size_t from, size_t digits)
{
    unsigned long value = 0;
    for (size_t i = 0; i < digits; ++i)
        value = value * 16 + hex_digit(text[from + i]);
    return value;
}

} // namespace detail

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", without braces.
consteval GUID guid(const char (&text)[37])
{
    for (size_t dash : { 8u, 13u, 18u, 23u }) {
        if (text[dash] != '-')
            throw "a GUID has dashes after the 8th, 12th, 16th and 20th digit";
    }
    GUID value {};
    value.Data1 = detail::hex_value(text, 0, 8);
    value.Data2 = static_cast<unsigned short>(detail::hex_value(text, 9, 4));
    value.Data3 = static_cast<unsigned short>(detail::hex_value(text, 14, 4));
    value.Data4[0] = static_cast<unsigned char>(detail::hex_value(text, 19, 2));
    value.Data4[1] = static_cast<unsigned char>(detail::hex_value(text, 21, 2));
    for (size_t i = 0; i < 6; ++i)
        value.Data4[2 + i] = static_cast<unsigned char>(detail::hex_value(text, 24 + 2 * i, 2));
    return value;
}

inline constexpr GUID iid_unknown = guid("00000000-0000-0000-c000-000000000046");

} // namespace tk::win32::com
