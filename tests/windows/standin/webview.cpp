// The environment, the controller and the web view with its settings.

#include "engine.h"
#include "log.h"
#include "runtime.h"
#include "scenario.h"
#include "sha256.h"
#include "tasks.h"

#include <algorithm>
#include <map>
#include <utility>

namespace standin {

namespace {

constexpr HRESULT invalid_state = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

constexpr GUID iid_environment = { 0xb96d755e, 0x0319, 0x4e92, { 0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc } };
constexpr GUID iid_controller = { 0x4d00c0d1, 0x9434, 0x4eb6, { 0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f } };
constexpr GUID iid_settings = { 0xe562e4f0, 0xd7fa, 0x43ac, { 0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00 } };
constexpr GUID iid_webview = { 0x76eceacb, 0x0462, 0x4d94, { 0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e } };
constexpr GUID iid_webview_2 = { 0x9e8f0cf8, 0xe670, 0x4b5e, { 0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c } };
constexpr GUID iid_webview_3 = { 0xa0d6df20, 0x3b92, 0x416d, { 0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57 } };
constexpr GUID iid_webview_4 = { 0x20d02d59, 0x6df2, 0x42dc, { 0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02 } };
// These two are also in the scenario's table of interfaces it can hide, which hides by GUID value,
// so the values must agree in both places.
constexpr GUID iid_webview_19 = { 0x6921f954, 0x79b0, 0x437f, { 0xa9, 0x97, 0xc8, 0x58, 0x11, 0x89, 0x7c, 0x68 } };
constexpr GUID iid_webview_22 = { 0xdb75dfc7, 0xa857, 0x4632, { 0xa3, 0x98, 0x69, 0x69, 0xdd, 0xe2, 0x6c, 0x0a } };

// The newest web view; the scenario acts on it while it is usable.
WebView* newest_webview = nullptr;

// The web views the relay names, in the engine mode.
std::map<int, WebView*>& engine_views()
{
    // The pointers carry no reference. WebView::close() erases the entry, and dispose() calls
    // close(), so an entry does not outlast its web view. The map itself is never freed.
    static auto* views = new std::map<int, WebView*>;
    return *views;
}

// Entry point for the relay's events: finds the web view by its number and passes the event on.
// Events for an unknown, closed or finished web view are dropped silently. A missing number reads
// as 0, which hand_over() never registers, so it finds nothing.
void engine_event(const nlohmann::json& event)
{
    std::string name = event.value("event", "");
    if (name == "relay-gone") {
        log_event("scenario-error", { { "message", "the relay connection ended" } });
        return;
    }
    auto found = engine_views().find(event.value("view", 0));
    if (found == engine_views().end() || !found->second->usable())
        return;
    WebView* webview = found->second;
    webview->add_ref(); // a handler of the host may let go of it on the way
    webview->engine_event(name, event);
    webview->release();
}

// The scale of the window's display, which the runtime gives the page (its rasterization scale).
double scale_of(HWND window)
{
    // No window, or a failed query, counts as scale 1.0; 144 DPI gives 144 / 96 = 1.5.
    UINT dpi = window ? GetDpiForWindow(window) : 0;
    return dpi ? dpi / 96.0 : 1.0;
}

// Keeps no values: each getter, in the odd slots 3 to 19, answers TRUE, and each setter, in the
// even slots 4 to 20, accepts its value and drops it. A host that sets FALSE still reads TRUE.
class Settings final : public Object {
public:
    Settings();
};

HRESULT STDMETHODCALLTYPE get_true(void*, BOOL* value)
{
    return give_out(value, TRUE);
}

HRESULT STDMETHODCALLTYPE put_any(void*, BOOL)
{
    return S_OK;
}

Settings::Settings()
    : Object("settings")
{
    static std::vector<void*> vtable;
    std::initializer_list<std::pair<size_t, void*>> slots = {
        { 3, slot(get_true) },
        { 4, slot(put_any) },
        { 5, slot(get_true) },
        { 6, slot(put_any) },
        { 7, slot(get_true) },
        { 8, slot(put_any) },
        { 9, slot(get_true) },
        { 10, slot(put_any) },
        { 11, slot(get_true) },
        { 12, slot(put_any) },
        { 13, slot(get_true) },
        { 14, slot(put_any) },
        { 15, slot(get_true) },
        { 16, slot(put_any) },
        { 17, slot(get_true) },
        { 18, slot(put_any) },
        { 19, slot(get_true) },
        { 20, slot(put_any) },
    };
    add_face(iid_settings, make_vtable(vtable, 21, slots));
}

// A filter's URI with "*" as the wildcard, as the engine matches it.
bool wildcard_match(const wchar_t* pattern, const wchar_t* text)
{
    // The whole text has to match, so the end of the pattern fits only the end of the text.
    // Letters are compared exactly, and only the star is special.
    if (*pattern == L'\0')
        return *text == L'\0';
    // The star first stands for nothing, then swallows one character and stays in place. With a*c
    // and abbc it fails on bbc, swallows b twice, and then c meets c and both strings end.
    if (*pattern == L'*')
        return wildcard_match(pattern + 1, text) || (*text != L'\0' && wildcard_match(pattern, text + 1));
    return *text != L'\0' && *pattern == *text && wildcard_match(pattern + 1, text + 1);
}

} // namespace

// --- Environment ---

struct EnvironmentSlots {
    // Answers S_OK once the work is queued; the controller itself arrives later through the
    // handler, from hand_over(). With the engine, the relay's reply triggers it, otherwise a
    // posted task. A null handler or a browser that is gone is refused at once, and the handler is
    // then not called.
    static HRESULT STDMETHODCALLTYPE create_controller(void* face, HWND parent, void* handler)
    {
        auto& environment = owner<Environment>(face);
        if (!handler)
            return E_POINTER;
        if (environment.m_browser_gone)
            return invalid_state;
        HostRef completed(handler);
        // The host may release the environment before the callback runs. This reference keeps it
        // until then, and each callback path gives it back exactly once.
        environment.add_ref();
        Environment* self = &environment;
        if (engine::enabled()) {
            RECT client {};
            GetClientRect(parent, &client);
            engine::call("controller",
                { { "environment", environment.m_engine_id }, { "width", client.right - client.left },
                    { "height", client.bottom - client.top }, { "scale", scale_of(parent) } },
                [self, completed, parent](const nlohmann::json& reply) {
                    if (reply.contains("error")) {
                        log_event("scenario-error", { { "message", "no web view: " + reply["error"].dump() } });
                        completed.call(3, E_FAIL, nullptr);
                    } else {
                        hand_over(self, completed, parent, reply.value("view", 0));
                    }
                    self->release();
                });
            return S_OK;
        }
        post_task([self, completed, parent] {
            hand_over(self, completed, parent, 0);
            self->release();
        });
        return S_OK;
    }

