"""What the kernel knows about a process tree: memory, CPU time, wake-ups, where the main thread waits.

Everything is read from /proc, so the figures need no tool beyond the kernel (we run as root).
"""

import array
import os
import time
from dataclasses import dataclass, field

SYS_POLL = 7  # x86-64; GLib's main loop waits in poll(2) with the next timer's delay as its timeout
SYS_PPOLL = 271


def _read(path):
    try:
        with open(path) as f:
            return f.read()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None


@dataclass(frozen=True)
class Memory:
    pss_kib: int
    rss_kib: int
    processes: int

    @property
    def pss_mib(self):
        return self.pss_kib / 1024

    @property
    def rss_mib(self):
        return self.rss_kib / 1024


def tree_memory(pids):
    """PSS and RSS summed over `pids`, from smaps_rollup (PSS shares pages between the processes)."""
    pss = rss = count = 0
    for pid in pids:
        text = _read(f"/proc/{pid}/smaps_rollup")
        if not text:
            continue
        values = {}
        for line in text.splitlines()[1:]:
            name, _, rest = line.partition(":")
            parts = rest.split()
            if parts and parts[0].isdigit():
                values[name.strip()] = int(parts[0])
        pss += values.get("Pss", 0)
        rss += values.get("Rss", 0)
        count += 1
    return Memory(pss_kib=pss, rss_kib=rss, processes=count)


PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024
_PRESENT = 1 << 63
_PFN_MASK = (1 << 55) - 1


def _resident_ranges(pid):
    """(start, end) of every mapping of `pid` with resident pages, from smaps."""
    text = _read(f"/proc/{pid}/smaps") or ""
    ranges, current = [], None
    for line in text.splitlines():
        head = line.split(None, 1)[0] if line else ""
        if "-" in head and not head.endswith(":"):
            start, _, end = head.partition("-")
            current = (int(start, 16), int(end, 16))
        elif head == "Rss:" and current and int(line.split()[1]) > 0:
            ranges.append(current)
    return ranges


def tree_unique_kib(pids):
    """Every physical page mapped by `pids` counted once (needs root: page frame numbers).

    This is what the tree's PSS would be with nothing else on the machine sharing its pages. On a
    shared machine PSS also drops whenever some other process maps the same libraries (another
    WebKit program, say), so this figure is the steadier one of the two.
    """
    frames = set()
    for pid in pids:
        try:
            pagemap = open(f"/proc/{pid}/pagemap", "rb")
        except (FileNotFoundError, PermissionError):
            continue
        with pagemap:
            for start, end in _resident_ranges(pid):
                first, count = start // (PAGE_KIB * 1024), (end - start) // (PAGE_KIB * 1024)
                try:
                    pagemap.seek(first * 8)
                    entries = array.array("Q", pagemap.read(count * 8))
                except OSError:
                    continue
                frames.update(e & _PFN_MASK for e in entries if e & _PRESENT)
    frames.discard(0)
    return len(frames) * PAGE_KIB


def started_since_boot(pid):
    """When `pid` was created, in seconds since boot (the kernel counts in clock ticks: 10 ms)."""
    stat = _read(f"/proc/{pid}/stat")
    if stat is None:
        return None
    return int(stat[stat.rfind(")") + 2:].split()[19]) / os.sysconf("SC_CLK_TCK")


@dataclass(frozen=True)
class ThreadCounters:
    tid: int
    name: str
    run_ns: int  # time on a CPU (schedstat)
    voluntary: int  # the thread slept and was woken: a wake-up
    involuntary: int


@dataclass
class ProcessCounters:
    pid: int
    cpu_ticks: int  # utime + stime of the whole process, reaped threads included
    threads: dict = field(default_factory=dict)  # tid -> ThreadCounters


