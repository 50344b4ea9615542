"""A hub page hides the main window and shows it again; the tray's open item brings back a hidden one."""

import threading

import pytest

from access.probe import answers, js_literal, page, serve_probe, wait_for_report
from harness.hub import Response
from harness.names import DASHBOARD_PATH, HUB_HOST, WINDOW_TITLE
from harness.waiting import wait_until

pytestmark = pytest.mark.product_only("the window operations are the program's")

OPEN_TEXT = "Apri Talvoro Chat"
GO_PATH = "/e2e-go/"

# Each step waits for the test's go-ahead (a request the hub holds open), makes its calls and reports.
# Promise callbacks and network answers still reach a page whose window is hidden.
STEPS_SCRIPT = f"""
var go = function (step) {{ return fetch({js_literal(GO_PATH)} + step, {{ method: "POST" }}); }};
var visible = function () {{ return __SHELL__.window.isVisible(); }};
var step = function (name, calls) {{
  return function () {{ return go(name).then(function () {{ return probe.run(name, calls); }}); }};
}};
Promise.resolve()
  .then(step("hide", {{ hide: function () {{ return __SHELL__.window.hide(); }} }}))
  .then(step("hidden", {{ visible: visible }}))
  .then(step("show", {{ show: function () {{ return __SHELL__.window.show(); }} }}))
  .then(step("shown", {{ visible: visible }}))
  .then(step("hide-again", {{ hide: function () {{ return __SHELL__.window.hide(); }} }}))
  .then(step("after-tray", {{ visible: visible }}));
"""


class GoAhead:
    """Holds the page's `go` requests until the test lets each step run."""

    def __init__(self, hub):
        self._events = {}
        self._lock = threading.Lock()
        for name in ("hide", "hidden", "show", "shown", "hide-again", "after-tray"):
            hub.route(GO_PATH + name, lambda request, name=name: self._answer(name))

    def _event(self, name):
        with self._lock:
            return self._events.setdefault(name, threading.Event())

    def _answer(self, name):
        self._event(name).wait(60)
        return Response(status=204)

    def let(self, name):
        self._event(name).set()


def mapped(display, wid):
    return display.geometry(wid).map_state == "IsViewable"


def test_a_hub_page_hides_and_shows_the_window(launcher, hub, display, watcher):
    serve_probe(hub)
    go = GoAhead(hub)
    hub.serve(DASHBOARD_PATH, page(STEPS_SCRIPT), host=HUB_HOST)
    run = launcher.start()
    wid = display.wait_for_window(WINDOW_TITLE)
    item = watcher.wait_for_item(pid=run.program_pid())

    go.let("hide")
    assert wait_for_report(hub, "hide", timeout=30).outcome("hide") == answers(None)
    wait_until(lambda: not display.find_windows(WINDOW_TITLE), timeout=10, what="the window to be unmapped")
    assert display.geometry(wid).map_state == "IsUnMapped"
    go.let("hidden")
    assert wait_for_report(hub, "hidden").outcome("visible") == answers(False)

    go.let("show")
    assert wait_for_report(hub, "show").outcome("show") == answers(None)
    assert display.wait_for_window(WINDOW_TITLE, timeout=10) == wid
    assert mapped(display, wid)
    go.let("shown")
    assert wait_for_report(hub, "shown").outcome("visible") == answers(True)

    # Hidden once more, the tray's open item brings the same window back.
    go.let("hide-again")
    assert wait_for_report(hub, "hide-again").outcome("hide") == answers(None)
    wait_until(lambda: not display.find_windows(WINDOW_TITLE), timeout=10, what="the window to be unmapped")
    watcher.choose(item, OPEN_TEXT)
    assert display.wait_for_window(WINDOW_TITLE, timeout=10) == wid
    go.let("after-tray")
    assert wait_for_report(hub, "after-tray").outcome("visible") == answers(True)
    assert run.is_running(), run.describe()
