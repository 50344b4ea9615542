"""Poll replies of the dashboard become desktop notifications: which do, how many, in which window state."""

import pytest

from harness.hub import JSON_TYPE, NEW_MESSAGE, NO_NEW_MESSAGE, poll_reply
from harness.names import APP_ID, DASHBOARD_PATH, HUB_HOST, PRODUCT_NAME, WINDOW_TITLE
from harness.processes import end_processes
from harness.waiting import stays_true, wait_until


from .pages import reports, serve_dashboard_copy, wait_for_report

TITLE = "Talvoro"
BODY = "Hai un nuovo messaggio in chat."


def assert_bridge_notification(note, run):
    assert (note.app_name, note.summary, note.body) == (PRODUCT_NAME, TITLE, BODY)
    assert (note.hints.get("suppress-sound"), note.hint_types.get("suppress-sound")) == (True, "b")
    assert note.hints.get("desktop-entry") == APP_ID
    # A new notification each time, with the server's default (short) display time, no image, no buttons.
    assert (note.replaces_id, note.expire_timeout, note.app_icon, note.actions) == (0, -1, "", [])
    assert note.sender_pid == run.program_pid()


def wait_for_polls_after_reload(hub, since, polls=2):
    """Wait for the dashboard's reload after `since` and `polls` polls of the new document."""
    reload = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, since=since)
    hub.wait_for_request(lambda r: r.is_poll, since=reload.seq, count=polls)
    return reload


@pytest.mark.product_only("the bridge script is the program's")
def test_new_message_reply_raises_one_notification(launcher, hub, notification_server):
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll)

    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    beacon = hub.wait_for_request(path="/alert-played", since=since)
    # The dashboard reloads and polls again: by then the bridge has had its say.
    reload = wait_for_polls_after_reload(hub, since)

    [note] = notification_server.wait_for_notifications(1)
    assert len(notification_server.received()) == 1
    assert_bridge_notification(note, run)

    # The dashboard's own handling ran as before: the document that got the reply played its
    # alert (the beacon travels on its own, so it may reach the hub after the reload) and
    # reloaded, and the new document has the bridge again.
    assert beacon.text == "visit=1"
    visit = wait_for_report(hub, "visit", since=reload.seq)
    assert (visit["count"], visit["bridge"], visit["shell"]) == ("2", "true", "object")
    # The beacon goes out before play() settles; only the outcome says the operator heard the alert.
    wait_for_report(hub, "audio", since=since)
    assert alert_outcomes(hub, since) == [("1", "played", None)]


def alert_outcomes(hub, since):
    """(visit, outcome, rejection name) of each alert the dashboard played after `since`."""
    return [(q["visit"], q["outcome"], q.get("reason")) for q in reports(hub, "audio", since)]


@pytest.mark.product_only("the web view's autoplay policy is the program's")
def test_the_alert_plays_in_every_reloaded_document(launcher, hub, notification_server):
    # Each new message arrives in a document that the dashboard has just reloaded by itself, with
    # no user gesture in it: the alert must play there all the same.
    launcher.start()
    hub.wait_for_request(lambda r: r.is_poll)
    since = hub.mark()
    for count in (1, 2, 3):
        taken = hub.mark()
        hub.push_poll_reply(NEW_MESSAGE)
        notification_server.wait_for_notifications(count)
        wait_for_polls_after_reload(hub, taken)
    wait_until(lambda: len(reports(hub, "audio", since)) == 3, what=lambda: reports(hub, "audio", since))
    assert alert_outcomes(hub, since) == [(visit, "played", None) for visit in ("1", "2", "3")]


# Replies that must not notify (the dashboard does not reload on them either), then replies that
# must, each with the number of notifications it adds.
REPLIES = [
    ("success-false", {"success": False, "data": {"new": True}}, 0),
    ("new-false", NO_NEW_MESSAGE, 0),
    ("new-zero", {"success": True, "data": {"new": 0}}, 0),
    ("new-null", {"success": True, "data": {"new": None}}, 0),
    ("new-empty-text", {"success": True, "data": {"new": ""}}, 0),
    ("new-missing", {"success": True, "data": {}}, 0),
    ("data-missing", {"success": True}, 0),
    ("data-null", {"success": True, "data": None}, 0),
    ("data-text", {"success": True, "data": "new"}, 0),
    ("html-error-page", poll_reply("<!doctype html><title>Errore</title><h1>500</h1>", status=500), 0),
    ("bare-zero", poll_reply("0"), 0),
    ("bare-minus-one", poll_reply("-1"), 0),
    ("invalid-json", poll_reply('{"success": true, "data": {"new": tru', content_type=JSON_TYPE), 0),
    ("empty-body", poll_reply("", content_type=JSON_TYPE), 0),
    ("json-null", poll_reply("null", content_type=JSON_TYPE), 0),
    ("json-list", [{"success": True, "data": {"new": True}}], 0),
    # The status is not looked at: jQuery treats 500 as a failure, the bridge reads the body anyway.
    ("new-true-status-500", poll_reply(NEW_MESSAGE, status=500), 1),
    ("new-one", {"success": True, "data": {"new": 1}}, 1),
    ("new-text", {"success": True, "data": {"new": "sì"}}, 1),
    ("extra-members", {"success": True, "data": {"new": True, "count": 3}, "x": None}, 1),
]


