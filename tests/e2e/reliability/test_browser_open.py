"""A link that opens a new window leaves for the user's default browser, without the program's main
loop waiting for the browser to be found and started: with the browser reached over a session bus
that hangs (a daemon that accepts connections and answers nothing), the window still answers."""

import os
import signal

import pytest

from harness.bus import SessionBus
from harness.hub import DASHBOARD_PATH, Response
from harness.names import WINDOW_TITLE
from harness.waiting import wait_until
from notifications.pages import page, reports

pytestmark = pytest.mark.product_only("the new-window rule is the program's")

ELSEWHERE = "https://example.org/altrove"
BROWSER_ID = "it.talvoro.E2eBrowser"

# The whole window is one link with a new-window target; the page pings the host all the while.
LINK_PAGE = page("Collegamento", "setInterval(function () { tlvhPing('tick'); }, 200);", jquery=False,
                 body=f'<a href="{ELSEWHERE}" target="_blank" '
                      'style="position:fixed;inset:0;display:block">altrove</a>')


def install_browser(profile, dbus_activatable, record):
    """A desktop entry that takes https links, as the profile's default; it writes what it gets to `record`."""
    applications = profile.data_home / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / f"{BROWSER_ID}.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=E2E Browser\n"
        f"Exec=sh -c 'echo \"$1\" > {record}' browser %u\n"
        "MimeType=x-scheme-handler/https;\n"
        + ("DBusActivatable=true\n" if dbus_activatable else ""))
    (profile.config_home / "mimeapps.list").write_text(
        f"[Default Applications]\nx-scheme-handler/https={BROWSER_ID}.desktop\n")


def click_the_link(display):
    wid = display.wait_for_window(WINDOW_TITLE)
    g = display.geometry(wid)
    # Without --sync: the pointer may already be there from an earlier case, and no motion would come.
    # Afterwards it goes to a corner, so a later case's `mousemove --sync` to the centre sees motion.
    display.x("xdotool", "mousemove", g.x + g.width // 2, g.y + g.height // 2, "sleep", "0.3", "click", "1",
              "sleep", "0.2", "mousemove", "0", "0")


def test_a_new_window_link_opens_in_the_default_browser(launcher, hub, display, tmp_path):
    hub.route(DASHBOARD_PATH, Response(body=LINK_PAGE, content_type="text/html; charset=utf-8"))
    profile = launcher.new_profile()
    record = tmp_path / "browser-got.txt"
    install_browser(profile, dbus_activatable=False, record=record)
    run = launcher.start(profile=profile)
    hub.wait_for_request(path="/fixture-report/ping", timeout=30)
    click_the_link(display)
    wait_until(lambda: record.exists() and record.read_text().strip(), timeout=20, what="the browser to start")
    assert record.read_text().strip() == ELSEWHERE
    assert run.is_running(), run.describe()


def test_a_browser_behind_a_hung_bus_does_not_stop_the_window(launcher, hub, display, tmp_path):
    hub.route(DASHBOARD_PATH, Response(body=LINK_PAGE, content_type="text/html; charset=utf-8"))
    # No bus at start, so nothing has a connection yet; then a daemon comes up there and hangs.
    late = SessionBus(tmp_path / "late-bus")
    profile = launcher.new_profile()
    install_browser(profile, dbus_activatable=True, record=tmp_path / "unused.txt")
    run = launcher.start(profile=profile, env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={late.work_dir / 'bus'}"})
    hub.wait_for_request(path="/fixture-report/ping", timeout=30)
    late.start()
    try:
        os.kill(late.daemon_pid, signal.SIGSTOP)
        click_the_link(display)
        clicked = hub.mark()
        # Host calls made after the click are answered: the main loop is not waiting for the bus.
        wait_until(lambda: len([q for q in reports(hub, "ping", since=clicked) if q.get("version")]) >= 5,
                   timeout=10, what=lambda: f"answered pings after the click: {reports(hub, 'ping', since=clicked)}")
        assert run.is_running(), run.describe()
    finally:
        os.kill(late.daemon_pid, signal.SIGCONT)
        late.stop()
