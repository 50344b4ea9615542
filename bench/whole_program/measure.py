"""One measurement each: a start, an idle minute, the round trips, a census of the host's timers.

The poll reply -> Notify delay is the e2e suite's own benchmark (tests/e2e/notifications/latency.py),
which bench/run.sh runs after these."""

import os
import signal
import time
from dataclasses import dataclass

from . import pages, procfs
from .peers import E2E_DIR  # noqa: F401  (puts the harness on the path)

from harness.hub import NEW_MESSAGE  # noqa: E402
from harness.names import DASHBOARD_PATH, HUB_HOST  # noqa: E402
from harness.waiting import ConditionTimeout, wait_until  # noqa: E402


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
    # When the engine's helper processes were created, from the same start (None: not seen). What
    # lies between the web process's creation and the first request is the engine's own start-up.
    network_process_s: float | None = None
    web_process_s: float | None = None


HELPERS = {"network_process_s": "WebKitNetworkProcess", "web_process_s": "WebKitWebProcess"}


def helper_starts(run, since_boot_at_start):
    """Seconds from the start to the creation of the run's first network and web process."""
    found = {}
    for info in run.processes():
        for key, name in HELPERS.items():
            at = procfs.started_since_boot(info.pid) if info.exe_name == name else None
            if at is not None:
                found[key] = min(at, found.get(key, at))
    return {key: round(at - since_boot_at_start, 3) for key, at in found.items()}


def timed_start(launcher, hub, profile, timeout=90.0):
    """Start the program and time, from just before the start, the dashboard's first request at the
    hub and the page's "load" event; the run is ended afterwards."""
    since = hub.mark()
    started_wall, started = time.time(), time.monotonic()
    since_boot = time.clock_gettime(time.CLOCK_BOOTTIME)
    run = launcher.start(profile=profile)
    try:
        first = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, host=HUB_HOST, since=since,
                                     timeout=timeout)
        helpers = helper_starts(run, since_boot)
        loaded = hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=since, timeout=timeout)
        return StartTimes(first_request_s=first.time - started,
                          loaded_s=int(loaded.query["at"]) / 1000.0 - started_wall, **helpers)
    finally:
        stop(run)


# The program's window: every program is idle on the dashboard in a viewport of this size, since the
# engine's backing stores grow with it (MiniBrowser opens at 1024 x 768 with a toolbar).
VIEWPORT = (1200, 800)


def match_viewport(run, display, hub, loaded, timeout=10.0):
    """Resize a baseline's window until its page reports the program's viewport; the size reached."""
    size = (int(loaded.query["w"]), int(loaded.query["h"]))
    if run.target.is_product or size == VIEWPORT:
        return size
    windows = [w for w in display.find_windows(run.target.window_title)
               if display.window_pid(w) in {p.pid for p in run.processes()}]
    if not windows:
        return size
    window = display.geometry(windows[0])
    mark = hub.mark()
    display.resize(windows[0], window.width + VIEWPORT[0] - size[0], window.height + VIEWPORT[1] - size[1])
    reports = lambda: [(int(r.query["w"]), int(r.query["h"]))
                       for r in hub.requests(since=mark, path=pages.REPORT_PREFIX + "viewport")]
    try:
        wait_until(lambda: VIEWPORT in reports(), timeout=timeout, what="the program's viewport")
    except ConditionTimeout:
        pass  # the table shows the size reached
    return VIEWPORT if VIEWPORT in reports() else (reports() or [size])[-1]


@dataclass(frozen=True)
class Idle:
    memory: procfs.Memory
    unique_kib: int
    activity: procfs.Activity
    waits: procfs.WaitSamples
    polls: int
    viewport: tuple


