#pragma once

// The stand-in's COM objects: each one a counted object with one or more faces (interface pointers).
// A face is a vtable pointer followed by its owner; the vtable is a plain array of slots filled from the
// published slot tables, every slot we do not implement answering E_NOTIMPL (on x86-64 a callee that
// ignores its arguments is safe whatever the caller passed). Objects whose count reaches zero release what
// they hold and stay in memory as zombies, so a release too many is counted instead of crashing.
// Objects may be made, counted and released from several threads at once.

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace standin {

class Object;

struct Face {
    void* const* vtable;
    Object* owner;
};

// A vtable of `count` slots: IUnknown's three, then `implemented` (slot, function), E_NOTIMPL elsewhere.
const std::vector<void*>& make_vtable(
    std::vector<void*>& storage, size_t count, std::initializer_list<std::pair<size_t, void*>> implemented);

template<typename Function>
void* slot(Function function)
{
    return reinterpret_cast<void*>(function);
}

class Object {
public:
    explicit Object(const char* kind);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ULONG add_ref();
    ULONG release();
    HRESULT query(REFIID iid, void** out);
    // The face to hand out for this object's main interface, with one reference for the receiver.
    void* give();
    void* face() { return &m_faces.front().second; }

    const char* kind() const { return m_kind; }
    bool alive() const;

    // Interfaces this runtime pretends not to have, as an older runtime would not (QueryInterface says
    // E_NOINTERFACE).
    static void hide_interface(const GUID& iid);

    // Counts over every object made so far.
    static size_t live_objects();
    static size_t leaked_references();
    static size_t double_releases();

protected:
    // Each object lists its interfaces; the first is the main one.
    void add_face(const GUID& iid, const std::vector<void*>& vtable);
    // Drops what the object holds once nobody holds it.
    virtual void dispose() { }
    // Virtual destructor never runs (objects are never deleted), but keeps the compiler quiet.
    virtual ~Object() = default;

private:
    LONG references() const;

    const char* m_kind;
    // Changed only through interlocked operations.
    volatile LONG m_references = 1;
    std::vector<std::pair<GUID, Face>> m_faces;
};

template<typename T>
T& owner(void* face)
{
    return *static_cast<T*>(static_cast<Face*>(face)->owner);
}

// A reference to a COM object of the host (a handler, a stream, the options): IUnknown through its vtable.
class HostRef {
public:
    HostRef() = default;
    explicit HostRef(void* pointer);
    HostRef(const HostRef& other);
    HostRef& operator=(const HostRef& other);
    ~HostRef();
    void reset();
    void* get() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    // Calls the method in `slot` with `this` first (for a handler, Invoke is slot 3).
    template<typename... Args>
    HRESULT call(size_t slot_index, Args... args) const
    {
        using Function = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
        auto function = reinterpret_cast<Function>((*static_cast<void***>(m_pointer))[slot_index]);
        return function(m_pointer, args...);
    }

private:
    void* m_pointer = nullptr;
};

// Fills an out parameter; E_POINTER when the caller passed none.
template<typename T, typename Value>
HRESULT give_out(T* out, Value value)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

// A CoTaskMemAlloc copy, for out strings.
LPWSTR task_string(const std::wstring& text);
std::string utf8(const wchar_t* wide);
std::wstring wide(const std::string& utf8);

} // namespace standin
