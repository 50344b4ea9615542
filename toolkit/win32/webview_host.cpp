#include "toolkit/win32/webview_host.h"

#include "toolkit/application.h"
#include "toolkit/win32/com/handler.h"
#include "toolkit/url/url.h"
#include "toolkit/win32/load_watch.h"
#include "toolkit/win32/message_pump.h"
#include "toolkit/win32/network_watch.h"
#include "toolkit/win32/system_info.h"
#include "toolkit/win32/text.h"

namespace tk::win32 {

namespace {

Error failure(const char* what, HRESULT result)
{
    return Error { std::string(what) + ": " + error_text(result) };
}

} // namespace

WebViewHost::WebViewHost(Options options)
    : m_options(std::move(options))
{
}

Result<std::unique_ptr<WebViewHost>> WebViewHost::create(Options options)
{
    std::unique_ptr<WebViewHost> host(new WebViewHost(std::move(options)));
    TK_TRY(host->create_controller());
    TK_TRY(host->install_event_handlers());
    TK_TRY(host->add_scripts());
    HRESULT navigated = host->m_webview->Navigate(to_wide(host->m_options.url).c_str());
    if (FAILED(navigated))
        return failure("the web view cannot load the start address", navigated);
    return host;
}

WebViewHost::~WebViewHost()
{
    // No hint may arrive for a host that is gone, and no retry may fire for it.
    m_network_watch.reset();
    m_load_watch.reset();
    remove_event_handlers();
    // Closing the controller ends its events; the engine then drops its references to our handlers.
    if (m_controller)
        (void)m_controller->Close();
}

Result<void> WebViewHost::create_controller()
{
    struct State {
        bool done = false;
        HRESULT error = S_OK;
        com::ComPtr<com::ICoreWebView2Controller> controller;
    };
    auto state = std::make_shared<State>();
    auto handler = com::make_handler<com::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [state](HRESULT error, com::ICoreWebView2Controller* controller) -> HRESULT {
            state->done = true;
            state->error = FAILED(error) ? error : (controller ? S_OK : E_POINTER);
            if (SUCCEEDED(state->error))
                state->controller = com::ComPtr<com::ICoreWebView2Controller>::retain(controller);
            return S_OK;
        });
    HRESULT started = m_options.environment->CreateCoreWebView2Controller(m_options.parent, handler.get());
    if (FAILED(started))
        return failure("the web view could not be created", started);
    if (pump_messages_until([&] { return state->done; }) == PumpOutcome::Quit)
        return Error { "the program was ended while the web view was being created" };
    if (FAILED(state->error))
        return failure("the web view could not be created", state->error);
    m_controller = state->controller;

    HRESULT got = m_controller->get_CoreWebView2(m_webview.put());
    if (FAILED(got) || !m_webview)
        return failure("the web view could not be created", FAILED(got) ? got : E_POINTER);

    // Visible for the whole life of the window, also while it is minimised or hidden, and never
    // suspended: the engine throttles the timers of a web view that is not visible, and the dashboard's
    // own poll, run by a timer, is what raises the notifications. A hidden window must still notify at once.
    (void)m_controller->put_IsVisible(TRUE); // the engine's default: a refusal changes nothing

    RECT client {};
    if (GetClientRect(m_options.parent, &client))
        set_bounds(client);

#ifdef NDEBUG
    com::ComPtr<com::ICoreWebView2Settings> settings;
    if (SUCCEEDED(m_webview->get_Settings(settings.put())) && settings)
        (void)settings->put_AreDevToolsEnabled(FALSE); // a setting, not a failure: the page still works
#endif
    return success();
}

Result<void> WebViewHost::add_scripts()
{
    // One script for every document and frame (see document_script.h). The engine confirms it
    // asynchronously, and only a confirmed script is sure to reach the first document.
    const std::string& script = m_options.script;
    if (script.empty())
        return success();
    struct State {
        bool done = false;
        HRESULT error = S_OK;
    };
    auto state = std::make_shared<State>();
    auto handler = com::make_handler<com::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [state](HRESULT error, LPCWSTR) -> HRESULT {
            state->done = true;
            state->error = error;
            return S_OK;
        });
    HRESULT added = m_webview->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), handler.get());
    if (FAILED(added))
        return failure("a page script could not be added to the web view", added);
    if (pump_messages_until([&] { return state->done; }) == PumpOutcome::Quit)
        return Error { "the program was ended while the web view was being created" };
    if (FAILED(state->error))
        return failure("a page script could not be added to the web view", state->error);
    return success();
}

