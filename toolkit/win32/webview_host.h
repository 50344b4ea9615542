#pragma once

// One WebView2 controller filling a window's client area, with the host's page scripts, its half of the
// page-to-host transport, the internal page address, and the policies for new windows and failed pages.

#include "toolkit/crash_backoff.h"
#include "toolkit/result.h"
#include "toolkit/win32/com/com_ptr.h"
#include "toolkit/load_recovery.h"
#include "toolkit/win32/com/webview2.h"
#include "toolkit/win32/unresponsive_renderer.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tk {
class Application;
}

namespace tk::win32 {

class LoadWatch;
class NetworkWatch;

// Adds one event handler and keeps its token; a failure is returned, the token stays unset.
template<typename Add>
HRESULT subscribe(std::optional<EventRegistrationToken>& token, Add add)
{
    EventRegistrationToken added {};
    HRESULT result = add(&added);
    if (SUCCEEDED(result))
        token = added;
    return result;
}

// How much memory the engine may keep for the page.
enum class MemoryTarget { Normal, Low };

class WebViewHost {
public:
    struct Options {
        Application* app = nullptr;
        std::string label;
        HWND parent = nullptr;
        com::ComPtr<com::ICoreWebView2Environment> environment;
        // The one document-start script of every document and frame (toolkit/document_script.h).
        std::string script;
        std::string url;
        // Called from the engine's event when its browser process is gone: this web view is finished, and
        // its owner makes a new one (never from inside the call).
        std::function<void()> on_browser_gone;
    };

    // Creates the controller, installs everything and starts loading `url`. Waits on this thread's message
    // loop until the engine has confirmed the controller and every script, so a failure is reported here.
    static Result<std::unique_ptr<WebViewHost>> create(Options options);
    ~WebViewHost();
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;

    void set_bounds(const RECT& client);
    // Low while the window is minimised: the engine gives memory back, and the page's scripts (the
    // dashboard's poll) keep running. Runtimes without ICoreWebView2_19 keep their normal level.
    void set_memory_target(MemoryTarget target);
    void move_focus();
    void parent_moved();
    // Reloads the page after its render process failed, after the core's back-off (the
    // parent's timer `reload_timer` calls reload_now).
    void reload_after_failure();
    void reload_now();
    // The parent's timer `recovery_timer` and its message `network_message` (wparam 0: no network, 1:
    // some) drive the retries of a failed load.
    void recovery_timer_fired();
    void network_changed(NetworkState state);
    // The system has woken from sleep (the parent's WM_POWERBROADCAST).
    void resumed();

    static constexpr UINT_PTR reload_timer = 1;
    static constexpr UINT_PTR recovery_timer = 3;
    static constexpr UINT network_message = WM_APP + 2;

private:
    explicit WebViewHost(Options options);

    Result<void> create_controller();
    Result<void> add_scripts();
    Result<void> install_event_handlers();
    void remove_event_handlers();

    // Events (webview_events.cpp).
    HRESULT on_web_message(com::ICoreWebView2* sender, com::ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT on_frame_created(com::ICoreWebView2FrameCreatedEventArgs* args);
    HRESULT on_frame_web_message(com::ICoreWebView2Frame* sender, com::ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT on_frame_destroyed(com::ICoreWebView2Frame* sender);
    // Answers the frame's calls, follows the frames inside it, and forgets it when it is destroyed.
    void track_frame(com::ComPtr<com::ICoreWebView2Frame> frame);
    void forget_frame(size_t index);
    HRESULT on_web_resource_requested(
        com::ICoreWebView2* sender, com::ICoreWebView2WebResourceRequestedEventArgs* args);
    HRESULT on_new_window_requested(com::ICoreWebView2NewWindowRequestedEventArgs* args);
    // A clicked link that leaves the window's origin goes to the default browser; the rest is a load.
    HRESULT on_navigation_starting(com::ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_process_failed(com::ICoreWebView2ProcessFailedEventArgs* args);

    Options m_options;
    com::ComPtr<com::ICoreWebView2Controller> m_controller;
    com::ComPtr<com::ICoreWebView2> m_webview;
    // Set once registered, so the destructor removes exactly what was added.
    std::optional<EventRegistrationToken> m_web_message_token;
    std::optional<EventRegistrationToken> m_frame_created_token;
    std::optional<EventRegistrationToken> m_web_resource_token;
    std::optional<EventRegistrationToken> m_new_window_token;
    std::optional<EventRegistrationToken> m_process_failed_token;
    std::optional<EventRegistrationToken> m_navigation_starting_token;
    std::optional<EventRegistrationToken> m_navigation_completed_token;
    std::optional<EventRegistrationToken> m_response_received_token;
    // The navigation the host cancelled (a link that went to the browser): its completion is no load.
    std::optional<UINT64> m_cancelled_navigation;
    std::unique_ptr<LoadWatch> m_load_watch;
    std::unique_ptr<NetworkWatch> m_network_watch;
    // The internal page's host name: every request to it is the host's to answer.
    std::string m_internal_host;
    bool m_frames_supported = false;
    CrashBackoff m_crash_backoff;
    UnresponsiveRenderer m_unresponsive;
    MemoryTarget m_memory_target = MemoryTarget::Normal;

    // The frames whose calls we answer, with what we registered on each.
    struct TrackedFrame {
        com::ComPtr<com::ICoreWebView2Frame2> frame;
        com::ComPtr<IUnknown> identity;
        std::optional<EventRegistrationToken> message_token;
        std::optional<EventRegistrationToken> destroyed_token;
        std::optional<EventRegistrationToken> children_token;
    };
    std::vector<TrackedFrame> m_frames;
};

} // namespace tk::win32
