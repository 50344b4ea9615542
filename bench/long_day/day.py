"""One program through a long day: its own hub, a message schedule, window phases and a sampler.

A busy day: the dashboard polls every 5 s; a new message falls due every 15 s and goes to the first
poll after it is due (one per poll), so the page reloads about 240 times an hour. The window is in
front for the first two minutes and for two minutes of every ten after that, minimised otherwise.

A quiet day: the same dashboard with no new message at all, in front for 5 minutes, then minimised
for 30, then in front again. It is there for the cadence: the engine aligns a hidden page's timers
only once a repeating timer has fired five times (WebCore's DOMTimer nesting level), and a busy
dashboard reloads before its 5 s poll timer gets there.
"""

import threading
import time

from whole_program.peers import E2E_DIR  # noqa: F401  (puts the harness on the path)
from whole_program.procfs import TreeCounters, process_kind, tree_memory

from harness.hub import NEW_MESSAGE, NO_NEW_MESSAGE, poll_reply  # noqa: E402
from harness.names import DASHBOARD_PATH  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

FRONT, MINIMISED = "front", "minimised"


def phase_at(minute):
    """The window's state `minute` minutes into a busy day."""
    return FRONT if minute < 2 or minute % 10 >= 8 else MINIMISED


def quiet_phase_at(minute):
    """The window's state `minute` minutes into a quiet day."""
    return MINIMISED if 5 <= minute < 35 else FRONT


class MessageSchedule:
    """New messages fall due every `every` seconds from `begin()`; each poll takes at most one."""

    def __init__(self, every):
        self.every = every  # None: no new message at all
        self._lock = threading.Lock()
        self._start = None
        self._closed = False
        self.served = []  # monotonic times of the replies that carried a new message

    def begin(self):
        with self._lock:
            self._start = time.monotonic()

    def close(self):
        """No message falls due any more (the end of the day)."""
        with self._lock:
            self._closed = True

    def answer(self, request):
        with self._lock:
            if request.is_poll and self._start is not None and not self._closed and self.every:
                due = int((time.monotonic() - self._start) // self.every)
                if due > len(self.served):
                    self.served.append(time.monotonic())
                    return poll_reply(NEW_MESSAGE)
        return poll_reply(NO_NEW_MESSAGE)


class Day:
    """One target's day: `start()`, then `set_phase_for(minute)` and `sample(minute)` once a minute."""

    def __init__(self, key, name, launcher, hub, display, poll_ms, every, phases=phase_at):
        self.key = key
        self.name = name
        self.phase_at = phases
        self.launcher = launcher
        self.hub = hub
        self.display = display
        self.schedule = MessageSchedule(every)
        self.poll_ms = poll_ms
        self.run = None
        self.wid = None
        self.phases = []  # (monotonic time, state)
        self.samples = []  # per minute: minute, rss_kib, pss_kib, processes, load average, CPU so far
        self.counters = TreeCounters(from_zero=True)  # the run starts after it
        self.errors = []

    def start(self, title):
        self.hub.reset()
        self.hub.poll_interval_ms = self.poll_ms
        self.hub.reload_delay_ms = 150
        for path in (DASHBOARD_PATH + "admin-ajax.php", "/admin-ajax.php"):
            self.hub.route(path, self.schedule.answer)
        # Two copies may share a title: this run's window is the one that was not there before.
        known = set(self.display.find_windows(title))
        self.run = self.launcher.start()
        self.wid = wait_until(lambda: next(iter(set(self.display.find_windows(title)) - known), None),
                              timeout=60, what=f"a new window named {title!r}")
        self.hub.wait_for_request(lambda r: r.is_poll, timeout=60)
        self.phases.append((time.monotonic(), FRONT))
        self.schedule.begin()

    def set_phase_for(self, minute):
        self.set_phase(self.phase_at(minute))

    def set_phase(self, state):
        if self.phases and self.phases[-1][1] == state:
            return
        try:
            if state == MINIMISED:
                self.display.minimise(self.wid)
            else:
                self.display.activate(self.wid)
        except Exception as error:  # a missed phase change is reported, the day goes on
            self.errors.append(f"{time.strftime('%H:%M:%S')} {state}: {error}")
            return
        self.phases.append((time.monotonic(), state))

    def sample(self, minute):
        infos = self.run.processes()
        memory = tree_memory([info.pid for info in infos])
        host = self.run.program_pid()
        self.counters.sample({info.pid: process_kind(info.pid, info.exe_name, host) for info in infos
                              if info.pid != self.run.process.pid})
        with open("/proc/loadavg") as f:
            load = f.read().split()[:3]
        self.samples.append({"minute": minute, "phase": self.phase_at(minute),
                             "rss_kib": memory.rss_kib, "pss_kib": memory.pss_kib,
                             "processes": memory.processes, "load": load, "running": self.run.is_running(),
                             "at": round(time.monotonic(), 3),
                             "cpu_ms": {kind: round(t["cpu_ms"], 1) for kind, t in self.counters.totals().items()}})
        return memory

    def state_at(self, when):
        state = None
        for at, phase in self.phases:
            if at > when:
                break
            state = phase
        return state

    def poll_intervals(self):
        """(seconds, state) between consecutive polls of one document, whole in one window state."""
        loads = [r.time for r in self.hub.dashboard_loads()]
        polls = [r.time for r in self.hub.polls()]
        changes = [at for at, _ in self.phases]
        out = []
        for before, after in zip(polls, polls[1:]):
            if any(before < t < after for t in loads) or any(before < t < after for t in changes):
                continue
            out.append((after - before, self.state_at(before)))
        return out
