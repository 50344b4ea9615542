"""A recording org.freedesktop.Notifications server on the private session bus.

It runs on a GDBus connection of its own, served by a GLib main loop in a
thread of the test process, and records every call so tests can read them.
It can answer late (`delay`) to play a slow server, or not be started at
all to play a missing one.
"""

import threading
import time
from dataclasses import dataclass, field

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from .waiting import wait_until  # noqa: E402

# How long no new notification may arrive before a case counts them. A notification that the host
# wrongly lets through is still on its way (page, host, bus) for a moment after the page has had its
# answer; the host takes milliseconds for that road, so this is far more than it needs.
QUIET_SECONDS = 1.0

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
# What dunst advertises: body markup is parsed, so a raw "<" or "&" matters.
DUNST_CAPABILITIES = ("actions", "body", "body-hyperlinks", "body-markup", "icon-static",
                      "persistence", "sound")

_INTROSPECTION = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s" name="app_name"/>
      <arg direction="in" type="u" name="replaces_id"/>
      <arg direction="in" type="s" name="app_icon"/>
      <arg direction="in" type="s" name="summary"/>
      <arg direction="in" type="s" name="body"/>
      <arg direction="in" type="as" name="actions"/>
      <arg direction="in" type="a{sv}" name="hints"/>
      <arg direction="in" type="i" name="expire_timeout"/>
      <arg direction="out" type="u" name="id"/>
    </method>
    <method name="CloseNotification">
      <arg direction="in" type="u" name="id"/>
    </method>
    <method name="GetCapabilities">
      <arg direction="out" type="as" name="capabilities"/>
    </method>
    <method name="GetServerInformation">
      <arg direction="out" type="s" name="name"/>
      <arg direction="out" type="s" name="vendor"/>
      <arg direction="out" type="s" name="version"/>
      <arg direction="out" type="s" name="spec_version"/>
    </method>
    <signal name="NotificationClosed">
      <arg type="u" name="id"/>
      <arg type="u" name="reason"/>
    </signal>
    <signal name="ActionInvoked">
      <arg type="u" name="id"/>
      <arg type="s" name="action_key"/>
    </signal>
  </interface>
