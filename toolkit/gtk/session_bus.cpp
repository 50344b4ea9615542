#include "toolkit/gtk/session_bus.h"

#include <memory>

namespace tk::gtk {

SharedSessionBus::SharedSessionBus()
{
    // No bus at all is not an error here: the tray and the notifications then have nowhere to go.
    m_bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (m_bus)
        g_dbus_connection_set_exit_on_close(m_bus.get(), FALSE);
}

namespace {

struct FlushState {
    bool finished = false;
};

} // namespace

void flush_within(GDBusConnection* bus, std::chrono::milliseconds limit)
{
    // The main loop has ended by now; a context of our own runs the flush's answer and the time limit.
    g_autoptr(GMainContext) context = g_main_context_new();
    g_main_context_push_thread_default(context);

    // The answer may come after we stopped waiting (or never): it owns its own share of the state.
    auto state = std::make_shared<FlushState>();
    g_dbus_connection_flush(
        bus, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<FlushState>> shared(static_cast<std::shared_ptr<FlushState>*>(data));
            g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
            (*shared)->finished = true;
        },
        new std::shared_ptr<FlushState>(state));

    bool expired = false;
    g_autoptr(GSource) timer = g_timeout_source_new(guint(limit.count()));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    g_source_attach(timer, context);

    while (!state->finished && !expired)
        g_main_context_iteration(context, TRUE);

    g_source_destroy(timer);
    g_main_context_pop_thread_default(context);
}

} // namespace tk::gtk
