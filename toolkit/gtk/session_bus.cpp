#include "toolkit/gtk/session_bus.h"

namespace tk::gtk {

SharedSessionBus::SharedSessionBus()
{
    // No bus at all is not an error here: the tray and the notifications then have nowhere to go.
    m_bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (m_bus)
        g_dbus_connection_set_exit_on_close(m_bus.get(), FALSE);
}

} // namespace tk::gtk
