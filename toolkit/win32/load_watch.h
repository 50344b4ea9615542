#pragma once

// The Windows side of load recovery: translates the web view's NavigationStarting and NavigationCompleted
// (its error status, and the document's HTTP status where the runtime reports it) and the system's
// connectivity hints into the core's rule (toolkit/load_recovery.h), and carries out its steps with one
// timer on the window and Navigate.

#include "toolkit/load_recovery.h"
#include "toolkit/win32/com/webview2.h"

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace tk::win32 {

class LoadWatch {
public:
    // `navigate` loads an address in the window's web view; the timer is `timer` on `window`.
    LoadWatch(
        HWND window, UINT_PTR timer, std::string_view home_url, std::function<void(const std::wstring&)> navigate);
    ~LoadWatch();
    LoadWatch(const LoadWatch&) = delete;
    LoadWatch& operator=(const LoadWatch&) = delete;

    void navigation_starting();
    void navigation_completed(com::ICoreWebView2* sender, com::ICoreWebView2NavigationCompletedEventArgs* args);
    void timer_fired();
    void network_changed(NetworkState state);

private:
    void carry_out(const RecoveryStep& step);

    HWND m_window;
    UINT_PTR m_timer;
    std::function<void(const std::wstring&)> m_navigate;
    LoadRecovery m_recovery;
};

} // namespace tk::win32
