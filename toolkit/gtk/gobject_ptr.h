#pragma once

// Owning references to GObjects (and the few ref-counted WebKit boxed types this backend keeps), in the
// manner of the COM holder in toolkit/win32/com/com_ptr.h: `adopt` takes over a reference the caller
// holds, `ref` adds one of its own, and the holder lets go of it when it goes.

#include <glib-object.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <utility>

namespace tk::gtk {

// How a type is referenced and released; GObjects by default.
template<typename T>
struct RefCounting {
    static void ref(T* pointer) { g_object_ref(pointer); }
    static void unref(T* pointer) { g_object_unref(pointer); }
};

template<>
struct RefCounting<WebKitUserScript> {
    static void ref(WebKitUserScript* pointer) { webkit_user_script_ref(pointer); }
    static void unref(WebKitUserScript* pointer) { webkit_user_script_unref(pointer); }
};

template<>
struct RefCounting<WebKitScriptMessageReply> {
    static void ref(WebKitScriptMessageReply* pointer) { webkit_script_message_reply_ref(pointer); }
    static void unref(WebKitScriptMessageReply* pointer) { webkit_script_message_reply_unref(pointer); }
};

template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    GObjectPtr(std::nullptr_t) { }
    // Takes over one reference that the caller already holds (a fresh object, a _finish result).
    static GObjectPtr adopt(T* pointer)
    {
        GObjectPtr owned;
        owned.m_pointer = pointer;
        return owned;
    }
    // Adds a reference of its own (an object the caller only lends).
    static GObjectPtr ref(T* pointer)
    {
        if (pointer)
            RefCounting<T>::ref(pointer);
        return adopt(pointer);
    }
    // Takes a floating reference (a fresh widget) as its own.
    static GObjectPtr ref_sink(T* pointer)
    {
        if (pointer)
            g_object_ref_sink(pointer);
        return adopt(pointer);
    }

    GObjectPtr(const GObjectPtr& other)
        : m_pointer(other.m_pointer)
    {
        if (m_pointer)
            RefCounting<T>::ref(m_pointer);
    }
    GObjectPtr(GObjectPtr&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr))
    {
    }
    GObjectPtr& operator=(GObjectPtr other) noexcept
    {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    ~GObjectPtr() { reset(); }

    T* get() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    void reset()
    {
        if (T* pointer = std::exchange(m_pointer, nullptr))
            RefCounting<T>::unref(pointer);
    }

private:
    T* m_pointer = nullptr;
};

} // namespace tk::gtk
