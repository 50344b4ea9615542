#pragma once

// The Windows side of load recovery: translates the web view's NavigationStarting and NavigationCompleted
// (its error status, and the document's HTTP status where the runtime reports it), the answers it
// receives (a Retry-After), the system's connectivity hints and its waking from sleep into the core's
// rule (toolkit/load_recovery.h), and carries out its steps with one timer on the window and Navigate.

#include "toolkit/load_recovery.h"
#include "toolkit/win32/com/webview2.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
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

    // A redirect is part of the load it belongs to, not a load of its own.
    void navigation_starting(com::ICoreWebView2NavigationStartingEventArgs* args);
    void navigation_completed(com::ICoreWebView2* sender, com::ICoreWebView2NavigationCompletedEventArgs* args);
    // Every answer the web view receives; only one that says the server is not ready is kept.
    void response_received(com::ICoreWebView2WebResourceResponseReceivedEventArgs* args);
    void timer_fired();
    void network_changed(NetworkState state);
    void resumed();

private:
    void carry_out(const RecoveryStep& step);

    HWND m_window;
    UINT_PTR m_timer;
    std::function<void(const std::wstring&)> m_navigate;
    LoadRecovery m_recovery;
    // The Retry-After of the last answer that said the server is not ready, and whose answer it was.
    std::wstring m_busy_uri;
    std::optional<std::chrono::milliseconds> m_retry_after;
};

} // namespace tk::win32
