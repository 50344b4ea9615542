#include "toolkit/win32/load_watch.h"

#include "toolkit/retry_after.h"
#include "toolkit/win32/com/com_ptr.h"
#include "toolkit/win32/text.h"

#include <algorithm>

namespace tk::win32 {

namespace {

// The engine's words for a failed load, in the core's. Whatever is not named here (an invalid answer, a
// failed redirect, a login the server asks for) stays Other and is not retried.
LoadFailure failure_of(com::COREWEBVIEW2_WEB_ERROR_STATUS status)
{
    using namespace com;
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
        return LoadFailure::ConnectionRefused;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
        return LoadFailure::ConnectionReset;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return LoadFailure::NameNotResolved;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
        return LoadFailure::TimedOut;
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
        return LoadFailure::NetworkUnreachable;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
        return LoadFailure::Certificate;
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
        return LoadFailure::Cancelled;
    default:
        return LoadFailure::Other;
    }
}

// A hub that is up but not ready answers the document with 502, 503 or 504, a page the engine shows like
// any other: the status is read where the runtime reports it.
std::optional<LoadFailure> failure_of_document(com::ICoreWebView2NavigationCompletedEventArgs* args)
{
    auto args2 = com::query<com::ICoreWebView2NavigationCompletedEventArgs2>(args);
    int status = 0;
    if (!args2 || FAILED(args2->get_HttpStatusCode(&status)))
        return std::nullopt;
    return failure_of_http_status(status);
}

} // namespace

LoadWatch::LoadWatch(
    HWND window, UINT_PTR timer, std::string_view home_url, std::function<void(const std::wstring&)> navigate)
    : m_window(window)
    , m_timer(timer)
    , m_navigate(std::move(navigate))
    , m_recovery(home_url)
{
}

LoadWatch::~LoadWatch()
{
    KillTimer(m_window, m_timer);
}

void LoadWatch::navigation_starting(com::ICoreWebView2NavigationStartingEventArgs* args)
{
    BOOL redirected = FALSE;
    if (SUCCEEDED(args->get_IsRedirected(&redirected)) && redirected)
        return;
    CoTaskString uri;
    std::string address = SUCCEEDED(args->get_Uri(uri.put())) ? uri.utf8() : std::string();
    m_busy_uri.clear();
    m_retry_after.reset();
    carry_out(m_recovery.load_started(LoadRecovery::Clock::now(), address));
}

void LoadWatch::response_received(com::ICoreWebView2WebResourceResponseReceivedEventArgs* args)
{
    com::ComPtr<com::ICoreWebView2WebResourceResponseView> response;
    int status = 0;
    if (FAILED(args->get_Response(response.put())) || !response || FAILED(response->get_StatusCode(&status))
        || !failure_of_http_status(status))
        return;
    com::ComPtr<com::ICoreWebView2WebResourceRequest> request;
    CoTaskString uri;
    if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(uri.put())))
        return;
    com::ComPtr<com::ICoreWebView2HttpResponseHeaders> headers;
    CoTaskString value;
    std::optional<std::chrono::milliseconds> retry_after;
    if (SUCCEEDED(response->get_Headers(headers.put())) && headers
        && SUCCEEDED(headers->GetHeader(L"Retry-After", value.put())))
        retry_after = parse_retry_after(value.utf8(), std::chrono::system_clock::now());
    m_busy_uri = to_wide(uri.utf8());
    m_retry_after = retry_after;
}

void LoadWatch::resumed()
{
    carry_out(m_recovery.resumed(LoadRecovery::Clock::now()));
}

void LoadWatch::navigation_completed(com::ICoreWebView2* sender, com::ICoreWebView2NavigationCompletedEventArgs* args)
{
    auto now = LoadRecovery::Clock::now();
    BOOL success = FALSE;
    if (FAILED(args->get_IsSuccess(&success)))
        return;
    // The document's own status first: the runtime counts a document the server answered with an error
    // status as a failed navigation (it says so for 4xx) with no network error, or as a good load.
    std::optional<LoadFailure> failure = failure_of_document(args);
    if (!failure && !success) {
        com::COREWEBVIEW2_WEB_ERROR_STATUS status = com::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        (void)args->get_WebErrorStatus(&status); // unknown stays Other
        failure = failure_of(status);
    }
    if (!failure) {
        carry_out(m_recovery.load_succeeded(now));
        return;
    }
    // The engine keeps the failed address as the web view's source while its error page shows.
    CoTaskString source;
    std::string address = SUCCEEDED(sender->get_Source(source.put())) ? source.utf8() : std::string();
    // The server's Retry-After counts when it came with this document's own answer.
    std::optional<std::chrono::milliseconds> retry_after;
    if (!m_busy_uri.empty() && to_wide(address) == m_busy_uri)
        retry_after = m_retry_after;
    carry_out(m_recovery.load_failed(now, address, *failure, retry_after));
}

void LoadWatch::timer_fired()
{
    KillTimer(m_window, m_timer); // one shot: the core says when the next one is due
    carry_out(m_recovery.timer_fired(LoadRecovery::Clock::now()));
}

void LoadWatch::network_changed(NetworkState state)
{
    carry_out(m_recovery.network_changed(LoadRecovery::Clock::now(), state));
}

void LoadWatch::carry_out(const RecoveryStep& step)
{
    switch (step.kind) {
    case RecoveryStep::Kind::Nothing:
        return;
    case RecoveryStep::Kind::Wait:
        // SetTimer replaces a timer of the same id: there is only ever one.
        SetTimer(m_window, m_timer, UINT(std::max<long long>(step.delay.count(), USER_TIMER_MINIMUM)), nullptr);
        return;
    case RecoveryStep::Kind::Retry:
        KillTimer(m_window, m_timer);
        m_navigate(to_wide(step.url));
        return;
    case RecoveryStep::Kind::Stop:
        KillTimer(m_window, m_timer);
        return;
    }
}

} // namespace tk::win32
