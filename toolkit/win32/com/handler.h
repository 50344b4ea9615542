#pragma once

// Our side of the engine's callbacks: objects that implement one handler interface (IUnknown plus one
// Invoke method) by calling a C++ function. The engine keeps references of its own, so the count is real
// and the object deletes itself when the last one goes. Counting is atomic: WinRT may call from any thread.

#include "toolkit/win32/com/com_ptr.h"
#include "toolkit/win32/com/guid.h"
#include "toolkit/win32/com/implements.h"

#include <functional>

namespace tk::win32::com {

template<typename Interface, typename Invoke = decltype(&Interface::Invoke)>
class Handler;

template<typename Interface, typename... Args>
class Handler<Interface, HRESULT (Interface::*)(Args...)> final
    : public Implements<Handler<Interface, HRESULT (Interface::*)(Args...)>, Interface> {
public:
    using Function = std::function<HRESULT(Args...)>;

    static ComPtr<Interface> make(Function function)
    {
        return ComPtr<Interface>::adopt(new Handler(std::move(function)));
    }

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_function ? m_function(args...) : S_OK; }

private:
    friend class Implements<Handler, Interface>;
    explicit Handler(Function function)
        : m_function(std::move(function))
    {
    }
    ~Handler() = default;

    Function m_function;
};

// A new handler object for Interface that runs `function`; the caller holds its first reference.
template<typename Interface, typename Function>
[[nodiscard]] ComPtr<Interface> make_handler(Function&& function)
{
    return Handler<Interface>::make(std::forward<Function>(function));
}

} // namespace tk::win32::com