def process_cpu_ticks(pid):
    """utime + stime of the whole process, reaped threads included (None once it is gone)."""
    stat = _read(f"/proc/{pid}/stat")
    if stat is None:
        return None
    fields = stat[stat.rfind(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def process_counters(pid):
    cpu_ticks = process_cpu_ticks(pid)
    if cpu_ticks is None:
        return None
    counters = ProcessCounters(pid=pid, cpu_ticks=cpu_ticks)
    try:
        tids = [int(t) for t in os.listdir(f"/proc/{pid}/task")]
    except FileNotFoundError:
        return None
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        schedstat, status, comm = _read(f"{base}/schedstat"), _read(f"{base}/status"), _read(f"{base}/comm")
        if schedstat is None or status is None:
            continue
        switches = {}
        for line in status.splitlines():
            if line.endswith(tuple("0123456789")) and "ctxt_switches" in line:
                name, _, value = line.partition(":")
                switches[name] = int(value)
        counters.threads[tid] = ThreadCounters(
            tid=tid, name=(comm or "").strip(), run_ns=int(schedstat.split()[0]),
            voluntary=switches.get("voluntary_ctxt_switches", 0),
            involuntary=switches.get("nonvoluntary_ctxt_switches", 0))
    return counters


@dataclass(frozen=True)
class Activity:
    """What a process did between two readings."""
    seconds: float
    cpu_ms: float  # on-CPU time of its threads (schedstat, ns resolution)
    cpu_ms_ticks: float  # the same from utime + stime (10 ms steps, reaped threads included)
    wakeups: int  # voluntary context switches of all threads
    involuntary: int
    by_thread: tuple  # (name, wake-ups, cpu ms), busiest first


def activity(before, after, seconds):
    tick = os.sysconf("SC_CLK_TCK")
    per_name = {}
    cpu_ns = wakeups = involuntary = 0
    for tid, now in after.threads.items():
        then = before.threads.get(tid)  # a thread born in between counts from zero
        d_run = now.run_ns - (then.run_ns if then else 0)
        d_vol = now.voluntary - (then.voluntary if then else 0)
        d_inv = now.involuntary - (then.involuntary if then else 0)
        cpu_ns += d_run
        wakeups += d_vol
        involuntary += d_inv
        name = now.name.rstrip("0123456789") or now.name  # pool-12, pool-13 -> pool-
        total = per_name.setdefault(name, [0, 0.0])
        total[0] += d_vol
        total[1] += d_run / 1e6
    by_thread = tuple(sorted(((n, w, round(c, 1)) for n, (w, c) in per_name.items()), key=lambda x: -x[1]))
    return Activity(seconds=seconds, cpu_ms=cpu_ns / 1e6,
                    cpu_ms_ticks=(after.cpu_ticks - before.cpu_ticks) * 1000 / tick,
                    wakeups=wakeups, involuntary=involuntary, by_thread=by_thread)


@dataclass
class WaitSamples:
    """Where the main thread was, sampled: blocked in poll without a timeout, with one, or elsewhere.

    GLib's main loop passes the delay to its next timer as poll's timeout. A new poll call (its
    arguments changed since the last sample) that starts right at the previous call's deadline
    was woken by that timer: those are the timer wake-ups of the main loop."""
    untimed: int = 0
    timed: int = 0
    elsewhere: int = 0
    poll_calls: int = 0  # distinct blocking poll calls seen
    timer_wakeups: int = 0
    shortest_timeout_ms: int | None = None
    _last_args: str | None = None
    _deadline: float | None = None

    @property
    def total(self):
        return self.untimed + self.timed + self.elsewhere

    def summary(self):
        return {"untimed": self.untimed, "timed": self.timed, "elsewhere": self.elsewhere,
                "poll_calls": self.poll_calls, "timer_wakeups": self.timer_wakeups,
                "shortest_timeout_ms": self.shortest_timeout_ms}


def sample_main_wait(pid, samples, slack=0.05):
    """Add one sample of where thread `pid` (the main thread) waits to `samples`."""
    now = time.monotonic()
    text = _read(f"/proc/{pid}/syscall")
    parts = text.split() if text else []
    if not (len(parts) >= 4 and parts[0].isdigit() and int(parts[0]) == SYS_POLL):
        samples.elsewhere += 1
        return
    timeout = int(parts[3], 16) & 0xFFFFFFFF
    timeout = timeout - (1 << 32) if timeout >= 1 << 31 else timeout
    if timeout < 0:
        samples.untimed += 1
    else:
        samples.timed += 1
        if samples.shortest_timeout_ms is None or timeout < samples.shortest_timeout_ms:
            samples.shortest_timeout_ms = timeout
    args = " ".join(parts[1:4])
    if args == samples._last_args:
        return  # still the same call
    samples._last_args = args
    samples.poll_calls += 1
    if samples._deadline is not None and samples._deadline - 0.005 <= now <= samples._deadline + slack:
        samples.timer_wakeups += 1
    samples._deadline = now + timeout / 1000.0 if timeout >= 0 else None


def watch(pid, seconds, interval=0.02):
    """Counters before and after `seconds`, and the main thread sampled every `interval` meanwhile."""
    before = process_counters(pid)
    started = time.monotonic()
    samples = WaitSamples()
    while time.monotonic() - started < seconds:
        sample_main_wait(pid, samples)
        time.sleep(interval)
    after = process_counters(pid)
    if before is None or after is None:
        return None, samples
    return activity(before, after, time.monotonic() - started), samples


def process_kind(pid, exe_name, host_pid):
    """host, web, network or other: which of a WebKit program's processes `pid` is."""
    if pid == host_pid:
        return "host"
    return {"WebKitWebProcess": "web", "WebKitNetworkProcess": "network"}.get(exe_name, "other")


class TreeCounters:
    """CPU time and wake-ups of a set of processes that changes (web processes come and go), added up
    over samples taken now and then.

    CPU time is each process's utime + stime (its ended threads included, in clock ticks), wake-ups the
    voluntary context switches of its threads. Whatever is alive at the first sample counts from that
    sample on (`from_zero`: from its start), whatever appears later from its start; a process or thread
    that ends between two samples keeps what it had at the last one."""

    def __init__(self, from_zero=False):
        self._first = {}  # (pid, None) -> ticks, (pid, tid) -> voluntary switches, when first seen
        self._last = {}
        self.kinds = {}  # pid -> kind
        self._started = from_zero

    def sample(self, kinds):
        """`kinds`: pid -> kind of every process of the tree now."""
        for pid, kind in kinds.items():
            counters = process_counters(pid)
            if counters is None:
                continue
            self.kinds[pid] = kind
            values = {(pid, None): counters.cpu_ticks}
            values.update({(pid, tid): t.voluntary for tid, t in counters.threads.items()})
            for key, value in values.items():
                if not self._started:
                    self._first[key] = value
                self._last[key] = value
        self._started = True

    def totals(self):
        """kind -> {"cpu_ms", "wakeups", "processes"}; "tree" sums them all."""
        tick = os.sysconf("SC_CLK_TCK")
        out = {}
        for (pid, tid), value in self._last.items():
            kind = self.kinds[pid]
            delta = value - self._first.get((pid, tid), 0)
            for name in (kind, "tree"):
                entry = out.setdefault(name, {"cpu_ms": 0.0, "wakeups": 0, "processes": set()})
                entry["processes"].add(pid)
                if tid is None:
                    entry["cpu_ms"] += delta * 1000 / tick
                else:
                    entry["wakeups"] += delta
        return {name: {**entry, "processes": len(entry["processes"])} for name, entry in out.items()}
