"""A minimised window, one covered by another window and one hidden through the page API keep the
dashboard's poll cadence.

The engine aligns the timers of a page it considers hidden (window minimised or unmapped) to whole
seconds past their due time, so a 1 s poll comes every 2 s; the program switches that off for its
window. A covered window is not hidden to WebKitGTK on X11; the case keeps it that way.
"""

import statistics
import threading
import time

import pytest

from harness.hub import Response
from harness.names import DASHBOARD_PATH, WINDOW_TITLE
from harness.waiting import wait_until
from recovery.support import describe_intervals, poll_intervals

pytestmark = pytest.mark.product_only("the window and its page API are the program's")

HIDE_PATH = "/e2e-hide"
# Hides the window through the page API once the test lets it.
HIDE_SCRIPT = f"""<script>
fetch({HIDE_PATH!r}, {{cache: "no-store"}}).then(function (r) {{ return r.text(); }})
  .then(function (text) {{ if (text === "hide") return __SHELL__.window.hide(); }});
</script>"""
PHASE_SECONDS = 60
COVER_TITLE = "e2e cover"


def serve_dashboard_with_hide(hub, let_hide):
    def dashboard(request):
        response = hub._answer_dashboard(request)
        body = response.body if isinstance(response.body, str) else response.body.decode("utf-8")
        response.body = body.replace("</body>", HIDE_SCRIPT + "</body>", 1)
        return response

    def hide(request):
        let_hide.wait(PHASE_SECONDS * 4)
        return Response(body="hide", content_type="text/plain")

    hub.route(DASHBOARD_PATH, dashboard, scheme="https")
    hub.route(HIDE_PATH, hide)


def phase(hub, seconds):
    start = time.monotonic()
    time.sleep(seconds)
    return poll_intervals(hub, start, time.monotonic())


@pytest.mark.timeout(300)
def test_minimised_and_hidden_windows_keep_their_pace(launcher, hub, display, wm, watcher):
    hub.poll_interval_ms = 1000
    let_hide = threading.Event()
    serve_dashboard_with_hide(hub, let_hide)
    run = launcher.start()
    wid = display.wait_for_window(WINDOW_TITLE)
    watcher.wait_for_item(pid=run.program_pid())
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    front = phase(hub, 20)

    display.minimise(wid)
    wait_until(lambda: display.is_minimised(wid), timeout=10)
    minimised = phase(hub, PHASE_SECONDS)

    display.activate(wid)
    wait_until(lambda: not display.is_minimised(wid), timeout=10)
    cover, _ = display.spawn_helper_window(COVER_TITLE, 1600, 1000)
    try:
        covered = phase(hub, PHASE_SECONDS / 2)
    finally:
        cover.kill()
        cover.wait(timeout=10)
    let_hide.set()
    wait_until(lambda: not display.find_windows(WINDOW_TITLE), timeout=15, what="the window hidden")
    assert not display.is_minimised(wid)
    hidden = phase(hub, PHASE_SECONDS)

    summary = (f"front {describe_intervals(front)}; minimised {describe_intervals(minimised)}; "
               f"covered {describe_intervals(covered)}; hidden {describe_intervals(hidden)}")
    assert len(front) >= 10 and len(minimised) >= 40 and len(covered) >= 20 and len(hidden) >= 40, summary
    pace = statistics.median(front)
    # Throttled, a 1 s poll comes every 2 s; the margin is for a busy machine, not for throttling.
    assert statistics.median(minimised) <= pace * 1.15, summary
    assert statistics.median(covered) <= pace * 1.15, summary
    assert statistics.median(hidden) <= pace * 1.15, summary
    assert statistics.fmean(minimised) <= statistics.fmean(front) * 1.15, summary
    assert statistics.fmean(hidden) <= statistics.fmean(front) * 1.15, summary
