"""A stand-in logind on a private system bus: it owns org.freedesktop.login1 and sends PrepareForSleep
as logind does around a suspend (true before, false after waking). The program gets the bus through
DBUS_SYSTEM_BUS_ADDRESS."""

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from .bus import SessionBus  # noqa: E402

BUS_NAME = "org.freedesktop.login1"
OBJECT_PATH = "/org/freedesktop/login1"
INTERFACE = "org.freedesktop.login1.Manager"


class Logind:
    def __init__(self, work_dir):
        self.bus = SessionBus(work_dir)
        self._connection = None

    def start(self):
        self.bus.start()
        self._connection = Gio.DBusConnection.new_for_address_sync(
            self.bus.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        reply = self._connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            GLib.Variant("(su)", (BUS_NAME, 4)), None, Gio.DBusCallFlags.NONE, 5000, None)
        if reply.unpack()[0] != 1:
            raise RuntimeError(f"{BUS_NAME} is already owned on the stand-in system bus")
        return self

    @property
    def address(self):
        return self.bus.address

    def prepare_for_sleep(self, going_to_sleep):
        self._connection.emit_signal(None, OBJECT_PATH, INTERFACE, "PrepareForSleep",
                                     GLib.Variant("(b)", (going_to_sleep,)))
        self._connection.flush_sync(None)

    def stop(self):
        if self._connection is not None:
            self._connection.close_sync(None)
            self._connection = None
        self.bus.stop()
