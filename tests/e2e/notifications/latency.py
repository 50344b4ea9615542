"""Benchmark: from the hub's reply to a poll to the Notify call arriving on the bus.

Not part of the suite: pytest collects it only when named, and it runs only
with TALVORO_E2E_BENCH=1:

    TALVORO_E2E_BENCH=1 tests/e2e/run.sh notifications/latency.py -s

It prints one JSON line, {"bench": "poll_reply_to_notify", ...}, with the
median and the 99th percentile in milliseconds, and appends the same line to
the file named by TALVORO_E2E_BENCH_OUT when that is set. TALVORO_E2E_BENCH_REPLIES
sets how many replies are measured (default 300; a few more before them warm up).

One poll is in flight at a time and the next leaves a short while after the
reply, so reply n and the n-th notification belong together. The hub and the
recording server live in this process and share its clock.
"""

import json
import os
import statistics
import threading
import time

import pytest

from harness.hub import NEW_MESSAGE, poll_reply
from harness.names import DASHBOARD_PATH

from .pages import SEQUENTIAL_POLLS_JS, page, percentile, serve_at_dashboard, wait_for_report

WARM_UP = 20
GOAL_P99_MS = 10.0

class TimedReplies:
    """Answers every poll with a new message and notes when each answer left."""

    def __init__(self):
        self.times = []
        self._lock = threading.Lock()

    def __call__(self, request):
        reply = poll_reply(NEW_MESSAGE)
        reply.encoded()  # the encoding is done now, so what follows is only the write
        with self._lock:
            self.times.append(time.monotonic())
        return reply


@pytest.mark.bench
@pytest.mark.skipif(os.environ.get("TALVORO_E2E_BENCH") != "1",
                    reason="a benchmark: TALVORO_E2E_BENCH=1 runs it")
@pytest.mark.product_only("measures the program's bridge and notifier")
def test_poll_reply_to_notify_latency(prompt_hub, launcher, notification_server):
    hub = prompt_hub
    measured = int(os.environ.get("TALVORO_E2E_BENCH_REPLIES", "300"))
    count = WARM_UP + measured
    replies = TimedReplies()
    hub.route(f"{DASHBOARD_PATH}admin-ajax.php", replies)
    serve_at_dashboard(hub, page("Talvoro Hub – Misura", SEQUENTIAL_POLLS_JS % json.dumps(
        {"count": count, "gapMs": 30})))
    launcher.start()
    wait_for_report(hub, "polls-done", timeout=30 + count * 0.2)
    notes = notification_server.wait_for_notifications(count)
    time.sleep(0.3)
    assert len(notification_server.received()) == count == len(replies.times)

    # One document polls one at a time, so the n-th notification answers the n-th reply.
    delays = []
    for n, (sent, note) in enumerate(zip(replies.times, notes)):
        assert sent < note.time, f"notification {n} came before its reply"
        delays.append((note.time - sent) * 1000)
    delays = delays[WARM_UP:]
    result = {
        "bench": "poll_reply_to_notify", "unit": "ms", "samples": len(delays),
        "median": round(statistics.median(delays), 3), "p90": round(percentile(delays, 0.90), 3),
        "p99": round(percentile(delays, 0.99), 3), "max": round(max(delays), 3),
        "goal_p99": GOAL_P99_MS, "load": round(os.getloadavg()[0], 2),
    }
    line = json.dumps(result)
    print(line)
    if os.environ.get("TALVORO_E2E_BENCH_OUT"):
        with open(os.environ["TALVORO_E2E_BENCH_OUT"], "a", encoding="utf-8") as out:
            out.write(line + "\n")
