/*
 * Plays a JSON list of steps against the current web view, one step per message of the host's
 * message loop. load() reads the file once into a single Run, which load(), start(), run_next()
 * and the recreation pair share. start() queues the first step; run_next() then carries out one
 * step and queues itself again, through post_task() or, for a wait or a retry, run_after(). Since
 * the next step is queued only after the present one returned, two steps do not overlap. A
 * separate flag passes from browser_failed() to take_recreation().
 */
#include "scenario.h"

#include "log.h"
#include "runtime.h"
#include "tasks.h"

#include <fstream>
#include <map>
#include <sstream>

namespace standin::scenario {

namespace {

// How long a step waits for a usable web view (after a browser-process failure) before giving up.
constexpr unsigned retry_ms = 50;
// Number of retries in a minute: 60000 / 50 = 1200.
constexpr unsigned give_up_after = 60000 / retry_ms;

struct Run {
    nlohmann::json steps = nlohmann::json::array();
    size_t next = 0;
    bool loaded = false;
    bool started = false;
    bool recreation_due = false;
    unsigned retries = 0;
};

Run& run()
{
    // Allocated and never freed, so no static destructor takes the state away while the process
    // ends.
    static Run* instance = new Run;
    return *instance;
}

// The interfaces a scenario may take away ("runtime": {"missing": [...]}), to stand in for an older runtime.
const std::vector<std::pair<std::string, GUID>>& optional_interfaces()
{
    static const std::vector<std::pair<std::string, GUID>> interfaces = {
        { "ICoreWebView2_19", { 0x6921f954, 0x79b0, 0x437f, { 0xa9, 0x97, 0xc8, 0x58, 0x11, 0x89, 0x7c, 0x68 } } },
        { "ICoreWebView2_22", { 0xdb75dfc7, 0xa857, 0x4632, { 0xa3, 0x98, 0x69, 0x69, 0xdd, 0xe2, 0x6c, 0x0a } } },
        { "ICoreWebView2Frame7", { 0x3598cfa2, 0xd85d, 0x5a9f, { 0x92, 0x28, 0x4d, 0xde, 0x1f, 0x59, 0xec, 0x64 } } },
    };
    return interfaces;
}

void hide_missing_interfaces(const nlohmann::json& scenario)
{
    if (!scenario.contains("runtime") || !scenario["runtime"].is_object() || !scenario["runtime"].contains("missing"))
        return;
    // An entry that is no string or is not in the table is logged, and the remaining entries are
    // still taken away.
    for (const auto& name : scenario["runtime"]["missing"]) {
        bool known = false;
        for (const auto& [interface_name, iid] : optional_interfaces()) {
            if (name.is_string() && name.get<std::string>() == interface_name) {
                Object::hide_interface(iid);
                known = true;
            }
        }
        if (!known)
            log_event("scenario-error", { { "message", "cannot take away " + name.dump() } });
    }
}

} // namespace

void load()
{
    Run& r = run();
    if (r.loaded)
        return;
    // Set before anything can fail, so a missing variable or a bad file is not tried again; steps
    // then stays the empty array and run_next() returns at once.
    r.loaded = true;
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"TALVORO_WEBVIEW2_STANDIN", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions turned off, bad JSON yields a discarded value, and so does the empty text
    // left by a file that did not open.
    nlohmann::json scenario = nlohmann::json::parse(text.str(), nullptr, false);
    if (scenario.is_discarded() || !scenario.is_object() || !scenario.contains("steps")
        || !scenario["steps"].is_array()) {
        log_event("scenario-error", { { "message", "the scenario is not {\"steps\": [...]}" } });
        return;
    }
    r.steps = scenario["steps"];
    hide_missing_interfaces(scenario);
}

namespace {

int resource_context(const std::string& kind)
{
    // COREWEBVIEW2_WEB_RESOURCE_CONTEXT values.
    if (kind == "document")
        return 1;
    if (kind == "image")
        return 3;
    if (kind == "script")
        return 6;
    if (kind == "fetch")
        return 8;
    return 16; // other
}

std::wstring text_of(const nlohmann::json& step, const char* key)
{
    return step.contains(key) && step[key].is_string() ? wide(step[key].get<std::string>()) : std::wstring();
}

nlohmann::json value_of(const nlohmann::json& step, const char* key)
{
    return step.contains(key) ? step[key] : nlohmann::json(nullptr);
}

void run_next();

void schedule_next()
{
    post_task(run_next);
}

void run_next()
{
    Run& r = run();
    if (r.next >= r.steps.size())
        return;
    const nlohmann::json& step = r.steps[r.next];
    std::string action = step.value("do", "");
    // A wait needs no web view, so it comes before the lookup and also passes while the host has
    // none.
    if (action == "wait") {
        ++r.next;
        run_after(unsigned(step.value("ms", 0)), run_next);
        return;
    }
    WebView* webview = WebView::current();
    if (!webview) {
        // next is not advanced here, so the same step is tried again after 50 ms. Try 1201 gives
        // up, and since nothing is queued then, the remaining steps do not run.
        if (++r.retries > give_up_after) {
            log_event("scenario-error", { { "message", "no usable web view for step " + std::to_string(r.next) } });
            return;
        }
        run_after(retry_ms, run_next);
        return;
    }
    // Each wait for a web view gets the full count again.
    r.retries = 0;
    ++r.next;
    if (action == "navigated") {
        webview->navigated(text_of(step, "uri"), step.value("http_status", 200));
    } else if (action == "navigation-failed") {
        webview->navigation_failed(text_of(step, "uri"), step.value("status", 0));
    } else if (action == "frame") {
        webview->create_frame(value_of(step, "id"), text_of(step, "uri"), value_of(step, "parent"));
    } else if (action == "frame-destroyed") {
        webview->destroy_frame(value_of(step, "id"));
    } else if (action == "message") {
        // Stays unset unless the step has a string, which differs from an empty string: an unset
        // source is one the host cannot read.
        std::optional<std::wstring> source;
        if (value_of(step, "source").is_string())
            source = text_of(step, "source");
        webview->message(value_of(step, "frame"), source, text_of(step, "text"));
    } else if (action == "request") {
        Object* response = webview->request(
            text_of(step, "uri"), value_of(step, "frame"), resource_context(step.value("kind", "other")));
        // request() has logged the outcome; only its reference remains to be given back.
        if (response)
            response->release();
    } else if (action == "starting") {
        // A top-level load the page (or the user) starts: a link, a form, a reload, a redirect.
        static const std::map<std::string, int> kinds = { { "reload", 0 }, { "back-forward", 1 }, { "new", 2 } };
        auto kind = kinds.find(step.value("kind", "new"));
        webview->starting(text_of(step, "uri"), 0, step.value("user", false), step.value("redirected", false),
            kind == kinds.end() ? 2 : kind->second, value_of(step, "headers"));
    } else if (action == "response") {
        webview->response_received(text_of(step, "uri"), step.value("status", 200), value_of(step, "headers"));
    } else if (action == "new-window") {
        webview->new_window(text_of(step, "uri"), step.value("user", false));
    } else if (action == "process-failed") {
        webview->process_failed(step.value("kind", 0));
    } else if (action == "resume") {
        // What the system tells every top-level window when it is back from sleep.
        PostMessageW(webview->m_parent, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    } else if (action == "close") {
        PostMessageW(webview->m_parent, WM_CLOSE, 0, 0);
    } else {
        log_event("scenario-error", { { "message", "unknown step \"" + action + "\"" } });
    }
    schedule_next();
}

} // namespace

void start()
{
    load();
    Run& r = run();
    if (r.started)
        return;
    r.started = true;
    schedule_next();
}

void browser_failed()
{
    run().recreation_due = true;
}

bool take_recreation()
{
    // Reads and clears in one step, so one failure marks one controller as a recreation.
    return std::exchange(run().recreation_due, false);
}

} // namespace standin::scenario
