"""What the host process does per new message: Talvoro Chat builds beside MiniBrowser on a busy dashboard.

  cd bench && taskset -c 2-7 /usr/bin/python3 -m host_per_message \\
      --target base=/tmp/base/talvoro-chat --target idea=../build/ci/bin/talvoro-chat \\
      --rounds 4 --seconds 150 --out /tmp/host_per_message.json

The busy condition of the long day (bench/long_day): the dashboard polls every 5 s, a new message
falls due every 15 s and goes to the next poll; the page notifies, plays its alert and reloads. The
window is minimised once the first poll has arrived. Every target of a round runs at the same time,
each with a hub of its own (the desktop's, then more on other loopback addresses), under one Xvfb
with openbox; the order of starting turns by one each round.

Measured per target and round, over `--seconds` after `--settle` seconds of warm-up: the host
process's CPU time (utime + stime of /proc/PID/stat, dead threads included), its main thread's and
each other thread's on-CPU time (/proc/PID/task/*/schedstat), the number of new messages served and
of notifications received. Printed: medians over the rounds, and the median of the round-by-round
ratios of every target's host CPU against MiniBrowser's and against the first target's.
Needs root, like the e2e suite.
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

from long_day.day import MINIMISED, Day  # noqa: E402
from whole_program.peers import Desktop  # noqa: E402
from whole_program.procfs import process_cpu_ticks  # noqa: E402

from harness.display import WindowManager  # noqa: E402
from harness.hub import bind_hub  # noqa: E402
from harness.names import ALL_HOSTS, CACHE_DIR, MINIBROWSER  # noqa: E402
from harness.namespace import make_namespace  # noqa: E402
from harness.program import Launcher, MiniBrowserTarget, ProductTarget  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def thread_cpu_ms(pid):
    """{(tid, name): on-CPU ms} of the threads alive now."""
    out = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            on_cpu_ns = int((task / "schedstat").read_text().split()[0])
        except OSError:
            continue
        out[(int(task.name), name)] = on_cpu_ns / 1e6
    return out


class Sample:
    def __init__(self, day):
        self.pid = day.run.program_pid()
        self.time = time.monotonic()
        self.process = process_cpu_ticks(self.pid) * 1000 / TICK
        self.threads = thread_cpu_ms(self.pid)
        self.messages = len(day.schedule.served)


def difference(before, after, notifications):
    seconds = after.time - before.time
    threads = {}
    for key, ms in after.threads.items():
        threads[f"{key[1]}:{'main' if key[0] == after.pid else key[0]}"] = round(ms - before.threads.get(key, 0.0), 1)
    messages = after.messages - before.messages
    return {"seconds": round(seconds, 2), "host_cpu_ms": round(after.process - before.process, 1),
            "main_ms": threads.get(next((k for k in threads if k.endswith(":main")), ""), 0.0),
            "messages": messages, "notifications": notifications, "threads": threads}


def parse_target(text):
    label, _, path = text.partition("=")
    if not path:
        raise argparse.ArgumentTypeError("a target is LABEL=PATH")
    return label, path


def one_round(desktop, wanted, args, number):
    extra_hubs, days = [], []
    try:
        for key, target in wanted:
            hub = desktop.hub if not days else bind_hub(desktop.certificates)
            if days:
                extra_hubs.append(hub)
            namespace = desktop.namespace if not days else make_namespace(
                desktop.work_dir / f"r{number}-{key}-namespace", hub.address, ALL_HOSTS, desktop.certificates.bundle)
            runs = Launcher(target, namespace, desktop.display, desktop.bus, desktop.work_dir / f"r{number}-{key}",
                            CACHE_DIR)
            day = Day(key, key, runs, hub, desktop.display, args.poll_ms, args.message_every,
                      phases=lambda minute: MINIMISED)
            day.start(target.window_title)
            day.set_phase(MINIMISED)
            days.append(day)
        time.sleep(args.settle)
        before = {day.key: Sample(day) for day in days}
        notes_before = len(desktop.notifications.received())
        time.sleep(args.seconds)
        after = {day.key: Sample(day) for day in days}
        received = desktop.notifications.received()[notes_before:]
        out = {}
        for day in days:
            pid = before[day.key].pid
            mine = sum(1 for note in received if note.sender_pid == pid)
            out[day.key] = difference(before[day.key], after[day.key], mine)
        return out
    finally:
        for day in days:
            day.run.kill()
        for hub in extra_hubs:
            hub.stop()


def ratio_rows(rounds, keys):
    rows = []
    first = keys[0]
    for key in keys:
        row = {"target": key}
        for figure in ("host_cpu_ms", "main_ms", "messages", "notifications"):
            row[figure] = statistics.median(r[key][figure] for r in rounds)
        row["ms_per_message"] = statistics.median(
            r[key]["host_cpu_ms"] / max(r[key]["messages"], 1) for r in rounds)
        if "minibrowser" in keys:
            row["x_minibrowser"] = statistics.median(
                r[key]["host_cpu_ms"] / r["minibrowser"]["host_cpu_ms"] for r in rounds)
        row[f"x_{first}"] = statistics.median(r[key]["host_cpu_ms"] / r[first]["host_cpu_ms"] for r in rounds)
        rows.append(row)
    return rows


def main():
    parser = argparse.ArgumentParser(prog="host_per_message")
    parser.add_argument("--target", type=parse_target, action="append", required=True,
                        help="LABEL=PATH of a talvoro-chat build (repeatable; the first is the reference)")
    parser.add_argument("--without-minibrowser", action="store_true")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=150.0, help="length of the measured stretch")
    parser.add_argument("--settle", type=float, default=20.0, help="seconds minimised before measuring")
    parser.add_argument("--poll-ms", type=int, default=5000)
    parser.add_argument("--message-every", type=float, default=15.0)
    parser.add_argument("--out", default="/tmp/host_per_message.json")
    args = parser.parse_args()

    wanted = []
    for label, path in args.target:
        wanted.append((label, ProductTarget(path)))
    if not args.without_minibrowser and MINIBROWSER.exists():
        wanted.append(("minibrowser", MiniBrowserTarget()))
    keys = [key for key, _ in wanted]
    rounds = []
    with Desktop() as desktop:
        manager = WindowManager(desktop.display, desktop.work_dir).start()
        try:
            for number in range(args.rounds):
                turn = number % len(wanted)
                order = wanted[turn:] + wanted[:turn]
                log(f"round {number + 1}/{args.rounds}: {', '.join(key for key, _ in order)}")
                result = one_round(desktop, order, args, number)
                rounds.append(result)
                for key in keys:
                    r = result[key]
                    log(f"  {key:12} host {r['host_cpu_ms']:8.1f} ms  main {r['main_ms']:8.1f} ms  "
                        f"{r['messages']} messages, {r['notifications']} notifications")
                Path(args.out).write_text(json.dumps({"settings": vars(args), "rounds": rounds}, indent=1,
                                                     default=str))
        finally:
            manager.stop()
    rows = ratio_rows(rounds, keys)
    Path(args.out).write_text(json.dumps({"settings": vars(args), "rounds": rounds, "summary": rows}, indent=1,
                                         default=str))
    for row in rows:
        print(json.dumps({k: round(v, 3) if isinstance(v, float) else v for k, v in row.items()}))


if __name__ == "__main__":
    main()
