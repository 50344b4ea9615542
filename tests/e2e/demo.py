#!/usr/bin/python3
"""Try Talvoro Chat on your own desktop against a local stand-in of the hub.

Starts the test hub (its dashboard reports a new chat message every few
seconds) and the unchanged program on the current display. The hub's names
resolve to the local hub only inside the program's own mount namespace, and
its throwaway CA is trusted only there. Every notification the program sends
is printed, and a screenshot of the window is saved once the dashboard has
loaded. Stops the hub when the program exits.

With a session bus the notifications reach your real notification server and
are watched there; without one (a virtual display, a bare console) the demo
starts a private bus with a listener of its own.

Needs root for the mount namespace and port 443 (run with `sudo -E` so
DISPLAY and DBUS_SESSION_BUS_ADDRESS stay); under sudo the program itself
runs as the invoking user, with that user's home and data folders.
"""

import argparse
import os
import pwd
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from harness import dashboard  # noqa: E402
from harness.bus import SessionBus  # noqa: E402
from harness.certs import make_certificates  # noqa: E402
from harness.hub import bind_hub  # noqa: E402
from harness.names import ALL_HOSTS, CACHE_DIR, DASHBOARD_URL, PRODUCT_NAME, REPO_ROOT, program_path  # noqa: E402
from harness.namespace import check_privileges, make_namespace  # noqa: E402
from harness.notifications import NotificationServer  # noqa: E402
from harness.notify_monitor import NotifyMonitor  # noqa: E402
from harness.processes import descendants  # noqa: E402
from harness.program import MiniBrowserTarget  # noqa: E402

SCREENSHOT = REPO_ROOT / "build" / "demo" / "window.png"
NOTIFICATIONS = "org.freedesktop.Notifications"
WINDOW_SHOT = Path(__file__).resolve().parent / "harness" / "window_shot.py"
# Polls the dashboard has sent before the picture is taken: the second one means the page has run its
# scripts and shown the first answer.
POLLS_BEFORE_SCREENSHOT = 2

_say_lock = threading.Lock()


def say(text):
    """One line on the terminal; the threads that watch the bus and the window print too."""
    with _say_lock:
        print(f"demo: {text}", flush=True)


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", type=Path, default=program_path(),
                        help="the program to run (default: TALVORO_BIN or build/dev/bin/talvoro-chat)")
    parser.add_argument("--minibrowser", action="store_true",
                        help="run WebKitGTK's MiniBrowser instead of the program")
    parser.add_argument("--every", type=float, default=10.0,
                        help="seconds between new messages (default 10)")
    parser.add_argument("--poll-ms", type=int, default=1000,
                        help="the dashboard's poll interval in ms (default 1000)")
    parser.add_argument("--screenshot", type=Path, default=SCREENSHOT,
                        help=f"where the picture of the window goes (default {SCREENSHOT.relative_to(REPO_ROOT)})")
    return parser.parse_args()


def user_environment():
    """The caller's environment; under sudo, the invoking user's identity and home."""
    env = dict(os.environ)
    prefix = []
    uid = os.environ.get("SUDO_UID")
    if uid and int(uid) != 0:
        user = pwd.getpwuid(int(uid))
        env.update(HOME=user.pw_dir, USER=user.pw_name, LOGNAME=user.pw_name)
        env.setdefault("XDG_RUNTIME_DIR", f"/run/user/{uid}")
        prefix = ["setpriv", f"--reuid={uid}", f"--regid={user.pw_gid}", "--init-groups", "--"]
    return env, prefix


def session_bus_address(env):
    """The session bus the program would find (as GLib looks for it), when one answers there."""
    address = env.get("DBUS_SESSION_BUS_ADDRESS")
    if not address and env.get("XDG_RUNTIME_DIR"):
        socket = Path(env["XDG_RUNTIME_DIR"]) / "bus"
        address = f"unix:path={socket}" if socket.is_socket() else None
    if not address:
        return None
    from gi.repository import Gio, GLib
    try:
        Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None).close_sync(None)
    except GLib.Error:
        return None
    return address


def has_notification_server(address):
    """Whether a notification server owns its name on the bus, or the bus would start one."""
    from gi.repository import Gio, GLib
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    try:
        def ask(method, *args):
            return connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        method, GLib.Variant("(s)", args) if args else None, None,
                                        Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        return bool(ask("NameHasOwner", NOTIFICATIONS)) or NOTIFICATIONS in ask("ListActivatableNames")
    finally:
        connection.close_sync(None)


class Notifications:
    """Prints each notification the program sends; gives it a bus and a server when there is none."""

    def __init__(self, work, env, any_user):
        self.own_bus = None
        self.own_server = False
        self._server = None
        self._monitor = None
        address = session_bus_address(env)
        if address is None:
            self.own_bus = SessionBus(Path(work) / "bus", any_user=any_user).start()
            address = self.own_bus.address
        # A bus of a console session (systemd's, over ssh) often has no notification server: the listener
        # answers there while the demo runs, so the program's notifications have somewhere to go.
        if self.own_bus is not None or not has_notification_server(address):
            # Plain text: the listener shows the body exactly as sent.
            self._server = NotificationServer(address, capabilities=("body",),
                                              server_information=("talvoro-demo", "Talvoro", "1.0", "1.2")).start()
            self.own_server = True
        self.address = address
        self._monitor = NotifyMonitor(address, self._notified)

    def start(self):
        try:
            self._monitor.start()
        except Exception as error:  # a bus that refuses monitors still delivers the notifications
            self._monitor = None
            say(f"cannot watch the notifications on your session bus ({error}); they still appear on your desktop.")
        return self

    def _notified(self, app_name, summary, body):
        # On the user's own bus other programs notify too; the private bus carries only the demo's.
        if self.own_bus is not None or app_name == PRODUCT_NAME:
            say(f"notification \"{summary}\": {body}")

    def stop(self):
        for peer in (self._monitor, self._server, self.own_bus):
            if peer is not None:
                peer.stop()


