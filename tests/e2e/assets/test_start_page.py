"""The main window sent to the internal page address shows the embedded start page, and sent to any
other address of the internal scheme shows the host's refusal.

A hub page navigates the top level there. The start page has no script to report with, so the
window's pixels tell: the near-black field with one small, centred grey-violet line. The hub sees
nothing of it: the internal address never reaches the network. A refused document reports what it
shows through a script the harness evaluates in it (harness/page_script.py).
"""

import pytest

from access.probe import HUB_ORIGIN, PROBE_JS, js_calls, js_literal, refused, wait_for_report
from assets.screen import grab, shows_the_field, start_page_problems
from harness import page_script
from harness.names import DASHBOARD_PATH, HUB_HOST, WINDOW_TITLE
from harness.waiting import wait_until

pytestmark = pytest.mark.product_only("the internal page address is the program's")

LEAVING_PAGE = """<!doctype html>
<meta charset="utf-8">
<title>Talvoro Hub – Dashboard</title>
<style>html, body {{ margin: 0; height: 100%; background: #ffffff; }}</style>
<p>Si parte per l'indirizzo interno.</p>
<script>
window.addEventListener("load", function () {{
  fetch("/fixture-report/leaving", {{ method: "POST" }}).finally(function () {{ location.href = {address}; }});
}});
</script>
"""

ADDRESSES = {
    "root": "talvoro://localhost/",
    "dashboard-path": "talvoro://localhost/dashboard-login/",
    "query-and-fragment": "talvoro://localhost/index.html?x#y",
}


@pytest.mark.parametrize("address", ADDRESSES.values(), ids=ADDRESSES.keys())
def test_top_level_navigation_shows_the_start_page(launcher, hub, display, address):
    hub.serve(DASHBOARD_PATH, LEAVING_PAGE.format(address=js_literal(address)), host=HUB_HOST)
    run = launcher.start()
    wid = display.wait_for_window(WINDOW_TITLE)
    leaving = hub.wait_for_request(path="/fixture-report/leaving", timeout=30)

    wait_until(lambda: shows_the_field(grab(display, wid)), timeout=30,
               what="the window to show the start page's field")
    # The text may come a frame after the field.
    problems = []
    wait_until(lambda: not problems.append(start_page_problems(grab(display, wid))) and not problems[-1],
               timeout=15, what=lambda: f"the start page's look; last seen: {problems[-1]}")
    # The window keeps the program's title, and nothing of the start page came from the network.
    assert display.window_name(wid) == WINDOW_TITLE
    assert hub.requests(since=leaving.seq) == []
    assert run.is_running(), run.describe()


# Every other address of the internal scheme: another port, another host, a name under the host.
REFUSED = {
    "other-port": "talvoro://localhost:8080/",
    "other-host": "talvoro://altro/",
    "name-under-the-host": "talvoro://sub.localhost/",
}


@pytest.mark.parametrize("address", REFUSED.values(), ids=REFUSED.keys())
def test_other_internal_addresses_are_refused(launcher, hub, address):
    hub.serve(DASHBOARD_PATH, LEAVING_PAGE.format(address=js_literal(address)), host=HUB_HOST)
    script = (f"{PROBE_JS}; window.__probeReportBase = {js_literal(HUB_ORIGIN)};"
              f"probe.run('refused', {js_calls([('app.name', 'app.name', {})])}, {{ extra: function () {{"
              f" return [document.contentType, document.body.innerText.trim()]; }} }});")
    run = launcher.start(env=page_script.environment(address, script))

    report = wait_for_report(hub, "refused", timeout=30)
    # The host's refusal, not its start page; and the document it leaves there is no page of the host's.
    assert (report.href, report.extra) == (address, ["text/plain", "not served"])
    assert report.outcome("app.name") == refused("app.name")
    assert run.is_running(), run.describe()