# Errors that reach the page's global handlers, reported.
ERROR_WATCH_SCRIPT = """
window.addEventListener("error", function (event) {
  tlvhReport("page-error", {kind: "error", message: String(event.message)});
});
window.addEventListener("unhandledrejection", function (event) {
  tlvhReport("page-error", {kind: "rejection", message: String(event.reason)});
});
"""


@pytest.mark.product_only("the bridge script is the program's")
@pytest.mark.timeout(180)  # twenty rows, each ending in a quiet second
def test_each_reply_kind_notifies_or_not(launcher, hub, notification_server):
    hub.poll_interval_ms = 150
    serve_dashboard_copy(hub, HUB_HOST, ERROR_WATCH_SCRIPT)
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll)

    # Each row is counted from a quiet desktop to a quiet desktop, so a late notification is blamed
    # on the row whose reply raised it, never on the next one.
    wrong = []
    before = len(notification_server.received_when_quiet())
    for name, reply, adds in REPLIES:
        hub.push_poll_reply(reply)
        wait_until(lambda: hub.pending_poll_replies() == 0, what=f"the poll that takes {name!r}")
        taken = hub.mark()
        # Two more polls of the page (of the reloaded document, when the dashboard saw a new
        # message): the reply has been read and the page keeps polling.
        hub.wait_for_request(lambda r: r.is_poll, since=taken, count=2)
        after = len(notification_server.received_when_quiet())
        if after - before != adds:
            wrong.append(f"{name}: {after - before} notification(s), expected {adds}")
        before = after
    assert not wrong, "\n".join(wrong)
    for note in notification_server.received():
        assert_bridge_notification(note, run)
    # The bridge put no error into the page.
    assert reports(hub, "page-error") == []


@pytest.mark.product_only("the bridge script is the program's")
def test_two_quick_replies_raise_two_notifications(launcher, hub, notification_server):
    # Two polls in flight at once, each answered late with a new message, both before the reload.
    hub.poll_interval_ms = 100
    hub.reload_delay_ms = 2000
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll)

    since = hub.mark()
    hub.push_poll_reply(poll_reply(NEW_MESSAGE, delay=0.8), poll_reply(NEW_MESSAGE, delay=0.8))
    notes = notification_server.wait_for_notifications(2)
    reload = wait_for_polls_after_reload(hub, since)
    # Both replies reached the page before its reload: the dashboard played its alert twice.
    assert len(hub.requests(path="/alert-played", since=since)) == 2
    assert all(r.seq < reload.seq for r in hub.requests(path="/alert-played", since=since))
    assert len(notification_server.received()) == 2
    assert len({note.id for note in notes}) == 2
    for note in notes:
        assert_bridge_notification(note, run)


HIDE_SCRIPT = """
window.__SHELL__.window.hide().then(
  function () { tlvhReport("hidden", {outcome: "hidden"}); },
  function (error) { tlvhReport("hidden", {outcome: "refused", error: String(error)}); });
"""


def stacking_order(display):
    """Client windows from bottom to top, as the window manager stacks them."""
    out = display.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(word.strip(","), 16) for word in out.partition("#")[2].split()]


@pytest.fixture
def cover(display, wm):
    """Another ordinary window over ours (opened by calling it); closed again after the test."""
    processes = []

    def open_window():
        process, wid = display.spawn_helper_window("Altra finestra", 1600, 1000)
        processes.append(process)
        display.activate(wid)
        return wid

    yield open_window
    end_processes([process.pid for process in processes])
    for process in processes:
        process.wait(timeout=10)


@pytest.mark.product_only("the bridge script is the program's")
def test_notifies_while_covered_and_while_hidden(launcher, hub, notification_server, display, cover, watcher):
    run = launcher.start()
    window = display.wait_for_window(WINDOW_TITLE)
    watcher.wait_for_item(pid=run.program_pid())
    hub.wait_for_request(lambda r: r.is_poll)

    # Another window over ours, with the focus.
    other = cover()
    assert display.active_window() == other
    order = stacking_order(display)
    assert order.index(other) > order.index(window), order

    # The reloaded dashboard hides the window from the page, as the access rules allow.
    serve_dashboard_copy(hub, HUB_HOST, HIDE_SCRIPT)
    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    [covered] = notification_server.wait_for_notifications(1)
    assert_bridge_notification(covered, run)
    assert display.active_window() == other

    hidden = wait_for_report(hub, "hidden", since=since)
    assert hidden["outcome"] == "hidden", hidden
    wait_until(lambda: display.geometry(window).map_state != "IsViewable", what="the window to be hidden")
    assert stays_true(lambda: display.geometry(window).map_state != "IsViewable", 0.3)
    assert not display.is_minimised(window)

    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    notes = notification_server.wait_for_notifications(2)
    assert_bridge_notification(notes[1], run)
    wait_for_polls_after_reload(hub, since, polls=1)
    assert len(notification_server.received()) == 2
    assert display.geometry(window).map_state != "IsViewable"
    assert len(reports(hub, "hidden")) == 2
