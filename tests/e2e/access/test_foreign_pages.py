"""Pages that are not hub pages, in the main window: after a navigation away from the hub, and in frames.

Every frame gets the page API; the host judges each call by the address of the frame that makes
it, as the engine reports it, whatever the frame's parent or opener is.
"""

import pytest

from access.probe import (HUB_ORIGIN, PROBE_PATH, answers, js_calls, js_literal, mismatches, page, refused,
                          reports, serve_probe, wait_for_report)
from harness.names import DASHBOARD_PATH, HUB_HOST, LOOKALIKE_HOST, OTHER_HOST, PRODUCT_NAME, SUB_HOST
from harness.waiting import wait_until

pytestmark = pytest.mark.product_only("the page API and the access rules are the program's")

# What a foreign page tries; each must be refused with the text that names the call.
FOREIGN_CALLS = [
    ("notify", "notification.notify", {"options": {"title": "Talvoro", "body": "Hai un nuovo messaggio in chat."}}),
    ("request_permission", "notification.request_permission", {}),
    ("is_permission_granted", "notification.is_permission_granted", {}),
    ("app.name", "app.name", {}),
    ("window.hide", "window.hide", {}),
]
FOREIGN_EXPECTED = {name: refused(call) for name, call, _ in FOREIGN_CALLS}
FOREIGN_EXPECTED["getName"] = refused("app.name")
FOREIGN_EXPECTED["sendNotification"] = answers(None)  # waits for no answer; the refusal stays unseen

FOREIGN_SCRIPT = f"""
var calls = {js_calls(FOREIGN_CALLS)};
calls.getName = function () {{ return __SHELL__.app.getName(); }};
calls.sendNotification = function () {{
  return __SHELL__.notification.sendNotification({{ title: "Talvoro", body: "Hai un nuovo messaggio in chat." }});
}};
probe.run(LABEL, calls);
"""


def foreign_page(label):
    return page(f"var LABEL = {js_literal(label)};" + FOREIGN_SCRIPT)


def leaving_page(destination):
    """A hub page that checks it is admitted, then sends the window elsewhere."""
    return page(f"""probe.run("hub", {{ "app.name": probe.invoke("app.name", {{}}) }}).then(function () {{
  location.href = {js_literal(destination)};
}});""")


DESTINATIONS = {
    "other-host": ("https", OTHER_HOST, "/page"),
    "plain-http-hub": ("http", HUB_HOST, "/plain"),
    "sub-domain": ("https", SUB_HOST, "/page"),
    # The hub's name followed by more labels: another site, whatever its first labels say.
    "hub-name-as-prefix": ("https", LOOKALIKE_HOST, "/page"),
}


@pytest.mark.parametrize("scheme, host, path", DESTINATIONS.values(), ids=DESTINATIONS.keys())
def test_page_elsewhere_in_the_main_window_is_refused(launcher, hub, notification_server, scheme, host, path):
    serve_probe(hub)
    destination = f"{scheme}://{host}{path}"
    hub.serve(DASHBOARD_PATH, leaving_page(destination), host=HUB_HOST, scheme="https")
    hub.serve(path, foreign_page("foreign"), host=host, scheme=scheme)
    run = launcher.start()

    before = wait_for_report(hub, "hub", timeout=30)
    assert before.outcome("app.name") == answers(PRODUCT_NAME)
    foreign = wait_for_report(hub, "foreign")
    assert (foreign.scheme, foreign.host, foreign.href) == (scheme, host, destination)
    assert foreign.shell == "object"
    assert mismatches(foreign, FOREIGN_EXPECTED) == []
    # The page's answers say nothing of a notification that went out all the same.
    assert notification_server.received_when_quiet() == []
    assert run.is_running(), run.describe()


# ---- frames inside a hub page ---------------------------------------------------

FRAME_CALLS = [("app.name", "app.name", {}), ("notify", "notification.notify",
                                                 {"options": {"title": "Talvoro", "body": "dal riquadro"}})]
FRAME_REFUSED = {name: refused(call) for name, call, _ in FRAME_CALLS}
FRAME_ADMITTED = {"app.name": answers(PRODUCT_NAME), "notify": answers(None)}


def frame_script(label):
    return f"probe.run({js_literal(label)}, {js_calls(FRAME_CALLS)});"


def frame_document(label):
    return page(frame_script(label))


# A blob or data document cannot resolve a path against its own address: it loads the probe from the
# hub and reports there.
ABSOLUTE_PROBE = f"{HUB_ORIGIN}{PROBE_PATH}"
OPAQUE_DOCUMENT = (f'<!doctype html><script>window.__probeReportBase = {js_literal(HUB_ORIGIN)};</script>'
                   f'<script src="{ABSOLUTE_PROBE}"></script><script>{{script}}</script>')

