#pragma once

#include "toolkit/backend.h"
#include "toolkit/gtk/gobject_ptr.h"

#include <deque>
#include <string>


namespace tk::gtk {

// Desktop notifications over org.freedesktop.Notifications, one asynchronous Notify per notification on
// the main loop. libnotify is not safe from several threads and blocks on a hung server, so the calls are
// made here directly. A bounded number are in flight; the rest wait their turn, none is dropped or merged.
class Notifier {
public:
    Notifier(std::string app_name, std::string desktop_entry);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    void show(DesktopNotification notification);

    static constexpr int max_in_flight = 16;
    // A server that never answers must not hold a call for the bus's default 25 s.
    static constexpr int call_timeout_ms = 3000;

private:
    enum class Capabilities { Unknown, Querying, Known };

    void pump();
    void release_bus();
    void send(const DesktopNotification& notification);
    static void bus_ready_cb(GObject* source, GAsyncResult* result, void* data);
    static void owner_changed_cb(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
        const char* signal, GVariant* parameters, void* data);
    static void capabilities_cb(GObject* source, GAsyncResult* result, void* data);
    static void notify_cb(GObject* source, GAsyncResult* result, void* data);

    std::string m_app_name;
    std::string m_desktop_entry;
    GObjectPtr<GDBusConnection> m_bus;
    bool m_connecting = false;
    Capabilities m_capabilities = Capabilities::Unknown;
    // Bumped whenever the name changes hands; an answer about an earlier owner is not used.
    unsigned m_owner_generation = 0;
    unsigned m_queried_generation = 0;
    unsigned m_owner_subscription = 0;
    bool m_body_markup = false;
    std::deque<DesktopNotification> m_waiting;
    int m_in_flight = 0;
    // Cancelled when the notifier goes, so late replies never touch it.
    GObjectPtr<GCancellable> m_cancellable;
};

} // namespace tk::gtk
