"""Watching the Notify calls on a session bus without owning org.freedesktop.Notifications.

The connection becomes a monitor (org.freedesktop.DBus.Monitoring.BecomeMonitor), so the
notification server already on the bus keeps serving, and every call to it is seen as sent. A
monitor must never send anything: a filter takes every incoming call before GDBus could answer it
with an error, which would make the bus drop the connection.
"""

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NOTIFY_RULE = "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"


class NotifyMonitor:
    def __init__(self, bus_address, on_notify):
        """`on_notify(app_name, summary, body)` runs in GDBus's worker thread, once per call."""
        self.bus_address = bus_address
        self._on_notify = on_notify
        self._connection = None

    def start(self):
        self._connection = Gio.DBusConnection.new_for_address_sync(
            self.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self._connection.add_filter(self._filter)
        try:
            self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                       GLib.Variant("(asu)", ([NOTIFY_RULE], 0)), None,
                                       Gio.DBusCallFlags.NONE, 5000, None)
        except GLib.Error:
            self.stop()
            raise
        return self

    def stop(self):
        if self._connection is not None:
            self._connection.close_sync(None)
            self._connection = None

    def _filter(self, connection, message, incoming, *user_data):
        if not incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            return message
        if message.get_member() == "Notify" and message.get_signature() == "susssasa{sv}i":
            body = message.get_body()
            self._on_notify(body.get_child_value(0).get_string(), body.get_child_value(3).get_string(),
                            body.get_child_value(4).get_string())
        return None
