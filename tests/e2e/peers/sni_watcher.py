"""A recording org.kde.StatusNotifierWatcher on the private session bus.

It plays the notification area's side of the StatusNotifierItem protocol:
items register with it, it says a host is present, and it watches each
item's bus name to see the item leave. Tests read what it recorded, ask an
item for its properties and its com.canonical.dbusmenu layout, and choose a
menu item the way a host does, with Event(id, "clicked", data, timestamp).

Like the recording notification server it runs on a GDBus connection of its
own, served by a GLib main loop in a thread of the test process. Calls to
an item go out on the same connection from the calling (test) thread.
"""

import threading
import time
from dataclasses import dataclass, field

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness.waiting import wait_until  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
DEFAULT_ITEM_PATH = "/StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
PROTOCOL_VERSION = 0
CALL_TIMEOUT_MS = 5000

_INTROSPECTION = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg direction="in" type="s" name="service"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg direction="in" type="s" name="service"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered">
      <arg type="s" name="service"/>
    </signal>
    <signal name="StatusNotifierItemUnregistered">
      <arg type="s" name="service"/>
    </signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


@dataclass
class Registration:
    """One RegisterStatusNotifierItem call: who made it and what it named."""
    time: float
    service: str  # as sent: a bus name, or an object path on the sender's connection
    bus_name: str  # the connection the item lives on
    object_path: str
    sender_pid: int | None
    left_at: float | None = None  # when the bus name lost its owner

    @property
    def key(self):
        """The item as RegisteredStatusNotifierItems lists it."""
        return f"{self.bus_name}{self.object_path}"

    @property
    def gone(self):
        return self.left_at is not None


@dataclass
class ItemSignal:
    time: float
    bus_name: str
    name: str  # NewStatus, NewIcon, NewTitle, NewToolTip, ...
    args: tuple


@dataclass
class MenuEntry:
    """One node of a dbusmenu layout, with the defaults of the dbusmenu protocol applied."""
    id: int
    properties: dict  # as sent, unpacked
    children: list = field(default_factory=list)

    @property
    def label(self):
        return self.properties.get("label", "")

    @property
    def enabled(self):
        return self.properties.get("enabled", True)

    @property
    def visible(self):
        return self.properties.get("visible", True)

    @property
    def type(self):
        return self.properties.get("type", "standard")

    def describe(self):
        return f"#{self.id} {self.properties!r}"


@dataclass
class ItemProperties:
    values: dict  # name -> unpacked value
    types: dict  # name -> D-Bus type signature