Result<void> WebViewHost::install_event_handlers()
{
    using namespace com;
    HRESULT result = subscribe(m_web_message_token, [&](EventRegistrationToken* token) {
        return m_webview->add_WebMessageReceived(
            make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    return on_web_message(sender, args);
                })
                .get(),
            token);
    });
    if (FAILED(result))
        return failure("the web view cannot receive page calls", result);

    // Frames have their own message events (runtimes from 1.0.1108 on); without them, pages in frames
    // simply get no answer from the host.
    if (auto webview4 = query<ICoreWebView2_4>(m_webview.get())) {
        m_frames_supported = SUCCEEDED(subscribe(m_frame_created_token, [&](EventRegistrationToken* token) {
            return webview4->add_FrameCreated(
                make_handler<ICoreWebView2FrameCreatedEventHandler>([this](ICoreWebView2*,
                                                                        ICoreWebView2FrameCreatedEventArgs* args) {
                    return on_frame_created(args);
                }).get(),
                token);
        }));
    }

    // Requests of every frame and worker, on every scheme and port of the internal host and of every
    // name under it, must reach the host: "*.localhost" resolves to this machine, so a request that
    // slipped past would go to whatever listens on 127.0.0.1. The old call misses iframe requests; it
    // stays for runtimes older than ICoreWebView2_22.
    auto internal = url::parse(m_options.app->internal_address().text());
    m_internal_host = internal ? internal->hostname() : std::string();
    const std::wstring host = to_wide(m_internal_host);
    auto webview22 = query<ICoreWebView2_22>(m_webview.get());
    for (const std::wstring& filter :
        { L"*://" + host + L"/*", L"*://" + host + L":*/*", L"*://*." + host + L"/*", L"*://*." + host + L":*/*" }) {
        if (webview22) {
            result = webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(filter.c_str(),
                COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        } else {
            result = m_webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        }
        if (FAILED(result))
            break;
    }
    if (SUCCEEDED(result)) {
        result = subscribe(m_web_resource_token, [&](EventRegistrationToken* token) {
            return m_webview->add_WebResourceRequested(
                make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                    [this](ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) {
                        return on_web_resource_requested(sender, args);
                    })
                    .get(),
                token);
        });
    }
    if (FAILED(result))
        return failure("the web view cannot serve the host's own pages", result);

    result = subscribe(m_new_window_token, [&](EventRegistrationToken* token) {
        return m_webview->add_NewWindowRequested(
            make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    return on_new_window_requested(args);
                })
                .get(),
            token);
    });
    if (FAILED(result))
        return failure("the web view cannot redirect new windows", result);

    result = subscribe(m_process_failed_token, [&](EventRegistrationToken* token) {
        return m_webview->add_ProcessFailed(
            make_handler<ICoreWebView2ProcessFailedEventHandler>([this](ICoreWebView2*,
                                                                     ICoreWebView2ProcessFailedEventArgs* args) {
                return on_process_failed(args);
            }).get(),
            token);
    });
    if (FAILED(result))
        return failure("the web view cannot watch its processes", result);

    // A failed load of the window's page is tried again (see load_watch.h).
    m_load_watch = std::make_unique<LoadWatch>(
        m_options.parent, recovery_timer, m_options.url, [this](const std::wstring& address) {
            (void)m_webview->Navigate(address.c_str()); // refused: the next failure or the user's reload tries again
        });
    result = subscribe(m_navigation_starting_token, [&](EventRegistrationToken* token) {
        return m_webview->add_NavigationStarting(
            make_handler<ICoreWebView2NavigationStartingEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    return on_navigation_starting(args);
                })
                .get(),
            token);
    });
    if (SUCCEEDED(result)) {
        result = subscribe(m_navigation_completed_token, [&](EventRegistrationToken* token) {
            return m_webview->add_NavigationCompleted(
                make_handler<ICoreWebView2NavigationCompletedEventHandler>(
                    [this](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
                        UINT64 id = 0;
                        if (m_cancelled_navigation && SUCCEEDED(args->get_NavigationId(&id))
                            && id == *m_cancelled_navigation) {
                            m_cancelled_navigation.reset();
                            return S_OK;
                        }
                        m_load_watch->navigation_completed(sender, args);
                        return S_OK;
                    })
                    .get(),
                token);
        });
    }
    if (FAILED(result))
        return failure("the web view cannot watch its loads", result);
    // Where the server says when to come back (runtimes from 1.0.705 on; without it the back-off alone).
    if (auto webview2 = query<ICoreWebView2_2>(m_webview.get())) {
        (void)subscribe(m_response_received_token, [&](EventRegistrationToken* token) {
            return webview2->add_WebResourceResponseReceived(
                make_handler<ICoreWebView2WebResourceResponseReceivedEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2WebResourceResponseReceivedEventArgs* args) {
                        m_load_watch->response_received(args);
                        return S_OK;
                    })
                    .get(),
                token);
        });
    }
    m_network_watch = std::make_unique<NetworkWatch>(m_options.parent, network_message);
    return success();
}

