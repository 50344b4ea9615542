"""The long day, measured: Talvoro Chat and (as the engine's baseline) WebKitGTK's MiniBrowser.

  cd bench && /usr/bin/python3 -m long_day --product ../build/ci/bin/talvoro-chat --minutes 60 \\
      --out ../build/bench/long_day.json
  cd bench && /usr/bin/python3 -m long_day --table ../build/bench/long_day.json

Each program gets a hub of its own (the baseline on a second loopback address), both on one Xvfb
with openbox. Needs root, like the e2e suite. Not part of CI: it runs for as long as it is told.
"""

import argparse
import json
import sys
import time
from pathlib import Path

from whole_program.peers import Desktop
from whole_program.__main__ import machine

from harness.display import WindowManager  # noqa: E402
from harness.hub import bind_hub  # noqa: E402
from harness.names import ALL_HOSTS, CACHE_DIR, MINIBROWSER  # noqa: E402
from harness.namespace import make_namespace  # noqa: E402
from harness.program import Launcher, MiniBrowserTarget, ProductTarget  # noqa: E402

from .day import Day, phase_at, quiet_phase_at
from .report import render


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def measure(args):
    raw = {"machine": machine(), "settings": {k: v for k, v in vars(args).items() if k != "func"},
           "started": time.strftime("%Y-%m-%d %H:%M:%S %Z"), "targets": {}}
    raw["machine"]["display"] = "Xvfb 1600x1000x24, openbox"
    extra_hubs = []
    with Desktop() as desktop:
        manager = WindowManager(desktop.display, desktop.work_dir).start()
        try:
            wanted = [("talvoro", "Talvoro Chat", ProductTarget(args.product), args.message_every, phase_at)]
            if not args.no_baseline and MINIBROWSER.exists():
                wanted.append(("minibrowser", "MiniBrowser", MiniBrowserTarget(), args.message_every, phase_at))
            if not args.no_quiet:
                wanted += [(f"{key}_quiet", f"{name}, quiet", target, None, quiet_phase_at)
                           for key, name, target, _, _ in list(wanted)]
            days = []
            for key, name, target, every, phases in wanted:
                # A hub of its own for each: the desktop's first, then more on other loopback addresses.
                hub = desktop.hub if not days else bind_hub(desktop.certificates)
                if days:
                    extra_hubs.append(hub)
                namespace = desktop.namespace if not days else make_namespace(
                    desktop.work_dir / f"{key}-namespace", hub.address, ALL_HOSTS, desktop.certificates.bundle)
                runs = Launcher(target, namespace, desktop.display, desktop.bus, desktop.work_dir / key, CACHE_DIR)
                day = Day(key, name, runs, hub, desktop.display, args.poll_ms, every, phases)
                days.append(day)
                day.start(target.window_title)
                log(f"{day.name} polls")
            start = time.monotonic()
            for minute in range(args.minutes):
                for day in days:
                    day.set_phase_for(minute)
                # The minute's sample, taken half-way, away from the phase changes.
                wait_until_at(start + (minute + 0.5) * args.minute_seconds)
                for day in days:
                    memory = day.sample(minute)
                    log(f"minute {minute + 1}/{args.minutes} {day.name:20} {day.phase_at(minute):9} RSS "
                        f"{memory.rss_kib / 1024:.1f} MiB, PSS {memory.pss_kib / 1024:.1f} MiB, "
                        f"{len(day.schedule.served)} new messages, "
                        f"{len(desktop.notifications.received())} notifications")
                wait_until_at(start + (minute + 1) * args.minute_seconds)
            for day in days:
                day.schedule.close()
            # The last message's reload and notification still arrive.
            time.sleep(args.poll_ms / 1000 * 2 + 5)
            notes = desktop.notifications.received()
            for day in days:
                pid = day.run.program_pid()
                mine = [n for n in notes if n.sender_pid == pid]
                raw["targets"][day.key] = {
                    "name": day.name,
                    "samples": day.samples,
                    "new_messages": len(day.schedule.served),
                    "notifications": len(mine) if day.key.startswith("talvoro") else None,
                    "dashboard_loads": len(day.hub.dashboard_loads()),
                    "polls": len(day.hub.polls()),
                    "intervals": [[round(s, 4), state] for s, state in day.poll_intervals()],
                    "errors": day.errors,
                    "still_running": day.run.is_running(),
                }
        finally:
            for day in locals().get("days", []):
                if day.run is not None:
                    day.run.kill()
            manager.stop()
            for hub in extra_hubs:
                hub.stop()
    raw["finished"] = time.strftime("%Y-%m-%d %H:%M:%S %Z")
    raw["load_average_at_end"] = Path("/proc/loadavg").read_text().split()[:3]
    Path(args.out).parent.mkdir(parents=True, exist_ok=True)
    Path(args.out).write_text(json.dumps(raw, indent=1))
    log(f"raw figures in {args.out}")
    print(render(raw))


def wait_until_at(moment):
    delay = moment - time.monotonic()
    if delay > 0:
        time.sleep(delay)


def show(args):
    print(render(json.loads(Path(args.table).read_text())))


def main():
    parser = argparse.ArgumentParser(prog="long_day")
    parser.add_argument("--product", help="the talvoro-chat binary to measure")
    parser.add_argument("--minutes", type=int, default=60, help="length of the day (at least 12 for a slope)")
    parser.add_argument("--poll-ms", type=int, default=5000)
    parser.add_argument("--message-every", type=float, default=15.0, help="seconds between new messages")
    parser.add_argument("--no-baseline", action="store_true", help="leave MiniBrowser out")
    parser.add_argument("--no-quiet", action="store_true", help="leave the quiet days out")
    parser.add_argument("--minute-seconds", type=float, default=60.0,
                        help="length of one sampling step (shorter only to prove the road quickly)")
    parser.add_argument("--out", default="../build/bench/long_day.json")
    parser.add_argument("--table", help="only print the table of an earlier run's raw figures")
    args = parser.parse_args()
    if args.table:
        show(args)
    elif not args.product:
        parser.error("--product is required to measure")
    else:
        measure(args)


if __name__ == "__main__":
    main()
