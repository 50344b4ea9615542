#pragma once

// Our side of the engine's callbacks: objects that implement one handler interface (IUnknown plus one
// Invoke method) by calling a C++ function. The engine keeps references of its own, so the count is real
// and the object deletes itself when the last one goes. Counting is atomic: WinRT may call from any thread.

#include "toolkit/win32/com/com_ptr.h"
#include "toolkit/win32/com/guid.h"

#include <atomic>
#include <functional>

namespace tk::win32::com {

template<typename Interface, typename Invoke = decltype(&Interface::Invoke)>
class Handler;

template<typename Interface, typename... Args>
class Handler<Interface, HRESULT (Interface::*)(Args...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;

    static ComPtr<Interface> make(Function function) { return ComPtr<Interface>::adopt(new Handler(std::move(function))); }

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
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_function ? m_function(args...) : S_OK; }

private:
    explicit Handler(Function function)
        : m_function(std::move(function))
    {
    }
    ~Handler() = default;

    std::atomic<ULONG> m_references { 1 };
    Function m_function;
};

// A new handler object for Interface that runs `function`; the caller holds its first reference.
template<typename Interface, typename Function>
[[nodiscard]] ComPtr<Interface> make_handler(Function&& function)
{
    return Handler<Interface>::make(std::forward<Function>(function));
}

} // namespace tk::win32::com