def idle_minute(launcher, hub, profile, seconds=60.0, settle=5.0, timeout=90.0):
    """Start on the dashboard, let it settle, then watch the host for `seconds` of polling; the
    memory of the whole tree is read at the end."""
    since = hub.mark()
    run = launcher.start(profile=profile)
    try:
        loaded = hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=since, timeout=timeout)
        viewport = match_viewport(run, launcher.display, hub, loaded)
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
        return Idle(memory=memory, unique_kib=unique_kib, activity=activity, waits=waits, polls=polls,
                    viewport=viewport)
    finally:
        stop(run)


@dataclass(frozen=True)
class Snapshot:
    pss_kib: int
    rss_kib: int
    unique_kib: int
    by_process: dict  # program name -> RSS KiB, summed over processes of that name


def snapshot(run):
    tree = program_tree(run)
    memory = procfs.tree_memory(tree)
    by_process = {}
    for info in run.processes():
        if info.pid in tree:
            name = info.exe_name
            by_process[name] = by_process.get(name, 0) + procfs.tree_memory([info.pid]).rss_kib
    return Snapshot(pss_kib=memory.pss_kib, rss_kib=memory.rss_kib, unique_kib=procfs.tree_unique_kib(tree),
                    by_process=by_process)


@dataclass(frozen=True)
class Reloads:
    first: Snapshot  # settled after the first load
    after: Snapshot  # settled after the reloads
    reloads: int
    seconds: float  # how long the reloads took


def reloads(launcher, hub, profile, count=100, settle=5.0, timeout=90.0):
    """A day of new messages, compressed: once the dashboard has loaded and settled, `count` poll
    replies in a row report a new message, and the dashboard reloads on each, as it does in use.
    The tree's memory is read settled after the first load and again after the last reload."""
    since = hub.mark()
    run = launcher.start(profile=profile)
    try:
        loaded = hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=since, timeout=timeout)
        match_viewport(run, launcher.display, hub, loaded)
        time.sleep(settle)
        first = snapshot(run)
        mark = hub.mark()
        begin = time.monotonic()
        hub.push_poll_reply(*[NEW_MESSAGE] * count)
        # Every new-message reply makes the page reload once; each new document reports its load.
        hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=mark, count=count,
                             timeout=timeout + count * 5.0)
        seconds = time.monotonic() - begin
        time.sleep(settle)
        after = snapshot(run)
        if not run.is_running():
            raise RuntimeError(f"{launcher.target.name} ended during the reloads:\n{run.describe()}")
        return Reloads(first=first, after=after, reloads=count, seconds=seconds)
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


def timer_census(launcher, hub, profile, library, seconds=60.0, settle=5.0, timeout=90.0):
    """Timers armed on the host's main loop during `seconds` of idle polling, by who armed them.

    The run is preloaded with the census library (timer_census.cpp); "own" are those whose caller
    is the program's executable itself (the toolkit and the application code are linked into it)."""
    import collections
    import tempfile
    from pathlib import Path

    with tempfile.TemporaryDirectory(prefix="talvoro-timers-") as folder:
        since = hub.mark()
        run = launcher.start(profile=profile, env={"LD_PRELOAD": library, "TALVORO_TIMER_CENSUS": folder})
        try:
            hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=since, timeout=timeout)
            time.sleep(settle)
            host = run.program_pid()
            executable = os.path.realpath(f"/proc/{host}/exe")
            begin = time.monotonic()
            time.sleep(seconds)
            end = time.monotonic()
        finally:
            stop(run)
        log = Path(folder) / f"timers.{host}"
        lines = log.read_text().splitlines() if log.exists() else []
    by_caller, by_name, own = collections.Counter(), collections.Counter(), 0
    for line in lines:
        at, delay, context, caller, name = line.split(" ", 4)
        if not begin <= float(at) <= end or context != "main" or int(delay) <= 0:
            continue  # a ready time of now is a dispatch, not a timer
        if os.path.realpath(caller) == executable:
            own += 1
        by_caller[os.path.basename(caller)] += 1
        by_name[name] += 1
    return {"seconds": end - begin, "total": sum(by_caller.values()), "own": own,
            "by_caller": dict(by_caller.most_common()), "by_name": dict(by_name.most_common())}