    // A new controller to the host's completion handler; `view` is the relay's name for its web view.
    static void hand_over(Environment* environment, const HostRef& completed, HWND parent, int view)
    {
        // The controller starts with one reference, held here only for the length of the handler's
        // call. A host that wants to keep it must add its own; otherwise the release below
        // disposes of it and closes its web view.
        auto* controller = new Controller(environment, parent);
        // Must happen before the handler runs: the host may add filters, scripts or a navigation
        // in it, and those reach the engine only if m_engine_id is set. View 0 means no engine.
        if (view) {
            controller->webview()->m_engine_id = view;
            engine_views()[view] = controller->webview();
        }
        if (scenario::take_recreation())
            log_event("recreated");
        completed.call(3, S_OK, controller->face());
        controller->release();
    }

    static HRESULT STDMETHODCALLTYPE create_response(
        void*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers, void** out)
    {
        // Passes on the creation reference through face(); give() would add a second one that
        // nobody releases.
        return give_out(out, make_web_resource_response(content, status, reason, headers)->face());
    }

    static HRESULT STDMETHODCALLTYPE browser_version(void*, LPWSTR* version)
    {
        return give_out(version, task_string(L"120.0.0.0"));
    }
};

Environment::Environment()
    : Object("environment")
{
    static std::vector<void*> vtable;
    add_face(iid_environment,
        make_vtable(vtable, 8,
            { { 3, slot(EnvironmentSlots::create_controller) }, { 4, slot(EnvironmentSlots::create_response) },
                { 5, slot(EnvironmentSlots::browser_version) } }));
}

// Logs what the host asked for, then answers through the handler later, as create_controller()
// does. With the engine, the relay is asked first and its reply brings the number kept in
// m_engine_id; otherwise a posted task makes the environment.
HRESULT Environment::create(CreationPath path, const wchar_t* user_data_folder, void* options, void* handler)
{
    if (!handler)
        return E_POINTER;
    scenario::load();
    nlohmann::json arguments = nullptr;
    if (options) {
        // ICoreWebView2EnvironmentOptions, slot 3: get_AdditionalBrowserArguments.
        HostRef held(options);
        LPWSTR text = nullptr;
        // If the call fails or gives no string, the arguments stay null in the log. A string that
        // comes back belongs to the caller, hence the free.
        if (SUCCEEDED(held.call(3, &text)) && text) {
            arguments = utf8(text);
            CoTaskMemFree(text);
        }
    }
    log_event("environment",
        { { "path", path == CreationPath::Loader ? "loader" : "runtime" },
            { "user_data_folder", user_data_folder ? nlohmann::json(utf8(user_data_folder)) : nlohmann::json(nullptr) },
            { "browser_arguments", arguments } });
    HostRef completed(handler);
    if (engine::enabled()) {
        if (!engine::connect()) {
            log_event(
                "scenario-error", { { "message", "the relay named by TALVORO_WEBVIEW2_ENGINE cannot be reached" } });
            // Reported by the return value alone: the handler is not called on this path.
            return HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED);
        }
        static bool listening = false;
        if (!std::exchange(listening, true))
            engine::on_event(engine_event);
        std::string folder = user_data_folder ? engine::unix_path(user_data_folder) : std::string();
        engine::call("environment",
            { { "arguments", arguments },
                { "user_data_folder", folder.empty() ? nlohmann::json(nullptr) : nlohmann::json(folder) } },
            [completed](const nlohmann::json& reply) {
                if (reply.contains("error")) {
                    log_event("scenario-error", { { "message", "no browser: " + reply["error"].dump() } });
                    completed.call(3, E_FAIL, nullptr);
                    return;
                }
                auto* environment = new Environment;
                environment->m_engine_id = reply.value("environment", 0);
                completed.call(3, S_OK, environment->face());
                environment->release();
            });
        return S_OK;
    }
    post_task([completed] {
        auto* environment = new Environment;
        completed.call(3, S_OK, environment->face());
        environment->release();
    });
    return S_OK;
}

