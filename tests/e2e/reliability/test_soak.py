"""Two hours of an operator's day, compressed: the dashboard fixture polls every 20 ms instead of every
few seconds and reloads on every new message, thousands of poll cycles in a few minutes. Every
qualifying reply is notified exactly once, nothing else is, and the host's memory stays flat.

A real dashboard polling every 5 s makes 1,440 polls in two hours; at one new message a minute, 120
reloads. The default run here (TALVORO_SOAK_SECONDS, 150) makes more of both."""

import os
import threading
import time

import pytest

from harness.hub import NEW_MESSAGE, NO_NEW_MESSAGE, poll_reply
from harness.names import DASHBOARD_PATH
from harness.waiting import wait_until

from .support import is_sanitized, memory_kib, slope_per_minute

pytestmark = pytest.mark.product_only("the bridge and the notifications are the program's")

SOAK_SECONDS = float(os.environ.get("TALVORO_SOAK_SECONDS",
                                    "30" if os.environ.get("TALVORO_E2E_SHORT") == "1" else "150"))
POLLS_PER_DOCUMENT = 20
# Replies that do not report a new message, in turn; none may raise a notification.
QUIET_REPLIES = [
    poll_reply(NO_NEW_MESSAGE),
    poll_reply({"success": False, "data": {"new": True}}),
    poll_reply({"success": True, "data": {"new": 0}}),
    poll_reply({"success": True}),
    poll_reply("0", content_type="text/html; charset=UTF-8"),
    poll_reply("<!doctype html><title>502</title><h1>Bad gateway</h1>", status=502,
               content_type="text/html; charset=UTF-8"),
]


class SoakReplies:
    """Every document gets POLLS_PER_DOCUMENT replies, the last of which reports a new message.

    The new message goes out only after the document's own load has reached the hub and it has
    polled a while, so no request of a page that is already reloading can receive it: each one
    reaches a page that reads it, and must be notified once."""

    def __init__(self, hub):
        self._hub = hub
        self._lock = threading.Lock()
        self._since_new = 0  # log position of the last new-message reply
        self._polls = 0
        self.on = True
        self.polls = 0
        self.new_messages = 0

    def __call__(self, request):
        with self._lock:
            self.polls += 1
            loaded = self._hub.requests(since=self._since_new, method="GET", path=DASHBOARD_PATH)
            if self.new_messages and not loaded:
                return QUIET_REPLIES[self.polls % len(QUIET_REPLIES)]
            self._polls += 1
            if self.on and self._polls >= POLLS_PER_DOCUMENT:
                self._polls = 0
                self._since_new = request.seq
                self.new_messages += 1
                return poll_reply(NEW_MESSAGE)
            return QUIET_REPLIES[self.polls % len(QUIET_REPLIES)]


@pytest.mark.timeout(SOAK_SECONDS + 180)
def test_soak_every_new_message_once_and_memory_flat(launcher, hub, notification_server):
    hub.poll_interval_ms = 20
    hub.reload_delay_ms = 10
    replies = SoakReplies(hub)
    hub.route(DASHBOARD_PATH + "admin-ajax.php", replies)
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    host = run.program_pid()

    samples = []  # (seconds, RSS MiB, PSS MiB)
    started = time.monotonic()
    while time.monotonic() - started < SOAK_SECONDS:
        time.sleep(2.0)
        memory = memory_kib(host)
        assert memory is not None and run.is_running(), run.describe()
        samples.append((time.monotonic() - started, memory[0] / 1024, memory[1] / 1024))
    replies.on = False

    wait_until(lambda: len(notification_server.received()) >= replies.new_messages, timeout=30,
               what=lambda: f"{replies.new_messages} notifications; got {len(notification_server.received())}")
    time.sleep(1.0)
    notes = notification_server.received()
    reloads = len(hub.dashboard_loads()) - 1

    # The first quarter is the engine warming up (caches, the JIT); after that the host stays flat.
    steady = [s for s in samples if s[0] >= SOAK_SECONDS / 4]
    rss_slope = slope_per_minute([(t, rss) for t, rss, _ in steady])
    pss_slope = slope_per_minute([(t, pss) for t, _, pss in steady])
    growth = max(rss for _, rss, _ in steady) - steady[0][1]
    print(f"soak: {SOAK_SECONDS:.0f} s, {replies.polls} polls, {reloads} reloads, {replies.new_messages} new "
          f"messages, {len(notes)} notifications; host RSS {samples[0][1]:.1f} -> {samples[-1][1]:.1f} MiB, "
          f"slope after warm-up {rss_slope:+.3f} MiB/min RSS, {pss_slope:+.3f} MiB/min PSS, "
          f"{1024 * growth / max(1, reloads):+.1f} KiB per reload at most")

    assert replies.polls >= 1000 or SOAK_SECONDS < 120, f"only {replies.polls} polls"
    assert len(notes) == replies.new_messages, f"{replies.new_messages} new messages, {len(notes)} notifications"
    assert all((n.summary, n.body) == ("Talvoro", "Hai un nuovo messaggio in chat.") for n in notes)
    assert {n.sender_pid for n in notes} == {host}
    if is_sanitized(host):
        return  # the sanitizer's quarantine keeps freed blocks: its memory says nothing about ours
    # Flat: at most 8 MiB above the level after warm-up, whatever the number of cycles (it stays
    # within about 1 MiB here). Keeping 60 KiB per reload, a document's injected scripts say, would
    # exceed it in the default run.
    assert growth <= 8.0, f"host RSS grew {growth:.1f} MiB after warm-up: {samples}"
