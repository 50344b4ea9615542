/*
 * Holds the WebView2 environment options in a COM object of our own. The put methods store a copy
 * of the caller's text, and the get methods hand out a fresh copy, so no caller ever points into
 * the object's strings. Only the browser arguments come from the creator; the other fields start
 * with the defaults given at their declarations.
 */
#include "toolkit/win32/environment_options.h"

#include "toolkit/win32/com/implements.h"

#include <objbase.h>

namespace tk::win32 {

namespace {

// The copy is made with CoTaskMemAlloc because the receiver of a COM string frees it with
// CoTaskMemFree.
HRESULT copy_out(const std::wstring& text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*out)
        return E_OUTOFMEMORY;
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

class EnvironmentOptions final : public com::Implements<EnvironmentOptions, com::ICoreWebView2EnvironmentOptions> {
public:
    explicit EnvironmentOptions(std::wstring arguments)
        : m_arguments(std::move(arguments))
    {
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override
    {
        return copy_out(m_arguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override
    {
        return store(m_arguments, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(m_language, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return store(m_language, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override
    {
        return copy_out(m_target_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override
    {
        return store(m_target_version, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override
    {
        if (!allow)
            return E_POINTER;
        *allow = m_single_sign_on;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override
    {
        m_single_sign_on = allow;
        return S_OK;
    }

private:
    // The destructor is private, so outside code can neither delete the object nor put it on the
    // stack; the base is let in as a friend.
    friend class com::Implements<EnvironmentOptions, com::ICoreWebView2EnvironmentOptions>;
    ~EnvironmentOptions() = default;

    static HRESULT store(std::wstring& field, LPCWSTR value)
    {
        // A null pointer clears the field, since a std::wstring must not be assigned from null.
        field = value ? value : L"";
        return S_OK;
    }

    std::wstring m_arguments;
    std::wstring m_language;
    // The oldest runtime we accept: the first stable release. Everything newer that we use is asked for
    // at run time (QueryInterface), with a fallback.
    std::wstring m_target_version = L"86.0.616.0";
    BOOL m_single_sign_on = FALSE;
};

} // namespace

com::ComPtr<com::ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring additional_browser_arguments)
{
    return com::ComPtr<com::ICoreWebView2EnvironmentOptions>::adopt(
        new EnvironmentOptions(std::move(additional_browser_arguments)));
}

} // namespace tk::win32