def program_environment(env, notifications):
    env = dict(env, DBUS_SESSION_BUS_ADDRESS=notifications.address)
    if notifications.own_bus is not None:
        # The private bus has no accessibility bus to offer; without this GTK says so on every start.
        env["NO_AT_BRIDGE"] = "1"
    # With no sound device GStreamer tries its sinks in turn; the others fail quietly, but OpenAL's
    # (from gstreamer1.0-plugins-bad) fills the terminal with ALSA's errors. Where sound works, a sink
    # ranked above it plays.
    env.setdefault("GST_PLUGIN_FEATURE_RANK", "openalsink:NONE")
    return env


def window_of(process, title):
    """The visible top-level window named `title` that belongs to the run, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True)
    ours = {info.pid for info in descendants(process.pid)}
    for wid in found.stdout.split():
        pid = subprocess.run(["xdotool", "getwindowpid", wid], capture_output=True, text=True).stdout.strip()
        if pid.isdigit() and int(pid) in ours:
            return int(wid)
    return None


def take_screenshot(hub, process, title, path):
    """Once the dashboard has polled, saves a picture of the window and prints where it is."""
    while len(hub.polls()) < POLLS_BEFORE_SCREENSHOT:
        if process.poll() is not None:
            return
        time.sleep(0.2)
    deadline = time.monotonic() + 20
    wid = None
    while wid is None and time.monotonic() < deadline and process.poll() is None:
        try:
            wid = window_of(process, title)
        except FileNotFoundError:
            say("no screenshot: xdotool is not installed (Debian package xdotool).")
            return
        if wid is None:
            time.sleep(0.5)
    if wid is None:
        say("no screenshot: the window is not on this X display (a Wayland session shows it elsewhere).")
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    done = subprocess.run(["/usr/bin/python3", str(WINDOW_SHOT), str(wid), str(path)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        say(f"no screenshot: {done.stderr.strip() or done.stdout.strip()}")
        return
    say(f"screenshot of the window: {path}")


def main():
    args = parse_args()
    reason = check_privileges()
    if reason:
        sys.exit(f"demo: {reason} (try: sudo -E {sys.argv[0]})")
    if not args.minibrowser and not os.access(args.bin, os.X_OK):
        sys.exit(f"demo: no program at {args.bin}; build it first (scripts/run.sh) or pass --bin")

    dashboard.ensure_node_modules()
    certs = make_certificates(CACHE_DIR / "demo-ca", list(ALL_HOSTS))
    hub = bind_hub(certs, os.environ.get("TALVORO_E2E_HUB_ADDR"))
    hub.demo_new_every = args.every
    hub.poll_interval_ms = args.poll_ms
    hub.reload_delay_ms = 1500  # long enough to hear the dashboard's own alert
    notifications = None
    try:
        with tempfile.TemporaryDirectory(prefix="talvoro-demo-") as work:
            namespace = make_namespace(work, hub.address, ALL_HOSTS, certs.bundle)
            env, prefix = user_environment()
            if prefix:
                os.chown(work, int(os.environ["SUDO_UID"]), int(os.environ.get("SUDO_GID", "0")))
            notifications = Notifications(work, env, any_user=bool(prefix)).start()
            if args.minibrowser:
                target = MiniBrowserTarget()
                command = target.command(_NoProfile(work), [])
                title = target.window_title
            else:
                command, title = [args.bin], PRODUCT_NAME
            say(f"hub {DASHBOARD_URL} on {hub.address}, a new message every {args.every:g} s; "
                "close the window or press Ctrl+C to stop.")
            if notifications.own_bus is not None:
                say("there is no session bus here, so the demo started one of its own, with a notification "
                    "listener; each notification is printed below.")
            elif notifications.own_server:
                say("your session bus has no notification server, so the demo's listener answers there; "
                    "each notification is printed below.")
            else:
                say("the notifications go to your desktop's notification server, and each is printed below.")
            process = subprocess.Popen(namespace.wrap([*prefix, *command]),
                                       env=program_environment(env, notifications), start_new_session=True)
            threading.Thread(target=take_screenshot, args=(hub, process, title, args.screenshot),
                             name="screenshot", daemon=True).start()
            interrupted = False
            try:
                code = process.wait()
            except KeyboardInterrupt:
                interrupted = True
                os.killpg(process.pid, signal.SIGTERM)
                code = process.wait()
            # The bus goes after the program, so nothing of the demo outlives it.
            notifications.stop()
            notifications = None
    finally:
        if notifications is not None:
            notifications.stop()
        hub.stop()
    if interrupted:
        say(f"stopped with Ctrl+C; hub stopped ({len(hub.polls())} polls answered).")
        sys.exit(130)
    say(f"the program exited with {code}; hub stopped ({len(hub.polls())} polls answered).")
    sys.exit(code if code >= 0 else 128 - code)


class _NoProfile:
    """MiniBrowser keeps its cookies in the demo's scratch folder."""

    def __init__(self, work):
        self.data_home = Path(work)


if __name__ == "__main__":
    main()
