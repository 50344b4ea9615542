#pragma once

// IUnknown for our own COM objects of one interface: QueryInterface answers IUnknown and that
// interface, and the count is real (the system keeps references of its own) and atomic (WinRT may call
// from any thread). The last Release deletes the object, which is why Derived names the real class.

#include "toolkit/win32/com/guid.h"

#include <windows.h>

#include <atomic>

namespace tk::win32::com {

template<typename Derived, typename Interface>
class Implements : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualGUID(wanted, iid_unknown) || IsEqualGUID(wanted, Interface::iid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_references;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

protected:
    Implements() = default;
    ~Implements() = default;

private:
    std::atomic<ULONG> m_references { 1 };
};

} // namespace tk::win32::com
