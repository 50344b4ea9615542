"""Many, slow and missing notification servers: nothing is lost, nothing blocks the window."""

import json

import pytest

from harness.hub import NEW_MESSAGE, poll_reply
from harness.names import CACHE_DIR, DASHBOARD_PATH
from harness.notifications import NotificationServer
from harness.program import Launcher
from harness.waiting import stays_true, wait_until

from .activation import ActivatingBus
from .bus_names import name_has_owner
from .pages import Rounds, rounds_page, serve_at_dashboard, wait_for_ping, wait_for_report
from .process_status import process_status

TITLE = "Talvoro"
BODY = "Hai un nuovo messaggio in chat."


def start_rounds(launcher, hub, kind, ping_ms):
    """The program on a page that does rounds of polls (every one answered with a new message)
    or of notifications."""
    hub.default_poll_reply = poll_reply(NEW_MESSAGE)
    serve_at_dashboard(hub, rounds_page(kind, ping_ms))
    rounds = Rounds(hub)
    run = launcher.start()
    wait_for_report(hub, "visit")
    return run, rounds


def run_round(hub, rounds, count, timeout=60.0):
    """Start a round of `count`; the hub log entry of the page's report that it is done."""
    number = rounds.start(count)
    done = hub.wait_for_request(lambda r: r.query.get("round") == str(number),
                                path="/fixture-report/round-done", timeout=timeout)
    assert (done.query["answered"], done.query["failed"]) == (str(count), "0"), done.query
    return done


def assert_all_bridge_notifications(notes):
    assert {(note.summary, note.body) for note in notes} == {(TITLE, BODY)}
    assert len({note.id for note in notes}) == len(notes)


def figures(name, **values):
    """One JSON line of figures in the output (pytest -s, or the report of a failure)."""
    print(json.dumps({"case": name, **values}))


@pytest.mark.product_only("the bridge script and the host notifier are the program's")
def test_a_thousand_quick_replies_give_a_thousand_notifications(prompt_hub, launcher, notification_server):
    hub = prompt_hub
    run, rounds = start_rounds(launcher, hub, "polls", ping_ms=250)
    pid = run.program_pid()

    # A first round brings up the bus connection and learns the server's capabilities.
    run_round(hub, rounds, 20)
    notification_server.wait_for_notifications(20)
    before = process_status(pid)

    started = hub.mark()
    run_round(hub, rounds, 1000)
    notes = notification_server.wait_for_notifications(1020, timeout=60)
    last_poll = hub.polls(started)[-1]
    since = hub.mark()
    ping = wait_for_ping(hub, since)
    after = process_status(pid)

    assert stays_true(lambda: len(notification_server.received()) == 1020, 0.5), \
        len(notification_server.received())
    assert_all_bridge_notifications(notification_server.received())
    assert len(notification_server.method_calls("GetCapabilities")) == 1
    # Host calls still answer.
    assert (ping.get("error"), ping.get("version")) == (None, "0.1.0"), ping
    # No thread per notification (nor per call in flight), and nothing kept per notification once
    # it is shown; GLib's pools come and go by a few threads on their own.
    assert after.threads <= before.threads + 8, (before, after)
    assert after.rss_kib - before.rss_kib < 32 * 1024, (before, after)
    figures("flood", notifications=1000,
            last_poll_to_last_notify_ms=round((notes[-1].time - last_poll.time) * 1000, 1),
            polls_s=round(last_poll.time - hub.polls(started)[0].time, 3),
            ping_after_ms=float(ping["ms"]), rss_before_kib=before.rss_kib, rss_after_kib=after.rss_kib,
            threads_before=before.threads, threads_after=after.threads)


@pytest.mark.product_only("the host notifier is the program's")
def test_a_slow_server_loses_nothing_and_the_window_answers(launcher, hub, bus):
    # Each answer 200 ms late: a burst of notifications waits in the host while a few are in flight.
    server = NotificationServer(bus.address, delay=0.2).start()
    try:
        run, rounds = start_rounds(launcher, hub, "notifications", ping_ms=100)
        count = 200
        done = run_round(hub, rounds, count)
        notes = server.wait_for_notifications(count, timeout=60)
        drained = notes[-1].time
        assert stays_true(lambda: len(server.received()) == count, 0.5)
        assert sorted(note.body for note in server.received()) == sorted(f"1.{i}" for i in range(count))

        # While the notifications still waited for the server, the page's host calls answered.
        answered = [r for r in hub.requests(path="/fixture-report/ping", since=done.seq)
                    if r.time < drained - 0.4]
        assert answered, f"no host call answered in the {drained - done.time:.1f} s the notifications took"
        assert all("error" not in r.query for r in answered), [r.query for r in answered]
        assert run.is_running()
        figures("slow-server", notifications=count, server_delay_ms=200,
                burst_to_last_notify_s=round(drained - done.time, 3), pings_while_draining=len(answered),
                ping_while_draining_max_ms=max(float(r.query["ms"]) for r in answered))
    finally:
        server.stop()


