"""The tray entry over StatusNotifierItem and dbusmenu, against a recording watcher.

The watcher plays the notification area: the entry registers with it, it
reads the entry's properties and menu as a panel would, and it chooses menu
items with the Event a panel sends. The window cases run under openbox,
which decides what is in front and what is minimised.
"""

import json
import threading

import pytest

from harness.hub import NEW_MESSAGE, Response
from harness.names import APP_ID, DASHBOARD_PATH, HUB_HOST, PRODUCT_NAME, WINDOW_TITLE
from harness.waiting import stays_true, wait_until
from notifications.pages import serve_dashboard_copy, wait_for_report
from peers.sni_watcher import StatusNotifierWatcher

pytestmark = pytest.mark.product_only("the tray entry is the program's; MiniBrowser has none")

OPEN_TEXT = "Apri Talvoro Chat"
QUIT_TEXT = "Esci"


def start_with_entry(launcher, display, watcher):
    """Start the program; return the run, its window and its registration."""
    run = launcher.start()
    wid = display.wait_for_window(WINDOW_TITLE)
    item = watcher.wait_for_item(pid=run.program_pid())
    return run, wid, item


def describe_windows(display, wid):
    return lambda: (f"active {display.active_window()}, stacking {display.stacking()}, ours {wid}, "
                    f"WM_STATE {display.property(wid, 'WM_STATE')!r}")


# ---- registration, menu and properties ------------------------------------

def test_entry_registers_with_the_watcher(launcher, display, watcher):
    run, _, item = start_with_entry(launcher, display, watcher)
    assert item.sender_pid == run.program_pid()
    assert watcher.registered_items_property() == [item.key]
    properties = watcher.item_properties(item).values
    assert properties["Status"] == "Active"
    # Each copy names its entry after the application identifier and its own process.
    assert properties["Id"] == f"{APP_ID}-{run.program_pid()}"
    assert run.is_running(), run.describe()


def test_menu_has_exactly_the_two_items(launcher, display, watcher):
    _, _, item = start_with_entry(launcher, display, watcher)
    _, root = watcher.menu_layout(item)
    assert root.properties.get("children-display") == "submenu"
    entries = root.children
    assert [e.label for e in entries] == [OPEN_TEXT, QUIT_TEXT], [e.describe() for e in entries]
    for entry in entries:
        assert (entry.enabled, entry.visible, entry.type) == (True, True, "standard"), entry.describe()
        assert entry.children == [], entry.describe()
        # No accelerator, icon, check mark or submenu on either item.
        for name in ("shortcut", "icon-name", "icon-data", "toggle-type", "toggle-state", "children-display"):
            assert name not in entry.properties, entry.describe()
    assert len({e.id for e in entries}) == 2


def test_image_free_entry(launcher, display, watcher):
    """What an entry without image, tooltip or title looks like to a panel."""
    _, _, item = start_with_entry(launcher, display, watcher)
    properties = watcher.item_properties(item)
    print("StatusNotifierItem properties:")
    for name in sorted(properties.values):
        print(f"  {name} ({properties.types[name]}) = {properties.values[name]!r}")
    values = properties.values

    assert values["IconName"] == "", values
    assert values["AttentionIconName"] == "", values
    for name in ("IconPixmap", "AttentionIconPixmap", "OverlayIconName", "OverlayIconPixmap", "ToolTip"):
        assert name not in values, f"{name} = {values.get(name)!r}"
    # The program sets no title (an empty one would do the same): libayatana-appindicator then
    # fills in the application name that GLib knows, so a panel always has a name to show.
    assert values["Title"] == PRODUCT_NAME, values
    assert values["Menu"] == watcher.menu_path(item)

    # No Activate method: a panel's left click has nothing to activate and opens the menu, as the
    # right click does.
    introspection = watcher.introspect(item)
    assert 'method name="Activate"' not in introspection
    assert 'method name="ContextMenu"' not in introspection


# ---- choosing items -------------------------------------------------------

@pytest.mark.smoke
def test_choosing_esci_ends_with_0_and_the_entry_leaves(launcher, display, watcher):
    run, _, item = start_with_entry(launcher, display, watcher)
    watcher.choose(item, QUIT_TEXT)
    assert run.wait(timeout=20) == 0, run.describe()
    watcher.wait_for_departure(item)
    assert watcher.registered_items_property() == []
    assert run.wait_for_helpers_gone() == [], "web engine processes outlived the program"


def test_apri_brings_a_window_behind_another_to_the_front(launcher, display, watcher, cover):
    run, wid, item = start_with_entry(launcher, display, watcher)
    cover()
    assert not display.is_minimised(wid)

    watcher.choose(item, OPEN_TEXT)
    wait_until(lambda: display.in_front(wid), timeout=10, what=describe_windows(display, wid))
    assert run.is_running(), run.describe()


