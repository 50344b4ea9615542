"""Calls from documents under the internal page address: admitted through the local entry.

The start page has no script, so the cases that call from it have the probe evaluated in that
document's page world: at the top level by a GTK module of the harness (harness/page_script.py),
in every build; in frames by WebKit's remote inspector, which only a debug build keeps (that case
is skipped when the program offers no inspectable web view). The calls still travel the ordinary
transport and are judged by the address the engine reports for the frame. Whether a page can get
its own script into a local document is checked with neither.
"""

import pytest

from access.inspector import ENV_NAME, InspectorUnavailable, PageInspector, free_port
from access.probe import (HUB_ORIGIN, PROBE_JS, answers, js_calls, js_literal, mismatches, not_found, page,
                          refused, reports, serve_probe, wait_for_report)
from harness import page_script
from harness.names import APP_ID, DASHBOARD_PATH, HUB_HOST, PRODUCT_NAME
from harness.waiting import wait_until

pytestmark = pytest.mark.product_only("the internal page address and the access rules are the program's")

START_ADDRESS = "talvoro://localhost/"

LOCAL_CALLS = [
    ("is_permission_granted", "notification.is_permission_granted", {}, answers(True)),
    ("request_permission", "notification.request_permission", {}, answers("granted")),
    ("notify", "notification.notify", {"options": {"title": "Talvoro", "body": "dalla pagina locale"}},
     answers(None)),
    ("app.name", "app.name", {}, answers(PRODUCT_NAME)),
    ("app.identifier", "app.identifier", {}, answers(APP_ID)),
    ("list_channels", "notification.list_channels", {}, not_found("list_channels")),
    # An application operation from a local page skips the check and is simply not there.
    ("application operation", "frobnicate", {}, not_found("frobnicate")),
    ("unknown interface", "nosuch.op", {}, refused("nosuch.op")),
]


def inspect(launcher, hub):
    """Start the program with the inspector's HTTP server; (run, inspector connector)."""
    port = free_port()
    run = launcher.start(env={ENV_NAME: f"127.0.0.1:{port}"})

    def connect():
        # Once the dashboard is asked for, the web view exists: a listing without it stays so.
        hub.wait_for_request(method="GET", path=DASHBOARD_PATH, timeout=30)
        try:
            return PageInspector(port, timeout=5)
        except InspectorUnavailable as reason:
            pytest.skip(str(reason))
    return run, connect


def run_probe(inspector, label, table, frame_url=None):
    inspector.evaluate(PROBE_JS + "; undefined", frame_url)
    calls = js_calls([(name, call, args) for name, call, args, *_ in table])
    inspector.evaluate(f"window.__probeReportBase = {js_literal(HUB_ORIGIN)};"
                       f"probe.run({js_literal(label)}, {calls}); undefined", frame_url)


def test_the_start_page_in_the_main_window_calls_through_the_local_entry(launcher, hub, notification_server):
    hub.serve(DASHBOARD_PATH, page(f"location.href = {js_literal(START_ADDRESS)};"), host=HUB_HOST)
    calls = js_calls([(name, call, args) for name, call, args, *_ in LOCAL_CALLS])
    script = (f"{PROBE_JS}; window.__probeReportBase = {js_literal(HUB_ORIGIN)};"
              f"probe.run('start-page', {calls}, {{ extra: function () {{"
              f" return [document.title, document.body.innerText.trim()]; }} }});")
    run = launcher.start(env=page_script.environment(START_ADDRESS, script))

    report = wait_for_report(hub, "start-page", timeout=30)
    assert (report.href, report.shell, report.extra) == (START_ADDRESS, "object",
                                                         ["Talvoro Chat", "Avvio Talvoro Chat\u2026"])
    assert mismatches(report, {name: outcome for name, _, _, outcome in LOCAL_CALLS}) == []

    [note] = notification_server.wait_for_notifications(1)
    assert (note.app_name, note.summary, note.body) == (PRODUCT_NAME, "Talvoro", "dalla pagina locale")
    assert run.is_running(), run.describe()


