"""Whole-program benchmark of Talvoro Chat beside MiniBrowser and Chromium.

  /usr/bin/python3 -m whole_program measure --product build/bench/bin/talvoro-chat --out raw.json
  /usr/bin/python3 -m whole_program table raw.json [--core bench.json ...] [--hooks hooks.json]

Run from bench/ (bench/run.sh does all of it). Needs root, like the e2e suite.
"""

import argparse
import json
import platform
import subprocess
import sys
import time
from dataclasses import asdict
from pathlib import Path

from . import day_cost, measure, pages, table
from .peers import Desktop
from .targets import available_targets

from harness.display import WindowManager  # noqa: E402  (peers put the harness on the path)


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def machine():
    cpu = "unknown CPU"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.partition(":")[2].strip()
            break
    memory_kib = int(Path("/proc/meminfo").read_text().split()[1])
    load = Path("/proc/loadavg").read_text().split()[:3]
    webkit = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                            text=True).stdout.strip()
    chromium = subprocess.run(["/usr/bin/chromium", "--version"], capture_output=True,
                              text=True).stdout.strip()
    return {"cpu": cpu, "cores": len([l for l in Path("/proc/cpuinfo").read_text().splitlines()
                                      if l.startswith("processor")]),
            "memory_gib": round(memory_kib / 1024 / 1024, 1), "kernel": platform.release(),
            "load_average_at_start": load, "webkitgtk": webkit, "chromium": chromium,
            "display": "Xvfb 1600x1000x24, no window manager"}


def measure_all(args):
    raw = {"machine": machine(), "settings": vars(args).copy(), "runs": {}, "errors": []}
    raw["settings"].pop("func", None)
    with Desktop() as desktop:
        variants = [v.partition("=")[::2] for v in args.variant]
        targets, missing = available_targets(args.product, desktop.certificates.server_cert, variants)
        targets = [(key, target) for key, target in targets if key not in args.without]
        raw["missing"] = missing
        for name in missing:
            log(f"not measured: {name}")
        launchers = {key: desktop.launcher(target, key) for key, target in targets}
        names = {key: target.name for key, target in targets}
        raw["targets"] = names
        warm = {key: launcher.new_profile() for key, launcher in launchers.items()}
        runs = raw["runs"]

        def record(kind, key, value):
            runs.setdefault(kind, {}).setdefault(key, []).append(value)

        pages.serve_dashboard(desktop.hub)
        # One start each first: fills the warm profiles and the page cache; not counted.
        for key, launcher in launchers.items():
            log(f"warm-up start of {names[key]}")
            measure.timed_start(launcher, desktop.hub, warm[key])

        phases = set(args.phases.split(","))
        for round_number in range(args.rounds if "starts" in phases else 0):
            for kind in ("warm", "fresh"):
                for key, launcher in launchers.items():  # A B C, A B C, ...
                    profile = warm[key] if kind == "warm" else launcher.new_profile()
                    times = measure.timed_start(launcher, desktop.hub, profile)
                    record(f"start_{kind}", key, asdict(times))
                    log(f"round {round_number + 1}/{args.rounds} {kind:5} {names[key]:12} first request "
                        f"{times.first_request_s:.3f} s, loaded {times.loaded_s:.3f} s")

        for round_number in range(args.reload_rounds if "reloads" in phases else 0):
            for key, launcher in launchers.items():
                pages.serve_dashboard(desktop.hub, poll_ms=pages.RELOAD_POLL_MS)
                result = measure.reloads(launcher, desktop.hub, warm[key], count=args.reloads)
                record("reloads", key, asdict(result))
                log(f"reloads {round_number + 1}/{args.reload_rounds} {names[key]:12} PSS "
                    f"{result.first.pss_kib / 1024:.1f} -> {result.after.pss_kib / 1024:.1f} MiB (alone "
                    f"{result.first.unique_kib / 1024:.1f} -> {result.after.unique_kib / 1024:.1f}), RSS "
                    f"{result.first.rss_kib / 1024:.1f} -> {result.after.rss_kib / 1024:.1f} MiB after "
                    f"{result.reloads} reloads in {result.seconds:.0f} s; RSS by process "
                    + ", ".join(f"{name} {result.first.by_process.get(name, 0) / 1024:.0f} -> {kib / 1024:.0f}"
                                for name, kib in result.after.by_process.items()))

        for round_number in range(args.idle_rounds if "idle" in phases else 0):
            for key, launcher in launchers.items():
                pages.serve_dashboard(desktop.hub)
                idle = measure.idle_minute(launcher, desktop.hub, warm[key], seconds=args.idle_seconds)
                record("idle", key, {"pss_kib": idle.memory.pss_kib, "rss_kib": idle.memory.rss_kib,
                                     "unique_kib": idle.unique_kib, "processes": idle.memory.processes,
                                     "polls": idle.polls, "viewport": list(idle.viewport), "activity": asdict(idle.activity),
                                     "waits": idle.waits.summary()})
                log(f"idle {round_number + 1}/{args.idle_rounds} {names[key]:12} PSS "
                    f"{idle.memory.pss_mib:.1f} MiB (alone {idle.unique_kib / 1024:.1f}), RSS "
                    f"{idle.memory.rss_mib:.1f} MiB, host CPU {idle.activity.cpu_ms:.0f} ms, wake-ups "
                    f"{idle.activity.wakeups}, main-loop timer wake-ups {idle.waits.timer_wakeups}"
                    f"/{idle.waits.poll_calls}")

        if "day" in phases and args.day_rounds:
            # Minimising needs a window manager; only this part runs under one.
            manager = WindowManager(desktop.display, desktop.work_dir).start()
            try:
                day = {key: launcher for key, launcher in launchers.items() if key != "chromium"}
                runs.update(day_cost.measure_day(day, desktop.hub, warm, args.day_rounds, args.day_seconds, log))
            finally:
                manager.stop()

        if args.census_library and "census" in phases:
            for key in ("talvoro", "minibrowser"):
                if key not in launchers:
                    continue
                pages.serve_dashboard(desktop.hub)
                census = measure.timer_census(launchers[key], desktop.hub, warm[key], args.census_library,
                                              seconds=args.idle_seconds)
                raw.setdefault("timers", {})[key] = census
                log(f"timers of {names[key]}: {census['total']} on the main loop in "
                    f"{census['seconds']:.0f} s, {census['own']} by the program itself; {census['by_name']}")

        if "talvoro" in launchers and "trips" in phases:
            log("round trips page -> host -> page")
            trips = measure.round_trips(launchers["talvoro"], desktop.hub, calls=args.calls)
            raw["round_trip"] = trips
    raw["finished"] = time.strftime("%Y-%m-%d %H:%M:%S %Z")
    raw["load_average_at_end"] = Path("/proc/loadavg").read_text().split()[:3]
    Path(args.out).parent.mkdir(parents=True, exist_ok=True)
    Path(args.out).write_text(json.dumps(raw, indent=1))
    log(f"raw figures in {args.out}")


