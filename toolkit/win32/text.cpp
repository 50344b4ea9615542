/*
 * Both conversions call Win32 twice, first to measure and then to fill a string of exactly that
 * size. The holders pair each system allocation with its matching release.
 */
#include "toolkit/win32/text.h"

#include <winstring.h>

namespace tk::win32 {

std::wstring to_wide(std::string_view utf8)
{
    // Win32 treats a zero input length as an error, so empty text is answered here.
    if (utf8.empty())
        return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string to_utf8(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    int length
        = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

CoTaskString::~CoTaskString()
{
    CoTaskMemFree(m_text);
}

// Frees any earlier text first, so one holder can serve several calls without leaking.
LPWSTR* CoTaskString::put()
{
    CoTaskMemFree(m_text);
    m_text = nullptr;
    return &m_text;
}

std::string CoTaskString::utf8() const
{
    return m_text ? to_utf8(m_text) : std::string();
}

HString::HString(std::wstring_view text)
{
    // Empty text yields a null handle with S_OK, so success must be read from the status, not the
    // handle.
    m_status = WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &m_string);
}

HString::~HString()
{
    if (m_string)
        WindowsDeleteString(m_string);
}

} // namespace tk::win32
