#include "toolkit/gtk/notifier.h"

#include <gio/gio.h>

#include <memory>

namespace tk::gtk {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";

bool cancelled(const GError* error)
{
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// What a Notify call in flight belongs to, for its answer.
struct Sent {
    Notifier* notifier;
    std::string tag;
    uint64_t serial;
};

} // namespace

Notifier::Notifier(std::string app_name, std::string desktop_entry)
    : m_app_name(std::move(app_name))
    , m_desktop_entry(std::move(desktop_entry))
    , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
{
}

Notifier::~Notifier()
{
    g_cancellable_cancel(m_cancellable.get());
    if (m_reconnect_timer)
        g_source_remove(m_reconnect_timer);
    release_bus();
}

void Notifier::release_bus()
{
    if (!m_bus)
        return;
    if (m_closed_handler)
        g_signal_handler_disconnect(m_bus.get(), m_closed_handler);
    m_closed_handler = 0;
    if (m_owner_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_owner_subscription);
    m_owner_subscription = 0;
    m_bus.reset();
}

void Notifier::bus_lost()
{
    release_bus();
    forget_ids();
    m_capabilities = Capabilities::Unknown;
    // Only what waits needs a bus; with nothing waiting the next notification asks for one.
    if (m_waiting.empty() || m_reconnect_timer)
        return;
    m_reconnect_timer = g_timeout_add_seconds(
        reconnect_interval_s,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<Notifier*>(data);
            self->m_reconnect_timer = 0;
            self->pump();
            return G_SOURCE_REMOVE;
        },
        this);
}

void Notifier::show(DesktopNotification notification)
{
    uint64_t serial = m_next_serial++;
    if (!notification.tag.empty()) {
        withdraw(notification.tag);
        m_tagged[notification.tag] = Tagged { serial, 0 };
    }
    m_waiting.push(Waiting { std::move(notification), serial });
    pump();
}

void Notifier::withdraw(const std::string& tag)
{
    auto it = m_tagged.find(tag);
    if (it == m_tagged.end())
        return;
    // One still waiting is skipped when its turn comes; one in flight is closed when its id arrives.
    if (it->second.id)
        close(it->second.id);
    m_tagged.erase(it);
}

void Notifier::close(uint32_t id)
{
    if (!m_bus || g_dbus_connection_is_closed(m_bus.get()))
        return;
    g_dbus_connection_call(m_bus.get(), service, object_path, interface, "CloseNotification", g_variant_new("(u)", id),
        nullptr, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, m_cancellable.get(), nullptr, nullptr);
}

void Notifier::forget_ids()
{
    for (auto it = m_tagged.begin(); it != m_tagged.end();) {
        if (it->second.id)
            it = m_tagged.erase(it);
        else
            ++it;
    }
}

void Notifier::pump()
{
    if (m_waiting.empty())
        return;
    if (m_bus && g_dbus_connection_is_closed(m_bus.get()))
        bus_lost();
    if (!m_bus) {
        // A retry already planned is not brought forward: a bus that is gone stays gone for a while.
        if (!m_connecting && !m_reconnect_timer)
            connect();
        return;
    }
    if (m_capabilities != Capabilities::Known) {
        // Whether the server reads markup in the body decides how the body is sent.
        if (m_capabilities == Capabilities::Unknown) {
            m_capabilities = Capabilities::Querying;
            m_queried_generation = m_owner_generation;
            g_dbus_connection_call(m_bus.get(), service, object_path, interface, "GetCapabilities", nullptr,
                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, m_cancellable.get(), capabilities_cb,
                this);
        }
        return;
    }
    while (!m_waiting.empty() && m_in_flight < max_in_flight)
        send(m_waiting.pop());
}

void Notifier::connect()
{
    if (m_address.empty()) {
        g_autoptr(GError) error = nullptr;
        g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) {
            bus_lost();
            return;
        }
        m_address = address;
    }
    m_connecting = true;
    g_dbus_connection_new_for_address(m_address.c_str(),
        GDBusConnectionFlags(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, m_cancellable.get(), bus_ready_cb, this);
}