def test_apri_in_front_changes_nothing(launcher, display, wm, watcher):
    run, wid, item = start_with_entry(launcher, display, watcher)
    display.activate(wid)
    wait_until(lambda: display.in_front(wid), timeout=10, what=describe_windows(display, wid))
    geometry = display.geometry(wid)

    watcher.choose(item, OPEN_TEXT)
    assert stays_true(lambda: display.in_front(wid) and display.geometry(wid) == geometry, 1.5), \
        describe_windows(display, wid)()
    assert run.is_running(), run.describe()


def test_apri_leaves_a_minimised_window_minimised(launcher, display, wm, watcher):
    run, wid, item = start_with_entry(launcher, display, watcher)
    display.minimise(wid)
    wait_until(lambda: display.is_minimised(wid), timeout=10, what=describe_windows(display, wid))

    watcher.choose(item, OPEN_TEXT)
    assert stays_true(lambda: display.is_minimised(wid), 2.0), describe_windows(display, wid)()
    assert display.active_window() != wid
    # Choices are handled in order: the exit proves the earlier one has been handled too.
    watcher.choose(item, QUIT_TEXT)
    assert run.wait(timeout=20) == 0, run.describe()


HIDING_PAGE = """<!doctype html>
<meta charset="utf-8">
<title>Talvoro Hub – Dashboard</title>
<p>This page hides its window once it has loaded.</p>
<script>
function report(what) { fetch("/fixture-report/" + what, { method: "POST" }).catch(function () {}); }
window.addEventListener("load", function () {
  setTimeout(function () {
    if (!window.__SHELL__) { report("no-shell"); return; }
    window.__SHELL__.window.hide().then(
      function () { report("hidden"); },
      function (error) { report("refused?why=" + encodeURIComponent(String(error))); });
  }, 200);
});
</script>
"""


def test_apri_shows_a_window_the_page_hid(launcher, hub, display, wm, watcher):
    hub.serve(DASHBOARD_PATH, HIDING_PAGE, host=HUB_HOST)
    run, wid, item = start_with_entry(launcher, display, watcher)
    report = hub.wait_for_request(lambda r: r.path.startswith("/fixture-report/"), timeout=30)
    if report.path != "/fixture-report/hidden":
        pytest.xfail(f"the page could not hide its window: {report.path} {report.query}")
    wait_until(lambda: not display.find_windows(WINDOW_TITLE), timeout=10,
               what=describe_windows(display, wid))

    watcher.choose(item, OPEN_TEXT)
    shown = display.wait_for_window(WINDOW_TITLE, timeout=10)
    assert shown == wid
    wait_until(lambda: display.in_front(wid), timeout=10, what=describe_windows(display, wid))
    assert run.is_running(), run.describe()


# The dashboard, with each step of the case below run once the test lets it: a document loaded again
# after a new message goes on with the first step it has not started yet.
HIDE_STEPS = ("hide-without-host", "hide-with-host")
HIDE_STEPS_SCRIPT = """
(function () {
  var steps = %s;
  var done = JSON.parse(sessionStorage.getItem("e2e-steps") || "[]");
  var next = steps.filter(function (step) { return done.indexOf(step) < 0; })[0];
  if (!next) return;
  fetch("/e2e-go/" + next, {method: "POST"}).then(function () {
    done.push(next);
    sessionStorage.setItem("e2e-steps", JSON.stringify(done));
    return window.__SHELL__.window.hide();
  }).then(function () { tlvhReport(next, {outcome: "resolved"}); },
          function (error) { tlvhReport(next, {outcome: "refused", error: String(error)}); });
})();
""" % json.dumps(HIDE_STEPS)


def hidden(display, wid):
    """Withdrawn: neither on the screen nor minimised in the task bar."""
    return display.geometry(wid).map_state == "IsUnMapped" and not display.is_minimised(wid)


def test_without_a_tray_host_hiding_minimises_until_one_appears(launcher, hub, display, wm, bus,
                                                                 notification_server):
    serve_dashboard_copy(hub, HUB_HOST, HIDE_STEPS_SCRIPT)
    steps = {step: threading.Event() for step in HIDE_STEPS}

    def go_ahead(event):
        event.wait(60)
        return Response(status=204)
    for step, event in steps.items():
        hub.route(f"/e2e-go/{step}", lambda request, event=event: go_ahead(event))
    run = launcher.start()
    wid = display.wait_for_window(WINDOW_TITLE)
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)

    # No StatusNotifierWatcher on the bus, as on GNOME without the AppIndicator extension: hiding would
    # lose the window, so it is minimised and stays in the task bar.
    steps["hide-without-host"].set()
    assert wait_for_report(hub, "hide-without-host")["outcome"] == "resolved"
    wait_until(lambda: display.is_minimised(wid), timeout=10, what=describe_windows(display, wid))
    assert stays_true(lambda: display.is_minimised(wid), 1.0), describe_windows(display, wid)()

    # The minimised window's dashboard still polls, and a new message is still notified.
    hub.push_poll_reply(NEW_MESSAGE)
    notification_server.wait_for_notifications(1, timeout=20)
    assert display.is_minimised(wid), describe_windows(display, wid)()

    # A panel starts: the entry registers with it, and hiding hides.
    watcher = StatusNotifierWatcher(bus.address).start()
    try:
        item = watcher.wait_for_item(pid=run.program_pid(), timeout=15)
        steps["hide-with-host"].set()
        assert wait_for_report(hub, "hide-with-host", timeout=30)["outcome"] == "resolved"
        wait_until(lambda: hidden(display, wid), timeout=10, what=describe_windows(display, wid))

        # The tray's open item brings it back.
        watcher.choose(item, OPEN_TEXT)
        assert display.wait_for_window(WINDOW_TITLE, timeout=10) == wid
        assert not display.is_minimised(wid), describe_windows(display, wid)()
        assert run.is_running(), run.describe()
    finally:
        watcher.stop()