</node>
"""


@dataclass
class Notification:
    id: int
    time: float
    sender: str
    sender_pid: int | None
    app_name: str
    replaces_id: int
    app_icon: str
    summary: str
    body: str
    actions: list
    hints: dict  # name -> unpacked value
    hint_types: dict  # name -> D-Bus type signature, e.g. "b" for suppress-sound
    expire_timeout: int


@dataclass
class Call:
    time: float
    method: str
    sender: str


@dataclass
class NotificationServer:
    bus_address: str
    capabilities: tuple | None = ("body", "body-markup")  # None: GetCapabilities is not implemented
    server_information: tuple = ("talvoro-e2e-recorder", "Talvoro tests", "1.0", "1.2")
    delay: float = 0.0  # seconds before each reply
    calls: list = field(default_factory=list)
    notifications: list = field(default_factory=list)
    closed: list = field(default_factory=list)

    def __post_init__(self):
        self._lock = threading.Condition()
        self._next_id = 1
        self._thread = None
        self._context = None
        self._loop = None
        self._connection = None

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
                self._connection.register_object(OBJECT_PATH, info, self._on_call, None, None)
                reply = self._connection.call_sync(
                    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "RequestName", GLib.Variant("(su)", (BUS_NAME, 4)), None,  # 4: do not queue
                    Gio.DBusCallFlags.NONE, 5000, None)
                if reply.unpack()[0] != 1:
                    raise RuntimeError(f"{BUS_NAME} is already owned on the test bus")
            except Exception as error:  # handed to the starting thread
                failure.append(error)
                ready.set()
                return
            ready.set()
            self._loop.run()
            self._context.pop_thread_default()

        self._thread = threading.Thread(target=serve, name="notification-server", daemon=True)
        self._thread.start()
        if not ready.wait(10) or failure:
            raise RuntimeError(f"notification server did not start: {failure}")
        return self

    def stop(self):
        if self._thread is None:
            return
        self._in_loop(self._loop.quit)
        self._thread.join(10)
        if self._connection is not None:
            self._connection.close_sync(None)
        self._thread = None

    # ---- what tests read ------------------------------------------------
    def wait_for_notifications(self, count=1, timeout=15.0):
        """Wait until at least `count` notifications arrived; return all of them."""
        return wait_until(lambda: (lambda got: got if len(got) >= count else None)(self.received()),
                          timeout=timeout,
                          what=lambda: f"{count} notification(s); got {self.received()}")

    def received(self):
        with self._lock:
            return list(self.notifications)

    def received_when_quiet(self, quiet=QUIET_SECONDS, timeout=15.0):
        """All notifications, once none has arrived for `quiet` seconds (counted from this call at the
        earliest). A check that something raised no notification, or no further one, counts these:
        `received()` right after a page's report can miss one that is still on its way."""
        start = time.monotonic()

        def quiet_now():
            with self._lock:
                last = self.notifications[-1].time if self.notifications else start
            return time.monotonic() - max(last, start) >= quiet

        wait_until(quiet_now, timeout=timeout,
                   what=lambda: f"{quiet:.1f} s without a new notification; got {self.received()}")
        return self.received()

    def closed_ids(self):
        """The ids that CloseNotification was called with, in order."""
        with self._lock:
            return list(self.closed)

    def wait_for_closed(self, notification_id, timeout=15.0):
        """Wait until the program withdraws notification `notification_id` (CloseNotification)."""
        wait_until(lambda: notification_id in self.closed_ids(), timeout=timeout,
                   what=lambda: f"CloseNotification({notification_id}); closed so far {self.closed_ids()}")

    def method_calls(self, method=None):
        with self._lock:
            return [c for c in self.calls if method is None or c.method == method]

    # ---- acting like a user on the notification -------------------------
    def emit_closed(self, notification_id, reason=2):
        """The user dismissed it (reason 2), or it expired (1)."""
        self._connection.emit_signal(None, OBJECT_PATH, BUS_NAME, "NotificationClosed",
                                     GLib.Variant("(uu)", (notification_id, reason)))

    def emit_action(self, notification_id, action_key="default"):
        """The user clicked it (the "default" action) or one of its buttons."""
        self._connection.emit_signal(None, OBJECT_PATH, BUS_NAME, "ActionInvoked",
                                     GLib.Variant("(us)", (notification_id, action_key)))

    # ---- serving --------------------------------------------------------
    def _in_loop(self, function):
        source = GLib.idle_source_new()
        source.set_callback(lambda *_: (function(), False)[1])
        source.attach(self._context)

    def _sender_pid(self, sender):
        try:
            reply = self._connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", GLib.Variant("(s)", (sender,)), None,
                Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return None

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        now = time.monotonic()
        with self._lock:
            self.calls.append(Call(time=now, method=method, sender=sender))
        if method == "Notify":
            reply = self._notify(now, sender, parameters)
        elif method == "CloseNotification":
            with self._lock:
                self.closed.append(parameters.unpack()[0])
            reply = None
        elif method == "GetCapabilities" and self.capabilities is not None:
            reply = GLib.Variant("(as)", (list(self.capabilities),))
        elif method == "GetServerInformation":
            reply = GLib.Variant("(ssss)", tuple(self.server_information))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        if self.delay > 0:
            source = GLib.timeout_source_new(int(self.delay * 1000))
            source.set_callback(lambda *_: (invocation.return_value(reply), False)[1])
            source.attach(self._context)
        else:
            invocation.return_value(reply)

    def _notify(self, now, sender, parameters):
        app_name, replaces_id, app_icon, summary, body, actions, _, expire = parameters.unpack()
        hints_variant = parameters.get_child_value(6)
        hints, hint_types = {}, {}
        for i in range(hints_variant.n_children()):
            entry = hints_variant.get_child_value(i)
            name = entry.get_child_value(0).get_string()
            value = entry.get_child_value(1).get_variant()
            hints[name] = value.unpack()
            hint_types[name] = value.get_type_string()
        with self._lock:
            notification_id = replaces_id or self._next_id
            if not replaces_id:
                self._next_id += 1
        record = Notification(id=notification_id, time=now, sender=sender,
                              sender_pid=self._sender_pid(sender), app_name=app_name,
                              replaces_id=replaces_id, app_icon=app_icon, summary=summary, body=body,
                              actions=list(actions), hints=hints, hint_types=hint_types,
                              expire_timeout=expire)
        with self._lock:
            self.notifications.append(record)
            self._lock.notify_all()
        return GLib.Variant("(u)", (notification_id,))
