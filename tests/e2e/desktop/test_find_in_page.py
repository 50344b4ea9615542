"""Find in page: Ctrl+F opens the bar over the page, typing counts the matches, Enter and Shift+Enter move
the page's selection from match to match, Esc closes the bar and gives the keyboard back to the page.

The page tells where its selection is and which keys reach it; the bar's count and whether it is open come
from a GTK module of the harness (harness/widget_log.py), since no page can read the program's own widgets.
"""

import pytest

from harness import widget_log
from harness.hub import Response
from harness.names import DASHBOARD_PATH, WINDOW_TITLE
from harness.waiting import stays_true, wait_until

from .pages import HTML_TYPE, NO_STORE, press

pytestmark = pytest.mark.product_only("the find bar is the program's own")

# The page reports its selection (which element, what text) and every key that reaches it.
PAGE = """<!doctype html>
<html lang="it"><head><meta charset="utf-8"><title>Dashboard</title>
<style>html, body { margin: 0; background: #fff; color: #000; font: 24px sans-serif; }</style></head>
<body>
<!-- matches -->
<script>
  var report = function (what, params) {
    var query = new URLSearchParams(params || {});
    query.set("t", String(Date.now()));
    fetch("/fixture-report/" + what + "?" + query.toString(), {cache: "no-store"}).catch(function () {});
  };
  var owner = function (node) {
    var element = node && (node.nodeType === 1 ? node : node.parentElement);
    return element && element.id || "";
  };
  // Read often rather than on "selectionchange", which may come once for several quick changes.
  var last = "", seq = 0;
  setInterval(function () {
    var selection = getSelection();
    var now = {id: owner(selection.anchorNode), end: owner(selection.focusNode), text: selection.toString()};
    if (JSON.stringify(now) !== last) {
      last = JSON.stringify(now);
      // Reports may overtake each other on the way; the count puts them back in order.
      now.seq = String(++seq);
      report("selection", now);
    }
  }, 50);
  addEventListener("keydown", function (event) { report("key", {key: event.key}); });
  addEventListener("focus", function () { report("focus", {}); });
  addEventListener("load", function () { report("ready", {}); });
</script>
</body></html>
"""
# "arancia" three times, each in an element of its own, so the selection tells which match is current;
# "limone" once, "banana" nowhere. After a reload, "arancia" twice.
THREE_MATCHES = """<p>Prima <span id="m1">arancia</span> sul tavolo.</p>
<p>Seconda <span id="m2">arancia</span> nel cesto.</p>
<p>Terza <span id="m3">Arancia</span> in cucina, con un limone.</p>"""
TWO_MATCHES = """<p>Una <span id="m1">arancia</span> e poi <span id="m2">un'altra arancia</span>.</p>"""


def page_with(matches):
    return Response(body=PAGE.replace("<!-- matches -->", matches), content_type=HTML_TYPE, headers=NO_STORE)


def start_on_the_page(launcher, hub, display, tmp_path, answer=None):
    hub.route(DASHBOARD_PATH, answer or page_with(THREE_MATCHES))
    log = widget_log.WidgetLog(tmp_path / "widgets.log")
    since = hub.mark()
    run = launcher.start(env=widget_log.environment(log.path))
    window = wait_until(lambda: next((wid for wid in display.find_windows(WINDOW_TITLE)
                                      if display.window_pid(wid) == run.program_pid()), None),
                        timeout=30, what=lambda: f"the program's window; windows now: {display.window_names()}")
    hub.wait_for_request(since=since, path="/fixture-report/ready", timeout=30)
    display.activate(window)
    return run, log


def reports(hub, what, since=0):
    found = [r.query for r in hub.requests(since=since, path=f"/fixture-report/{what}")]
    return sorted(found, key=lambda query: int(query.get("seq", 0)))


def typed_into_the_page(hub, since):
    """The keys that reached the page, but for the modifiers pressed on the way to a shortcut."""
    return [q["key"] for q in reports(hub, "key", since) if q["key"] not in ("Control", "Shift")]


def wait_for_count(log, text, since=0):
    """Wait until the bar's count reads `text`; on failure, say what the widgets did meanwhile."""
    return wait_until(lambda: log.last("label", since) == text, timeout=15,
                      what=lambda: f"the count {text!r}; events: {log.events(since=since)}")


def wait_for_selection(hub, match_id, since):
    """The page's last reported selection after `since` is the match `match_id`."""
    def current():
        found = reports(hub, "selection", since)
        return found and (found[-1]["id"], found[-1]["end"], found[-1]["text"].lower()) == (match_id, match_id,
                                                                                           "arancia")
    wait_until(current, timeout=15,
               what=lambda: f"the selection on {match_id}; reported: {reports(hub, 'selection', since)}")


