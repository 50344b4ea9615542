#pragma once

// Owning references to COM objects, and the one way this backend asks an object for another interface.
// Every interface of ours names its IID as `static constexpr GUID iid`.

#include <windows.h>

#include <cstddef>
#include <utility>

namespace tk::win32::com {

template<typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) { }
    // Takes over one reference that the caller already holds (a fresh object, an out parameter).
    static ComPtr adopt(T* pointer)
    {
        ComPtr owned;
        owned.m_pointer = pointer;
        return owned;
    }
    // Adds a reference of its own (a parameter the caller only lends).
    static ComPtr retain(T* pointer)
    {
        if (pointer)
            pointer->AddRef();
        return adopt(pointer);
    }

    ComPtr(const ComPtr& other)
        : m_pointer(other.m_pointer)
    {
        if (m_pointer)
            m_pointer->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr))
    {
    }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    // For out parameters: drops what is held and hands out the slot to fill.
    T** put()
    {
        reset();
        return &m_pointer;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    void reset()
    {
        if (T* pointer = std::exchange(m_pointer, nullptr))
            pointer->Release();
    }

private:
    T* m_pointer = nullptr;
};

// QueryInterface for To; empty when the object does not implement it (E_NOINTERFACE, or an older
// runtime that predates the interface).
template<typename To, typename From>
[[nodiscard]] ComPtr<To> query(From* from)
{
    ComPtr<To> result;
    if (from && FAILED(from->QueryInterface(To::iid, result.put_void())))
        result.reset();
    return result;
}

} // namespace tk::win32::com
