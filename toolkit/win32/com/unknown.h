#pragma once

// IUnknown and IInspectable as the bases of our interface declarations: the same three and six slots as
// the system's, but with a protected destructor, so the interfaces derived from them need no virtual one
// (which would add slots). Interfaces of the system's own headers (IStream) are used as they are.

#include <windows.h>

#include <hstring.h>
#include <inspectable.h>

namespace tk::win32::com {

struct Unknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) = 0; // 0
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0; // 1
    virtual ULONG STDMETHODCALLTYPE Release() = 0; // 2

protected:
    ~Unknown() = default;
};

struct Inspectable : Unknown {
    virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) = 0; // 5

protected:
    ~Inspectable() = default;
};

} // namespace tk::win32::com
