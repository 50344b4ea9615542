#pragma once

#include "toolkit/gtk/gobject_ptr.h"

#include <gio/gio.h>

#include <chrono>

namespace tk::gtk {

// The process-wide session-bus connection that GLib shares among its users (the tray library among
// them). GLib makes it end the whole process when the bus goes away; this program keeps its window
// and goes on without the bus instead. Made once at start-up, before anyone else asks GLib for it,
// and held, so everyone later gets this same connection with that policy.
class SharedSessionBus {
public:
    SharedSessionBus();

private:
    GObjectPtr<GDBusConnection> m_bus;
};

// Writes out what is queued on `bus`, waiting at most `limit`: a wedged bus daemon that reads nothing
// must not hold the program's exit.
void flush_within(GDBusConnection* bus, std::chrono::milliseconds limit);

} // namespace tk::gtk