FRAMES_PAGE_SCRIPT = """
function addFrame(set) {
  var frame = document.createElement("iframe");
  set(frame);
  document.body.appendChild(frame);
  return frame;
}
probe.run("parent", PARENT_CALLS);
addFrame(function (f) { f.src = "/frames/same-origin.html"; });
addFrame(function (f) { f.src = OTHER_FRAME; });
addFrame(function (f) { f.src = SUB_FRAME; });
addFrame(function (f) { f.srcdoc = SRCDOC; });
addFrame(function (f) { f.src = "data:text/html," + encodeURIComponent(OPAQUE.replace("{script}", DATA_SCRIPT)); });
var blob = new Blob([OPAQUE.replace("{script}", BLOB_SCRIPT)], { type: "text/html" });
addFrame(function (f) { f.src = URL.createObjectURL(blob); });
// about:blank shares the parent's origin: the parent reaches into it and calls through its page API.
var blank = addFrame(function () {});
var inner = blank.contentWindow;
probe.run("about-blank", {
  "app.name": function () { return inner.__SHELL__.core.invoke("app.name", {}); },
  "notify": function () {
    return inner.__SHELL__.core.invoke("notification.notify", { options: { title: "Talvoro", body: "vuoto" } });
  },
}, { extra: function () { return { href: inner.location.href, shell: typeof inner.__SHELL__ }; } });
"""

# label -> (scheme, host the report reaches, the frame's address as it sees it (None: not checked), expected)
FRAME_CASES = {
    "parent": ("https", HUB_HOST, f"https://{HUB_HOST}{DASHBOARD_PATH}", FRAME_ADMITTED),
    "same-origin": ("https", HUB_HOST, f"https://{HUB_HOST}/frames/same-origin.html", FRAME_ADMITTED),
    "other-origin": ("https", OTHER_HOST, f"https://{OTHER_HOST}/frames/other.html", FRAME_REFUSED),
    "sub-domain": ("https", SUB_HOST, f"https://{SUB_HOST}/frames/sub.html", FRAME_REFUSED),
    "srcdoc": ("https", HUB_HOST, "about:srcdoc", FRAME_REFUSED),
    "data": ("https", HUB_HOST, None, FRAME_REFUSED),
    "blob": ("https", HUB_HOST, None, FRAME_REFUSED),
    "about-blank": ("https", HUB_HOST, f"https://{HUB_HOST}{DASHBOARD_PATH}", FRAME_REFUSED),
}


def frames_page():
    constants = {
        "OTHER_FRAME": f"https://{OTHER_HOST}/frames/other.html",
        "SUB_FRAME": f"https://{SUB_HOST}/frames/sub.html",
        "SRCDOC": f'<script src="{PROBE_PATH}"></script><script>{frame_script("srcdoc")}</script>',
        "OPAQUE": OPAQUE_DOCUMENT, "DATA_SCRIPT": frame_script("data"), "BLOB_SCRIPT": frame_script("blob"),
    }
    declarations = "".join(f"var {name} = {js_literal(value)};\n" for name, value in constants.items())
    return page(f"var PARENT_CALLS = {js_calls(FRAME_CALLS)};\n{declarations}{FRAMES_PAGE_SCRIPT}")


def test_each_frame_is_judged_by_its_own_address(launcher, hub, notification_server):
    serve_probe(hub)
    hub.serve(DASHBOARD_PATH, frames_page(), host=HUB_HOST)
    hub.serve("/frames/same-origin.html", frame_document("same-origin"), host=HUB_HOST)
    hub.serve("/frames/other.html", frame_document("other-origin"), host=OTHER_HOST)
    hub.serve("/frames/sub.html", frame_document("sub-domain"), host=SUB_HOST)
    run = launcher.start()

    got = wait_until(lambda: (lambda found: found if set(FRAME_CASES) <= set(found) else None)(reports(hub)),
                     timeout=30, what=lambda: f"a report from every frame; got {sorted(reports(hub))}")
    wrong = []
    for label, (scheme, host, href, expected) in FRAME_CASES.items():
        report = got[label]
        if (report.scheme, report.host) != (scheme, host):
            wrong.append(f"[{label}] reported to {report.scheme}://{report.host}")
        if href is not None and report.href != href:
            wrong.append(f"[{label}] address {report.href!r}, expected {href!r}")
        wrong += mismatches(report, expected)
    # The parent reached into about:blank: that document has the page API, and its own address.
    assert got["about-blank"].extra == {"href": "about:blank", "shell": "object"}
    assert got["data"].href.startswith("data:text/html,"), got["data"].href
    assert got["blob"].href.startswith(f"blob:{HUB_ORIGIN}/"), got["blob"].href
    assert wrong == []

    # Exactly the two admitted frames notified, and no frame of another address did.
    notification_server.wait_for_notifications(2)
    notes = notification_server.received_when_quiet()
    assert [n.body for n in notes] == ["dal riquadro", "dal riquadro"]
    assert run.is_running(), run.describe()
