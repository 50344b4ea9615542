"""The page the desktop cases serve as the dashboard, and how they act on the window like a user.

The page holds one reply box and reports its viewport to `/fixture-report/size` on load and on every
resize, so a case reads the zoom level from the hub's log: page zoom makes the CSS pixels larger, and the
same window then measures fewer of them.
"""

from harness.hub import Response
from harness.names import DASHBOARD_PATH, WINDOW_TITLE
from harness.waiting import wait_until

HTML_TYPE = "text/html; charset=utf-8"
NO_STORE = [("Cache-Control", "no-store")]

PAGE = """<!doctype html>
<html lang="it"><head><meta charset="utf-8"><title>Dashboard</title>
<style>
  html, body { margin: 0; background: #fff; color: #000; font: 32px sans-serif; }
  textarea { box-sizing: border-box; width: 100%; height: 240px; border: 0; outline: 0; padding: 8px;
             font: 40px sans-serif; color: #000; background: #fff; caret-color: transparent; resize: none; }
</style></head>
<body><textarea id="reply" spellcheck="true" autofocus></textarea>
<script>
  var report = function (what, params) {
    var query = new URLSearchParams(params || {});
    query.set("t", String(Date.now()));
    fetch("/fixture-report/" + what + "?" + query.toString(), {cache: "no-store"}).catch(function () {});
  };
  var size = function () { report("size", {w: innerWidth, h: innerHeight}); };
  addEventListener("load", size);
  addEventListener("resize", size);
  document.getElementById("reply").focus();
</script>
<!-- extra -->
</body></html>
"""


def serve_page(hub, extra=""):
    hub.route(DASHBOARD_PATH, Response(body=PAGE.replace("<!-- extra -->", extra), content_type=HTML_TYPE, headers=NO_STORE))


def size_reports(hub, since=0):
    return [(int(r.query["w"]), int(r.query["h"])) for r in hub.requests(since=since, path="/fixture-report/size")]


def wait_for_width(hub, predicate, since=0, timeout=15.0):
    """The first reported width after `since` for which `predicate` holds."""
    return wait_until(lambda: next((w for w, _ in size_reports(hub, since) if predicate(w)), None),
                      timeout=timeout, what=lambda: f"a width as wanted; reports: {size_reports(hub, since)}")


def start_on_page(launcher, hub, display, **options):
    """Start the program on the page and wait until it has loaded; (run, window, width at load)."""
    since = hub.mark()
    run = launcher.start(**options)
    # This run's own window: the previous case's may still be on the screen for a moment.
    window = wait_until(lambda: next((wid for wid in display.find_windows(WINDOW_TITLE)
                                      if display.window_pid(wid) == run.program_pid()), None),
                        timeout=30, what=lambda: f"the program's window; windows now: {display.window_names()}")
    width = wait_for_width(hub, lambda w: w > 0, since=since, timeout=30)
    display.activate(window)
    return run, window, width


def press(display, *keys):
    """Keys as a person presses them, one after another (xdotool names: "ctrl+plus", "F5")."""
    for key in keys:
        display.x("xdotool", "key", "--clearmodifiers", key)


def wheel_with_control(display, window, button, times=1):
    """Control held while the wheel turns over the page (button 4 up, 5 down)."""
    geometry = display.geometry(window)
    # Without --sync: it waits forever when the pointer is already there.
    display.x("xdotool", "mousemove", geometry.x + geometry.width // 2, geometry.y + geometry.height // 2, "sleep", "0.1")
    display.x("xdotool", "keydown", "Control_L", "sleep", "0.1",
              *[part for _ in range(times) for part in ("click", str(button), "sleep", "0.1")], "keyup", "Control_L")


def program_window_names(display, run):
    """Names of the visible windows that belong to the program."""
    pid = run.program_pid()
    return [display.window_name(wid) for wid in display.find_windows(".*", exact=False)
            if display.window_pid(wid) == pid and display.window_name(wid)]
