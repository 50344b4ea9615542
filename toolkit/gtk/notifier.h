#pragma once

#include "toolkit/backend.h"
#include "toolkit/bounded_queue.h"
#include "toolkit/gtk/gobject_ptr.h"

#include <cstdint>
#include <map>
#include <string>

namespace tk::gtk {

// Desktop notifications over org.freedesktop.Notifications, one asynchronous Notify per notification on
// the main loop. libnotify is not safe from several threads and blocks on a hung server, so the calls are
// made here directly. A bounded number are in flight; the rest wait their turn, none is merged, and none
// is dropped until a generous safety bound is passed. A tagged notification can be withdrawn again
// (CloseNotification once the server has named it); showing one under a tag in use withdraws the one before.
class Notifier {
public:
    Notifier(std::string app_name, std::string desktop_entry);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    void show(DesktopNotification notification);
    void withdraw(const std::string& tag);

    static constexpr int max_in_flight = 16;
    // A server that never answers must not hold a call for the bus's default 25 s.
    static constexpr int call_timeout_ms = 3000;
    // Far beyond any real burst of messages; only a page calling in a loop or a hung server reaches it.
    static constexpr size_t max_waiting = 1000;
    // While the bus is gone and notifications wait, a fresh connection is tried this often.
    static constexpr unsigned reconnect_interval_s = 2;

private:
    enum class Capabilities { Unknown, Querying, Known };

    struct Waiting {
        DesktopNotification notification;
        uint64_t serial;
    };
    // The notification shown under a tag: which one, and its id once the server has answered.
    struct Tagged {
        uint64_t serial = 0;
        uint32_t id = 0;
    };

    void pump();
    void connect();
    void release_bus();
    void bus_lost();
    void send(const Waiting& waiting);
    void close(uint32_t id);
    // Ids the server handed out mean nothing to a new bus or a new owner of the name.
    void forget_ids();
    static void bus_ready_cb(GObject* source, GAsyncResult* result, void* data);
    static void closed_cb(GDBusConnection* bus, gboolean remote_peer_vanished, GError* error, void* data);
    static void owner_changed_cb(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
        const char* signal, GVariant* parameters, void* data);
    static void capabilities_cb(GObject* source, GAsyncResult* result, void* data);
    static void notify_cb(GObject* source, GAsyncResult* result, void* data);

    std::string m_app_name;
    std::string m_desktop_entry;
    // A connection of our own, not GLib's shared one: once the bus daemon has gone, GLib hands out
    // the same closed shared connection for as long as anyone holds it.
    GObjectPtr<GDBusConnection> m_bus;
    unsigned long m_closed_handler = 0;
    // Where the session bus was found; a bus daemon that comes back listens there again.
    std::string m_address;
    bool m_connecting = false;
    unsigned m_reconnect_timer = 0;
    Capabilities m_capabilities = Capabilities::Unknown;
    // Bumped whenever the name changes hands; an answer about an earlier owner is not used.
    unsigned m_owner_generation = 0;
    unsigned m_queried_generation = 0;
    unsigned m_owner_subscription = 0;
    bool m_body_markup = false;
    BoundedQueue<Waiting> m_waiting { max_waiting };
    uint64_t m_next_serial = 1;
    std::map<std::string, Tagged, std::less<>> m_tagged;
    int m_in_flight = 0;
    // Cancelled when the notifier goes, so late replies never touch it.
    GObjectPtr<GCancellable> m_cancellable;
};

} // namespace tk::gtk
