// set-app-id: gives a shortcut (.lnk) the System.AppUserModel.ID property.
//   set-app-id set <shortcut.lnk> <AppUserModelID>   exit 0 when stored, 1 on failure, 2 on bad usage
// Some Windows 10/11 builds show toasts of an unpackaged program only when its Start-menu shortcut
// carries the id the toasts are sent under, so the installer runs this on the shortcut it creates.
// It changes the one shortcut it is given and registers nothing.

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// System.AppUserModel.ID: format id 9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3, property id 5, a VT_LPWSTR.
constexpr PROPERTYKEY app_user_model_id
    = { { 0x9f4c2855, 0x9f79, 0x4b39, { 0xa8, 0xd0, 0xe1, 0xd4, 0x2d, 0xe1, 0xd5, 0xf3 } }, 5 };

// The longest id Windows takes for toasts.
constexpr size_t max_id_length = 128;

enum class ExitCode : int { ok = 0, failed = 1, usage = 2 };

// Owns one interface reference.
template<typename T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    T* operator->() const { return m_pointer; }
    T* get() const { return m_pointer; }
    void** put() { return reinterpret_cast<void**>(&m_pointer); }

private:
    T* m_pointer = nullptr;
};

// COM for this thread, for as long as the program runs.
class ComApartment {
public:
    ComApartment()
        : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))
    {
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    HRESULT result() const { return m_result; }

private:
    HRESULT m_result;
};

ExitCode fail(const char* what, HRESULT result)
{
    std::fprintf(stderr, "set-app-id: %s (0x%08lx)\n", what, static_cast<unsigned long>(result));
    return ExitCode::failed;
}

// The shortcut's property store, loaded from `path` through the shell's own link object.
struct LoadedLink {
    Ref<IShellLinkW> link;
    Ref<IPersistFile> file;
    Ref<IPropertyStore> store;
};

HRESULT load_link(const wchar_t* path, LoadedLink& loaded, const char*& step)
{
    step = "the shell's link object is not available";
    HRESULT result
        = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, loaded.link.put());
    if (FAILED(result))
        return result;
    step = "the link object cannot be loaded from a file";
    if (FAILED(result = loaded.link->QueryInterface(IID_IPersistFile, loaded.file.put())))
        return result;
    step = "the shortcut cannot be read";
    if (FAILED(result = loaded.file->Load(path, STGM_READWRITE)))
        return result;
    step = "the shortcut has no property store";
    return loaded.link->QueryInterface(IID_IPropertyStore, loaded.store.put());
}

ExitCode set_id(const wchar_t* path, const wchar_t* id)
{
    size_t length = std::wcslen(id);
    if (length == 0 || length > max_id_length) {
        std::fprintf(stderr, "set-app-id: the id must have 1 to %zu characters\n", max_id_length);
        return ExitCode::usage;
    }
    LoadedLink loaded;
    const char* step = nullptr;
    if (HRESULT result = load_link(path, loaded, step); FAILED(result))
        return fail(step, result);

    // SetValue copies the value, so it may point at our own text.
    std::wstring text(id);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    value.pwszVal = text.data();
    if (HRESULT result = loaded.store->SetValue(app_user_model_id, value); FAILED(result))
        return fail("the id cannot be set", result);
    if (HRESULT result = loaded.store->Commit(); FAILED(result))
        return fail("the id cannot be committed", result);
    if (HRESULT result = loaded.file->Save(path, TRUE); FAILED(result))
        return fail("the shortcut cannot be saved", result);
    return ExitCode::ok;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4 || std::wcscmp(argv[1], L"set") != 0) {
        std::fprintf(stderr, "usage: set-app-id set <shortcut.lnk> <AppUserModelID>\n");
        return int(ExitCode::usage);
    }
    ComApartment apartment;
    if (FAILED(apartment.result()))
        return int(fail("COM cannot be started", apartment.result()));
    return int(set_id(argv[2], argv[3]));
}