# The host keeps 16 calls in flight and at most 1,000 notifications waiting behind them.
IN_FLIGHT, MAX_WAITING = 16, 1000


@pytest.mark.product_only("the host notifier is the program's")
def test_a_hung_server_keeps_the_newest_thousand_waiting(launcher, hub, bus):
    server = NotificationServer(bus.address).start()
    try:
        run, rounds = start_rounds(launcher, hub, "notifications", ping_ms=0)
        run_round(hub, rounds, 1)
        server.wait_for_notifications(1)  # the server's capabilities are known now

        # The server holds its answers while a page makes far more notifications than may wait: the
        # first ones stay in flight, the newest thousand wait, the oldest of the rest are dropped.
        server.delay = 2.5
        count = 1300
        run_round(hub, rounds, count)
        server.delay = 0
        server.wait_for_notifications(1 + IN_FLIGHT + MAX_WAITING, timeout=60)
        settled = len(server.received())
        assert stays_true(lambda: len(server.received()) == settled, 1.0), len(server.received())
        bodies = [note.body for note in server.received()[1:]]
        assert bodies[:IN_FLIGHT] == [f"2.{i}" for i in range(IN_FLIGHT)]
        assert bodies[-MAX_WAITING:] == [f"2.{i}" for i in range(count - MAX_WAITING, count)]
        # The page's round is done once it has made its notifications, not once the host has them all:
        # on a busy machine the first answers can come back (and free their places in flight) while the
        # host is still taking the rest, and the oldest then waiting go out too. Whatever went, went in
        # order and once, and the oldest of the rest were dropped.
        between = [int(body.split(".")[1]) for body in bodies[IN_FLIGHT:-MAX_WAITING]]
        assert between == sorted(set(between)), between
        assert all(IN_FLIGHT <= i < count - MAX_WAITING for i in between), between
        assert len(between) < count - MAX_WAITING - IN_FLIGHT, len(between)
        assert run.is_running()
    finally:
        server.stop()


@pytest.mark.product_only("the host notifier is the program's")
def test_a_burst_without_a_server_blocks_nothing_and_a_later_server_is_used(launcher, hub, bus):
    # (reliability/test_faults.py has the dashboard's single new message without a server.)
    run, rounds = start_rounds(launcher, hub, "notifications", ping_ms=100)
    done = run_round(hub, rounds, 200)
    # Every one of them fails; meanwhile and afterwards the page's host calls answer.
    ping = wait_for_ping(hub, done.seq)
    assert (ping.get("error"), ping.get("version")) == (None, "0.1.0"), ping
    assert run.is_running()

    server = NotificationServer(bus.address).start()
    try:
        run_round(hub, rounds, 3)
        server.wait_for_notifications(3)
        # Nothing of the failed burst was kept for later, and nothing of it holds up the new ones.
        assert stays_true(lambda: len(server.received()) == 3, 0.5), server.received()
        assert sorted(note.body for note in server.received()) == ["2.0", "2.1", "2.2"]
    finally:
        server.stop()


@pytest.mark.product_only("the host notifier is the program's")
def test_a_server_the_bus_starts_on_demand_gets_every_notification(target, hub, hub_namespace, display,
                                                                   tmp_path):
    # A server that ends itself after each notification: every new message must start it again.
    bus = ActivatingBus(tmp_path / "activating-bus").start()
    runs = Launcher(target, hub_namespace, display, bus, tmp_path / "runs", CACHE_DIR)
    try:
        runs.start()
        hub.wait_for_request(lambda r: r.is_poll)
        for count in range(1, 4):
            since = hub.mark()
            hub.push_poll_reply(NEW_MESSAGE)
            reload = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, since=since)
            hub.wait_for_request(lambda r: r.is_poll, since=reload.seq, count=2)
            wait_until(lambda: len(bus.recorded()) >= count, timeout=6,
                       what=lambda: f"notification {count} at a server started for it; got {bus.recorded()}")
            wait_until(lambda: not name_has_owner(bus.address, "org.freedesktop.Notifications"),
                       what="the server to end after its notification")
        notes = bus.recorded()
        assert [(note["summary"], note["body"]) for note in notes] == [(TITLE, BODY)] * 3
        assert len({note["pid"] for note in notes}) == 3
    finally:
        runs.stop_all()
        bus.stop()
