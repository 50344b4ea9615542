// What the web view reports while it runs: page calls from the top document and from frames, requests
// under the internal page address, requests for new windows, and failed processes.

#include "toolkit/win32/webview_host.h"

#include "toolkit/application.h"
#include "toolkit/assets/not_served.h"
#include "toolkit/assets/responder.h"
#include "toolkit/url/url.h"
#include "toolkit/win32/com/handler.h"
#include "toolkit/win32/load_watch.h"
#include "toolkit/win32/page_messages.h"
#include "toolkit/win32/text.h"
#include "toolkit/web_policy.h"

#include <shellapi.h>
#include <shlwapi.h>

namespace tk::win32 {

namespace {

// Answers reach the page as a string message to the frame (or top document) that called. Plug-ins answer
// on the main thread; should one answer from another, the answer is carried to the main thread first,
// since the engine's objects may only be used there.
template<typename Target>
Reply reply_to(Application& app, com::ComPtr<Target> target, uint64_t id)
{
    DWORD main_thread = GetCurrentThreadId();
    return Reply([&app, target, id, main_thread](Outcome outcome, Json value) {
        std::wstring message = to_wide(answer_message(id, outcome, value));
        auto post
            = [target, message] { (void)target->PostWebMessageAsString(message.c_str()); }; // a closed frame is gone
        if (GetCurrentThreadId() == main_thread)
            post();
        else
            (void)app.backend().post(post);
    });
}

struct PageCall {
    std::string source;
    std::string text;
};

// The calling document's address comes from the engine; only the call itself comes from the page. When
// the engine cannot say who called, the address stays empty: no rule admits that, so the call is refused
// (and still answered).
std::optional<PageCall> read_page_call(com::ICoreWebView2WebMessageReceivedEventArgs* args)
{
    PageCall call;
    // Messages that are not strings are not ours (the transport only sends strings).
    CoTaskString text;
    if (FAILED(args->TryGetWebMessageAsString(text.put())))
        return std::nullopt;
    call.text = text.utf8();
    CoTaskString source;
    if (SUCCEEDED(args->get_Source(source.put())))
        call.source = source.utf8();
    return call;
}

// The same COM object seen through any of its interfaces.
template<typename Interface>
com::ComPtr<IUnknown> identity_of(Interface* object)
{
    com::ComPtr<IUnknown> identity;
    if (object && FAILED(object->QueryInterface(IID_IUnknown, identity.put_void())))
        identity.reset();
    return identity;
}

const char* reason_phrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        return "Internal Server Error";
    }
}

std::wstring header_block(const std::vector<assets::Header>& headers)
{
    std::string block;
    for (const auto& [name, value] : headers) {
        if (!block.empty())
            block += "\r\n";
        block += name + ": " + value;
    }
    return to_wide(block);
}

// The host's own answer to a request; a request whose answer cannot be made gets the engine's error page.
void put_response(com::ICoreWebView2Environment* environment, com::ICoreWebView2WebResourceRequestedEventArgs* args,
    const assets::Response& response)
{
    // SHCreateMemStream copies the bytes; the stream owns its copy.
    com::ComPtr<IStream> stream
        = com::ComPtr<IStream>::adopt(SHCreateMemStream(response.body.data(), UINT(response.body.size())));
    if (!stream)
        return;
    com::ComPtr<com::ICoreWebView2WebResourceResponse> answer;
    std::wstring reason = to_wide(reason_phrase(response.status));
    std::wstring headers = header_block(response.headers);
    HRESULT made = environment->CreateWebResourceResponse(
        stream.get(), response.status, reason.c_str(), headers.c_str(), answer.put());
    if (SUCCEEDED(made) && answer)
        (void)args->put_Response(answer.get()); // refused: the engine answers with its own error page
}

} // namespace

HRESULT WebViewHost::on_web_message(com::ICoreWebView2* sender, com::ICoreWebView2WebMessageReceivedEventArgs* args)
{
    auto call = read_page_call(args);
    if (!call)
        return S_OK;
    auto envelope = parse_call_envelope(call->text);
    if (!envelope)
        return S_OK; // without an id there is no one to answer
    m_unresponsive.alive(); // the page's renderer is answering
    Reply reply = reply_to(*m_options.app, com::ComPtr<com::ICoreWebView2>::retain(sender), envelope->id);
    m_options.app->router().route(m_options.label, m_options.label, call->source, envelope->call, std::move(reply));
    return S_OK;
}

HRESULT WebViewHost::on_frame_created(com::ICoreWebView2FrameCreatedEventArgs* args)
{
    com::ComPtr<com::ICoreWebView2Frame> frame;
    if (SUCCEEDED(args->get_Frame(frame.put())) && frame)
        track_frame(std::move(frame));
    return S_OK;
}