# Frames of a hub page under the internal scheme: only the internal host, on no other port, is local and
# shows the start page; the host answers every other address of the scheme with its refusal.
# address -> (the frame's text, the outcome of its call)
FRAME_CASES = {
    "talvoro://localhost/riquadro": ("Avvio Talvoro Chat\u2026", answers(PRODUCT_NAME)),
    "talvoro://localhost:8080/": ("not served", refused("app.name")),
    "talvoro://altro/": ("not served", refused("app.name")),
}


def test_each_internal_frame_is_judged_by_its_own_address(launcher, hub):
    frames = "".join(f'<iframe src="{address}"></iframe>' for address in FRAME_CASES)
    hub.serve(DASHBOARD_PATH, page("", body=frames), host=HUB_HOST)
    serve_probe(hub)
    _, connect = inspect(launcher, hub)
    inspector = connect()
    wait_until(lambda: set(FRAME_CASES) <= set(inspector.frames().values()), timeout=30,
               what=lambda: f"the internal frames; frames now: {inspector.frames()}")

    for index, (address, (text, _)) in enumerate(FRAME_CASES.items()):
        assert inspector.evaluate("document.body.innerText.trim()", address) == text, address
        run_probe(inspector, f"frame-{index}", [("app.name", "app.name", {})], address)
    wrong = []
    for index, (address, (_, expected)) in enumerate(FRAME_CASES.items()):
        report = wait_for_report(hub, f"frame-{index}")
        if report.href != address:
            wrong.append(f"frame-{index}: address {report.href!r}, expected {address!r}")
        wrong += mismatches(report, {"app.name": expected})
    assert wrong == []


# ---- no page gets its own script into a local document ------------------------------

INTRUSION_SCRIPT = r"""
var ran = function (label) {
  return "javascript:void fetch('" + location.origin + "/fixture-report/probe?label=" + label +
    "', { method: 'POST', mode: 'no-cors', body: JSON.stringify({ label: '" + label +
    "', href: location.href, shell: typeof __SHELL__, results: {} }) })";
};
var frame = function (src) {
  return new Promise(function (resolve) {
    var element = document.createElement("iframe");
    element.onload = function () { resolve(element); };
    element.src = src;
    document.body.appendChild(element);
  });
};
var tries = {};
var attempt = function (what, step) {
  try { var value = step(); tries[what] = value === null ? "null" : typeof value; }
  catch (error) { tries[what] = error.name; }
};
Promise.all([frame("talvoro://localhost/"), frame("/control-frame")]).then(function (frames) {
  var local = frames[0], control = frames[1];
  attempt("contentDocument", function () { return local.contentDocument; });
  attempt("page API", function () { return local.contentWindow.__SHELL__; });
  attempt("eval", function () { return local.contentWindow.eval("1"); });
  attempt("location.href to javascript:", function () { local.contentWindow.location.href = ran("ran-location"); });
  attempt("src to javascript:", function () { local.src = ran("ran-src"); });
  // The same on a frame of the page's own origin must run: it shows the attempts above were real.
  attempt("control", function () { control.src = ran("ran-control"); });
  probe.report("intruder", { label: "intruder", href: location.href, shell: typeof __SHELL__, results: {},
                             extra: tries });
});
"""


def test_a_page_cannot_run_script_in_a_local_document(launcher, hub):
    serve_probe(hub)
    hub.serve(DASHBOARD_PATH, page(INTRUSION_SCRIPT), host=HUB_HOST)
    hub.serve("/control-frame", page(""), host=HUB_HOST)
    run = launcher.start()

    report = wait_for_report(hub, "intruder", timeout=30)
    assert report.extra == {"contentDocument": "null", "page API": "SecurityError", "eval": "SecurityError",
                            "location.href to javascript:": "undefined", "src to javascript:": "undefined",
                            "control": "undefined"}
    control = wait_for_report(hub, "ran-control")
    assert control.href == f"https://{HUB_HOST}/control-frame"
    # The local attempts were queued before the control, which has run: none of them ran.
    assert sorted(label for label in reports(hub) if label.startswith("ran-")) == ["ran-control"]
    assert run.is_running(), run.describe()
