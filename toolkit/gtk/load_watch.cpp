#include "toolkit/gtk/load_watch.h"

#include "toolkit/gtk/gobject_ptr.h"
#include "toolkit/load_recovery.h"
#include "toolkit/retry_after.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace tk::gtk {

namespace {

// The engine reports network trouble in GLib's own error domains (libsoup passes GIO's and the
// resolver's errors through); everything it cannot name stays Other and is not retried.
LoadFailure failure_of(const GError* error)
{
    if (error->domain == G_RESOLVER_ERROR)
        return LoadFailure::NameNotResolved;
    if (error->domain == G_TLS_ERROR) {
        switch (error->code) {
        case G_TLS_ERROR_BAD_CERTIFICATE:
        case G_TLS_ERROR_CERTIFICATE_REQUIRED:
            return LoadFailure::Certificate;
        case G_TLS_ERROR_EOF:
        case G_TLS_ERROR_MISC:
        case G_TLS_ERROR_HANDSHAKE:
        case G_TLS_ERROR_NOT_TLS:
            // The connection ended during or after the handshake (the reset of a server that stalled
            // comes as "not TLS"): the server went away, as with a reset. A handshake that can never
            // succeed is tried again too, but no oftener than the back-off allows.
            return LoadFailure::ConnectionReset;
        default:
            return LoadFailure::Other;
        }
    }
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return LoadFailure::Cancelled;
    if (error->domain != G_IO_ERROR)
        return LoadFailure::Other;
    switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::ConnectionRefused;
    case G_IO_ERROR_CONNECTION_CLOSED: // also G_IO_ERROR_BROKEN_PIPE, the same code
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_PARTIAL_INPUT:
        return LoadFailure::ConnectionReset;
    case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::TimedOut;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadFailure::NetworkUnreachable;
    case G_IO_ERROR_HOST_NOT_FOUND:
        return LoadFailure::NameNotResolved;
    case G_IO_ERROR_CANCELLED:
        return LoadFailure::Cancelled;
    default:
        return LoadFailure::Other;
    }
}

// Whether the engine's default handler puts its error page up for this failure (it skips exactly these).
bool shows_error_page(const GError* error)
{
    return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        && !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)
        && !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

LoadRecovery::TimePoint now()
{
    return LoadRecovery::TimePoint(std::chrono::microseconds(g_get_monotonic_time()));
}

class GtkLoadWatch final : public LoadWatch {
public:
    GtkLoadWatch(WebKitWebView* view, std::string_view home_url)
        : m_view(GObjectPtr<WebKitWebView>::ref(view))
        , m_monitor(GObjectPtr<GNetworkMonitor>::ref(g_network_monitor_get_default()))
        , m_recovery(home_url)
        , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
    {
        g_signal_connect(m_view.get(), "load-changed", G_CALLBACK(load_changed_cb), this);
        g_signal_connect(m_view.get(), "load-failed", G_CALLBACK(load_failed_cb), this);
        g_signal_connect(m_view.get(), "load-failed-with-tls-errors", G_CALLBACK(tls_errors_cb), this);
        g_signal_connect(m_monitor.get(), "network-changed", G_CALLBACK(network_changed_cb), this);
        if (!g_network_monitor_get_network_available(m_monitor.get()))
            carry_out(m_recovery.network_changed(now(), NetworkState::Down));
        // Waking from sleep is told on the system bus by logind; without one nothing is lost but the hint.
        g_bus_get(G_BUS_TYPE_SYSTEM, m_cancellable.get(), system_bus_cb, this);
    }

    ~GtkLoadWatch() override
    {
        g_cancellable_cancel(m_cancellable.get());
        if (m_timer)
            g_source_remove(m_timer);
        if (m_system_bus && m_sleep_subscription)
            g_dbus_connection_signal_unsubscribe(m_system_bus.get(), m_sleep_subscription);
        g_signal_handlers_disconnect_by_data(m_view.get(), this);
        g_signal_handlers_disconnect_by_data(m_monitor.get(), this);
    }

