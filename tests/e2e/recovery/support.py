"""What the recovery cases share: the dashboard's loads and polls as the hub saw them."""

import statistics

from harness.names import DASHBOARD_PATH, HUB_HOST
from harness.waiting import stays_true
from reliability.support import notify_once_more


def dashboard_loads(hub, since=0):
    return hub.requests(since=since, method="GET", path=DASHBOARD_PATH, host=HUB_HOST)


def wait_for_dashboard_loads(hub, count, since=0, timeout=30.0):
    """The first `count` dashboard loads after `since`, once there are that many."""
    hub.wait_for_request(method="GET", path=DASHBOARD_PATH, host=HUB_HOST, since=since, count=count,
                         timeout=timeout)
    return dashboard_loads(hub, since)[:count]


def poll_intervals(hub, start, end):
    """Seconds between consecutive polls that both fall in [start, end] (monotonic times)."""
    times = [r.time for r in hub.polls() if start <= r.time <= end]
    return [b - a for a, b in zip(times, times[1:])]


def describe_intervals(intervals):
    if not intervals:
        return "no intervals"
    return (f"n={len(intervals)} median={statistics.median(intervals):.3f} s "
            f"mean={statistics.fmean(intervals):.3f} s max={max(intervals):.3f} s")


def comes_back(hub, notification_server, run, since, up_at, within):
    """The dashboard loads once after `since`, no later than `within` s after `up_at`, then polls and
    notifies the next new message."""
    load = hub.wait_for_request(method="GET", path="/dashboard-login/", host=HUB_HOST, since=since,
                                timeout=within + 5)
    assert load.time - up_at <= within, f"back {load.time - up_at:.1f} s after the hub returned"
    hub.wait_for_request(lambda r: r.is_poll, since=load.seq, timeout=30)
    note = notify_once_more(hub, notification_server)
    assert note.sender_pid == run.program_pid()
    # One try brought it back, with no second one beside it: after it only the page's own reload
    # that follows the new message.
    wait_for_dashboard_loads(hub, 2, since=since)
    assert stays_true(lambda: len(dashboard_loads(hub, since)) == 2, 1.0), hub.describe_log()
    return load
