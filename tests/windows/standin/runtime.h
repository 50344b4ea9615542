#pragma once

// The objects of the stand-in runtime: environment, controller, web view (with its settings), frames, and
// the event arguments they hand to the host. Slot numbers are those of the published WebView2 tables.

#include "object.h"

#include <nlohmann/json.hpp>

#include <eventtoken.h>
#include <objidl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// Host handlers registered for one event, by token.
class Handlers {
public:
    int64_t add(void* handler);
    void remove(int64_t token);
    std::vector<HostRef> list() const;
    size_t size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    std::vector<std::pair<int64_t, HostRef>> m_entries;
};

// How the creation export was reached.
enum class CreationPath { Loader, Runtime };

class WebView;
class Frame;

class Environment final : public Object {
public:
    Environment();
    static HRESULT create(CreationPath path, const wchar_t* user_data_folder, void* options, void* handler);

    // After a browser-process failure the environment and all its web views are finished.
    bool m_browser_gone = false;
    // The relay's name for it, in the engine mode (0 otherwise).
    int m_engine_id = 0;

private:
    void dispose() override;
};

class Controller final : public Object {
public:
    Controller(Environment* environment, HWND parent);
    WebView* webview() { return m_webview; }
    HWND parent() const { return m_parent; }

private:
    void dispose() override;
    friend struct ControllerSlots;

    Environment* m_environment;
    WebView* m_webview;
    HWND m_parent;
    RECT m_bounds {};
    BOOL m_visible = TRUE;
    bool m_closed = false;
};

struct Filter {
    std::wstring uri;
    int context;
    // Which requests the filter sees: nullopt for the old two-argument call, which sees the top
    // document's requests only (the deprecated call misses requests of iframes).
    std::optional<uint32_t> source_kinds;
};

enum class ViewEvent : size_t {
    NavigationStarting,
    ContentLoading,
    SourceChanged,
    HistoryChanged,
    NavigationCompleted,
    FrameNavigationStarting,
    FrameNavigationCompleted,
    ScriptDialogOpening,
    PermissionRequested,
    ProcessFailed,
    WebMessageReceived,
    NewWindowRequested,
    DocumentTitleChanged,
    ContainsFullScreenElementChanged,
    WebResourceRequested,
    WindowCloseRequested,
    WebResourceResponseReceived,
    DOMContentLoaded,
    FrameCreated,
    DownloadStarting,
    Count
};

enum class FrameEvent : size_t {
    NameChanged,
    Destroyed,
    NavigationStarting,
    ContentLoading,
    NavigationCompleted,
    DOMContentLoaded,
    WebMessageReceived,
    ChildFrameCreated,
    Count
};

class WebView final : public Object {
public:
    explicit WebView(Environment* environment);

    Handlers& handlers(ViewEvent event) { return m_handlers[size_t(event)]; }
    // The web view the scenario acts on: the newest one that is neither closed nor finished.
    static WebView* current();
    bool usable() const { return !m_closed && !m_environment->m_browser_gone; }
    void close();

    // What the engine reports (the scenario's steps, or the real engine's events in the engine mode).
    void navigated(const std::wstring& uri, int http_status);
    // The start of a top-level load: after the host's Navigate, later, on the message loop, and for every
    // load the page starts itself.
    // Whether the host cancelled it (logged as "navigation-cancelled").
    bool starting(const std::wstring& uri, uint64_t id = 0, bool user = false, bool redirected = false, int kind = 2,
        const nlohmann::json& headers = nlohmann::json::object());
    // The answer to a request, as the engine reports every one it receives.
    void response_received(const std::wstring& uri, int status, const nlohmann::json& headers);
    void navigation_failed(const std::wstring& uri, int status);
    // NavigationCompleted; `id` 0 takes the next number.
    void completed(bool success, int status, int http_status, uint64_t id = 0);
    void create_frame(const nlohmann::json& id, const std::wstring& uri, const nlohmann::json& parent);
    void destroy_frame(const nlohmann::json& id);
    // No source: the engine cannot say who sent it (get_Source fails). `json` is the message as JSON (the
    // quoted text when left out); a message that is not a JSON string has no string form.
    void message(const nlohmann::json& frame, const std::optional<std::wstring>& source, const std::wstring& text,
        const std::optional<std::string>& json = std::nullopt);
    // What the host answered, when a filter of it took the request (nullptr: it goes to the network).
    // The caller releases the answer it gets.
    Object* request(const std::wstring& uri, const nlohmann::json& frame, int context);
    // Whether the host handled it.
    bool new_window(const std::wstring& uri, bool user);
    void process_failed(int kind);
    // One event of the real engine, in the engine mode (engine.h).
    void engine_event(const std::string& name, const nlohmann::json& event);