void WebViewHost::remove_event_handlers()
{
    while (!m_frames.empty())
        forget_frame(m_frames.size() - 1);
    if (!m_webview)
        return;
    // Results ignored: the web view is going away, and a handler that cannot be removed dies with it.
    if (m_web_message_token)
        (void)m_webview->remove_WebMessageReceived(*m_web_message_token);
    if (m_frame_created_token) {
        if (auto webview4 = com::query<com::ICoreWebView2_4>(m_webview.get()))
            (void)webview4->remove_FrameCreated(*m_frame_created_token);
    }
    if (m_web_resource_token)
        (void)m_webview->remove_WebResourceRequested(*m_web_resource_token);
    if (m_new_window_token)
        (void)m_webview->remove_NewWindowRequested(*m_new_window_token);
    if (m_process_failed_token)
        (void)m_webview->remove_ProcessFailed(*m_process_failed_token);
    if (m_navigation_starting_token)
        (void)m_webview->remove_NavigationStarting(*m_navigation_starting_token);
    if (m_navigation_completed_token)
        (void)m_webview->remove_NavigationCompleted(*m_navigation_completed_token);
    if (m_response_received_token) {
        if (auto webview2 = com::query<com::ICoreWebView2_2>(m_webview.get()))
            (void)webview2->remove_WebResourceResponseReceived(*m_response_received_token);
    }
}

void WebViewHost::set_bounds(const RECT& client)
{
    if (m_controller)
        (void)m_controller->put_Bounds(client); // a refused size keeps the previous one
}

void WebViewHost::set_memory_target(MemoryTarget target)
{
    if (target == m_memory_target || !m_webview)
        return;
    auto webview19 = com::query<com::ICoreWebView2_19>(m_webview.get());
    if (!webview19)
        return;
    auto level = target == MemoryTarget::Low ? com::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW
                                             : com::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;
    if (SUCCEEDED(webview19->put_MemoryUsageTargetLevel(level)))
        m_memory_target = target;
}

void WebViewHost::move_focus()
{
    if (m_controller)
        (void)m_controller->MoveFocus(com::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebViewHost::parent_moved()
{
    // Popups of the page (selects, tooltips) are placed relative to the window.
    if (m_controller)
        (void)m_controller->NotifyParentWindowPositionChanged();
}

void WebViewHost::reload_after_failure()
{
    auto delay = m_crash_backoff.delay_after_crash(CrashBackoff::Clock::now());
    if (delay.count() == 0 || !SetTimer(m_options.parent, reload_timer, UINT(delay.count()), nullptr))
        reload_now();
}

void WebViewHost::reload_now()
{
    KillTimer(m_options.parent, reload_timer);
    if (m_webview)
        (void)m_webview->Reload(); // nothing else to try; the user can still reload from the page
}

void WebViewHost::recovery_timer_fired()
{
    if (m_load_watch)
        m_load_watch->timer_fired();
    else
        KillTimer(m_options.parent, recovery_timer);
}

void WebViewHost::network_changed(NetworkState state)
{
    if (m_load_watch)
        m_load_watch->network_changed(state);
}

void WebViewHost::resumed()
{
    if (m_load_watch)
        m_load_watch->resumed();
}

} // namespace tk::win32
