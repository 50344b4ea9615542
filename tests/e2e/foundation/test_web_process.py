"""The dashboard comes back when the web content process dies."""

import signal

import pytest

from harness.hub import DASHBOARD_PATH
from harness.processes import signal_pids

SIGNALS = {"killed": signal.SIGKILL, "terminated": signal.SIGTERM}


@pytest.mark.product_only("MiniBrowser leaves the view of a dead web process empty")
@pytest.mark.parametrize("sig", SIGNALS.values(), ids=SIGNALS.keys())
def test_dashboard_reloads_after_the_web_process_dies(launcher, hub, display, sig):
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll)
    web = run.web_processes()
    assert web, f"no {sig.name} target: {run.processes()}"

    since = hub.mark()
    signal_pids([info.pid for info in web], sig)
    hub.wait_for_request(method="GET", path=DASHBOARD_PATH, since=since, timeout=30)
    hub.wait_for_request(lambda r: r.is_poll, since=since)
    assert run.is_running(), run.describe()
    display.wait_for_window(launcher.target.window_title)
