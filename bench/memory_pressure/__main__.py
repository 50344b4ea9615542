"""The engine's memory-pressure monitor in the host process: a baseline build beside a changed one.

Run as root (like the e2e suite) from bench/, on the cores the CI leaves free:

    cd bench && taskset -c 2-7 /usr/bin/python3 -m memory_pressure --base /path/to/old/talvoro-chat \\
        --new ../build/ci/bin/talvoro-chat [--rounds 5] [--pressure-rounds 3] [--json out.json]

or one build against itself with the engine's switch for the changed side:

    ... -m memory_pressure --base ../build/ci/bin/talvoro-chat \\
        --new-env WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR=1

(`--quick --rounds 1 --pressure-rounds 1` runs every step briefly.)

Two parts, rounds alternating the order of the two builds, figures as medians and ratios of the
same round:

- idle: both programs on the quiet fixture dashboard (a poll every 5 s, never a new message),
  minimised, 30 s to settle (a hidden page's timers align after five firings), then a minute of
  the host process's counters per thread from /proc: read system calls (`syscr` of
  /proc/<pid>/task/<tid>/io) and CPU time (schedstat); then `strace -f -c` on the host for
  `--strace-seconds`, which counts every system call of every thread.
- pressure: one build at a time, the dashboard with a dozen 3 MiB images of noise that the page
  shows as thumbnails (4 MiB of decoded pixels each, which a pressure handler drops). The web
  process's RSS and PSS are read after it settled in front, again after 30 s minimised without
  pressure (what it frees on its own), and after 30 s more of a memory cgroup at 97 % of its limit.
  WebKitGTK 2.50's host monitor reads only the first line of /proc/self/cgroup here
  ("9:name=systemd:/", strace shows it) and so the cgroup v1 files of "/": the root memory group,
  without a limit, not the group the program is in. So each program runs with the root group's
  memory.usage_in_bytes, memory.limit_in_bytes and their memsw twins bind-mounted over, in its
  own mount namespace, with files the bench writes: 1 GiB of limit, 10 % used,
  then 97 % (the monitor calls >= 95 % critical and tells every web and network process). The
  signal is simulated; what the processes do with it is the real engine's.
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import time
import struct
import zlib
from pathlib import Path

from whole_program.peers import Desktop  # (puts the harness on the path)
from whole_program.pages import REPORT_PREFIX, serve_dashboard
from whole_program.procfs import activity, process_counters, tree_memory
from whole_program.targets import VariantTarget

from harness.display import WindowManager  # noqa: E402
from harness.hub import Response  # noqa: E402
from harness.names import DASHBOARD_PATH, WINDOW_TITLE  # noqa: E402
from harness.program import WEB_PROCESS  # noqa: E402
from harness.waiting import wait_until  # noqa: E402


# WTF gives the kernel the last 15 characters of a thread's name.
MONITOR_THREAD = "MemoryPressureMonitor"[-15:]
SETTLE_S = 30
MINUTE_S = 60
IMAGES = 12
IMAGE_SIDE = 1024
PRESSURE_S = 30

_BULK_SCRIPT = """<script>
addEventListener("load", function () {
  var n = %(n)d, done = 0, box = document.createElement("div");
  document.body.appendChild(box);
  function one() {
    if (++done < n) return;
    setTimeout(function () {
      fetch("%(report)sbulk?n=" + n, {cache: "no-store"});
    }, 1000);
  }
  for (var i = 0; i < n; i++) {
    var image = new Image();
    image.onload = image.onerror = one;
    image.style.width = "96px";
    image.src = "/bulk/" + i + ".png";
    box.appendChild(image);
  }
});
</script>"""


USAGE_FILES = ("memory.usage_in_bytes", "memory.memsw.usage_in_bytes")
LIMIT_FILES = ("memory.limit_in_bytes", "memory.memsw.limit_in_bytes")
CGROUP_FILES = USAGE_FILES + LIMIT_FILES
FAKE_LIMIT = 1 << 30
_MOUNT_FAKES = " && ".join(
    f'mount --bind "$0/{name}" /sys/fs/cgroup/memory/{name}' for name in CGROUP_FILES) + ' && exec "$@"'


class FakeCgroup:
    """The root memory group's files as the program's host monitor reads them."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        for name in LIMIT_FILES:
            (self.folder / name).write_text(f"{FAKE_LIMIT}\n")
        for name in USAGE_FILES:
            (self.folder / name).write_text("")
        self.used(0.10)

    def used(self, fraction):
        # Rewritten in place: the bind mount shares the inode, and the monitor keeps the file open.
        for name in USAGE_FILES:
            with open(self.folder / name, "r+") as f:
                f.write(f"{int(FAKE_LIMIT * fraction):<20d}\n")


