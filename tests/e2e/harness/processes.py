"""Process bookkeeping read from /proc: trees, groups, command lines, ending by PID."""

import os
import signal
import time
from dataclasses import dataclass


@dataclass(frozen=True)
class ProcInfo:
    pid: int
    ppid: int
    pgid: int
    comm: str
    cmdline: tuple

    @property
    def exe_name(self):
        return os.path.basename(self.cmdline[0]) if self.cmdline else self.comm


def _read_info(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read().decode("utf-8", "replace")
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            raw = f.read()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None
    # The command name sits in parentheses and may itself contain them.
    close = stat.rfind(")")
    comm = stat[stat.find("(") + 1:close]
    fields = stat[close + 2:].split()
    state = fields[0]
    if state == "Z":
        return None
    cmdline = tuple(part.decode("utf-8", "replace") for part in raw.split(b"\0") if part)
    return ProcInfo(pid=pid, ppid=int(fields[1]), pgid=int(fields[2]), comm=comm, cmdline=cmdline)


def all_processes():
    infos = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            info = _read_info(int(entry))
            if info is not None:
                infos.append(info)
    return infos


def descendants(root_pid):
    """Living descendants of `root_pid` (not the root itself), parents before children."""
    infos = all_processes()
    children = {}
    for info in infos:
        children.setdefault(info.ppid, []).append(info)
    found, queue = [], [root_pid]
    while queue:
        for child in children.get(queue.pop(0), []):
            found.append(child)
            queue.append(child.pid)
    return found


def group_members(pgid):
    return [info for info in all_processes() if info.pgid == pgid]


def alive(pid):
    return _read_info(pid) is not None


def signal_pids(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def end_processes(pids, grace=2.0):
    """SIGTERM, then SIGKILL whatever still lives after `grace` seconds."""
    pids = [pid for pid in pids if pid != os.getpid()]
    signal_pids(pids, signal.SIGTERM)
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline and any(alive(pid) for pid in pids):
        time.sleep(0.02)
    signal_pids([pid for pid in pids if alive(pid)], signal.SIGKILL)
