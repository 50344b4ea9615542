#include "toolkit/win32/network_watch.h"

namespace tk::win32 {

namespace {

// NL_NETWORK_CONNECTIVITY_LEVEL_HINT: 0 unknown, 1 none, 2 local access, 3 internet, 4 constrained
// internet, 5 hidden. A hub on the local network is reachable with local access alone.
constexpr int level_unknown = 0;
constexpr int level_none = 1;
constexpr int level_hidden = 5;

template<typename Function>
Function function_of(HMODULE library, const char* name)
{
    // The usual cast from the system's untyped procedure address to the function's known type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

} // namespace

NetworkWatch::NetworkWatch(HWND window, UINT message)
    : m_window(window)
    , m_message(message)
{
    // Loaded by name: the call exists from Windows 10 on, and wine may lack it.
    m_library = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m_library)
        return;
    using Notify = LONG(WINAPI*)(void(CALLBACK*)(void*, Hint), void*, BOOLEAN, HANDLE*);
    auto notify = function_of<Notify>(m_library, "NotifyNetworkConnectivityHintChange");
    // The first report says how things stand now, so a start without network is known as such.
    if (!notify || notify(changed, this, TRUE, &m_notification) != 0)
        m_notification = nullptr;
}

NetworkWatch::~NetworkWatch()
{
    if (m_notification) {
        // Returns once no callback runs any more: none can reach this object afterwards.
        using Cancel = LONG(WINAPI*)(HANDLE);
        if (auto cancel = function_of<Cancel>(m_library, "CancelMibChangeNotify2"))
            (void)cancel(m_notification);
    }
    if (m_library)
        FreeLibrary(m_library);
}

void CALLBACK NetworkWatch::changed(void* context, Hint hint)
{
    // On a system thread: the window's own thread acts on it.
    auto* self = static_cast<NetworkWatch*>(context);
    if (hint.level == level_unknown || hint.level == level_hidden)
        return;
    PostMessageW(self->m_window, self->m_message, hint.level == level_none ? 0 : 1, 0);
}

} // namespace tk::win32
