#pragma once

// The system's connectivity hints (Windows 10 and later), posted to a window as `message` with the new
// state in wparam (0: no network, 1: some network), so a page waiting for the network is tried again at
// once when it comes back. Where the system lacks the call, nothing is reported and the retry timer alone
// brings the page back.

#include <windows.h>

namespace tk::win32 {

class NetworkWatch {
public:
    NetworkWatch(HWND window, UINT message);
    ~NetworkWatch();
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;

private:
    // The hint as the system hands it to the callback (by value).
    struct Hint {
        int level;
        int cost;
        BOOLEAN approaching_data_limit;
        BOOLEAN over_data_limit;
        BOOLEAN roaming;
    };
    static void CALLBACK changed(void* context, Hint hint);

    HWND m_window;
    UINT m_message;
    HMODULE m_library = nullptr;
    HANDLE m_notification = nullptr;
};

} // namespace tk::win32
