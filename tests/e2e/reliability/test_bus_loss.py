"""The session bus daemon goes away (a desktop session's bus crashing or being restarted) or stops
answering. The program keeps its window and its polling, spends no CPU waiting for the bus, and
shows notifications again once a bus is back at the same address."""

import os
import signal
import time

import pytest

from harness.hub import NEW_MESSAGE
from harness.names import WINDOW_TITLE
from harness.notifications import NotificationServer
from harness.waiting import stays_true, wait_until

from .support import notify_once_more

pytestmark = pytest.mark.product_only("the notifications and the tray entry are the program's")

TITLE, BODY = "Talvoro", "Hai un nuovo messaggio in chat."


def cpu_seconds(pid):
    """User plus system CPU time of one process so far, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(pid, seconds=4.0):
    """The share of one core that `pid` used over the next `seconds`."""
    start, used = time.monotonic(), cpu_seconds(pid)
    time.sleep(seconds)
    return (cpu_seconds(pid) - used) / (time.monotonic() - start)


def new_message_while_no_bus(hub):
    """A new message reaches the page, which asks for its notification with nowhere to send it."""
    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    hub.wait_for_request(path="/alert-played", since=since, timeout=30)
    reload = hub.wait_for_request(method="GET", path="/dashboard-login/", since=since, timeout=30)
    hub.wait_for_request(lambda r: r.is_poll, since=reload.seq, count=2, timeout=30)


class Servers:
    """Notification servers started by a case, one per bus daemon, all stopped at the end."""

    def __init__(self):
        self._started = []

    def start(self, bus):
        server = NotificationServer(bus.address).start()
        self._started.append(server)
        return server

    def stop(self):
        for server in self._started:
            try:
                server.stop()
            except Exception:  # the bus under an earlier one is gone
                pass


@pytest.fixture
def servers():
    started = Servers()
    yield started
    started.stop()


def start_program(launcher, bus):
    # Given as a desktop gives it, the address fits the daemon that comes back as well.
    return launcher.start(env={"DBUS_SESSION_BUS_ADDRESS": bus.plain_address})


def test_bus_lost_before_the_first_notification(launcher, hub, display, bus, servers):
    run = start_program(launcher, bus)
    display.wait_for_window(WINDOW_TITLE)
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)

    bus.lose()
    # The connection GLib shares (the tray's) would end the process with SIGTERM (exit 143).
    assert stays_true(run.is_running, 3.0), run.describe()
    new_message_while_no_bus(hub)
    assert run.is_running(), run.describe()
    assert display.find_windows(WINDOW_TITLE), "the window went away"

    server = servers.start(bus.come_back())
    note = notify_once_more(hub, server)
    assert (note.summary, note.body, note.sender_pid) == (TITLE, BODY, run.program_pid())


def test_bus_lost_after_a_notification_spends_no_cpu_and_comes_back(launcher, hub, bus, servers):
    first = servers.start(bus)
    run = start_program(launcher, bus)
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    notify_once_more(hub, first)

    bus.lose()
    new_message_while_no_bus(hub)
    # Waiting for a bus is a timer, not a loop: far below what a spinning main loop takes (a whole core).
    share = cpu_share(run.program_pid())
    print(f"CPU while the bus was gone: {share:.1%} of a core")
    assert share < 0.2, f"the program used {share:.0%} of a core while the bus was gone"
    assert run.is_running(), run.describe()

    server = servers.start(bus.come_back())
    # What waited for the bus is shown once it is back, and new messages are shown again.
    [waited] = server.wait_for_notifications(1, timeout=20)
    note = notify_once_more(hub, server)
    for shown in (waited, note):
        assert (shown.summary, shown.body, shown.sender_pid) == (TITLE, BODY, run.program_pid())
    assert stays_true(lambda: len(server.received()) == 2, 1.0), server.received()