    std::wstring m_source = L"about:blank";
    Environment* m_environment;
    HWND m_parent = nullptr;
    int m_memory_target = 0;
    // The relay's name for it, in the engine mode (0 otherwise).
    int m_engine_id = 0;

private:
    void dispose() override;
    void destroy_all_frames();
    // The relay intercepts what the host's filters cover, and nothing else.
    void send_filters();
    Frame* frame(const nlohmann::json& id);
    friend struct WebViewSlots;

    std::vector<Handlers> m_handlers;
    Object* m_settings;
    std::vector<Filter> m_filters;
    std::vector<std::pair<nlohmann::json, Frame*>> m_frames;
    size_t m_scripts = 0;
    bool m_closed = false;
};

class Frame final : public Object {
public:
    Frame(nlohmann::json id, std::wstring uri, Frame* parent);
    Handlers& handlers(FrameEvent event) { return m_handlers[size_t(event)]; }
    // Tells the host, then lets go of its handlers: what the host left registered is logged.
    void destroy();

    nlohmann::json m_id;
    std::wstring m_uri;
    Frame* m_parent;
    bool m_destroyed = false;
    // The relay's name for the web view the frame belongs to, in the engine mode.
    int m_view = 0;

private:
    void dispose() override;

    std::vector<Handlers> m_handlers;
};

// Event arguments and what they carry.
Object* make_web_message_args(
    const std::optional<std::wstring>& source, const std::wstring& text, const std::optional<std::string>& json);
Object* make_frame_created_args(Frame* frame);
Object* make_new_window_args(const std::wstring& uri, bool user);
BOOL new_window_handled(Object* args);
Object* make_process_failed_args(int kind);
// `kind`: COREWEBVIEW2_NAVIGATION_KIND (2, a new document, for most); `headers`: the request's, by name.
Object* make_navigation_starting_args(
    const std::wstring& uri, uint64_t id, bool user, bool redirected, int kind, const nlohmann::json& headers);
// Whether the host cancelled the navigation in its NavigationStarting handler.
bool navigation_cancelled(Object* args);
// WebResourceResponseReceived: the answer `uri` got, with its status and headers (by name).
Object* make_response_received_args(const std::wstring& uri, int status, const nlohmann::json& headers);
// COREWEBVIEW2_WEB_ERROR_STATUS `status` (0 unknown, for a success); `http_status` the document's (0: none).
Object* make_navigation_completed_args(bool success, int status, int http_status, uint64_t id);
Object* make_web_resource_requested_args(const std::wstring& uri, int context);
// What the host put into the arguments as the response; nullptr when it put none.
Object* response_of(Object* args);
void log_response(const std::wstring& uri, Object* response);
// The answer as the relay takes it: status, reason, headers (the host's CRLF block) and the body in base64.
nlohmann::json response_for_engine(Object* response);
Object* make_web_resource_response(IStream* content, int status, const wchar_t* reason, const wchar_t* headers);

// Calls every handler with (sender, args) at slot 3, the handlers' Invoke.
void invoke_all(const std::vector<HostRef>& handlers, void* sender, void* args);

} // namespace standin
