"""A failed dashboard load comes back by itself: hub down, hub not ready, the reload after a new message.

The hub stops listening on 443 for an outage (connections are refused, as with a hub that is
restarting), answers the dashboard with 503 while it is "not ready", or presents a certificate no
trusted CA signed. The program retries network-class failures and 502/503/504 of the dashboard
document after 2 s, doubling to 30 s, one try at a time; a certificate error is left for a person.
"""

import time

import pytest

from harness.hub import NEW_MESSAGE
from harness.names import HUB_HOST
from harness.waiting import stays_true, wait_until
from recovery.support import comes_back, dashboard_loads, wait_for_dashboard_loads
from reliability.support import notify_once_more

pytestmark = pytest.mark.product_only("load recovery is the program's")


def test_hub_down_at_start_then_up(launcher, hub, notification_server):
    hub.stop_listening()
    run = launcher.start()
    assert stays_true(run.is_running, 20.0), run.describe()
    assert not dashboard_loads(hub)
    hub.start_listening()
    up_at = time.monotonic()
    # Tries at about 2, 6, 14 and 30 s after the first failure: the next one after a 20 s outage
    # comes within 15 s.
    comes_back(hub, notification_server, run, 0, up_at, within=15.0)


def test_reload_after_a_new_message_meets_the_hub_down(launcher, hub, notification_server):
    # Time between the new message and the page's own reload, for the hub to go down in.
    hub.reload_delay_ms = 2500
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    notification_server.wait_for_notifications(1, timeout=30)
    hub.stop_listening()
    assert stays_true(run.is_running, 9.0), run.describe()
    hub.start_listening()
    up_at = time.monotonic()
    # The reload failed about 1 s into the outage; tries at about 2, 6, 14 s after that.
    comes_back(hub, notification_server, run, since, up_at, within=15.0)
    # The message before the outage was notified once, the one after it once.
    assert stays_true(lambda: len(notification_server.received()) == 2, 2.0), notification_server.received()


def test_hub_answers_the_dashboard_503_for_a_while(launcher, hub, notification_server):
    hub.dashboard_status = 503
    run = launcher.start()
    first, second = wait_for_dashboard_loads(hub, 2, timeout=30)
    assert 1.5 <= second.time - first.time <= 5.0, hub.describe_log()
    since = hub.mark()
    hub.dashboard_status = None
    back = hub.wait_for_request(method="GET", path="/dashboard-login/", host=HUB_HOST, since=since, timeout=15)
    hub.wait_for_request(lambda r: r.is_poll, since=back.seq, timeout=30)
    note = notify_once_more(hub, notification_server)
    assert note.sender_pid == run.program_pid()


def test_certificate_error_is_not_retried(launcher, hub):
    hub.present_untrusted_certificate(HUB_HOST)
    run = launcher.start()
    wait_until(lambda: hub.tls_error_times, timeout=30, what="a TLS handshake with the hub")
    # A retry would come 2 s after the failure, the next 4 s after that.
    assert stays_true(run.is_running, 10.0), run.describe()
    first = hub.tls_error_times[0]
    later = [round(t - first, 2) for t in hub.tls_error_times if t - first > 1.5]
    assert not later, f"handshakes {later} s after the first: {hub.tls_errors}"
    assert not dashboard_loads(hub), hub.describe_log()


@pytest.mark.timeout(180)
def test_back_off_doubles_to_thirty_seconds_one_try_at_a_time(launcher, hub):
    hub.dashboard_status = 503
    launcher.start()
    loads = wait_for_dashboard_loads(hub, 7, timeout=130)
    gaps = [round(b.time - a.time, 2) for a, b in zip(loads, loads[1:])]
    for gap, wanted in zip(gaps, (2, 4, 8, 16, 30, 30)):
        # Each gap is the delay plus one short load of the hub's 503 page; never shorter.
        assert wanted - 0.1 <= gap <= wanted + 3.0, f"gaps {gaps} s"
    # Never two at once: nothing but these tries asked for the dashboard meanwhile.
    assert dashboard_loads(hub)[:7] == loads