void Environment::dispose()
{
    // The last web view and the host's own reference are gone: the runtime ends its browser process.
    if (m_engine_id)
        engine::call("close-environment", { { "environment", m_engine_id } });
}

// --- Controller ---

struct ControllerSlots {
    static Controller& self(void* face) { return owner<Controller>(face); }

    static HRESULT STDMETHODCALLTYPE get_visible(void* face, BOOL* visible)
    {
        return give_out(visible, self(face).m_visible);
    }
    static HRESULT STDMETHODCALLTYPE put_visible(void* face, BOOL visible)
    {
        if (self(face).m_closed)
            return invalid_state;
        self(face).m_visible = visible;
        log_event("visible", { { "value", visible != FALSE } });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_bounds(void* face, RECT* bounds)
    {
        return give_out(bounds, self(face).m_bounds);
    }
    // Keeps the whole rectangle for get_bounds() but logs and sends only its size: left 10 and
    // right 810 give width 800. A move without a resize therefore reports the same size again.
    static HRESULT STDMETHODCALLTYPE put_bounds(void* face, RECT bounds)
    {
        if (self(face).m_closed)
            return invalid_state;
        self(face).m_bounds = bounds;
        log_event("bounds", { { "width", bounds.right - bounds.left }, { "height", bounds.bottom - bounds.top } });
        if (int view = self(face).m_webview->m_engine_id) {
            // The page's viewport: the bounds in the display's scale, as the runtime rasterizes them.
            engine::call("bounds",
                { { "view", view }, { "width", bounds.right - bounds.left }, { "height", bounds.bottom - bounds.top },
                    { "scale", scale_of(self(face).m_parent) } });
        }
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_zoom(void*, double* zoom) { return give_out(zoom, 1.0); }
    static HRESULT STDMETHODCALLTYPE put_zoom(void*, double) { return S_OK; }
    static HRESULT STDMETHODCALLTYPE ok(void*) { return S_OK; }
    static HRESULT STDMETHODCALLTYPE move_focus(void*, int) { return S_OK; }
    static HRESULT STDMETHODCALLTYPE get_parent(void* face, HWND* parent)
    {
        return give_out(parent, self(face).m_parent);
    }
    static HRESULT STDMETHODCALLTYPE put_parent(void* face, HWND parent)
    {
        // Both copies must change together: the controller's gives the display scale, the web
        // view's receives the window messages the scenario posts.
        self(face).m_parent = parent;
        self(face).m_webview->m_parent = parent;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE close(void* face)
    {
        Controller& controller = self(face);
        if (!controller.m_closed) {
            // Set before the web view closes, because that tells the host about its frames, and a
            // handler may call close again. The web view object itself stays until dispose().
            controller.m_closed = true;
            controller.m_webview->close();
        }
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_webview(void* face, void** webview)
    {
        return give_out(webview, self(face).m_webview->give());
    }
};

// The web view's creation reference becomes the controller's own; the environment is borrowed from
// the caller and so needs the extra reference below. dispose() gives both back.
Controller::Controller(Environment* environment, HWND parent)
    : Object("controller")
    , m_environment(environment)
    , m_webview(new WebView(environment))
    , m_parent(parent)
{
    static std::vector<void*> vtable;
    add_face(iid_controller,
        make_vtable(vtable, 26,
            { { 3, slot(ControllerSlots::get_visible) }, { 4, slot(ControllerSlots::put_visible) },
                { 5, slot(ControllerSlots::get_bounds) }, { 6, slot(ControllerSlots::put_bounds) },
                { 7, slot(ControllerSlots::get_zoom) }, { 8, slot(ControllerSlots::put_zoom) },
                { 12, slot(ControllerSlots::move_focus) }, { 21, slot(ControllerSlots::get_parent) },
                { 22, slot(ControllerSlots::put_parent) }, { 23, slot(ControllerSlots::ok) },
                { 24, slot(ControllerSlots::close) }, { 25, slot(ControllerSlots::get_webview) } }));
    m_environment->add_ref();
    m_webview->m_parent = parent;
}

void Controller::dispose()
{
    // The engine closes a controller that its host let go of.
    if (!m_closed) {
        m_closed = true;
        m_webview->close();
    }
    m_webview->release();
    m_environment->release();
}

// --- Web view ---

struct WebViewSlots {
    static WebView& self(void* face) { return owner<WebView>(face); }

    // One instantiation per event gives each slot its own function with the event fixed in it,
    // since a vtable call brings no event number.
    template<ViewEvent Event>
    static HRESULT STDMETHODCALLTYPE add(void* face, void* handler, EventRegistrationToken* token)
    {
        if (!handler || !token)
            return E_POINTER;
        token->value = self(face).handlers(Event).add(handler);
        return S_OK;
    }
    template<ViewEvent Event>
    static HRESULT STDMETHODCALLTYPE remove(void* face, EventRegistrationToken token)
    {
        self(face).handlers(Event).remove(token.value);
        return S_OK;
    }

    static HRESULT STDMETHODCALLTYPE get_settings(void* face, void** settings)
    {
        return give_out(settings, self(face).m_settings->give());
    }
    static HRESULT STDMETHODCALLTYPE get_source(void* face, LPWSTR* uri)
    {
        return give_out(uri, task_string(self(face).m_source));
    }
    // Only begins the navigation. With the engine, its events later report start and completion.
    // Without one, a posted task raises NavigationStarting and the scenario's steps supply the
    // outcome; m_source stays as it was until one of them changes it.
    static HRESULT STDMETHODCALLTYPE navigate(void* face, LPCWSTR uri)
    {
        if (!uri)
            return E_INVALIDARG;
        if (!self(face).usable())
            return invalid_state;
        log_event("navigate", { { "uri", utf8(uri) } });
        if (int view = self(face).m_engine_id) {
            engine::call("navigate", { { "view", view }, { "uri", utf8(uri) } });
            return S_OK;
        }
        WebView* webview = &self(face);
        // Held for the queued task, which releases it even when the web view has closed in the
        // meantime.
        webview->add_ref();
        post_task([webview, address = std::wstring(uri)] {
            // The runtime counts a navigation the host asked for as one a user started.
            if (webview->usable())
                webview->starting(address, 0, true);
            webview->release();
        });
        // Comes after the post above: tasks run in order, so the host gets NavigationStarting
        // before the first step. Later navigations find the scenario already started.
        scenario::start();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE navigate_to_string(void* face, LPCWSTR)
    {
        return self(face).usable() ? S_OK : invalid_state;
    }
    static HRESULT STDMETHODCALLTYPE add_script(void* face, LPCWSTR script, void* handler)
    {
        WebView& webview = self(face);
        if (!script)
            return E_INVALIDARG;
        if (!webview.usable())
            return invalid_state;
        std::string text = utf8(script);
        // Counts from 0 per web view, so the first id is script-0. The logged length is in UTF-8
        // bytes, not characters.
        size_t index = webview.m_scripts++;
        log_event("script", { { "index", index }, { "length", text.size() }, { "sha256", sha256_hex(text) } });
        keep_script(index, text);
        std::wstring id = L"script-" + std::to_wstring(index);
        if (webview.m_engine_id) {
            HostRef completed = handler ? HostRef(handler) : HostRef();
            engine::call("script", { { "view", webview.m_engine_id }, { "source", text } },
                [completed, id](const nlohmann::json& reply) {
                    if (completed)
                        completed.call(3, reply.contains("error") ? E_FAIL : S_OK, id.c_str());
                });
            return S_OK;
        }
        if (handler) {
            HostRef completed(handler);
            post_task([completed, id] { completed.call(3, S_OK, id.c_str()); });
        }
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE remove_script(void*, LPCWSTR) { return S_OK; }
    // Without the engine the script is not run and the result is the JSON text null. With it, a
    // reply that has no result also gives null, and an error changes the HRESULT to E_FAIL.
    static HRESULT STDMETHODCALLTYPE execute_script(void* face, LPCWSTR script, void* handler)
    {
        if (!self(face).usable())
            return invalid_state;
        if (int view = self(face).m_engine_id) {
            HostRef completed = handler ? HostRef(handler) : HostRef();
            engine::call("execute", { { "view", view }, { "script", utf8(script ? script : L"") } },
                [completed](const nlohmann::json& reply) {
                    std::wstring result = wide(reply.value("result", std::string("null")));
                    if (completed)
                        completed.call(3, reply.contains("error") ? E_FAIL : S_OK, result.c_str());
                });
            return S_OK;
        }
        if (handler) {
            HostRef completed(handler);
            post_task([completed] { completed.call(3, S_OK, L"null"); });
        }
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE reload(void* face)
    {
        if (!self(face).usable())
            return invalid_state;
        log_event("reload");
        if (int view = self(face).m_engine_id)
            engine::call("reload", { { "view", view } });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE post_json(void* face, LPCWSTR json)
    {
        if (!self(face).usable())
            return invalid_state;
        log_event("post", { { "frame", nullptr }, { "json", utf8(json) } });
        if (int view = self(face).m_engine_id)
            engine::call("post", { { "view", view }, { "frame", nullptr }, { "json", utf8(json) } });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE post_string(void* face, LPCWSTR text)
    {
        if (!self(face).usable())
            return invalid_state;
        log_event("post", { { "frame", nullptr }, { "text", utf8(text) } });
        if (int view = self(face).m_engine_id) {
            // The post call carries JSON, so the text is quoted and escaped first: hi becomes
            // "hi", with the quotes.
            engine::call(
                "post", { { "view", view }, { "frame", nullptr }, { "json", nlohmann::json(utf8(text)).dump() } });
        }
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_process_id(void*, UINT32* id) { return give_out(id, GetCurrentProcessId()); }
    static HRESULT STDMETHODCALLTYPE get_false(void*, BOOL* value) { return give_out(value, FALSE); }
    static HRESULT STDMETHODCALLTYPE ok(void*) { return S_OK; }
    static HRESULT STDMETHODCALLTYPE get_title(void*, LPWSTR* title) { return give_out(title, task_string(L"")); }
    static HRESULT STDMETHODCALLTYPE add_filter(void* face, LPCWSTR uri, int context)
    {
        if (!uri)
            return E_INVALIDARG;
        self(face).m_filters.push_back({ uri, context, std::nullopt });
        self(face).send_filters();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE remove_filter(void* face, LPCWSTR uri, int context)
    {
        auto& filters = self(face).m_filters;
        // A filter added with source kinds is left alone, even with the same URI and context.
        std::erase_if(
            filters, [&](const Filter& f) { return !f.source_kinds && f.uri == uri && f.context == context; });
        self(face).send_filters();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE add_filter_with_kinds(void* face, LPCWSTR uri, int context, UINT32 kinds)
    {
        if (!uri)
            return E_INVALIDARG;
        self(face).m_filters.push_back({ uri, context, kinds });
        self(face).send_filters();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE remove_filter_with_kinds(void* face, LPCWSTR uri, int context, UINT32 kinds)
    {
        auto& filters = self(face).m_filters;
        // The mask must be equal, not merely overlap: a filter added with kinds 5 stays when kinds
        // 1 is removed. Filters without kinds never match.
        std::erase_if(
            filters, [&](const Filter& f) { return f.source_kinds == kinds && f.uri == uri && f.context == context; });
        self(face).send_filters();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE get_environment(void* face, void** environment)
    {
        return give_out(environment, self(face).m_environment->give());
    }
    static HRESULT STDMETHODCALLTYPE get_memory_target(void* face, int* level)
    {
        return give_out(level, self(face).m_memory_target);
    }
    static HRESULT STDMETHODCALLTYPE put_memory_target(void* face, int level)
    {
        if (level != 0 && level != 1)
            return E_INVALIDARG;
        if (!self(face).usable())
            return invalid_state;
        self(face).m_memory_target = level;
        log_event("memory-target", { { "level", level == 1 ? "low" : "normal" } });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE try_suspend(void* face, void*)
    {
        // A suspended page runs no timers: the host must never ask for it.
        log_event("suspend");
        return self(face).usable() ? S_OK : invalid_state;
    }
};

// m_handlers gets one list per event, so handlers() can index it by any event without a check;
// Count has to stay last in the enum. The settings object is owned through its creation reference.
WebView::WebView(Environment* environment)
    : Object("webview")
    , m_environment(environment)
    , m_handlers(size_t(ViewEvent::Count))
    , m_settings(new Settings)
{
    using S = WebViewSlots;
    using E = ViewEvent;
    static std::vector<void*> vtable;
    // 125 slots reach just past the highest one used, 124; a new method above that needs a larger
    // count. Slots not listed answer E_NOTIMPL.
    make_vtable(vtable, 125,
        {
            { 3, slot(S::get_settings) },
            { 4, slot(S::get_source) },
            { 5, slot(S::navigate) },
            { 6, slot(S::navigate_to_string) },
            { 7, slot(S::add<E::NavigationStarting>) },
            { 8, slot(S::remove<E::NavigationStarting>) },
            { 9, slot(S::add<E::ContentLoading>) },
            { 10, slot(S::remove<E::ContentLoading>) },
            { 11, slot(S::add<E::SourceChanged>) },
            { 12, slot(S::remove<E::SourceChanged>) },
            { 13, slot(S::add<E::HistoryChanged>) },
            { 14, slot(S::remove<E::HistoryChanged>) },
            { 15, slot(S::add<E::NavigationCompleted>) },
            { 16, slot(S::remove<E::NavigationCompleted>) },
            { 17, slot(S::add<E::FrameNavigationStarting>) },
            { 18, slot(S::remove<E::FrameNavigationStarting>) },
            { 19, slot(S::add<E::FrameNavigationCompleted>) },
            { 20, slot(S::remove<E::FrameNavigationCompleted>) },
            { 21, slot(S::add<E::ScriptDialogOpening>) },
            { 22, slot(S::remove<E::ScriptDialogOpening>) },
            { 23, slot(S::add<E::PermissionRequested>) },
            { 24, slot(S::remove<E::PermissionRequested>) },
            { 25, slot(S::add<E::ProcessFailed>) },
            { 26, slot(S::remove<E::ProcessFailed>) },
            { 27, slot(S::add_script) },
            { 28, slot(S::remove_script) },
            { 29, slot(S::execute_script) },
            { 31, slot(S::reload) },
            { 32, slot(S::post_json) },
            { 33, slot(S::post_string) },
            { 34, slot(S::add<E::WebMessageReceived>) },
            { 35, slot(S::remove<E::WebMessageReceived>) },
            { 37, slot(S::get_process_id) },
            { 38, slot(S::get_false) },
            { 39, slot(S::get_false) },
            { 43, slot(S::ok) },
            { 44, slot(S::add<E::NewWindowRequested>) },
            { 45, slot(S::remove<E::NewWindowRequested>) },
            { 46, slot(S::add<E::DocumentTitleChanged>) },
            { 47, slot(S::remove<E::DocumentTitleChanged>) },
            { 48, slot(S::get_title) },
            { 52, slot(S::add<E::ContainsFullScreenElementChanged>) },
            { 53, slot(S::remove<E::ContainsFullScreenElementChanged>) },
            { 54, slot(S::get_false) },
            { 55, slot(S::add<E::WebResourceRequested>) },
            { 56, slot(S::remove<E::WebResourceRequested>) },
            { 57, slot(S::add_filter) },
            { 58, slot(S::remove_filter) },
            { 59, slot(S::add<E::WindowCloseRequested>) },
            { 60, slot(S::remove<E::WindowCloseRequested>) },
            { 61, slot(S::add<E::WebResourceResponseReceived>) },
            { 62, slot(S::remove<E::WebResourceResponseReceived>) },
            { 64, slot(S::add<E::DOMContentLoaded>) },
            { 65, slot(S::remove<E::DOMContentLoaded>) },
            { 67, slot(S::get_environment) },
            { 68, slot(S::try_suspend) },
            { 69, slot(S::ok) },
            { 70, slot(S::get_false) },
            { 73, slot(S::add<E::FrameCreated>) },
            { 74, slot(S::remove<E::FrameCreated>) },
            { 75, slot(S::add<E::DownloadStarting>) },
            { 76, slot(S::remove<E::DownloadStarting>) },
            // ICoreWebView2_19 and _22; the other slots from 77 on belong to versions the host does not use.
            { 119, slot(S::get_memory_target) },
            { 120, slot(S::put_memory_target) },
            { 123, slot(S::add_filter_with_kinds) },
            { 124, slot(S::remove_filter_with_kinds) },
        });
    // One vtable for every version: a pointer of any of them is also one of the versions below it.
    for (const GUID* iid :
        { &iid_webview, &iid_webview_2, &iid_webview_3, &iid_webview_4, &iid_webview_19, &iid_webview_22 })
        add_face(*iid, vtable);
    m_environment->add_ref();
    // Stored without a reference, since one here would keep the web view from ever being disposed;
    // dispose() clears the pointer instead.
    newest_webview = this;
}

// Considers only the web view built last. A nullptr result makes the scenario wait and try again.
WebView* WebView::current()
{
    return newest_webview && newest_webview->alive() && newest_webview->usable() ? newest_webview : nullptr;
}

// Does its work once, whether called from the controller or from dispose(). Besides telling the
// host and the engine, it clears the handler lists, which breaks cycles where a handler holds the
// web view that holds the handler; without that such a pair would never be released.
void WebView::close()
{
    if (m_closed)
        return;
    // Set first: destroying frames calls host handlers, which must already find the web view
    // unusable and may call close again.
    m_closed = true;
    destroy_all_frames();
    if (m_engine_id) {
        engine_views().erase(m_engine_id);
        engine::call("close-view", { { "view", m_engine_id } });
    }
    // The engine lets go of the host's handlers when the controller closes.
    for (Handlers& handlers : m_handlers)
        handlers.clear();
}

void WebView::dispose()
{
    close();
    // A newer web view may have taken the place already and must keep it.
    if (newest_webview == this)
        newest_webview = nullptr;
    m_settings->release();
    // Last, because this may drop the environment's final reference and send close-environment;
    // close() has sent close-view before it.
    m_environment->release();
}

// Raises NavigationStarting. An id of 0 takes the next number from a counter of this method; the
// engine's own numbers pass through unchanged.
bool WebView::starting(
    const std::wstring& uri, uint64_t id, bool user, bool redirected, int kind, const nlohmann::json& headers)
{
    static uint64_t next_navigation = 1;
    Object* args = make_navigation_starting_args(uri, id ? id : next_navigation++, user, redirected, kind, headers);
    invoke_all(handlers(ViewEvent::NavigationStarting).list(), face(), args->face());
    // Read after all handlers have run, as any of them may cancel, and before the arguments are
    // released.
    bool cancelled = navigation_cancelled(args);
    if (cancelled)
        log_event("navigation-cancelled", { { "uri", utf8(uri.c_str()) } });
    args->release();
    return cancelled;
}

void WebView::response_received(const std::wstring& uri, int status, const nlohmann::json& headers)
{
    Object* args = make_response_received_args(uri, status, headers);
    invoke_all(handlers(ViewEvent::WebResourceResponseReceived).list(), face(), args->face());
    // Gives back the creation reference; a handler that needs the arguments later has to hold its
    // own.
    args->release();
}

void WebView::navigated(const std::wstring& uri, int http_status)
{
    // A new top document: the old one's frames are gone.
    destroy_all_frames();
    // Set before the event, so a handler that asks for the source gets the new address.
    m_source = uri;
    completed(true, 0, http_status);
}

void WebView::navigation_failed(const std::wstring& uri, int status)
{
    // Same order as navigated(): a failed load also replaces the document, so its frames go and
    // the failed address becomes the source. The HTTP status is passed as 0, for none.
    destroy_all_frames();
    m_source = uri;
    completed(false, status, 0);
}

void WebView::completed(bool success, int status, int http_status, uint64_t id)
{
    static uint64_t next_navigation = 1;
    Object* args = make_navigation_completed_args(success, status, http_status, id ? id : next_navigation++);
    invoke_all(handlers(ViewEvent::NavigationCompleted).list(), face(), args->face());
    args->release();
}

Frame* WebView::frame(const nlohmann::json& id)
{
    // Ids are compared as JSON values, so 1 and the string "1" are different frames. The returned
    // pointer is borrowed from the list, which holds the reference.
    for (auto& [frame_id, frame] : m_frames) {
        if (frame_id == id)
            return frame;
    }
    return nullptr;
}

void WebView::create_frame(const nlohmann::json& id, const std::wstring& uri, const nlohmann::json& parent_id)
{
    Frame* parent = parent_id.is_null() ? nullptr : frame(parent_id);
    // A nested frame needs a parent that still exists; a null parent id means a frame of the top
    // document.
    if (!parent_id.is_null() && !parent) {
        log_event("scenario-error", { { "message", "no frame " + parent_id.dump() } });
        return;
    }
    auto* created = new Frame(id, uri, parent);
    created->m_view = m_engine_id;
    // Entered before the event, so the frame can already be found by id while the host handles it.
    // The list takes over the creation reference.
    m_frames.push_back({ id, created });
    Object* args = make_frame_created_args(created);
    // A nested frame is announced to its parent frame alone, not to the web view's FrameCreated
    // handlers.
    if (parent)
        invoke_all(parent->handlers(FrameEvent::ChildFrameCreated).list(), parent->face(), args->face());
    else
        invoke_all(handlers(ViewEvent::FrameCreated).list(), face(), args->face());
    args->release();
}

void WebView::destroy_frame(const nlohmann::json& id)
{
    // The id is read only here. destroy_all_frames() passes a reference into m_frames, which no
    // longer exists once the entry is erased below.
    Frame* gone = frame(id);
    if (!gone)
        return;
    // Children go first, as a document's frames go with it.
    std::vector<nlohmann::json> children;
    // Ids are collected first, because each nested call erases from m_frames and would break this
    // loop. With C inside B inside A, destroying A removes C, then B, then A.
    for (auto& [child_id, child] : m_frames) {
        if (child->m_parent == gone)
            children.push_back(child_id);
    }
    for (const auto& child : children)
        destroy_frame(child);
    gone->destroy();
    // Erased by pointer, so another entry with the same id would stay. The list's reference is
    // given back last, as that may dispose of the frame.
    std::erase_if(m_frames, [&](const auto& entry) { return entry.second == gone; });
    gone->release();
}

void WebView::destroy_all_frames()
{
    // Searches afresh each round, since destroying one frame can remove several entries. If no
    // top-level entry is left, the first one is taken, so the list still empties.
    while (!m_frames.empty()) {
        // Top-level frames first; destroy_frame takes their children with them.
        auto top = std::find_if(
            m_frames.begin(), m_frames.end(), [](const auto& entry) { return entry.second->m_parent == nullptr; });
        destroy_frame(top == m_frames.end() ? m_frames.front().first : top->first);
    }
}

void WebView::message(const nlohmann::json& frame_id, const std::optional<std::wstring>& source,
    const std::wstring& text, const std::optional<std::string>& json)
{
    Object* args = make_web_message_args(source, text, json);
    // A null frame id means the top document and goes to the web view's handlers; a frame's
    // message goes to that frame's handlers alone. An unknown id is expected with the engine,
    // where events can cross, but in a scenario it is a mistake in the steps.
    if (frame_id.is_null()) {
        invoke_all(handlers(ViewEvent::WebMessageReceived).list(), face(), args->face());
    } else if (Frame* target = frame(frame_id)) {
        invoke_all(target->handlers(FrameEvent::WebMessageReceived).list(), target->face(), args->face());
    } else if (m_engine_id) {
        // A frame that went away while its message was on the way: the runtime drops it too.
        log_event("message-dropped", { { "frame", frame_id } });
    } else {
        log_event("scenario-error", { { "message", "no frame " + frame_id.dump() } });
    }
    args->release();
}

// Decides whether a filter covers the request, then lets the host answer it. The handlers run once
// however many filters match, and either the response or a network entry is logged. The caller
// gets its own reference to the response.
Object* WebView::request(const std::wstring& uri, const nlohmann::json& frame_id, int context)
{
    constexpr uint32_t document_source = 1;
    bool from_frame = !frame_id.is_null();
    bool filtered = false;
    for (const Filter& filter : m_filters) {
        // A filter with kinds needs the document bit, and then covers frames too: kinds 1 or 3
        // match, kinds 2 does not. A filter without kinds covers only requests with a null frame
        // id.
        bool kind_matches = filter.source_kinds ? (*filter.source_kinds & document_source) != 0 : !from_frame;
        // Context 0 covers each context; otherwise the numbers have to be equal, so a filter for 3
        // misses a request of 8.
        bool context_matches = filter.context == 0 || filter.context == context;
        filtered = filtered || (kind_matches && context_matches && wildcard_match(filter.uri.c_str(), uri.c_str()));
    }
    Object* response = nullptr;
    if (filtered) {
        Object* args = make_web_resource_requested_args(uri, context);
        invoke_all(handlers(ViewEvent::WebResourceRequested).list(), face(), args->face());
        response = response_of(args);
        // Taken before the arguments are released, because they may hold the only other reference.
        if (response)
            response->add_ref();
        args->release();
    }
    if (response)
        log_response(uri, response);
    else
        log_event("network", { { "uri", utf8(uri.c_str()) } });
    return response;
}

bool WebView::new_window(const std::wstring& uri, bool user)
{
    Object* args = make_new_window_args(uri, user);
    invoke_all(handlers(ViewEvent::NewWindowRequested).list(), face(), args->face());
    bool handled = new_window_handled(args) != FALSE;
    log_event("new-window-handled", { { "uri", utf8(uri.c_str()) }, { "handled", handled } });
    args->release();
    return handled;
}

void WebView::process_failed(int kind)
{
    constexpr int browser_process_exited = 0;
    // Both marks are set before the host is told, so a handler that builds a new environment and
    // controller gets it logged as a recreation, and calls that need a usable web view are refused
    // on the old one. Other kinds leave the web view usable.
    if (kind == browser_process_exited) {
        // The browser process is gone: this environment and everything made from it are finished.
        m_environment->m_browser_gone = true;
        scenario::browser_failed();
    }
    Object* args = make_process_failed_args(kind);
    invoke_all(handlers(ViewEvent::ProcessFailed).list(), face(), args->face());
    args->release();
}

void WebView::send_filters()
{
    if (!m_engine_id)
        return;
    // Sends the full list each time, each URI once. Filters for contexts 1 and 3 with the same URI
    // give one pattern; context and source kinds stay here, and request() applies them when the
    // event arrives.
    nlohmann::json patterns = nlohmann::json::array();
    for (const Filter& filter : m_filters) {
        std::string uri = utf8(filter.uri.c_str());
        if (std::find(patterns.begin(), patterns.end(), uri) == patterns.end())
            patterns.push_back(uri);
    }
    engine::call("filters", { { "view", m_engine_id }, { "patterns", patterns } });
}

// Turns one relay event into the call a scenario step would make. Three outcomes are sent back to
// the relay: a cancelled navigation, the answer to a request and whether a new window was handled.
void WebView::engine_event(const std::string& name, const nlohmann::json& event)
{
    auto text = [&](const char* key) {
        return event.contains(key) && event[key].is_string() ? wide(event[key].get<std::string>()) : std::wstring();
    };
    auto value = [&](const char* key) { return event.contains(key) ? event[key] : nlohmann::json(nullptr); };
    if (name == "navigation-starting" || name == "navigation-completed") {
        // What the engine reported, beside what the host did, for the cases to read.
        nlohmann::json fields = event;
        fields.erase("event");
        fields.erase("view");
        log_event(name.c_str(), fields);
    }
    if (name == "navigation-starting") {
        if (starting(text("uri"), event.value("navigation", uint64_t(0)), event.value("user", false),
                event.value("redirected", false), event.value("kind", 2), value("headers")))
            engine::call("cancel-navigation", { { "view", m_engine_id }, { "navigation", value("navigation") } });
    } else if (name == "response") {
        response_received(text("uri"), event.value("status", 0), value("headers"));
    } else if (name == "source-changed") {
        m_source = text("uri");
    } else if (name == "navigation-completed") {
        // The runtime keeps a failed address as the source while its error page shows.
        m_source = text("uri");
        completed(event.value("success", false), event.value("status", 0), event.value("http_status", 0),
            event.value("navigation", uint64_t(0)));
    } else if (name == "frame-created") {
        create_frame(value("frame"), L"about:blank", value("parent"));
    } else if (name == "frame-destroyed") {
        destroy_frame(value("frame"));
    } else if (name == "message") {
        std::string json = event.value("json", std::string("null"));
        message(value("frame"), text("source"), wide(json), json);
    } else if (name == "request") {
        Object* response = request(text("uri"), value("frame"), event.value("context", 16));
        // An answer goes back in either case, null when the network should serve the request. It
        // is built before the release, as it reads the response.
        engine::call("answer-request",
            { { "view", m_engine_id }, { "request", value("request") },
                { "response", response ? response_for_engine(response) : nlohmann::json(nullptr) } });
        if (response)
            response->release();
    } else if (name == "new-window") {
        bool handled = new_window(text("uri"), event.value("user", false));
        engine::call(
            "answer-new-window", { { "view", m_engine_id }, { "window", value("window") }, { "handled", handled } });
    } else if (name == "process-failed") {
        process_failed(event.value("kind", 0));
    } else {
        log_event("scenario-error", { { "message", "unknown engine event \"" + name + "\"" } });
    }
}

// --- Handlers ---

int64_t Handlers::add(void* handler)
{
    // One counter for all events and web views, so a token fits one registration only. Counting
    // from 1 leaves 0 unused.
    static int64_t next_token = 1;
    int64_t token = next_token++;
    m_entries.push_back({ token, HostRef(handler) });
    return token;
}

void Handlers::remove(int64_t token)
{
    std::erase_if(m_entries, [token](const auto& entry) { return entry.first == token; });
}

std::vector<HostRef> Handlers::list() const
{
    // A copy with references of its own: handlers can register, remove or close while invoke_all()
    // runs. One removed in the middle still gets the present event.
    std::vector<HostRef> handlers;
    for (const auto& [token, handler] : m_entries)
        handlers.push_back(handler);
    return handlers;
}

void invoke_all(const std::vector<HostRef>& handlers, void* sender, void* args)
{
    // Runs in the order of registration; results are ignored, so a failing handler does not stop
    // the next.
    for (const HostRef& handler : handlers)
        (void)handler.call(3, sender, args);
}

} // namespace standin
