"""A session bus daemon that has stopped reading (wedged, or stopped with SIGSTOP) while the program
still has messages for it: ending the program must not wait for it. One case fills the tray entry's
connection and chooses "Esci" (the withdrawal of the entry is flushed at exit); the other fills the
notifications' connection and closes the window."""

import os
import signal
import threading
import time

import gi
import pytest

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness.hub import DASHBOARD_PATH, Response  # noqa: E402
from harness.names import WINDOW_TITLE  # noqa: E402
from peers.sni_watcher import MENU_INTERFACE, StatusNotifierWatcher  # noqa: E402

pytestmark = pytest.mark.product_only("the clean-up is the program's")

# Sends one notification at once, then, when the hub says so, four large ones: more than the bus
# socket's buffer holds, so with a daemon that reads nothing the program's bus connection stays full.
PAGE = """<!doctype html><meta charset="utf-8"><title>Bus</title><script>
function send(body) { window.__SHELL__.notification.sendNotification({title: "Talvoro", body: body}); }
send("Hai un nuovo messaggio in chat.");
function ask() {
  fetch("/flood-now", {cache: "no-store"}).then(function (r) { return r.text(); }).then(function (text) {
    if (text !== "flood") { setTimeout(ask, 100); return; }
    for (var i = 0; i < 4; i++) { send("x".repeat(512 * 1024)); }
    fetch("/fixture-report/flooded", {cache: "no-store"});
  }, function () { setTimeout(ask, 100); });
}
ask();
</script>"""


@pytest.fixture
def stopped_bus(bus):
    """Stops the bus daemon on request; it runs on again at the end, so the bus can be cleaned up."""
    stopped = []

    def stop():
        os.kill(bus.daemon_pid, signal.SIGSTOP)
        stopped.append(bus.daemon_pid)

    yield stop
    for pid in stopped:
        os.kill(pid, signal.SIGCONT)


def test_closing_with_notifications_stuck_on_a_wedged_bus_ends_in_time(launcher, hub, display, wm, notification_server,
                                                       stopped_bus):
    flood = threading.Event()
    hub.route(DASHBOARD_PATH, Response(body=PAGE, content_type="text/html; charset=utf-8"))
    hub.route("/flood-now", lambda request: Response(body="flood" if flood.is_set() else "wait",
                                                     content_type="text/plain"))
    run = launcher.start()
    wid = display.wait_for_window(WINDOW_TITLE)
    notification_server.wait_for_notifications(1)  # the server's capabilities are known by now

    stopped_bus()
    since = hub.mark()
    flood.set()
    hub.wait_for_request(path="/fixture-report/flooded", since=since, timeout=30)

    display.request_close(wid)
    assert run.wait(timeout=10) == 0, run.describe()


class Caller:
    """Method calls sent without waiting for their replies, on a connection of the test's own."""

    def __init__(self, address):
        self._connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(self, name, path, interface, method, parameters=None):
        # A callback, even one that never runs (nobody iterates this context), makes the call expect
        # its reply: without one the program would not send any.
        self._connection.call(name, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE,
                              -1, None, lambda *_: None)

    def settle(self):
        """Returns once the daemon has dispatched every call sent before: it answers one connection's
        messages in order, and hands a call on to its destination before reading the next one."""
        self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetId", None, None, Gio.DBusCallFlags.NONE, 10000, None)

    def outgoing_messages(self, name):
        """How many messages the daemon holds for `name` that it could not yet write to its socket."""
        [stats] = self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus.Debug.Stats", "GetConnectionStats",
                                             GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 10000,
                                             None).unpack()
        return stats["OutgoingMessages"]

    def close(self):
        try:
            self._connection.close_sync(None)
        except GLib.Error:
            pass


def test_esci_with_a_wedged_bus_daemon_ends_in_time(launcher, display, bus, watcher, stopped_bus):
    run = launcher.start()
    display.wait_for_window(WINDOW_TITLE)
    item = watcher.wait_for_item(pid=run.program_pid())
    [esci] = [entry for entry in watcher.menu_items(item) if entry.label == "Esci"]
    path = watcher.menu_path(item)
    # The daemon lets one connection wait for at most 128 replies: the questions come from several.
    callers = [Caller(bus.address) for _ in range(4)]
    try:
        # With the program held, its entry is asked for far more than its bus socket holds of answers
        # (introspection data, 4 KB each), and then "Esci" is chosen. Once the daemon has handed all of it
        # over, the daemon stops reading and the program runs on: its answers fill its bus connection, and
        # the tray entry's withdrawal at exit queues behind them. The questions must all fit into the
        # program's socket: what the daemon still holds when it stops is never delivered, and a program
        # that never hears "Esci" stays, rightly, open.
        os.kill(run.program_pid(), signal.SIGSTOP)
        for caller in callers[1:]:
            for _ in range(60):
                caller.call(item.bus_name, path, "org.freedesktop.DBus.Introspectable", "Introspect")
        callers[0].call(item.bus_name, path, MENU_INTERFACE, "Event",
                        GLib.Variant("(isvu)", (esci.id, "clicked", GLib.Variant("s", ""), 0)))
        for caller in callers:
            caller.settle()
        deadline = time.monotonic() + 10
        while callers[0].outgoing_messages(item.bus_name) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert callers[0].outgoing_messages(item.bus_name) == 0, "the daemon could not hand every question over"
        stopped_bus()
        os.kill(run.program_pid(), signal.SIGCONT)
        assert run.wait(timeout=10) == 0, run.describe()
    finally:
        for caller in callers:
            caller.close()
