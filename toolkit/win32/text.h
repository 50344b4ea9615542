#pragma once

// UTF-8 (the toolkit's text) and UTF-16 (Win32's), and the holders of strings that the system allocates.

#include <windows.h>

#include <hstring.h>

#include <string>
#include <string_view>

namespace tk::win32 {

// Invalid sequences become U+FFFD either way, so no text is ever lost whole.
[[nodiscard]] std::wstring to_wide(std::string_view utf8);
[[nodiscard]] std::string to_utf8(std::wstring_view wide);

// An LPWSTR out parameter of a COM method: the callee allocates it, CoTaskMemFree releases it.
class CoTaskString {
public:
    CoTaskString() = default;
    CoTaskString(const CoTaskString&) = delete;
    CoTaskString& operator=(const CoTaskString&) = delete;
    ~CoTaskString();

    LPWSTR* put();
    // The text as UTF-8; empty when nothing was returned.
    [[nodiscard]] std::string utf8() const;
    [[nodiscard]] bool empty() const { return !m_text || !*m_text; }

private:
    LPWSTR m_text = nullptr;
};

// An HSTRING that this process created (WindowsCreateString) and deletes.
class HString {
public:
    explicit HString(std::wstring_view text);
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;
    ~HString();

    [[nodiscard]] HSTRING get() const { return m_string; }
    // Why the string could not be made; S_OK when it was.
    [[nodiscard]] HRESULT status() const { return m_status; }

private:
    HSTRING m_string = nullptr;
    HRESULT m_status = E_FAIL;
};

} // namespace tk::win32
