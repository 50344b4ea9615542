"""The web process dies while the window's very first load is still waiting for the hub: nothing has
committed yet, so there is no page to reload. The window must still come back to the dashboard."""

import signal
import threading

import pytest

from harness import dashboard
from harness.hub import DASHBOARD_PATH, Response
from harness.processes import alive, signal_pids
from harness.waiting import wait_until

from .support import notify_once_more

pytestmark = pytest.mark.product_only("bringing the page back after a crash is the program's")


class HeldFirstLoad:
    """Answers the dashboard document, holding the first request until `release()`."""

    def __init__(self, hub):
        self._hub = hub
        self._released = threading.Event()
        self._lock = threading.Lock()
        self.requests = 0

    def release(self):
        self._released.set()

    def __call__(self, request):
        with self._lock:
            self.requests += 1
            first = self.requests == 1
        if first:
            self._released.wait(timeout=60)
        settings = {"pollMs": self._hub.poll_interval_ms, "reloadDelayMs": self._hub.reload_delay_ms,
                    "demo": False}
        return Response(body=dashboard.page(settings), headers=[("Cache-Control", "no-store")])


# SIGABRT is what a crash looks like here (see test_faults.py); SIGKILL is the out-of-memory killer.
@pytest.mark.parametrize("sig", [signal.SIGABRT, signal.SIGKILL], ids=["crashed", "killed"])
def test_web_process_dies_during_the_first_load(launcher, hub, notification_server, sig):
    held = HeldFirstLoad(hub)
    hub.route(DASHBOARD_PATH, held)
    try:
        run = launcher.start()
        first = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, timeout=30)
        wait_until(run.web_processes, timeout=10, what=lambda: f"a web process; {run.processes()}")
        doomed = [info.pid for info in run.web_processes()]
        signal_pids(doomed, sig)
        wait_until(lambda: not any(alive(pid) for pid in doomed), timeout=10, what="the web process to end")
    finally:
        # Only now may the held answer go: to a load that died with its process.
        held.release()

    # The window asks for the dashboard again and the page polls in a new web process.
    again = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, since=first.seq, timeout=30)
    hub.wait_for_request(lambda r: r.is_poll, since=again.seq, count=2, timeout=30)
    assert run.is_running(), run.describe()
    note = notify_once_more(hub, notification_server)
    assert note.sender_pid == run.program_pid()
