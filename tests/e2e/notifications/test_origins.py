"""The bridge runs in every document and frame, but only pages the access rules admit get a notification."""

import pytest

from harness.hub import NEW_MESSAGE, poll_reply
from harness.names import DASHBOARD_PATH, HUB_HOST, OTHER_HOST

from harness.waiting import stays_true, wait_until

from .pages import html, page, reports, serve_at_dashboard, serve_dashboard_copy, wait_for_report

# A page's own host call, made to see the answer the page gets for its address.
PROBE_SCRIPT = """
window.tlvhProbe = function (name, call, args) {
  window.__SHELL__.core.invoke(call, args).then(
    function (value) {
      tlvhReport("probe", {name: name, outcome: "resolved", detail: JSON.stringify(value)});
    },
    function (error) { tlvhReport("probe", {name: name, outcome: "rejected", detail: String(error)}); });
};
"""


@pytest.mark.product_only("the bridge script and the access rules are the program's")
def test_page_of_another_host_gets_the_hooks_but_no_notification(launcher, hub, notification_server):
    # The dashboard address sends the window on to a copy of the dashboard on a host the rules
    # do not admit.
    hub.serve(DASHBOARD_PATH, "", host=HUB_HOST, status=302,
              headers=[("Location", f"https://{OTHER_HOST}{DASHBOARD_PATH}"), ("Cache-Control", "no-store")])
    serve_dashboard_copy(hub, OTHER_HOST, PROBE_SCRIPT + """
      tlvhProbe("notify", "notification.notify", {options: {title: "Sonda", body: "sonda"}});
    """)
    launcher.start()
    visit = wait_for_report(hub, "visit", host=OTHER_HOST)
    assert (visit["href"], visit["bridge"], visit["shell"]) == (
        f"https://{OTHER_HOST}{DASHBOARD_PATH}", "true", "object")
    probe = wait_for_report(hub, "probe", host=OTHER_HOST)
    assert (probe["outcome"], probe["detail"]) == (
        "rejected", "Command notification.notify not allowed by ACL")
    hub.wait_for_request(lambda r: r.is_poll, host=OTHER_HOST)

    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    # The copy behaves like the dashboard: its alert, its reload, its next polls.
    hub.wait_for_request(path="/alert-played", host=OTHER_HOST, since=since)
    reload = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, host=OTHER_HOST, since=since)
    hub.wait_for_request(lambda r: r.is_poll, since=reload.seq, count=2)
    assert wait_for_report(hub, "visit", since=reload.seq)["bridge"] == "true"

    assert notification_server.received() == []
    # Refused before the host's notifier: not even the server's capabilities were asked for.
    assert notification_server.method_calls() == []


# The top page holds a frame from another host first; once that frame has polled, a frame from the
# hub itself. Each frame polls its own admin-ajax.php, which always reports a new message.
FRAMES_TOP_SCRIPT = f"""
tlvhVisit({{name: "top"}});
var addFrame = function (src) {{
  var frame = document.createElement("iframe");
  frame.src = src;
  document.body.appendChild(frame);
}};
window.addEventListener("message", function (event) {{
  if (event.data === "polled:cross") {{
    addFrame("/frames/poll.html?name=same&polls=1");
  }}
}});
addFrame("https://{OTHER_HOST}/frames/poll.html?name=cross&polls=3");
"""

FRAME_SCRIPT = PROBE_SCRIPT + """
var params = new URLSearchParams(location.search);
var name = params.get("name"), polls = Number(params.get("polls"));
tlvhVisit({name: name});
tlvhProbe(name, "app.version", {});
var poll = function (left) {
  $.post("admin-ajax.php", {action: "tlvh_check_new_messages"}).always(function () {
    if (left > 1) {
      poll(left - 1);
    } else {
      tlvhReport("polled", {name: name});
      parent.postMessage("polled:" + name, "*");
    }
  });
};
poll(polls);
"""


@pytest.mark.product_only("the bridge script and the access rules are the program's")
def test_frame_polls_notify_only_from_the_hub_origin(launcher, hub, notification_server):
    serve_at_dashboard(hub, page("Talvoro Hub – Riquadri", FRAMES_TOP_SCRIPT, jquery=False))
    hub.route("/frames/poll.html", html(page("Riquadro", FRAME_SCRIPT)))
    hub.route("/frames/admin-ajax.php", poll_reply(NEW_MESSAGE))
    launcher.start()

    [cross_visit] = wait_frame_reports(hub, "visit", "cross")
    assert (cross_visit["href"].startswith(f"https://{OTHER_HOST}/"), cross_visit["bridge"],
            cross_visit["shell"]) == (True, "true", "object")
    wait_frame_reports(hub, "polled", "cross")
    assert len(hub.requests(path="/frames/admin-ajax.php", host=OTHER_HOST)) == 3

    # The hub's own frame starts only now.
    [same_visit] = wait_frame_reports(hub, "visit", "same")
    assert same_visit["bridge"] == "true"

    wait_frame_reports(hub, "polled", "same")
    [note] = notification_server.wait_for_notifications(1)
    assert (note.summary, note.body) == ("Talvoro", "Hai un nuovo messaggio in chat.")
    # The other host's three replies raised nothing: the one notification came after the hub's own poll
    # (both clocks are the system's monotonic one; the frame's poll can notify before the test looks).
    [same_poll] = hub.requests(path="/frames/admin-ajax.php", host=HUB_HOST)
    assert note.time > same_poll.time, (note, same_poll)
    # Anything late from the other frame would be here by now.
    assert stays_true(lambda: len(notification_server.received()) == 1, 0.5), notification_server.received()

    # Each frame is judged by its own address.
    probes = {q["name"]: (q["outcome"], q["detail"]) for q in reports(hub, "probe")}
    assert probes == {"cross": ("rejected", "Command app.version not allowed by ACL"),
                      "same": ("resolved", '"0.1.0"')}


def wait_frame_reports(hub, what, name):
    """The `what` reports of the frame called `name`, once there is one."""
    return wait_until(lambda: [q for q in reports(hub, what) if q.get("name") == name],
                      what=lambda: f"a {what!r} report of frame {name!r}; log:\n{hub.describe_log()}")
