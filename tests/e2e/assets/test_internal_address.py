"""What pages read from the internal page address with fetch().

The host answers every request there from the embedded table, with the start page for every
path, and allows reading by the origin of the window's top-level page only: a page shown in the
window reads the start page, a frame of another origin inside it does not.
"""

import pytest

from access.probe import js_literal, page, serve_probe, wait_for_report
from harness.names import DASHBOARD_PATH, HUB_HOST, OTHER_HOST, REPO_ROOT

pytestmark = pytest.mark.product_only("the internal page address is the program's")

START_PAGE = (REPO_ROOT / "src" / "index.html").read_text(encoding="utf-8")

# Every address ends at the start page.
ADDRESSES = [
    "talvoro://localhost",
    "talvoro://localhost/",
    "talvoro://localhost/index.html",
    "talvoro://localhost/dashboard-login/",
    "talvoro://localhost/index.html?x=1#y",
    "talvoro://localhost/con%20spazio",
    "talvoro://localhost/%E2%80%A6/",
    "talvoro://localhost/no/such/asset.css",
]

FETCH_JS = r"""
var read = function (address) {
  return function () {
    return fetch(address).then(function (response) {
      return response.text().then(function (text) {
        return { status: response.status, type: response.headers.get("Content-Type"), body: text };
      });
    });
  };
};
var readAll = function (addresses) {
  var calls = {};
  addresses.forEach(function (address) { calls[address] = read(address); });
  return calls;
};
"""


def reader_page(label, addresses, then="", body=""):
    return page(FETCH_JS + f"var done = probe.run({js_literal(label)}, readAll({js_literal(addresses)}));\n{then}",
                body=body)


# The hub page reads, lets its frame of another origin read, then sends the window to that origin.
HUB_THEN = f"""
var frameDone = new Promise(function (resolve) {{
  window.addEventListener("message", function (event) {{ if (event.data === "read") resolve(); }});
}});
Promise.all([done, frameDone]).then(function () {{ location.href = {js_literal(f"https://{OTHER_HOST}/reader")}; }});
"""
FRAME_THEN = 'done.then(function () { parent.postMessage("read", "*"); });'


def read_outcomes(report):
    """address -> (status, content type, whether the body is the start page) or the failure."""
    outcomes = {}
    for address in report.results:
        outcome = report.outcome(address)
        if outcome[0] == "resolved":
            value = outcome[1]
            outcomes[address] = (value["status"], value["type"], value["body"] == START_PAGE)
        else:
            outcomes[address] = outcome
    return outcomes


def test_pages_read_the_start_page_from_every_internal_address(launcher, hub):
    serve_probe(hub)
    hub.serve(DASHBOARD_PATH, reader_page("hub", ADDRESSES, HUB_THEN,
                                          body=f'<iframe src="https://{OTHER_HOST}/reader-frame"></iframe>'),
              host=HUB_HOST)
    hub.serve("/reader-frame", reader_page("other-frame", ADDRESSES[:2], FRAME_THEN), host=OTHER_HOST)
    hub.serve("/reader", reader_page("other-top", ADDRESSES[:2]), host=OTHER_HOST)
    run = launcher.start()

    top = wait_for_report(hub, "hub", timeout=30)
    # The ellipsis of the start page arrives intact.
    assert "Avvio Talvoro Chat\u2026" in START_PAGE
    assert read_outcomes(top) == {address: (200, "text/html", True) for address in ADDRESSES}

    # A frame of another origin inside the hub page is not allowed to read the answer.
    # (The host's answer names the top-level page's origin as the one allowed to read it.)
    frame = wait_for_report(hub, "other-frame")
    assert read_outcomes(frame) == {address: ("rejected", "TypeError: Load failed") for address in ADDRESSES[:2]}

    # Once that origin is the window's own top-level page, it reads the start page like any page.
    other_top = wait_for_report(hub, "other-top")
    assert read_outcomes(other_top) == {address: (200, "text/html", True) for address in ADDRESSES[:2]}

    # No read went to the network.
    assert [r.target for r in hub.requests() if "index.html" in r.target or "spazio" in r.target] == []
    assert run.is_running(), run.describe()
