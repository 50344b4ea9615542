"""The main window sent to the internal page address shows the embedded start page.

A hub page navigates the top level there. The start page has no script to report with, so the
window's pixels tell: the near-black field with one small, centred grey-violet line. The hub sees
nothing of it: the internal address never reaches the network.
"""

import pytest

from access.probe import js_literal
from assets.screen import grab, shows_the_field, start_page_problems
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