void WebViewHost::track_frame(com::ComPtr<com::ICoreWebView2Frame> frame)
{
    using namespace com;
    auto frame2 = query<ICoreWebView2Frame2>(frame.get());
    if (!frame2)
        return; // a runtime before 1.0.1108: frames cannot talk to the host at all
    TrackedFrame tracked;
    tracked.frame = frame2;
    tracked.identity = identity_of(frame.get());
    (void)subscribe(tracked.message_token, [&](EventRegistrationToken* token) {
        return frame2->add_WebMessageReceived(
            make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
                [this](ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* message) {
                    return on_frame_web_message(sender, message);
                })
                .get(),
            token);
    });
    (void)subscribe(tracked.destroyed_token, [&](EventRegistrationToken* token) {
        return frame2->add_Destroyed(
            make_handler<ICoreWebView2FrameDestroyedEventHandler>([this](ICoreWebView2Frame* sender, IUnknown*) {
                return on_frame_destroyed(sender);
            }).get(),
            token);
    });
    // The web view reports only the top document's own frames; each frame reports the frames inside it
    // (runtimes with ICoreWebView2Frame7), so calls from every level get an answer.
    if (auto frame7 = query<ICoreWebView2Frame7>(frame.get())) {
        (void)subscribe(tracked.children_token, [&](EventRegistrationToken* token) {
            return frame7->add_FrameCreated(make_handler<ICoreWebView2FrameChildFrameCreatedEventHandler>(
                                                [this](ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs* args) {
                                                    return on_frame_created(args);
                                                })
                                                .get(),
                token);
        });
    }
    m_frames.push_back(std::move(tracked));
}

HRESULT WebViewHost::on_frame_destroyed(com::ICoreWebView2Frame* sender)
{
    auto identity = identity_of(sender);
    for (size_t index = 0; index < m_frames.size(); ++index) {
        if (m_frames[index].identity.get() == identity.get()) {
            forget_frame(index);
            break;
        }
    }
    return S_OK;
}

void WebViewHost::forget_frame(size_t index)
{
    // Results ignored: the frame is gone, and what cannot be removed goes with it.
    TrackedFrame& tracked = m_frames[index];
    if (tracked.message_token)
        (void)tracked.frame->remove_WebMessageReceived(*tracked.message_token);
    if (tracked.destroyed_token)
        (void)tracked.frame->remove_Destroyed(*tracked.destroyed_token);
    if (tracked.children_token) {
        if (auto frame7 = com::query<com::ICoreWebView2Frame7>(tracked.frame.get()))
            (void)frame7->remove_FrameCreated(*tracked.children_token);
    }
    m_frames.erase(m_frames.begin() + ptrdiff_t(index));
}

HRESULT WebViewHost::on_frame_web_message(
    com::ICoreWebView2Frame* sender, com::ICoreWebView2WebMessageReceivedEventArgs* args)
{
    auto call = read_page_call(args);
    if (!call)
        return S_OK;
    auto envelope = parse_call_envelope(call->text);
    if (!envelope)
        return S_OK;
    auto frame = com::query<com::ICoreWebView2Frame2>(sender);
    if (!frame)
        return S_OK;
    m_unresponsive.alive();
    Reply reply = reply_to(*m_options.app, frame, envelope->id);
    m_options.app->router().route(m_options.label, m_options.label, call->source, envelope->call, std::move(reply));
    return S_OK;
}

HRESULT WebViewHost::on_web_resource_requested(
    com::ICoreWebView2* sender, com::ICoreWebView2WebResourceRequestedEventArgs* args)
{
    com::ComPtr<com::ICoreWebView2WebResourceRequest> request;
    CoTaskString uri;
    if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(uri.put())))
        return S_OK;
    std::string address = uri.utf8();
    if (m_options.app->internal_address().classify(address) != PageClass::Local) {
        // The filters' wildcards are loose: only the internal host's requests (and those of names under
        // it) are ours to refuse. Any of them but the internal page itself (another scheme, port or name)
        // would otherwise reach whatever listens on loopback.
        auto parsed = url::parse(address);
        if (parsed && parsed->host && is_internal_host(parsed->hostname(), m_internal_host))
            put_response(m_options.environment.get(), args, assets::not_served());
        return S_OK;
    }

    CoTaskString page;
    std::string window_origin = SUCCEEDED(sender->get_Source(page.put())) ? origin_of(page.utf8()) : "null";
    assets::Response response;
    if (const assets::AssetTable* table = m_options.app->config().assets) {
        response = assets::respond(*table, address, m_options.app->internal_address().text(), window_origin,
            m_options.app->config().security.headers);
    } else {
        response.status = 404;
        response.headers = { { "Content-Type", "text/plain" }, { "Access-Control-Allow-Origin", window_origin } };
        std::string body = "no embedded assets";
        response.body.assign(body.begin(), body.end());
    }

    put_response(m_options.environment.get(), args, response);
    return S_OK;
}

