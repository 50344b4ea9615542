"""What the recovery cases share: the dashboard's loads and polls as the hub saw them."""

import statistics

from harness.names import DASHBOARD_PATH, HUB_HOST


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
