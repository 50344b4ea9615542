"""After a suspend (the whole process tree stopped for a minute, then continued) the dashboard polls
again within one poll interval; a message that came meanwhile is notified once, nothing twice. Waking
(logind's PrepareForSleep(false), from a stand-in on a private system bus) retries a failed dashboard at
once instead of at the back-off's next step."""

import signal
import time

import pytest

from harness.hub import NEW_MESSAGE
from harness.logind import Logind
from harness.processes import signal_pids
from harness.waiting import stays_true
from recovery.support import wait_for_dashboard_loads
from reliability.support import notify_once_more

pytestmark = pytest.mark.product_only("notifications are the program's")

POLL_SECONDS = 2.0


@pytest.mark.timeout(200)
def test_stopped_for_a_minute_then_continued(launcher, hub, notification_server):
    hub.poll_interval_ms = int(POLL_SECONDS * 1000)
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    notify_once_more(hub, notification_server)
    hub.wait_for_request(lambda r: r.is_poll, since=hub.mark(), timeout=30)

    pids = [info.pid for info in run.processes()]
    signal_pids(pids, signal.SIGSTOP)
    # The message that comes while the machine sleeps waits at the hub for the next poll.
    hub.push_poll_reply(NEW_MESSAGE)
    since = hub.mark()
    time.sleep(60)
    assert not hub.polls(since=since), hub.describe_log()
    signal_pids(pids, signal.SIGCONT)
    woke = time.monotonic()

    poll = hub.wait_for_request(lambda r: r.is_poll, since=since, timeout=30)
    assert poll.time - woke <= POLL_SECONDS, f"first poll {poll.time - woke:.2f} s after waking"
    notes = notification_server.wait_for_notifications(2, timeout=30)
    assert notes[1].sender_pid == run.program_pid()
    assert stays_true(lambda: len(notification_server.received()) == 2, 3.0), notification_server.received()
    # And the day goes on.
    notify_once_more(hub, notification_server)
    assert stays_true(lambda: len(notification_server.received()) == 3, 2.0), notification_server.received()


@pytest.fixture
def logind(tmp_path):
    # Set up before the program's launcher, so it ends after the runs (its bus ends whoever is on it).
    stand_in = Logind(tmp_path / "system-bus").start()
    yield stand_in
    stand_in.stop()


@pytest.mark.timeout(120)
def test_waking_from_sleep_retries_a_failed_dashboard_at_once(logind, launcher, hub, notification_server):
    # The hub is not ready: the first load and the tries after 2 and 4 s; the next would be 8 s later.
    hub.dashboard_status = 503
    run = launcher.start(env={"DBUS_SYSTEM_BUS_ADDRESS": logind.address})
    third = wait_for_dashboard_loads(hub, 3, timeout=30)[2]
    since = hub.mark()
    hub.dashboard_status = None
    # The machine slept through the rest of the outage and wakes well before the back-off's next try.
    logind.prepare_for_sleep(True)
    logind.prepare_for_sleep(False)
    woke = time.monotonic()
    load = hub.wait_for_request(method="GET", path="/dashboard-login/", since=since, timeout=30)
    assert load.time - woke <= 3.0, (
        f"back {load.time - woke:.1f} s after waking, {load.time - third.time:.1f} s after the last try")
    hub.wait_for_request(lambda r: r.is_poll, since=load.seq, timeout=30)
    notify_once_more(hub, notification_server)
    assert run.is_running(), run.describe()