class Build(VariantTarget):
    """One of the two programs, with variables added to its environment."""

    def __init__(self, label, path, env):
        super().__init__(label, path)
        self.env = env


class PressureTarget(Build):
    """A build run with the fake cgroup files mounted over the root group's (inside the namespace)."""

    def __init__(self, label, path, env, fake):
        super().__init__(label, path, env)
        self.fake = fake

    def command(self, profile, args):
        return ["sh", "-c", _MOUNT_FAKES, str(self.fake.folder), *super().command(profile, args)]


def noise_png(side, seed):
    """An RGB PNG of random pixels, stored (it does not compress): side * side * 3 bytes."""
    rng = random.Random(seed)
    row = side * 3
    raw = b"".join(b"\0" + rng.randbytes(row) for _ in range(side))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 0)) + \
        chunk(b"IEND", b"")


def thread_reads(pid):
    """tid -> (name, read system calls so far)."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/io") as f:
                fields = dict(line.split(": ") for line in f.read().splitlines())
        except (FileNotFoundError, ProcessLookupError):
            continue
        out[int(tid)] = (name, int(fields["syscr"]))
    return out


def reads_by_name(before, after):
    per_name = {}
    for tid, (name, count) in after.items():
        then = before.get(tid, (name, 0))[1]
        key = name.rstrip("0123456789") or name
        per_name[key] = per_name.get(key, 0) + count - then
    return dict(sorted(per_name.items(), key=lambda item: -item[1]))


def strace_summary(pid, seconds, out_path):
    """strace -f -c on a running process for `seconds`: (all calls, read calls)."""
    process = subprocess.Popen(["strace", "-f", "-c", "-o", str(out_path), "-p", str(pid)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return process


def parse_strace(out_path):
    calls = reads = 0
    for line in open(out_path).read().splitlines():
        parts = line.split()
        if len(parts) >= 5 and parts[0].replace(".", "").isdigit():
            name = parts[-1]
            count = int(parts[3])
            if name == "total":
                continue
            calls += count
            if name in ("read", "pread64", "readv"):
                reads += count
    return calls, reads


def start_program(desktop, launcher):
    known = set(desktop.display.find_windows(WINDOW_TITLE))
    since = desktop.hub.mark()
    run = launcher.start(env=launcher.target.env)
    wid = wait_until(lambda: next(iter(set(desktop.display.find_windows(WINDOW_TITLE)) - known), None),
                     timeout=60, what="the program's window")
    desktop.hub.wait_for_request(lambda r: r.is_poll, since=since, timeout=60)
    return run, wid


def idle_round(desktop, launchers, order, work_dir, strace_seconds):
    serve_dashboard(desktop.hub)
    runs = {}
    for key in order:
        runs[key] = start_program(desktop, launchers[key])
    for key, (run, wid) in runs.items():
        desktop.display.minimise(wid)
    time.sleep(SETTLE_S)
    pids = {key: run.program_pid() for key, (run, _) in runs.items()}
    cpu_before = {key: process_counters(pid) for key, pid in pids.items()}
    reads_before = {key: thread_reads(pid) for key, pid in pids.items()}
    started = time.monotonic()
    time.sleep(MINUTE_S)
    seconds = time.monotonic() - started
    result = {}
    for key, pid in pids.items():
        act = activity(cpu_before[key], process_counters(pid), seconds)
        reads = reads_by_name(reads_before[key], thread_reads(pid))
        result[key] = {"cpu_ms_per_min": act.cpu_ms * 60 / seconds,
                       "reads_per_min": sum(reads.values()) * 60 / seconds,
                       "reads_by_thread": reads, "cpu_by_thread": act.by_thread[:6]}
    tracers = {key: (strace_summary(pid, strace_seconds, work_dir / f"strace-{key}.txt"),
                     work_dir / f"strace-{key}.txt") for key, pid in pids.items()}
    time.sleep(strace_seconds)
    for key, (tracer, path) in tracers.items():
        tracer.terminate()
        tracer.wait(timeout=20)
        calls, reads = parse_strace(path)
        result[key]["strace_calls_per_min"] = calls * 60 / strace_seconds
        result[key]["strace_reads_per_min"] = reads * 60 / strace_seconds
    for run, _ in runs.values():
        run.kill()
    return result


def web_memory(run):
    web = [info.pid for info in run.helper_processes(WEB_PROCESS)]
    tree = [info.pid for info in run.processes()]
    w, t = tree_memory(web), tree_memory(tree)
    cpu = sum(c.cpu_ticks for c in map(process_counters, web) if c) * 1000 / os.sysconf("SC_CLK_TCK")
    threads = sum(len(os.listdir(f"/proc/{pid}/task")) for pid in web if os.path.isdir(f"/proc/{pid}"))
    return {"web_rss_mib": w.rss_mib, "web_pss_mib": w.pss_mib, "tree_pss_mib": t.pss_mib,
            "web_cpu_ms": cpu, "web_threads": threads}


def serve_bulk_dashboard(hub, images):
    serve_dashboard(hub)
    for index, body in enumerate(images):
        hub.route(f"/bulk/{index}.png", Response(body=body, content_type="image/png",
                                                 headers=[("Cache-Control", "max-age=3600")]))
    hub.route(REPORT_PREFIX + "bulk", Response(status=204))
    original = hub._routes[("https", None, DASHBOARD_PATH)]

    def answer(request):
        response = original(request)
        response.body = response.body.replace(
            "</body>", _BULK_SCRIPT % {"n": len(images), "report": REPORT_PREFIX} + "</body>", 1)
        return response

    hub.route(DASHBOARD_PATH, answer, scheme="https")


def pressure_run(desktop, launcher, images):
    fake = launcher.target.fake
    fake.used(0.10)
    serve_bulk_dashboard(desktop.hub, images)
    since = desktop.hub.mark()
    run, wid = start_program(desktop, launcher)
    desktop.hub.wait_for_request(lambda r: r.path.startswith(REPORT_PREFIX + "bulk"), since=since,
                                 timeout=60)
    time.sleep(10)
    settled = web_memory(run)
    # Minimised, nothing paints the images again once their decoded pixels are dropped.
    desktop.display.minimise(wid)
    time.sleep(PRESSURE_S)
    unpressed = web_memory(run)
    fake.used(0.97)
    try:
        time.sleep(PRESSURE_S)
        pressed = web_memory(run)
    finally:
        fake.used(0.10)
    alive = run.is_running()
    run.kill()
    return {"settled": settled, "no_pressure": unpressed, "pressure": pressed, "survived": alive}


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--base", required=True, help="the unchanged program")
    parser.add_argument("--new", help="the changed program (default: the base program)")
    parser.add_argument("--new-env", action="append", default=[], metavar="NAME=VALUE",
                        help="a variable for the changed program only, e.g. "
                             "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR=1")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--pressure-rounds", type=int, default=3)
    parser.add_argument("--strace-seconds", type=int, default=20)
    parser.add_argument("--json", help="write every raw figure here")
    parser.add_argument("--quick", action="store_true", help="short phases: proves the road, no figures")
    args = parser.parse_args()
    if args.quick:
        global SETTLE_S, MINUTE_S, PRESSURE_S
        SETTLE_S, MINUTE_S, PRESSURE_S = 5, 15, 12
    args.new = args.new or args.base
    new_env = dict(item.split("=", 1) for item in args.new_env)
    images = [noise_png(IMAGE_SIDE, seed) for seed in range(IMAGES)]
    raw = {"idle": [], "pressure": []}
    with Desktop() as desktop:
        WindowManager(desktop.display, desktop.work_dir).start()
        builds = {"base": (args.base, {}), "new": (args.new, new_env)}
        launchers = {key: desktop.launcher(Build(key, path, env), key) for key, (path, env) in builds.items()}
        pressure_launchers = {
            key: desktop.launcher(PressureTarget(key, path, env, FakeCgroup(desktop.work_dir / f"cgroup-{key}")),
                                  f"pressure-{key}")
            for key, (path, env) in builds.items()}
        for index in range(args.rounds):
            order = ("base", "new") if index % 2 == 0 else ("new", "base")
            work = desktop.work_dir / f"idle-{index}"
            work.mkdir()
            figures = idle_round(desktop, launchers, order, work, args.strace_seconds)
            raw["idle"].append(figures)
            print(f"idle round {index + 1}: " + "; ".join(
                f"{key} cpu {f['cpu_ms_per_min']:.1f} ms/min, reads {f['reads_per_min']:.0f}/min, "
                f"strace {f['strace_calls_per_min']:.0f} calls/min ({f['strace_reads_per_min']:.0f} reads)"
                for key, f in figures.items()), flush=True)
        for index in range(args.pressure_rounds):
            order = ("base", "new") if index % 2 == 0 else ("new", "base")
            figures = {key: pressure_run(desktop, pressure_launchers[key], images) for key in order}
            raw["pressure"].append(figures)
            print(f"pressure round {index + 1}: " + "; ".join(
                f"{key} web RSS {f['settled']['web_rss_mib']:.0f} -> {f['no_pressure']['web_rss_mib']:.0f}"
                f" -> {f['pressure']['web_rss_mib']:.0f} MiB (PSS {f['no_pressure']['web_pss_mib']:.0f}"
                f" -> {f['pressure']['web_pss_mib']:.0f}), web CPU "
                f"{f['no_pressure']['web_cpu_ms'] - f['settled']['web_cpu_ms']:.0f} -> "
                f"{f['pressure']['web_cpu_ms'] - f['no_pressure']['web_cpu_ms']:.0f} ms"
                for key, f in figures.items()), flush=True)
    report(raw)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(raw, f, indent=1)


def report(raw):
    idle = raw["idle"]
    if idle:
        print(f"\nidle, minimised, polling every 5 s ({len(idle)} rounds, medians; ratio = new / base per round)")
        for name in ("cpu_ms_per_min", "reads_per_min", "strace_calls_per_min", "strace_reads_per_min"):
            base = [r["base"][name] for r in idle]
            new = [r["new"][name] for r in idle]
            ratios = [n / b for n, b in zip(new, base) if b]
            print(f"  {name:22} base {median(base):9.1f}  new {median(new):9.1f}  ratio {median(ratios):.3f}")
        for key in ("base", "new"):
            monitor = [r[key]["reads_by_thread"].get(MONITOR_THREAD, 0) * 60 / MINUTE_S for r in idle]
            print(f"  {key}'s {MONITOR_THREAD} thread: {median(monitor):.0f} reads/min")
    pressure = raw["pressure"]
    if pressure:
        print(f"\nunder pressure ({len(pressure)} rounds, medians, MiB of the web process)")
        for key in ("base", "new"):
            own = [r[key]["settled"]["web_rss_mib"] - r[key]["no_pressure"]["web_rss_mib"] for r in pressure]
            freed = [r[key]["no_pressure"]["web_rss_mib"] - r[key]["pressure"]["web_rss_mib"] for r in pressure]
            freed_pss = [r[key]["no_pressure"]["web_pss_mib"] - r[key]["pressure"]["web_pss_mib"]
                         for r in pressure]
            rss = [r[key]["no_pressure"]["web_rss_mib"] for r in pressure]
            cpu_calm = [r[key]["no_pressure"]["web_cpu_ms"] - r[key]["settled"]["web_cpu_ms"] for r in pressure]
            cpu_pressed = [r[key]["pressure"]["web_cpu_ms"] - r[key]["no_pressure"]["web_cpu_ms"]
                           for r in pressure]
            print(f"  {key:4} RSS before {median(rss):6.1f}  freed without pressure {median(own):6.1f}  "
                  f"freed under pressure RSS {median(freed):6.1f} PSS {median(freed_pss):6.1f}  "
                  f"web CPU ms calm {median(cpu_calm):6.0f} pressed {median(cpu_pressed):6.0f}")


if __name__ == "__main__":
    sys.exit(main())
