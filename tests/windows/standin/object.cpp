/*
 * Gives COM objects their vtables, reference counts and interface lookup, and tallies what the
 * host leaks or releases too often. A call from the host arrives at a face, which leads to the
 * Object that owns it. Each Object enters itself in one registry and is not taken out when its
 * count reaches zero, so its memory has to outlive the last release; that is how a late call can
 * be counted. The lock covers the registry and the filling of vtables, while reference counts
 * change by interlocked operations alone.
 */
#include "object.h"

#include <objbase.h>

namespace standin {

namespace {

// Never destroyed: the counts are read while the process ends, after static destructors may have run.
// One lock for all of it: objects are made and released from several threads at once.
struct Registry {
    SRWLOCK lock = SRWLOCK_INIT;
    std::vector<Object*> objects;
    std::vector<GUID> hidden;
    size_t double_releases = 0;
};

Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

// Holds the registry lock for as long as it lives; as a temporary, that is to the end of the
// statement. The lock is not recursive, so nothing that makes another Locked, such as
// count_double_release, may be called while one is held.
class Locked {
public:
    Locked()
        : m_registry(registry())
    {
        AcquireSRWLockExclusive(&m_registry.lock);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() { ReleaseSRWLockExclusive(&m_registry.lock); }
    Registry* operator->() const { return &m_registry; }

private:
    Registry& m_registry;
};

void count_double_release()
{
    ++Locked()->double_releases;
}

// Takes no arguments although callers pass some: on x64 the caller clears the stack, so one
// function fits every slot.
HRESULT STDMETHODCALLTYPE not_implemented()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE query_interface(void* face, REFIID iid, void** out)
{
    return static_cast<Face*>(face)->owner->query(iid, out);
}

ULONG STDMETHODCALLTYPE add_ref(void* face)
{
    return static_cast<Face*>(face)->owner->add_ref();
}

ULONG STDMETHODCALLTYPE release(void* face)
{
    return static_cast<Face*>(face)->owner->release();
}

constexpr GUID iid_unknown = { 0x00000000, 0x0000, 0x0000, { 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };

} // namespace

const std::vector<void*>& make_vtable(
    std::vector<void*>& storage, size_t count, std::initializer_list<std::pair<size_t, void*>> implemented)
{
    // Two threads may make the first object of a kind at once.
    Locked locked;
    // Only the first call fills the table; later ones get it back unchanged, and their
    // `implemented` is ignored.
    if (storage.empty()) {
        storage.assign(count, slot(not_implemented));
        storage[0] = slot(query_interface);
        storage[1] = slot(add_ref);
        storage[2] = slot(release);
        for (const auto& [index, function] : implemented)
            storage.at(index) = function;
    }
    return storage;
}

Object::Object(const char* kind)
    : m_kind(kind)
{
    Locked()->objects.push_back(this);
}

void Object::add_face(const GUID& iid, const std::vector<void*>& vtable)
{
    // The address of the stored Face is the interface pointer the host gets, so all faces must be
    // added before one is handed out: growing the list could move them.
    m_faces.push_back({ iid, Face { vtable.data(), this } });
}

LONG Object::references() const
{
    // An interlocked read: the count may change on another thread meanwhile.
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_references), 0, 0);
}

bool Object::alive() const
{
    return references() > 0;
}

ULONG Object::add_ref()
{
    LONG seen = references();
    for (;;) {
        if (seen <= 0) {
            count_double_release(); // a reference taken on an object that is already gone
            return 0;
        }
        // Succeeds only if the count is still what was seen. If it was 2 and another thread made
        // it 3, the exchange fails, returns 3, and the next round tries for 4.
        LONG before = InterlockedCompareExchange(&m_references, seen + 1, seen);
        if (before == seen)
            return ULONG(seen + 1);
        seen = before;
    }
}

ULONG Object::release()
{
    LONG seen = references();
    for (;;) {
        if (seen <= 0) {
            count_double_release();
            return 0;
        }
        // Never below zero, so the release that reaches it is the only one that disposes.
        LONG before = InterlockedCompareExchange(&m_references, seen - 1, seen);
        if (before == seen)
            break;
        seen = before;
    }
    // `seen` is the count before this release, so 1 means this call took it to zero.
    if (seen == 1)
        dispose();
    return ULONG(seen - 1);
}

HRESULT Object::query(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!alive()) {
        count_double_release();
        return E_UNEXPECTED;
    }
    {
        // The lock ends with this block, before add_ref below, which may need it to count a double
        // release.
        Locked locked;
        for (const GUID& hidden : locked->hidden) {
            if (IsEqualGUID(hidden, iid))
                return E_NOINTERFACE;
        }
    }
    // The faces are fixed once the object is made.
    for (auto& [id, face] : m_faces) {
        // IUnknown gets the first face whichever face was asked, since COM tells objects apart by
        // that pointer.
        if (IsEqualGUID(id, iid) || (IsEqualGUID(iid, iid_unknown) && &face == &m_faces.front().second)) {
            // Another thread may have released the last reference since the check above.
            if (add_ref() == 0)
                return E_UNEXPECTED;
            *out = &face;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

void* Object::give()
{
    // This reference belongs to whoever receives the pointer.
    add_ref();
    return face();
}

void Object::hide_interface(const GUID& iid)
{
    Locked()->hidden.push_back(iid);
}

size_t Object::live_objects()
{
    Locked locked;
    size_t live = 0;
    for (Object* object : locked->objects)
        live += object->alive() ? 1 : 0;
    return live;
}

size_t Object::leaked_references()
{
    Locked locked;
    size_t total = 0;
    for (Object* object : locked->objects) {
        LONG held = object->references();
        // Counts of 2, 0 and 1 add up to 3 leaked references, where live_objects gives 2.
        total += held > 0 ? size_t(held) : 0;
    }
    return total;
}

size_t Object::double_releases()
{
    return Locked()->double_releases;
}

HostRef::HostRef(void* pointer)
    : m_pointer(pointer)
{
    if (m_pointer)
        static_cast<IUnknown*>(m_pointer)->AddRef();
}

HostRef::HostRef(const HostRef& other)
    : HostRef(other.m_pointer)
{
}

HostRef& HostRef::operator=(const HostRef& other)
{
    if (this != &other) {
        // The new pointer gets its reference before the old one loses its own, which happens as
        // `copy` goes out of scope.
        HostRef copy(other);
        std::swap(m_pointer, copy.m_pointer);
    }
    return *this;
}

HostRef::~HostRef()
{
    reset();
}

void HostRef::reset()
{
    // Cleared before Release, which may run host code: coming back here, it finds null and can't
    // release twice.
    if (void* pointer = std::exchange(m_pointer, nullptr))
        static_cast<IUnknown*>(pointer)->Release();
}

LPWSTR task_string(const std::wstring& text)
{
    // Room for the terminator is included. The receiver frees the string with CoTaskMemFree.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy)
        std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

std::string utf8(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    // With length -1 the size includes the terminator: "é" gives 3, and the string keeps 2 bytes.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    // The length is passed here, so no terminator is counted: the two bytes of "é" give 1.
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
    return out;
}

} // namespace standin