def open_and_type(display, word):
    press(display, "ctrl+f")
    display.x("xdotool", "type", "--delay", "40", word)


def test_enter_and_shift_enter_walk_the_matches_and_esc_gives_the_page_back(launcher, hub, display, wm, tmp_path):
    run, log = start_on_the_page(launcher, hub, display, tmp_path)
    since_keys = hub.mark()
    since_log = log.mark()
    open_and_type(display, "arancia")
    wait_for_count(log, "3 risultati", since_log)
    assert log.last("focus", since_log) == "GtkSearchEntry"
    # A new search selects the first match; the word went into the bar, not into the page.
    wait_for_selection(hub, "m1", since_keys)
    assert typed_into_the_page(hub, since_keys) == []

    # Enter goes forward and from the last match round to the first; Shift+Enter goes back the same way.
    for keys, match_id in (("Return", "m2"), ("Return", "m3"), ("Return", "m1"),
                           ("shift+Return", "m3"), ("shift+Return", "m2")):
        since = hub.mark()
        press(display, keys)
        wait_for_selection(hub, match_id, since)
    assert typed_into_the_page(hub, since_keys) == []

    since_log = log.mark()
    since = hub.mark()
    press(display, "Escape")
    wait_until(lambda: log.last("revealed", since_log) == "0", timeout=10,
               what=lambda: f"the bar to close; events: {log.events(since=since_log)}")
    assert log.last("focus", since_log) == "WebKitWebView"
    hub.wait_for_request(since=since, path="/fixture-report/focus")
    # The keyboard is the page's again: the first key typed reaches it.
    press(display, "x")
    wait_until(lambda: [q["key"] for q in reports(hub, "key", since)] == ["x"],
               what=lambda: f"the key in the page; keys: {reports(hub, 'key', since)}")
    # GTK had nothing to complain of: no key sent to a widget that was not there yet, no bar squeezed.
    assert [line for line in run.stderr().splitlines() if "Gtk-" in line] == []
    assert run.is_running(), run.describe()


def test_ctrl_f_again_selects_the_last_word_for_replacing(launcher, hub, display, wm, tmp_path):
    run, log = start_on_the_page(launcher, hub, display, tmp_path)
    open_and_type(display, "arancia")
    wait_for_count(log, "3 risultati")
    press(display, "Escape")
    wait_until(lambda: log.last("revealed") == "0", timeout=10, what="the bar to close")

    since_log = log.mark()
    press(display, "ctrl+f")
    wait_until(lambda: log.last("revealed", since_log) == "1", timeout=10, what="the bar to open again")
    assert log.last("focus", since_log) == "GtkSearchEntry"
    # The old word is selected in the entry: what is typed now replaces it (appended, nothing would match).
    since_log = log.mark()
    display.x("xdotool", "type", "--delay", "40", "limone")
    wait_for_count(log, "1 risultato", since_log)
    assert run.is_running(), run.describe()


# word -> the count the bar shows for it on the page
COUNT_CASES = {
    "three": ("arancia", "3 risultati"),
    "letter_case_does_not_count": ("ARANCIA", "3 risultati"),
    "one": ("limone", "1 risultato"),
    "none": ("banana", "nessun risultato"),
}


@pytest.mark.parametrize("word, text", COUNT_CASES.values(), ids=COUNT_CASES.keys())
def test_the_bar_counts_the_matches(launcher, hub, display, wm, tmp_path, word, text):
    run, log = start_on_the_page(launcher, hub, display, tmp_path)
    since_log = log.mark()
    open_and_type(display, word)
    wait_for_count(log, text, since_log)
    # The count stays what it is once the word is complete: no late answer for a shorter word overwrites it.
    assert stays_true(lambda: log.last("label", since_log) == text, 1.0), log.events("label", since_log)
    assert run.is_running(), run.describe()


def test_the_count_follows_a_reload(launcher, hub, display, wm, tmp_path):
    # The dashboard reloads itself on every new message; the open bar counts in the new document.
    loads = []

    def dashboard(request):
        loads.append(request)
        return page_with(THREE_MATCHES if len(loads) == 1 else TWO_MATCHES)
    run, log = start_on_the_page(launcher, hub, display, tmp_path, answer=dashboard)
    open_and_type(display, "arancia")
    wait_for_count(log, "3 risultati")
    since_log = log.mark()
    press(display, "F5")
    wait_for_count(log, "2 risultati", since_log)
    assert len(loads) == 2
    assert run.is_running(), run.describe()