def last_json_line(path, bench):
    """The last JSON line of `path` whose "bench" is `bench` (the file is appended to), or None."""
    if not path or not Path(path).exists():
        return None
    found = None
    for line in Path(path).read_text().splitlines():
        try:
            value = json.loads(line)
        except ValueError:
            continue
        if isinstance(value, dict) and value.get("bench") == bench:
            found = value
    return found


def make_table(args):
    raw = json.loads(Path(args.raw).read_text())
    core = [json.loads(Path(p).read_text()) for p in args.core]
    hooks = json.loads(Path(args.hooks).read_text()) if args.hooks and Path(args.hooks).exists() else None
    notify = last_json_line(args.notify, "poll_reply_to_notify")
    toast = last_json_line(args.toast, "poll_reply_to_toast")
    text = table.render(raw, core=core, hooks=hooks, notify=notify, binary=args.binary, toast=toast)
    if args.out:
        Path(args.out).write_text(text)
    print(text)


def main():
    parser = argparse.ArgumentParser(prog="whole_program")
    commands = parser.add_subparsers(required=True)
    run = commands.add_parser("measure", help="run the programs and write the raw figures")
    run.add_argument("--product", required=True)
    run.add_argument("--out", required=True)
    run.add_argument("--rounds", type=int, default=9, help="start rounds (each: warm A B C, fresh A B C)")
    run.add_argument("--idle-rounds", type=int, default=3)
    run.add_argument("--idle-seconds", type=float, default=60.0)
    run.add_argument("--reload-rounds", type=int, default=3)
    run.add_argument("--reloads", type=int, default=100, help="reloads of the dashboard in one reload round")
    run.add_argument("--day-rounds", type=int, default=3,
                     help="rounds of the day's cost (each: busy, then quiet, every program in turn)")
    run.add_argument("--day-seconds", type=float, default=120.0, help="length of one busy or quiet stretch")
    run.add_argument("--calls", type=int, default=1000, help="round trips timed one by one")
    run.add_argument("--variant", action="append", default=[], metavar="LABEL=PATH",
                     help="another build of the program, measured beside it in the same rounds")
    run.add_argument("--without", action="append", default=[], choices=("minibrowser", "chromium"),
                     help="leave a baseline out (quicker rounds while trying ideas)")
    run.add_argument("--phases", default="starts,reloads,idle,day,census,trips",
                     help="which parts to measure, comma-separated")
    run.add_argument("--census-library", help="libtalvoro_timer_census.so, to count whose timers run")
    run.set_defaults(func=measure_all)
    show = commands.add_parser("table", help="the table from the raw figures")
    show.add_argument("raw")
    show.add_argument("--core", action="append", default=[], help="Google Benchmark JSON output")
    show.add_argument("--hooks", help="the JSON line of page_hook_cost.mjs")
    show.add_argument("--notify", help="the JSON line of tests/e2e/notifications/latency.py")
    show.add_argument("--toast", help="the JSON line of tests/windows/run.sh --bench-toast")
    show.add_argument("--binary", help="the program, to report its stripped size")
    show.add_argument("--out")
    show.set_defaults(func=make_table)
    args = parser.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
