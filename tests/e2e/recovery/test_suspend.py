"""After a suspend (the whole process tree stopped for a minute, then continued) the dashboard polls
again within one poll interval; a message that came meanwhile is notified once, nothing twice."""

import signal
import time

import pytest

from harness.hub import NEW_MESSAGE
from harness.processes import signal_pids
from harness.waiting import stays_true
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
