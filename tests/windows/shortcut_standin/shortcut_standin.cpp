// A stand-in for the shell's link object (CLSID_ShellLink) under wine, whose own property store keeps
// nothing (SetValue and Commit answer S_OK and store nothing, GetValue answers E_NOTIMPL). Everything
// else goes to wine's real link object; the property store is ours: committed text properties are
// written into the saved .lnk as a property store data block (signature 0xA0000009, the serialized
// property storage of the shell link format), the way Windows stores them, so a test can read them
// back from the file. Test-only: the installer check registers it in the wine prefix for its run.

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Counts living Link objects only, raised in the constructor and lowered in the destructor. The
// static factory is not counted, and standin_can_unload_now reads the total.
std::atomic<long> g_live_objects { 0 };

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// A key is a format id plus a property id. The text is kept without its terminator, which the
// serializer and GetValue add again.
struct StoredProperty {
    PROPERTYKEY key;
    std::wstring text;
};

// Writes the low byte first whatever the host's byte order, so 0xA0000009 becomes the bytes 09 00
// 00 A0.
void append_u32(std::vector<char>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

// One serialized property storage per format id, each holding its text values (VT_LPWSTR).
std::vector<char> property_store_block(const std::vector<StoredProperty>& properties)
{
    // Sizes are written before their content and include their own four bytes, so the block is
    // built from the inside out. With one property whose text is "ab", the value takes 24 bytes,
    // its storage 52, and the whole block 64.
    std::vector<char> storages;
    for (size_t first = 0; first < properties.size(); ++first) {
        const GUID& format = properties[first].key.fmtid;
        bool seen = false;
        // A format id is handled at its first appearance only. The inner loop there gathers all
        // properties that share it, so a later one with the same id must be skipped or its storage
        // would appear twice.
        for (size_t earlier = 0; earlier < first; ++earlier)
            seen = seen || IsEqualGUID(properties[earlier].key.fmtid, format);
        if (seen)
            continue;
        std::vector<char> values;
        for (const StoredProperty& property : properties) {
            if (!IsEqualGUID(property.key.fmtid, format))
                continue;
            std::vector<char> value;
            append_u32(value, property.key.pid);
            value.push_back(0); // reserved
            append_u32(value, VT_LPWSTR); // type and padding
            append_u32(value, uint32_t(property.text.size() + 1)); // characters with the terminator
            for (wchar_t c : property.text) {
                value.push_back(char(c & 0xff));
                value.push_back(char(c >> 8));
            }
            value.push_back(0);
            value.push_back(0);
            // The size field is not in the buffer yet, hence the + 4. The 13 bytes before the text
            // make the length odd: for "ab" it is 13 + 4 + 2 = 19, so one zero is added and the
            // recorded size is 24.
            while ((value.size() + 4) % 4 != 0)
                value.push_back(0);
            append_u32(values, uint32_t(value.size() + 4));
            values.insert(values.end(), value.begin(), value.end());
        }
        // A size of zero is what tells a reader that no further value follows in this storage.
        append_u32(values, 0); // end of the values
        std::vector<char> storage;
        append_u32(storage, 0x53505331); // version "1SPS"
        // The GUID is copied as it lies in memory, which on little-endian Windows is also its
        // serialized form.
        const char* format_bytes = reinterpret_cast<const char*>(&format);
        storage.insert(storage.end(), format_bytes, format_bytes + sizeof(GUID));
        storage.insert(storage.end(), values.begin(), values.end());
        append_u32(storages, uint32_t(storage.size() + 4));
        storages.insert(storages.end(), storage.begin(), storage.end());
    }
    append_u32(storages, 0); // end of the storages
    std::vector<char> block;
    // The + 8 covers this size field and the signature after it; the zero that ends the storages
    // is already part of the storages.
    append_u32(block, uint32_t(storages.size() + 8));
    append_u32(block, 0xA0000009);
    block.insert(block.end(), storages.begin(), storages.end());
    return block;
}

// Puts the block before the terminal block (four zero bytes) that ends every saved link.
HRESULT add_block_to_file(const wchar_t* path, const std::vector<char>& block)
{
    std::vector<char> bytes;
    {
        // The inner scope closes the input stream before the same path is opened again for
        // writing.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return STG_E_FILENOTFOUND;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A link header is 76 bytes, so with the four-byte terminal block no valid link is shorter
    // than 80. A file without the zero ending is left untouched, as there is no known place to
    // insert.
    if (bytes.size() < 80 || std::memcmp(bytes.data() + bytes.size() - 4, "\0\0\0\0", 4) != 0)
        return E_UNEXPECTED;
    // A 500-byte link with a 64-byte block grows to 564 bytes, and its last four bytes are still
    // the terminal block. Readers stop at that terminal block, so data placed after it would not
    // be found.
    bytes.insert(bytes.end() - 4, block.begin(), block.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return out ? S_OK : STG_E_WRITEFAULT;
}

// Wraps wine's link object and shares one reference count among three interfaces. Link and file
// calls are forwarded, apart from the extra step in Save, while the property calls work on the two
// vectors below.
class Link final : public IShellLinkW, public IPersistFile, public IPropertyStore {
public:
    // Takes over the caller's references to both pointers without adding its own; the destructor
    // gives them back.
    Link(IShellLinkW* link, IPersistFile* file)
        : m_link(link)
        , m_file(file)
    {
        ++g_live_objects;
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link()
    {
        m_file->Release();
        m_link->Release();
        --g_live_objects;
    }

    // IUnknown, for all three interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // IUnknown is a base of all three interfaces, so one of them has to be chosen. COM
        // identifies an object by its IUnknown pointer, so this choice must stay the same for each
        // query.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IShellLinkW))
            *out = static_cast<IShellLinkW*>(this);
        else if (IsEqualIID(iid, IID_IPersistFile) || IsEqualIID(iid, IID_IPersist))
            *out = static_cast<IPersistFile*>(this);
        else if (IsEqualIID(iid, IID_IPropertyStore))
            *out = static_cast<IPropertyStore*>(this);
        else
            return m_link->QueryInterface(iid, out); // the link object's other faces stay wine's
        // Reached only for the interfaces served here. A pointer from wine's object carries wine's
        // own reference and returned earlier.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the member no longer exists after the delete.
        long left = --m_references;
        if (left == 0)
            delete this;
        return ULONG(left);
    }

    // IShellLinkW: wine's.
    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD flags) override
    {
        return m_link->GetPath(file, size, data, flags);
    }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* list) override { return m_link->GetIDList(list); }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE list) override { return m_link->SetIDList(list); }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR text, int size) override
    {
        return m_link->GetDescription(text, size);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR text) override { return m_link->SetDescription(text); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR text, int size) override
    {
        return m_link->GetWorkingDirectory(text, size);
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR text) override { return m_link->SetWorkingDirectory(text); }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR text, int size) override { return m_link->GetArguments(text, size); }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR text) override { return m_link->SetArguments(text); }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* key) override { return m_link->GetHotkey(key); }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD key) override { return m_link->SetHotkey(key); }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* command) override { return m_link->GetShowCmd(command); }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int command) override { return m_link->SetShowCmd(command); }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR path, int size, int* index) override
    {
        return m_link->GetIconLocation(path, size, index);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR path, int index) override
    {
        return m_link->SetIconLocation(path, index);
    }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR path, DWORD reserved) override
    {
        return m_link->SetRelativePath(path, reserved);
    }
    HRESULT STDMETHODCALLTYPE Resolve(HWND window, DWORD flags) override { return m_link->Resolve(window, flags); }
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR path) override { return m_link->SetPath(path); }

    // IPersistFile: wine's, and the committed properties go into the saved file.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override { return m_file->GetClassID(id); }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return m_file->IsDirty(); }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR path, DWORD mode) override { return m_file->Load(path, mode); }
    // Wine writes the file first, then the block is inserted into that result. The order matters
    // because add_block_to_file needs a finished link on disk.
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR path, BOOL remember) override
    {
        HRESULT saved = m_file->Save(path, remember);
        // Only committed properties count here. Values set without a Commit leave wine's file as
        // it was written.
        if (FAILED(saved) || m_committed.empty())
            return saved;
        if (path)
            return add_block_to_file(path, property_store_block(m_committed));
        // A null path means saving to the link's current file, so its name is asked from wine. The
        // returned string belongs to the caller and is freed once the block has been added.
        LPOLESTR current = nullptr;
        if (FAILED(m_file->GetCurFile(&current)) || !current)
            return E_UNEXPECTED;
        HRESULT added = add_block_to_file(current, property_store_block(m_committed));
        CoTaskMemFree(current);
        return added;
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR path) override { return m_file->SaveCompleted(path); }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* path) override { return m_file->GetCurFile(path); }

    // IPropertyStore: ours; only text values, which is all a shortcut's id needs.
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override
    {
        *count = DWORD(m_pending.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override
    {
        // Indexes follow the order in which keys were first set, counting uncommitted ones,
        // because the pending list is used.
        if (index >= m_pending.size())
            return E_INVALIDARG;
        *key = m_pending[index].key;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override
    {
        // A key that was never set leaves the value as VT_EMPTY and still gives S_OK, so callers
        // must look at the type and not just at the result.
        PropVariantInit(value);
        for (const StoredProperty& property : m_pending) {
            if (IsEqualPropertyKey(property.key, key)) {
                size_t bytes = (property.text.size() + 1) * sizeof(wchar_t);
                // The copy comes from the COM task allocator because PropVariantClear, which
                // callers use on the value, frees it there.
                value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
                if (!value->pwszVal)
                    return E_OUTOFMEMORY;
                std::memcpy(value->pwszVal, property.text.c_str(), bytes);
                // The type is set last, so a failed allocation leaves a VT_EMPTY value that can
                // still be cleared.
                value->vt = VT_LPWSTR;
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        // Any other type, including VT_EMPTY and VT_BSTR, is refused and changes nothing.
        if (value.vt != VT_LPWSTR || !value.pwszVal)
            return E_NOTIMPL;
        // Setting a known key replaces its text in place, which keeps one entry per key and leaves
        // the indexes used by GetAt unchanged.
        for (StoredProperty& property : m_pending) {
            if (IsEqualPropertyKey(property.key, key)) {
                property.text = value.pwszVal;
                return S_OK;
            }
        }
        m_pending.push_back({ key, value.pwszVal });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override
    {
        // Takes a full copy, so later SetValue calls do not reach the saved file until the next
        // Commit.
        m_committed = m_pending;
        return S_OK;
    }

private:
    // Starts at one for the creator, which CreateInstance drops after its query.
    std::atomic<long> m_references { 1 };
    IShellLinkW* m_link;
    IPersistFile* m_file;
    // What the property getters see. Save reads the committed copy instead.
    std::vector<StoredProperty> m_pending;
    std::vector<StoredProperty> m_committed;
};

// Exists once as a static object, so it needs no real reference count and is never deleted.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        return S_OK;
    }
    // Fixed non-zero answers: the object lives as long as the module, whatever callers add or
    // release.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Makes wine's link through wine's own class factory and wraps it in a Link. Going through
    // CoCreateInstance would lead back to this factory, since the class id is registered to it.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Wine's own link object, straight from its shell32 (the registration now names us).
        HMODULE shell = LoadLibraryW(L"shell32.dll");
        auto get_class_object = shell ? reinterpret_cast<GetClassObjectFunction>(
                                    reinterpret_cast<void*>(GetProcAddress(shell, "DllGetClassObject")))
                                      : nullptr;
        if (!get_class_object)
            return CLASS_E_CLASSNOTAVAILABLE;
        IClassFactory* factory = nullptr;
        HRESULT result = get_class_object(CLSID_ShellLink, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(result))
            return result;
        IShellLinkW* link = nullptr;
        result = factory->CreateInstance(nullptr, IID_IShellLinkW, reinterpret_cast<void**>(&link));
        // Released before the result is checked, so both outcomes give the factory back.
        factory->Release();
        if (FAILED(result))
            return result;
        IPersistFile* file = nullptr;
        // Both interfaces are needed for a Link. Without the file one, the link reference is still
        // owned here and must be released.
        if (FAILED(result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            link->Release();
            return result;
        }
        Link* ours = new Link(link, file);
        result = ours->QueryInterface(iid, out);
        // On success the query raised the count to two and this leaves the caller's one. If the
        // query failed, it drops the count to zero, which deletes the Link and releases wine's
        // object with it.
        ours->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

// Serves the link class only; any other class id clears the output and is refused.
extern "C" HRESULT STDAPICALLTYPE standin_get_class_object(REFCLSID id, REFIID iid, void** out)
{
    if (!IsEqualCLSID(id, CLSID_ShellLink)) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE standin_can_unload_now()
{
    // S_FALSE keeps the module loaded while a Link is alive, since its methods are code in this
    // module.
    return g_live_objects == 0 ? S_OK : S_FALSE;
}