class StatusNotifierWatcher:
    def __init__(self, bus_address):
        self.bus_address = bus_address
        self.registrations = []
        self.item_signals = []
        self.host_registrations = []
        self._lock = threading.Condition()
        self._thread = None
        self._context = None
        self._loop = None
        self._connection = None
        self._watched = {}  # bus name -> signal subscription ids

    # ---- lifetime -------------------------------------------------------
    def start(self):
        ready, failure = threading.Event(), []

        def serve():
            try:
                self._context = GLib.MainContext.new()
                self._context.push_thread_default()
                self._loop = GLib.MainLoop.new(self._context, False)
                self._connection = Gio.DBusConnection.new_for_address_sync(
                    self.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                    | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
                info = Gio.DBusNodeInfo.new_for_xml(_INTROSPECTION).interfaces[0]
                self._connection.register_object(WATCHER_PATH, info, self._on_call,
                                                 self._on_get_property, None)
                reply = self._call_bus("RequestName", GLib.Variant("(su)", (WATCHER_NAME, 4)))  # 4: do not queue
                if reply[0] != 1:
                    raise RuntimeError(f"{WATCHER_NAME} is already owned on the test bus")
            except Exception as error:  # handed to the starting thread
                failure.append(error)
                ready.set()
                return
            ready.set()
            self._loop.run()
            self._context.pop_thread_default()

        self._thread = threading.Thread(target=serve, name="sni-watcher", daemon=True)
        self._thread.start()
        if not ready.wait(10) or failure:
            raise RuntimeError(f"StatusNotifierWatcher did not start: {failure}")
        return self

    def stop(self):
        """Leave the bus: the watcher's name goes away with the connection, as when a panel quits."""
        if self._thread is None:
            return
        self._in_loop(self._loop.quit)
        self._thread.join(10)
        if self._connection is not None:
            self._connection.close_sync(None)
            self._connection = None
        self._thread = None

    # ---- what tests read ------------------------------------------------
    def items(self):
        """Every registration so far, in order (an item that registers again appears again)."""
        with self._lock:
            return list(self.registrations)

    def wait_for_item(self, pid=None, timeout=20.0, since=0):
        """The first registration after the `since`-th one (by `pid`, when given)."""
        def probe():
            found = [r for r in self.items()[since:] if pid is None or r.sender_pid == pid]
            return found[0] if found else None
        return wait_until(probe, timeout=timeout,
                          what=lambda: f"a StatusNotifierItem registration (pid {pid}); got {self.items()}")

    def wait_for_departure(self, registration, timeout=20.0):
        wait_until(lambda: registration.gone, timeout=timeout,
                   what=f"the item on {registration.bus_name} to leave the bus")
        return registration.left_at

    def signals_of(self, registration, name=None):
        with self._lock:
            return [s for s in self.item_signals
                    if s.bus_name == registration.bus_name and (name is None or s.name == name)]

    def registered_items_property(self):
        """RegisteredStatusNotifierItems as a host reading the watcher sees it."""
        reply = self._connection.call_sync(
            WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
            GLib.Variant("(ss)", (WATCHER_NAME, "RegisteredStatusNotifierItems")), None,
            Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
        return list(reply.unpack()[0])

    # ---- acting like a host ---------------------------------------------
    def item_properties(self, registration):
        """Every property the item exposes on org.kde.StatusNotifierItem."""
        reply = self._item_call(registration, registration.object_path, "org.freedesktop.DBus.Properties",
                                "GetAll", GLib.Variant("(s)", (ITEM_INTERFACE,)))
        all_properties = reply.get_child_value(0)
        values, types = {}, {}
        for i in range(all_properties.n_children()):
            entry = all_properties.get_child_value(i)
            name = entry.get_child_value(0).get_string()
            value = entry.get_child_value(1).get_variant()
            values[name] = value.unpack()
            types[name] = value.get_type_string()
        return ItemProperties(values=values, types=types)

    def item_property(self, registration, name):
        """One property by Get; a GLib.Error when the item does not have it."""
        reply = self._item_call(registration, registration.object_path, "org.freedesktop.DBus.Properties",
                                "Get", GLib.Variant("(ss)", (ITEM_INTERFACE, name)))
        return reply.unpack()[0]

    def introspect(self, registration):
        """The item object's introspection XML: which methods a panel can call on it."""
        reply = self._item_call(registration, registration.object_path, "org.freedesktop.DBus.Introspectable",
                                "Introspect", None)
        return reply.unpack()[0]

    def menu_path(self, registration):
        return self.item_property(registration, "Menu")

    def menu_layout(self, registration):
        """(revision, root entry) of the item's menu: GetLayout(0, -1, []) asks for every level and property."""
        reply = self._item_call(registration, self.menu_path(registration), MENU_INTERFACE, "GetLayout",
                                GLib.Variant("(iias)", (0, -1, [])))
        revision, root = reply.unpack()
        return revision, _entry(root)

    def menu_items(self, registration):
        """The top-level entries of the item's menu, in order."""
        return self.menu_layout(registration)[1].children

    def send_event(self, registration, entry_id, event="clicked", data=None, timestamp=None):
        """What a host sends when the user picks an entry."""
        if data is None:
            data = GLib.Variant("s", "")
        if timestamp is None:
            timestamp = int(time.time()) & 0xFFFFFFFF
        try:
            self._item_call(registration, self.menu_path(registration), MENU_INTERFACE, "Event",
                            GLib.Variant("(isvu)", (entry_id, event, data, timestamp)))
        except GLib.Error as error:
            # An item whose program ends on this choice may leave the bus before its reply goes out;
            # a panel ignores the reply anyway.
            if Gio.DBusError.get_remote_error(error) != "org.freedesktop.DBus.Error.NoReply":
                raise

    def about_to_show(self, registration, entry_id=0):
        """What a host asks before it opens the menu; True when the layout needs fetching again."""
        reply = self._item_call(registration, self.menu_path(registration), MENU_INTERFACE, "AboutToShow",
                                GLib.Variant("(i)", (entry_id,)))
        return reply.unpack()[0]

    def choose(self, registration, label):
        """Open the menu as a host does, find the entry by its label and click it; returns the entry."""
        self.about_to_show(registration)
        entries = [e for e in self.menu_items(registration) if e.label == label]
        if len(entries) != 1:
            raise AssertionError(f"expected one menu entry labelled {label!r}; menu: "
                                 f"{[e.describe() for e in self.menu_items(registration)]}")
        self.send_event(registration, entries[0].id)
        return entries[0]

    # ---- serving --------------------------------------------------------
    def _in_loop(self, function):
        source = GLib.idle_source_new()
        source.set_callback(lambda *_: (function(), False)[1])
        source.attach(self._context)

    def _call_bus(self, method, parameters):
        reply = self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           method, parameters, None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
        return reply.unpack()

    def _item_call(self, registration, path, interface, method, parameters):
        return self._connection.call_sync(registration.bus_name, path, interface, method, parameters, None,
                                          Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)

    def _sender_pid(self, sender):
        try:
            return self._call_bus("GetConnectionUnixProcessID", GLib.Variant("(s)", (sender,)))[0]
        except GLib.Error:
            return None

    def _on_get_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            with self._lock:
                live = []
                for r in self.registrations:
                    if not r.gone and r.key not in live:
                        live.append(r.key)
            return GLib.Variant("as", live)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", PROTOCOL_VERSION)
        return None

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        service = parameters.unpack()[0]
        if method == "RegisterStatusNotifierHost":
            with self._lock:
                self.host_registrations.append((time.monotonic(), sender, service))
            invocation.return_value(None)
            return
        if method != "RegisterStatusNotifierItem":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        # An item names either its object path on the calling connection (libayatana-appindicator
        # does) or a bus name whose item sits at the default path.
        if service.startswith("/"):
            bus_name, object_path = sender, service
        else:
            bus_name, object_path = service, DEFAULT_ITEM_PATH
        registration = Registration(time=time.monotonic(), service=service, bus_name=bus_name,
                                    object_path=object_path, sender_pid=self._sender_pid(sender))
        self._watch(bus_name)
        with self._lock:
            self.registrations.append(registration)
            self._lock.notify_all()
        invocation.return_value(None)
        connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (registration.key,)))
        # The name may have gone before the subscription was made.
        if not self._call_bus("NameHasOwner", GLib.Variant("(s)", (bus_name,)))[0]:
            self._owner_gone(bus_name)

    def _watch(self, bus_name):
        if bus_name in self._watched:
            return
        owner = self._connection.signal_subscribe(
            "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            bus_name, Gio.DBusSignalFlags.NONE, self._on_name_owner_changed)
        item = self._connection.signal_subscribe(
            bus_name, ITEM_INTERFACE, None, None, None, Gio.DBusSignalFlags.NONE, self._on_item_signal)
        self._watched[bus_name] = (owner, item)

    def _on_name_owner_changed(self, connection, sender, path, interface, signal, parameters):
        name, _old, new = parameters.unpack()
        if not new:
            self._owner_gone(name)

    def _owner_gone(self, bus_name):
        now = time.monotonic()
        left = []
        with self._lock:
            for r in self.registrations:
                if r.bus_name == bus_name and not r.gone:
                    r.left_at = now
                    left.append(r.key)
            self._lock.notify_all()
        for key in dict.fromkeys(left):
            self._connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemUnregistered",
                                         GLib.Variant("(s)", (key,)))
        for subscription in self._watched.pop(bus_name, ()):
            self._connection.signal_unsubscribe(subscription)

    def _on_item_signal(self, connection, sender, path, interface, signal, parameters):
        with self._lock:
            self.item_signals.append(ItemSignal(time=time.monotonic(), bus_name=sender, name=signal,
                                                args=tuple(parameters.unpack())))


def _entry(node):
    entry_id, properties, children = node
    return MenuEntry(id=entry_id, properties=dict(properties), children=[_entry(child) for child in children])
