"""What the reliability cases share: the program's memory, read-only folders, a hub that comes later."""

import random
import socket
import statistics

from harness.hub import NEW_MESSAGE, bind_hub
from harness.names import ALL_HOSTS, CACHE_DIR
from harness.namespace import make_namespace
from harness.program import Launcher


def memory_kib(pid):
    """(RSS, PSS) of one process in KiB, from smaps_rollup; None when it is gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            text = f.read()
    except (FileNotFoundError, ProcessLookupError):
        return None
    values = {}
    for line in text.splitlines()[1:]:
        name, _, rest = line.partition(":")
        parts = rest.split()
        if parts and parts[0].isdigit():
            values[name.strip()] = int(parts[0])
    return values.get("Rss", 0), values.get("Pss", 0)


def is_sanitized(pid):
    """True when the process carries AddressSanitizer: its allocator keeps freed blocks in
    quarantine, so its memory does not come back down and says nothing about our own leaks."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            return any("libasan" in line for line in f)
    except (FileNotFoundError, ProcessLookupError):
        return False


def host_criticals(run):
    """GLib criticals (failed assertions: a misuse of an API) of the program itself. The engine's
    processes share its stderr and have their own; GLib prefixes each message with "(name:pid)".
    Warnings stay allowed: without a bus the tray libraries say so once."""
    tag = f":{run.program_pid()}):"
    return [line for line in run.stderr().splitlines() if tag in line and "CRITICAL" in line]


def slope_per_minute(samples):
    """Least-squares slope of (seconds, value) samples, per minute."""
    if len(samples) < 2:
        return 0.0
    return statistics.linear_regression([t for t, _ in samples], [v for _, v in samples]).slope * 60


def notify_once_more(hub, notification_server, timeout=30.0):
    """Queue one new-message reply and wait for the notification it must raise; return it."""
    before = len(notification_server.received())
    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    hub.wait_for_request(path="/alert-played", since=since, timeout=timeout)
    return notification_server.wait_for_notifications(before + 1, timeout=timeout)[before]


class ReadOnlyFolders:
    """A target whose run sees `folders` read-only: bind-mounted onto themselves, then remounted
    read-only, inside the run's own mount namespace (root writes anything else, even 0555 folders).
    The wrapper execs the program, so the run's PID is still the program's."""

    _MOUNT = ('while [ "$1" != -- ]; do mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" '
              '|| exit 99; shift; done; shift; exec "$@"')

    def __init__(self, target, folders):
        self._target = target
        self.folders = [str(f) for f in folders]
        self.name = target.name
        self.is_product = target.is_product
        self.window_title = target.window_title

    def command(self, profile, args):
        return ["sh", "-c", self._MOUNT, "talvoro-ro", *self.folders, "--",
                *self._target.command(profile, args)]


def free_loopback_address():
    """A 127.x.y.z where nothing listens on 443 or 80 (connections there are refused)."""
    for _ in range(50):
        address = f"127.{random.randint(100, 250)}.{random.randint(0, 255)}.{random.randint(1, 254)}"
        probes = []
        try:
            for port in (443, 80):
                probe = socket.socket()
                probes.append(probe)
                probe.bind((address, port))
            return address
        except OSError:
            continue
        finally:
            for probe in probes:
                probe.close()
    raise RuntimeError("no free loopback address")


class LateHub:
    """A hub that is not there yet: the hub host names resolve to a loopback address where nothing
    listens until `start()` puts a hub of its own there. Runs come from `launcher()`."""

    def __init__(self, work_dir, certificates, display, bus, target):
        self.address = free_loopback_address()
        self._certificates = certificates
        self.namespace = make_namespace(work_dir / "late-hub-namespace", self.address, ALL_HOSTS,
                                        certificates.bundle)
        self._launcher = Launcher(target, self.namespace, display, bus, work_dir / "late-hub-runs", CACHE_DIR)
        self.hub = None

    def launcher(self):
        return self._launcher

    def start(self):
        self.hub = bind_hub(self._certificates, self.address)
        return self.hub

    def stop(self):
        self._launcher.stop_all()
        if self.hub is not None:
            self.hub.stop()
