"""One measurement each: a start, an idle minute, the round trips, the poll reply -> Notify delays."""

import os
import signal
import time
from dataclasses import dataclass

from . import pages, procfs
from .peers import E2E_DIR  # noqa: F401  (puts the harness on the path)

from harness.names import DASHBOARD_PATH, HUB_HOST  # noqa: E402
from harness.waiting import wait_until  # noqa: E402


def stop(run, grace=8.0):
    """End a run as a session would: SIGTERM to the program (Chromium saves its profile), then all."""
    pid = run.program_pid()
    if pid:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        run.wait_for_helpers_gone(timeout=grace)
    run.kill()


def program_tree(run):
    """PIDs of the program and every process it started (the namespace wrapper left out)."""
    return [info.pid for info in run.processes() if info.pid != run.process.pid]


@dataclass(frozen=True)
class StartTimes:
    first_request_s: float
    loaded_s: float


def timed_start(launcher, hub, profile, timeout=90.0):
    """Start the program and time, from just before the start, the dashboard's first request at the
    hub and the page's "load" event; the run is ended afterwards."""
    since = hub.mark()
    started_wall, started = time.time(), time.monotonic()
    run = launcher.start(profile=profile)
    try:
        first = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, host=HUB_HOST, since=since,
                                     timeout=timeout)
        loaded = hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=since, timeout=timeout)
        return StartTimes(first_request_s=first.time - started,
                          loaded_s=int(loaded.query["at"]) / 1000.0 - started_wall)
    finally:
        stop(run)


@dataclass(frozen=True)
class Idle:
    memory: procfs.Memory
    unique_kib: int
    activity: procfs.Activity
    waits: procfs.WaitSamples
    polls: int


def idle_minute(launcher, hub, profile, seconds=60.0, settle=5.0, timeout=90.0):
    """Start on the dashboard, let it settle, then watch the host for `seconds` of polling; the
    memory of the whole tree is read at the end."""
    since = hub.mark()
    run = launcher.start(profile=profile)
    try:
        hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=since, timeout=timeout)
        time.sleep(settle)
        host = run.program_pid()
        polls_before = len(hub.polls(since=since))
        activity, waits = procfs.watch(host, seconds)
        polls = len(hub.polls(since=since)) - polls_before
        tree = program_tree(run)
        memory = procfs.tree_memory(tree)
        unique_kib = procfs.tree_unique_kib(tree)
        if activity is None or not run.is_running():
            raise RuntimeError(f"{launcher.target.name} ended during the idle minute:\n{run.describe()}")
        return Idle(memory=memory, unique_kib=unique_kib, activity=activity, waits=waits, polls=polls)
    finally:
        stop(run)


def round_trips(launcher, hub, calls=1000, batches=200, batch=20, warmup=200, timeout=180.0):
    pages.serve_round_trip_page(hub, calls, batches, batch, warmup)
    run = launcher.start()
    try:
        report = hub.wait_for_request(path=pages.REPORT_PREFIX + "roundtrip", timeout=timeout)
        body = pages.report_body(report)
        if "error" in body:
            raise RuntimeError(f"the round-trip page failed: {body['error']}")
        return body
    finally:
        stop(run)


def notify_delays(launcher, hub, notifications, count=300, gap_ms=50, timeout=300.0):
    """Seconds from each poll reply leaving the hub to its Notify reaching the bus, in order."""
    clock = pages.serve_notify_page(hub, count, gap_ms)
    already = len(notifications.received())
    run = launcher.start()
    try:
        hub.wait_for_request(path=pages.REPORT_PREFIX + "polls-done", timeout=timeout)
        wait_until(lambda: len(notifications.received()) - already >= count, timeout=20,
                   what=lambda: f"{count} notifications; got {len(notifications.received()) - already}")
        time.sleep(0.5)  # anything beyond one per reply would show now
        received = notifications.received()[already:]
        delays = [note.time - sent for sent, note in zip(clock.sent, received)]
        return delays, len(clock.sent), len(received)
    finally:
        stop(run)
