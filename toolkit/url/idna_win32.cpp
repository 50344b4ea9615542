// UTS #46 ToASCII on Windows, from IdnToAscii
// (https://learn.microsoft.com/windows/win32/api/winnls/nf-winnls-idntoascii).
//
// NOTE: IdnToAscii follows IDNA2008 with the UTS #46 mapping. It has no switch for the URL
// Standard's CheckHyphens=false or VerifyDnsLength=false, so labels with leading, trailing or
// third-and-fourth-position hyphens, and over-long labels, are refused when they hold non-ASCII
// code points. ASCII domains never come here (see idna.cpp), so ordinary host names are not
// affected. Refusing is the safe direction: a name is never passed through unchecked.

#include "idna.h"
#include "uts46_update.h"

#include <windows.h>

#include <winnls.h>

#include <string>

namespace tk::url::detail {

namespace {

std::wstring to_utf16(std::string_view utf8)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

} // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain, bool be_strict)
{
    if (domain.empty())
        return std::nullopt;
    std::wstring wide = to_utf16(apply_uts46_update(domain));
    DWORD flags = be_strict ? IDN_USE_STD3_ASCII_RULES : 0;
    int length = IdnToAscii(flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring ascii(static_cast<std::size_t>(length), L'\0');
    length = IdnToAscii(flags, wide.data(), static_cast<int>(wide.size()), ascii.data(), length);
    if (length <= 0)
        return std::nullopt;
    std::string output;
    output.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        wchar_t c = ascii[static_cast<std::size_t>(i)];
        if (c >= 0x80)
            return std::nullopt;
        output += static_cast<char>(c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c);
    }
    return output;
}

} // namespace tk::url::detail
