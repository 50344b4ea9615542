"""The host keeps the engine's memory-pressure monitor thread unless the user switches it off.

The thread polls /proc/meminfo, /proc/zoneinfo and the cgroup files a byte per read every few
seconds, which is most of an idle host's system calls. Setting WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR=1
in the program would remove it, but WebKitGTK 2.50 then also starts every web and network process
without its pressure handler (memory-pressure settings are ignored), and nothing in the tree frees
memory under pressure any more (bench/memory_pressure). A user who sets the variable gets what they
chose; any other value leaves the monitor on.

The monitor is a thread named "MemoryPressureMonitor" (WTF hands the kernel its last 15 characters)
that holds /proc/meminfo open between its polls."""

import os
import time

import pytest

MONITOR_THREAD = "MemoryPressureMonitor"[-15:]
MONITOR_FILES = ("/proc/meminfo", "/proc/zoneinfo")
# The monitor sleeps 5 s before its first poll when memory is plentiful.
QUIET_S = 12

CASES = {
    "default": ({}, True),
    "user-disabled": ({"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR": "1"}, False),
    "user-other-value": ({"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR": "0"}, True),
}


def thread_names(pid):
    names = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                names.append(f.read().strip())
        except FileNotFoundError:
            pass
    return names


def open_files(pid):
    targets = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            targets.add(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except FileNotFoundError:
            pass
    return targets


@pytest.mark.product_only("the program's own environment is what is checked")
@pytest.mark.parametrize("env, monitor_expected", CASES.values(), ids=CASES.keys())
def test_the_memory_monitor_runs_unless_the_user_turns_it_off(launcher, hub, env, monitor_expected):
    run = launcher.start(env=env)
    hub.wait_for_request(lambda r: r.is_poll)
    time.sleep(QUIET_S)
    pid = run.program_pid()
    assert pid and run.is_running(), run.describe()
    names = thread_names(pid)
    polled = sorted(set(MONITOR_FILES) & open_files(pid))
    if monitor_expected:
        assert MONITOR_THREAD in names, names
        assert polled, "the monitor thread runs but holds none of its files open"
    else:
        assert MONITOR_THREAD not in names, names
        assert not polled, f"the host holds {polled} open"
    # The page goes on either way: the dashboard still polls.
    since = hub.mark()
    hub.wait_for_request(lambda r: r.is_poll, since=since)