    GtkLoadWatch(const GtkLoadWatch&) = delete;
    GtkLoadWatch& operator=(const GtkLoadWatch&) = delete;

private:
    static void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, GtkLoadWatch* self)
    {
        self->load_changed(event);
    }

    static gboolean load_failed_cb(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, GtkLoadWatch* self)
    {
        if (self->m_in_error_page)
            return FALSE;
        self->note_failure(uri, failure_of(error));
        self->m_error_page_next = shows_error_page(error);
        return FALSE; // The engine's error page stays what the user sees.
    }

    static gboolean tls_errors_cb(
        WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags, GtkLoadWatch* self)
    {
        if (self->m_in_error_page)
            return FALSE;
        self->note_failure(uri, LoadFailure::Certificate);
        return FALSE;
    }

    static void network_changed_cb(GNetworkMonitor*, gboolean available, GtkLoadWatch* self)
    {
        self->carry_out(self->m_recovery.network_changed(now(), available ? NetworkState::Up : NetworkState::Down));
    }

    static void system_bus_cb(GObject*, GAsyncResult* result, gpointer data)
    {
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (!bus)
            return; // no system bus, or the watch is gone (cancelled): `data` may not be touched
        auto* self = static_cast<GtkLoadWatch*>(data);
        self->m_system_bus = GObjectPtr<GDBusConnection>::adopt(bus);
        self->m_sleep_subscription = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.login1",
            "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, prepare_for_sleep_cb, self, nullptr);
    }

    static void prepare_for_sleep_cb(
        GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data)
    {
        gboolean going_to_sleep = TRUE;
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            g_variant_get(parameters, "(b)", &going_to_sleep);
        if (!going_to_sleep) {
            auto* self = static_cast<GtkLoadWatch*>(data);
            self->carry_out(self->m_recovery.resumed(now()));
        }
    }

    static gboolean timer_cb(gpointer data)
    {
        auto* self = static_cast<GtkLoadWatch*>(data);
        self->m_timer = 0;
        self->carry_out(self->m_recovery.timer_fired(now()));
        return G_SOURCE_REMOVE;
    }

    void note_failure(const char* uri, LoadFailure failure)
    {
        // The TLS report comes first and the engine's general report of the same load after it: keep the first.
        if (!m_failure) {
            m_failure = failure;
            m_failed_uri = uri ? uri : "";
        }
    }

    static std::chrono::system_clock::time_point wall_clock()
    {
        return std::chrono::system_clock::time_point(std::chrono::microseconds(g_get_real_time()));
    }

    void load_changed(WebKitLoadEvent event)
    {
        if (m_in_error_page) {
            // The engine's error page loads under the failed address; it is neither a try nor a good load.
            if (event == WEBKIT_LOAD_FINISHED)
                m_in_error_page = false;
            return;
        }
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            if (m_error_page_next) {
                m_error_page_next = false;
                m_in_error_page = true;
                return;
            }
            m_failure.reset();
            m_retry_after.reset();
            {
                // The address the load began with, before any redirect.
                const char* uri = webkit_web_view_get_uri(m_view.get());
                carry_out(m_recovery.load_started(now(), uri ? uri : ""));
            }
            return;
        case WEBKIT_LOAD_COMMITTED:
            note_status();
            return;
        case WEBKIT_LOAD_FINISHED:
            if (m_failure) {
                LoadFailure failure = *m_failure;
                m_failure.reset();
                carry_out(m_recovery.load_failed(now(), m_failed_uri, failure, m_retry_after));
            } else {
                carry_out(m_recovery.load_succeeded(now()));
            }
            return;
        case WEBKIT_LOAD_REDIRECTED:
            return;
        }
    }

    // A hub that is up but not ready answers the document itself with a status that says so (503, say);
    // the engine shows that page as a good load, so the status, and when the server asks to be tried
    // again, are read here.
    void note_status()
    {
        WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view.get());
        WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
        if (!response)
            return;
        auto failure = failure_of_http_status(int(webkit_uri_response_get_status_code(response)));
        if (!failure)
            return;
        note_failure(webkit_uri_response_get_uri(response), *failure);
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        const char* retry_after = headers ? soup_message_headers_get_one(headers, "Retry-After") : nullptr;
        if (retry_after)
            m_retry_after = parse_retry_after(retry_after, wall_clock());
    }

    void carry_out(const RecoveryStep& step)
    {
        switch (step.kind) {
        case RecoveryStep::Kind::Nothing:
            return;
        case RecoveryStep::Kind::Wait:
            stop_timer();
            m_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(step.delay.count()), timer_cb, this, nullptr);
            return;
        case RecoveryStep::Kind::Retry:
            stop_timer();
            m_error_page_next = false;
            webkit_web_view_load_uri(m_view.get(), step.url.c_str());
            return;
        case RecoveryStep::Kind::Stop:
            stop_timer();
            return;
        }
    }

    void stop_timer()
    {
        if (m_timer)
            g_source_remove(m_timer);
        m_timer = 0;
    }

    GObjectPtr<WebKitWebView> m_view;
    GObjectPtr<GNetworkMonitor> m_monitor;
    LoadRecovery m_recovery;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusConnection> m_system_bus;
    guint m_sleep_subscription = 0;
    guint m_timer = 0;
    std::optional<LoadFailure> m_failure;
    std::optional<std::chrono::milliseconds> m_retry_after;
    std::string m_failed_uri;
    bool m_error_page_next = false;
    bool m_in_error_page = false;
};

} // namespace

std::unique_ptr<LoadWatch> LoadWatch::watch(WebKitWebView* view, std::string_view home_url)
{
    return std::make_unique<GtkLoadWatch>(view, home_url);
}

} // namespace tk::gtk
