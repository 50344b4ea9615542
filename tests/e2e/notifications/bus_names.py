"""Questions to the bus daemon of a test bus."""

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def name_has_owner(bus_address, name):
    """Whether some connection owns `name` on the bus at `bus_address` now."""
    connection = Gio.DBusConnection.new_for_address_sync(
        bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    try:
        reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", GLib.Variant("(s)", (name,)), None,
                                     Gio.DBusCallFlags.NONE, 2000, None)
        return reply.unpack()[0]
    finally:
        connection.close_sync(None)