void Notifier::send(const Waiting& waiting)
{
    const DesktopNotification& notification = waiting.notification;
    if (!notification.tag.empty()) {
        auto it = m_tagged.find(notification.tag);
        if (it == m_tagged.end() || it->second.serial != waiting.serial)
            return;
    }
    // Servers that announce body markup parse the body: escape it so it shows as written.
    g_autofree char* body
        = m_body_markup ? g_markup_escape_text(notification.body.c_str(), -1) : g_strdup(notification.body.c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(m_desktop_entry.c_str()));
    GVariant* parameters = g_variant_new(
        "(susssasa{sv}i)", m_app_name.c_str(), 0u, "", notification.title.c_str(), body, nullptr, &hints, -1);
    ++m_in_flight;
    g_dbus_connection_call(m_bus.get(), service, object_path, interface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, m_cancellable.get(), notify_cb,
        new Sent { this, notification.tag, waiting.serial });
}

void Notifier::bus_ready_cb(GObject*, GAsyncResult* result, void* data)
{
    g_autoptr(GError) error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (cancelled(error))
        return;
    auto* self = static_cast<Notifier*>(data);
    self->m_connecting = false;
    if (!bus) {
        // No session bus (yet): what waits, waits, and a fresh connection is tried later.
        self->bus_lost();
        return;
    }
    self->m_bus = GObjectPtr<GDBusConnection>::adopt(bus);
    // The process ends when the window closes, whatever the bus does.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    self->m_closed_handler = g_signal_connect(bus, "closed", G_CALLBACK(closed_cb), self);
    // A server that takes over the name may read markup differently from the one asked before.
    self->m_owner_subscription
        = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", service, G_DBUS_SIGNAL_FLAGS_NONE, owner_changed_cb, self, nullptr);
    self->pump();
}

void Notifier::closed_cb(GDBusConnection*, gboolean, GError*, void* data)
{
    static_cast<Notifier*>(data)->bus_lost();
}

void Notifier::owner_changed_cb(
    GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void* data)
{
    auto* self = static_cast<Notifier*>(data);
    ++self->m_owner_generation;
    self->forget_ids();
    if (self->m_capabilities == Capabilities::Known)
        self->m_capabilities = Capabilities::Unknown;
    // A query in flight is answered by whoever held the name; capabilities_cb sees the generation moved.
}

void Notifier::capabilities_cb(GObject* source, GAsyncResult* result, void* data)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error))
        return;
    auto* self = static_cast<Notifier*>(data);
    if (G_DBUS_CONNECTION(source) != self->m_bus.get()) {
        // Asked on a connection that has closed since; the next one asks again.
        return;
    }
    if (self->m_queried_generation != self->m_owner_generation) {
        // The name changed hands while we asked: ask the new owner.
        self->m_capabilities = Capabilities::Unknown;
        self->pump();
        return;
    }
    self->m_body_markup = false;
    if (reply) {
        g_autofree const char** capabilities = nullptr;
        g_variant_get(reply, "(^a&s)", &capabilities);
        for (const char** capability = capabilities; capability && *capability; ++capability) {
            if (g_str_equal(*capability, "body-markup"))
                self->m_body_markup = true;
        }
        self->m_capabilities = Capabilities::Known;
        self->pump();
        return;
    }
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        // No server: what waits now is lost like any failed notification. The next one asks again,
        // so a server that starts later is used.
        self->m_capabilities = Capabilities::Unknown;
        self->m_waiting.clear();
        return;
    }
    // A server is there but did not say what it reads (no such method, an error, too slow): send plain
    // text rather than lose the notifications. A later owner of the name is asked again.
    self->m_capabilities = Capabilities::Known;
    self->pump();
}

void Notifier::notify_cb(GObject* source, GAsyncResult* result, void* data)
{
    std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error))
        return;
    auto* self = sent->notifier;
    --self->m_in_flight;
    if (reply && !sent->tag.empty() && G_DBUS_CONNECTION(source) == self->m_bus.get()) {
        uint32_t id = 0;
        g_variant_get(reply, "(u)", &id);
        auto it = self->m_tagged.find(sent->tag);
        if (it != self->m_tagged.end() && it->second.serial == sent->serial)
            it->second.id = id;
        else if (id)
            // Withdrawn while the server was still showing it.
            self->close(id);
    }
    if (error && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
        && G_DBUS_CONNECTION(source) == self->m_bus.get()) {
        // The server went away; its successor may not read markup the same way.
        self->m_capabilities = Capabilities::Unknown;
    }
    self->pump();
}

} // namespace tk::gtk