HRESULT WebViewHost::on_new_window_requested(com::ICoreWebView2NewWindowRequestedEventArgs* args)
{
    // The program has one window: links that want a new one open in the user's default browser, but only
    // when the user asked for it. A page, or a third party's frame inside it, must not open tabs by script.
    (void)args->put_Handled(TRUE);
    BOOL by_user = FALSE;
    if (FAILED(args->get_IsUserInitiated(&by_user)) || !by_user)
        return S_OK;
    CoTaskString uri;
    if (SUCCEEDED(args->get_Uri(uri.put()))) {
        std::string address = uri.utf8();
        if (opens_in_browser(address))
            ShellExecuteW(m_options.parent, L"open", to_wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return S_OK;
}

namespace {

// What made a top-level navigation happen, as far as the runtime tells: it names reloads and history
// moves (runtimes with …Args3), redirects, and through the request's headers a form's post. The rest
// counts as a clicked link when a user started it, which a script's navigation from a click handler is
// too: the runtime does not tell them apart.
NavigationCause cause_of(
    com::ICoreWebView2NavigationStartingEventArgs* args, std::string_view uri, std::string_view current)
{
    BOOL redirected = FALSE;
    if (SUCCEEDED(args->get_IsRedirected(&redirected)) && redirected)
        return NavigationCause::Redirect;
    if (auto args3 = com::query<com::ICoreWebView2NavigationStartingEventArgs3>(args)) {
        com::COREWEBVIEW2_NAVIGATION_KIND kind = com::COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
        if (SUCCEEDED(args3->get_NavigationKind(&kind))) {
            if (kind == com::COREWEBVIEW2_NAVIGATION_KIND_RELOAD)
                return NavigationCause::Reload;
            if (kind == com::COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD)
                return NavigationCause::BackForward;
        }
    } else if (uri == current) {
        return NavigationCause::Reload;
    }
    com::ComPtr<com::ICoreWebView2HttpRequestHeaders> headers;
    BOOL has_body = FALSE;
    if (SUCCEEDED(args->get_RequestHeaders(headers.put())) && headers
        && SUCCEEDED(headers->Contains(L"Content-Type", &has_body)) && has_body)
        return NavigationCause::FormSubmitted;
    return NavigationCause::LinkClicked;
}

} // namespace

HRESULT WebViewHost::on_navigation_starting(com::ICoreWebView2NavigationStartingEventArgs* args)
{
    CoTaskString uri;
    if (SUCCEEDED(args->get_Uri(uri.put()))) {
        std::string address = uri.utf8();
        CoTaskString source;
        std::string current = SUCCEEDED(m_webview->get_Source(source.put())) ? source.utf8() : std::string();
        BOOL by_user = FALSE;
        (void)args->get_IsUserInitiated(&by_user);
        UINT64 id = 0;
        if (leaves_for_browser(address, m_options.url, cause_of(args, address, current), by_user != FALSE)
            && SUCCEEDED(args->get_NavigationId(&id)) && SUCCEEDED(args->put_Cancel(TRUE))) {
            m_cancelled_navigation = id;
            ShellExecuteW(m_options.parent, L"open", to_wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return S_OK;
        }
    }
    m_load_watch->navigation_starting(args);
    return S_OK;
}

HRESULT WebViewHost::on_process_failed(com::ICoreWebView2ProcessFailedEventArgs* args)
{
    com::COREWEBVIEW2_PROCESS_FAILED_KIND kind {};
    if (FAILED(args->get_ProcessFailedKind(&kind)))
        return S_OK;
    // A blank window would silently stop every notification: bring the page back.
    switch (kind) {
    case com::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // The web view is closed for good; only a new environment and controller bring the page back.
        if (m_options.on_browser_gone)
            m_options.on_browser_gone();
        break;
    case com::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        m_unresponsive.alive();
        reload_after_failure();
        break;
    case com::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        if (m_unresponsive.report(UnresponsiveRenderer::Clock::now()))
            reload_after_failure();
        break;
    default:
        // A frame's renderer, the GPU or a utility process: the engine restarts them, the page goes on.
        break;
    }
    return S_OK;
}

} // namespace tk::win32
