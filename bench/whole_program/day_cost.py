"""What a working day costs in CPU: the program and MiniBrowser minimised on the dashboard, busy and quiet.

- busy: the dashboard polls every 5 s and a new message falls due every 15 s (long_day's schedule:
  each goes to the first poll after it is due), so the page plays its alert and reloads four times a
  minute;
- quiet: the same poll, no new message.

Each run: start on the dashboard (warm profile), give a baseline the program's viewport, minimise
the window (openbox), let it settle, then count for `seconds`: CPU time and wake-ups of every process
of the tree by kind (host, web, network), polls, messages and document loads at the hub. MiniBrowser
is given the program's autoplay policy (allow), so both play the alert.
"""

import time

from . import pages, procfs
from .measure import match_viewport, stop

from harness.names import DASHBOARD_PATH  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from long_day.day import MessageSchedule  # noqa: E402

CONDITIONS = ("busy", "quiet")
POLL_MS = 5000
MESSAGE_EVERY = 15.0
# The program allows autoplay with sound for the dashboard's alert; MiniBrowser is told the same.
BASELINE_ARGS = ("--autoplay-policy=allow",)


def _window(run, display, title, timeout=30.0):
    pids = lambda: {info.pid for info in run.processes()}
    return wait_until(lambda: next((w for w in display.find_windows(title) if display.window_pid(w) in pids()),
                                   None), timeout=timeout, what=f"the window of {run.target.name}")


def _kinds(run):
    host = run.program_pid()
    return {info.pid: procfs.process_kind(info.pid, info.exe_name, host)
            for info in run.processes() if info.pid != run.process.pid}


def day_run(launcher, hub, profile, condition, seconds=120.0, settle=5.0, every=1.0, timeout=90.0):
    """One minimised stretch of a busy or a quiet day; its counts and the tree's counters by kind."""
    busy = condition == "busy"
    schedule = MessageSchedule(MESSAGE_EVERY if busy else None)
    pages.serve_dashboard(hub, poll_ms=POLL_MS)
    for path in (DASHBOARD_PATH + "admin-ajax.php", "/admin-ajax.php"):
        hub.route(path, schedule.answer)
    since = hub.mark()
    args = () if launcher.target.is_product else BASELINE_ARGS
    run = launcher.start(args, profile=profile)
    try:
        loaded = hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=since, timeout=timeout)
        viewport = match_viewport(run, launcher.display, hub, loaded)
        launcher.display.minimise(_window(run, launcher.display, run.target.window_title))
        time.sleep(settle)
        # Messages fall due half-way between the stretch's 15 s marks, so the last one's reload is
        # over before the stretch ends and none falls on its edges.
        schedule.begin()
        time.sleep(MESSAGE_EVERY / 2)  # the quiet stretch waits alike
        counters = procfs.TreeCounters()
        mark = hub.mark()
        begin = time.monotonic()
        counters.sample(_kinds(run))
        served_before = len(schedule.served)
        while time.monotonic() - begin < seconds:
            time.sleep(min(every, max(0.0, seconds - (time.monotonic() - begin))))
            counters.sample(_kinds(run))
        elapsed = time.monotonic() - begin
        schedule.close()
        if not run.is_running():
            raise RuntimeError(f"{launcher.target.name} ended during the day's stretch:\n{run.describe()}")
        alerts = [r.query.get("outcome") for r in hub.requests(since=mark, path="/fixture-report/audio")]
        return {"condition": condition, "seconds": round(elapsed, 3), "viewport": list(viewport),
                "messages": len(schedule.served) - served_before, "loads": len(hub.dashboard_loads(since=mark)),
                "polls": len(hub.polls(since=mark)),
                "alerts": {o: alerts.count(o) for o in sorted(set(alerts))}, "by_kind": counters.totals()}
    finally:
        stop(run)


def measure_day(launchers, hub, warm, rounds, seconds, log):
    """`rounds` rounds; in each, busy then quiet, every program in turn (T M T M ...)."""
    runs = {}
    for round_number in range(rounds):
        for condition in CONDITIONS:
            for key, launcher in launchers.items():
                result = day_run(launcher, hub, warm[key], condition, seconds=seconds)
                runs.setdefault(f"day_{condition}", {}).setdefault(key, []).append(result)
                tree = result["by_kind"].get("tree", {})
                log(f"day {round_number + 1}/{rounds} {condition:5} {launcher.target.name:12} tree CPU "
                    f"{tree.get('cpu_ms', 0):.0f} ms in {result['seconds']:.0f} s ("
                    + ", ".join(f"{k} {v['cpu_ms']:.0f}" for k, v in result["by_kind"].items() if k != "tree")
                    + f"), {result['polls']} polls, {result['messages']} messages, {result['loads']} loads, "
                    f"alerts {result['alerts']}, viewport {result['viewport']}")
    return runs

