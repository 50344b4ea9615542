"""Web-process CPU per document load: Talvoro Chat builds side by side with WebKitGTK's MiniBrowser.

  cd bench && taskset -c 2-7 /usr/bin/python3 -m page_load_cost \
      --build after=../build/ci/bin/talvoro-chat --build before=/path/to/other/talvoro-chat \
      [--rounds 5] [--loads 30] [--out raw.json]

Each round starts every target once (A B C, A B C, ...) on the fixture dashboard (Xvfb with
openbox), minimises its window as an operator does (`--front` keeps it in front), lets it settle,
then makes the hub answer `--loads` polls in a row with a new message: the dashboard reloads on
each, as it does in use. The web processes' utime + stime (/proc/PID/stat) before and after, divided
by the loads, is the figure of that round. Prints per-target medians, each one's difference from
MiniBrowser (the same engine with no host) and ratio to the first build, and the same differences
paired by round (the figure to trust on a busy machine). CPU time comes in clock ticks (10 ms):
30 loads give a resolution of 0.33 ms per load. Needs root, like the e2e
suite; run it under `taskset -c 2-7` (the machine is shared, CI uses cores 0 and 1).
"""

import argparse
import json
import os
import statistics
import sys
import time
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent.parent
if str(BENCH_DIR) not in sys.path:
    sys.path.insert(0, str(BENCH_DIR))

from whole_program import pages  # noqa: E402
from whole_program.measure import match_viewport, stop  # noqa: E402
from whole_program.peers import Desktop  # noqa: E402
from whole_program.procfs import process_cpu_ticks  # noqa: E402
from whole_program.targets import VariantTarget  # noqa: E402

from harness.display import WindowManager  # noqa: E402
from harness.hub import NEW_MESSAGE  # noqa: E402
from harness.program import MiniBrowserTarget  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def cpu_seconds(pid):
    """utime + stime of one process, in seconds (None once it is gone)."""
    ticks = process_cpu_ticks(pid)
    return None if ticks is None else ticks / TICKS


def web_cpu(run):
    found = {}
    for info in run.web_processes():
        seconds = cpu_seconds(info.pid)
        if seconds is not None:
            found[info.pid] = seconds
    return found


def one_round(launcher, hub, profile, loads, settle, minimise, timeout=90.0):
    """Milliseconds of web-process CPU per document load, over `loads` reloads."""
    display = launcher.display
    title = launcher.target.window_title
    known = set(display.find_windows(title))
    since = hub.mark()
    run = launcher.start(profile=profile)
    try:
        loaded = hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=since, timeout=timeout)
        match_viewport(run, display, hub, loaded)
        if minimise:
            wid = wait_until(lambda: next(iter(set(display.find_windows(title)) - known), None),
                             timeout=30, what=f"a new window named {title!r}")
            display.minimise(wid)
        time.sleep(settle)
        before = web_cpu(run)
        mark = hub.mark()
        hub.push_poll_reply(*[NEW_MESSAGE] * loads)
        hub.wait_for_request(path=pages.REPORT_PREFIX + "loaded", since=mark, count=loads,
                             timeout=timeout + loads * 5.0)
        # The last document's own poll comes 250 ms after its load; let its work end too.
        time.sleep(1.0)
        after = web_cpu(run)
        if not run.is_running():
            raise RuntimeError(f"{launcher.target.name} ended during the reloads:\n{run.describe()}")
        # A web process started meanwhile counts whole; one that ended would be lost: say so.
        if set(before) - set(after):
            log(f"warning: a web process of {launcher.target.name} ended during the round")
        spent = sum(seconds - before.get(pid, 0.0) for pid, seconds in after.items())
        return 1000.0 * spent / loads
    finally:
        stop(run)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", action="append", default=[], metavar="LABEL=PATH", required=True,
                        help="a talvoro-chat binary to measure (repeat; the first is the reference)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--loads", type=int, default=30, help="reloads per round")
    parser.add_argument("--settle", type=float, default=3.0, help="seconds after the first load")
    parser.add_argument("--without-minibrowser", action="store_true")
    parser.add_argument("--front", action="store_true", help="leave the windows in front (they paint)")
    parser.add_argument("--out", type=Path)
    args = parser.parse_args()

    targets = []
    for build in args.build:
        label, _, path = build.partition("=")
        if not Path(path).is_file():
            raise SystemExit(f"no binary at {path}")
        targets.append((label, VariantTarget(label, path)))
    if not args.without_minibrowser:
        targets.append(("minibrowser", MiniBrowserTarget()))

    per_load = {label: [] for label, _ in targets}
    with Desktop() as desktop:
        manager = WindowManager(desktop.display, desktop.work_dir).start()
        launchers = {label: desktop.launcher(target, label) for label, target in targets}
        profiles = {label: launcher.new_profile() for label, launcher in launchers.items()}
        pages.serve_dashboard(desktop.hub, poll_ms=pages.RELOAD_POLL_MS)
        for label, launcher in launchers.items():  # warm-up: profiles and page cache, not counted
            one_round(launcher, desktop.hub, profiles[label], 3, 1.0, not args.front)
        for number in range(args.rounds):
            for label, launcher in launchers.items():
                ms = one_round(launcher, desktop.hub, profiles[label], args.loads, args.settle, not args.front)
                per_load[label].append(ms)
                log(f"round {number + 1}/{args.rounds} {label:12} {ms:6.2f} ms per load")
        manager.stop()

    medians = {label: statistics.median(values) for label, values in per_load.items()}
    reference = targets[0][0]
    summary = {"rounds": args.rounds, "minimised": not args.front, "loads_per_round": args.loads, "ms_per_load": per_load,
               "median_ms_per_load": medians,
               "ratio_to_" + reference: {label: medians[label] / medians[reference] for label in medians}}
    # Paired by round: on a busy machine a round's load hits every target of that round alike.
    summary["paired_median_vs_" + reference + "_ms"] = {
        label: statistics.median(x - y for x, y in zip(values, per_load[reference]))
        for label, values in per_load.items()}
    if "minibrowser" in medians:
        summary["over_minibrowser_ms"] = {label: medians[label] - medians["minibrowser"] for label in medians}
        summary["paired_median_over_minibrowser_ms"] = {
            label: statistics.median(x - y for x, y in zip(values, per_load["minibrowser"]))
            for label, values in per_load.items()}
    summary["load_average_at_end"] = Path("/proc/loadavg").read_text().split()[:3]
    text = json.dumps(summary, indent=2)
    print(text)
    if args.out:
        args.out.write_text(text + "\n")


if __name__ == "__main__":
    main()