HOST_EVENTS_WITHOUT_CHOICE = {
    # The user opens the menu and closes it again.
    "opened-then-closed": [(0, "opened"), (0, "closed")],
    # A click on the menu itself, not on an item.
    "click-on-the-root": [(0, "clicked")],
    "hover-on-esci": [("esci", "hovered")],
}


@pytest.mark.parametrize("events", HOST_EVENTS_WITHOUT_CHOICE.values(), ids=HOST_EVENTS_WITHOUT_CHOICE.keys())
def test_menu_events_without_a_choice_do_nothing(launcher, display, watcher, cover, events):
    run, wid, item = start_with_entry(launcher, display, watcher)
    other = cover()
    ids = {e.label: e.id for e in watcher.menu_items(item)}
    for target, event in events:
        entry_id = ids[QUIT_TEXT] if target == "esci" else target
        watcher.send_event(item, entry_id, event)
    assert stays_true(lambda: run.is_running() and display.in_front(other), 1.5), \
        describe_windows(display, wid)()
    assert not item.gone


# ---- the entry and the program's lifetime -----------------------------------

def test_program_runs_without_a_watcher(launcher, display, bus):
    run = launcher.start()
    display.wait_for_window(WINDOW_TITLE)
    assert stays_true(run.is_running, 3.0), run.describe()
    assert "CRITICAL" not in run.stderr(), run.describe()


WATCHER_ARRIVALS = {
    "appears-later": 1,
    "restarts": 2,
}


@pytest.mark.parametrize("starts", WATCHER_ARRIVALS.values(), ids=WATCHER_ARRIVALS.keys())
def test_a_watcher_that_appears_later_gets_the_entry(launcher, display, bus, starts):
    run = launcher.start()
    display.wait_for_window(WINDOW_TITLE)
    assert stays_true(run.is_running, 1.0), run.describe()
    watcher = None
    try:
        for _ in range(starts):
            if watcher is not None:
                watcher.stop()
            watcher = StatusNotifierWatcher(bus.address).start()
            item = watcher.wait_for_item(pid=run.program_pid(), timeout=15)
        assert [e.label for e in watcher.menu_items(item)] == [OPEN_TEXT, QUIT_TEXT]
        # The late entry works like any other.
        watcher.choose(item, QUIT_TEXT)
        assert run.wait(timeout=20) == 0, run.describe()
        watcher.wait_for_departure(item)
    finally:
        if watcher is not None:
            watcher.stop()


def test_closing_the_window_ends_the_program_although_the_entry_exists(launcher, display, wm, watcher):
    run, wid, item = start_with_entry(launcher, display, watcher)
    display.request_close(wid)
    assert run.wait(timeout=20) == 0, run.describe()
    watcher.wait_for_departure(item)
    assert watcher.registered_items_property() == []


WAYS_TO_END = {
    "esci": lambda display, watcher, wid, item: watcher.choose(item, QUIT_TEXT),
    "window-closed": lambda display, watcher, wid, item: display.request_close(wid),
}


@pytest.mark.parametrize("end", WAYS_TO_END.values(), ids=WAYS_TO_END.keys())
def test_clean_up_withdraws_the_entry_before_the_program_ends(launcher, display, wm, watcher, end):
    """Clean-up takes the entry out of the notification area; a panel sees it go Passive, not just vanish."""
    run, wid, item = start_with_entry(launcher, display, watcher)
    end(display, watcher, wid, item)
    assert run.wait(timeout=20) == 0, run.describe()
    watcher.wait_for_departure(item)
    assert [s.args for s in watcher.signals_of(item, "NewStatus")] == [("Passive",)]


def test_two_copies_have_an_entry_each(launcher, display, watcher):
    first, _, first_item = start_with_entry(launcher, display, watcher)
    second = launcher.start()
    display.wait_for_windows(WINDOW_TITLE, count=2)
    second_item = watcher.wait_for_item(pid=second.program_pid())
    assert first_item.bus_name != second_item.bus_name
    assert sorted(watcher.registered_items_property()) == sorted([first_item.key, second_item.key])

    # Each entry's menu belongs to its own copy.
    watcher.choose(second_item, QUIT_TEXT)
    assert second.wait(timeout=20) == 0, second.describe()
    watcher.wait_for_departure(second_item)
    assert stays_true(first.is_running, 1.0), first.describe()
    assert not first_item.gone
    assert watcher.registered_items_property() == [first_item.key]
