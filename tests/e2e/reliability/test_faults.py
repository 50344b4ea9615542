"""What real desktops throw at the program: a missing notification server, tray host or session bus,
a hub that is down at start, a web process that dies mid-poll, a data folder it cannot write, a
second copy. In every case the window stays, the dashboard goes on polling, and notifications
flow as soon as their peers are there."""

import os
import shutil
import signal
import time

import pytest

from harness.hub import DASHBOARD_PATH, NEW_MESSAGE, NO_NEW_MESSAGE, SESSION_COOKIE, poll_reply
from harness.names import APP_ID, WINDOW_TITLE
from harness.notifications import NotificationServer
from harness.processes import signal_pids
from harness.waiting import stays_true, wait_until

from .support import ReadOnlyFolders, host_criticals, notify_once_more

pytestmark = pytest.mark.product_only("the bridge, the notifications and the tray entry are the program's")


def dashboard_goes_on(hub, since, polls=2):
    """The dashboard reloaded after `since` and polls again. A reload passes the host's navigation
    policy, so this also shows the host's main loop answering."""
    reload = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, since=since, timeout=30)
    hub.wait_for_request(lambda r: r.is_poll, since=reload.seq, count=polls, timeout=30)


def new_message_without_notification(hub):
    """A new-message reply with nothing to show it on: the page still plays its alert and reloads."""
    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    hub.wait_for_request(path="/alert-played", since=since, timeout=30)
    dashboard_goes_on(hub, since)


# ---- peers that are not there ------------------------------------------------

@pytest.mark.smoke
def test_no_notification_server_blocks_nothing_and_a_later_one_is_used(launcher, hub, bus):
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    new_message_without_notification(hub)
    new_message_without_notification(hub)
    assert run.is_running(), run.describe()

    server = NotificationServer(bus.address).start()
    try:
        note = notify_once_more(hub, server)
        assert note.sender_pid == run.program_pid()
        assert (note.summary, note.body) == ("Talvoro", "Hai un nuovo messaggio in chat.")
        assert stays_true(lambda: len(server.received()) == 1, 1.0), server.received()
    finally:
        server.stop()


def test_without_a_tray_host_notifications_flow_and_closing_ends_the_program(launcher, hub, display, wm,
                                                                             notification_server):
    run = launcher.start()
    wid = display.wait_for_window(WINDOW_TITLE)
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    notify_once_more(hub, notification_server)
    notify_once_more(hub, notification_server)
    display.request_close(wid)
    assert run.wait(timeout=20) == 0, run.describe()


# One of them is enough for the sanitizer build's short run.
NO_BUS_CASES = [
    pytest.param(lambda tmp_path: f"unix:path={tmp_path / 'no-such-bus'}", id="socket-gone",
                 marks=pytest.mark.smoke),
    pytest.param(lambda tmp_path: "no bus here", id="malformed-address"),
]


@pytest.mark.parametrize("address", NO_BUS_CASES)
def test_no_session_bus_at_all(launcher, hub, display, tmp_path, address):
    run = launcher.start(env={"DBUS_SESSION_BUS_ADDRESS": address(tmp_path)})
    display.wait_for_window(WINDOW_TITLE)
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    # Notifications have nowhere to go; the page is answered all the same and goes on.
    new_message_without_notification(hub)
    new_message_without_notification(hub)
    assert run.is_running(), run.describe()
    assert host_criticals(run) == [], run.describe()


# ---- the hub --------------------------------------------------------------------

def reload_from_the_context_menu(display, wid):
    """What an operator does on the engine's error page: right-click, "Reload".

    The page's menu is Back, Forward, Stop, Reload (and Inspect Element in debug builds); on the
    error page only Reload is sensitive, so the first Down selects it."""
    g = display.geometry(wid)
    display.x("xdotool", "mousemove", "--sync", g.x + g.width // 2, g.y + g.height // 2, "click", "3")
    display.x("xdotool", "sleep", "1", "key", "Down", "sleep", "0.2", "key", "Return")


def test_hub_down_at_start_then_up(late_hub, display, notification_server):
    run = late_hub.launcher().start()
    wid = display.wait_for_window(WINDOW_TITLE)
    # Nothing listens at the hub's address: the engine shows its error page; the program stays.
    assert stays_true(run.is_running, 4.0), run.describe()

    hub = late_hub.start()
    reload_from_the_context_menu(display, wid)
    hub.wait_for_request(method="GET", path=DASHBOARD_PATH, timeout=30)
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    note = notify_once_more(hub, notification_server)
    assert note.sender_pid == run.program_pid()


# ---- the web process -------------------------------------------------------------

# A crash is an abort here: the engine's JavaScript machine handles SIGSEGV and SIGBUS itself, and
# one sent by kill(), not raised by a fault, leaves the process running.
@pytest.mark.parametrize("sig", [signal.SIGKILL, signal.SIGABRT], ids=["killed", "crashed"])
def test_web_process_dies_mid_poll(launcher, hub, notification_server, sig):
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    notify_once_more(hub, notification_server)

    # The next poll is held at the hub while its web process dies.
    since = hub.mark()
    hub.push_poll_reply(poll_reply(NEW_MESSAGE, delay=3.0))
    hub.wait_for_request(lambda r: r.is_poll, since=since, timeout=30)
    web = run.web_processes()
    assert web, run.processes()
    signal_pids([info.pid for info in web], sig)

    dashboard_goes_on(hub, since)
    assert run.is_running(), run.describe()
    # The held reply went to a dead page: it is not shown. The next one is, once.
    assert len(notification_server.received()) == 1, notification_server.received()
    note = notify_once_more(hub, notification_server)
    assert note.sender_pid == run.program_pid()
    assert stays_true(lambda: len(notification_server.received()) == 2, 1.0), notification_server.received()


# ---- the data folder -------------------------------------------------------------

def run_until_cookie_is_stored(launcher, hub, profile):
    run = launcher.start(profile=profile)
    poll = hub.wait_for_request(lambda r: r.is_poll and SESSION_COOKIE in r.cookies, timeout=30)
    os.kill(run.program_pid(), signal.SIGTERM)  # WebKit writes its cookie database as it goes
    run.wait(timeout=20)
    run.wait_for_helpers_gone()
    return poll.cookies[SESSION_COOKIE]


def test_data_folder_missing_is_created(launcher, hub, notification_server, tmp_path):
    profile = launcher.new_profile()
    data, cache = tmp_path / "absent" / "data", tmp_path / "absent" / "cache"
    run = launcher.start(profile=profile, env={"XDG_DATA_HOME": data, "XDG_CACHE_HOME": cache})
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    notify_once_more(hub, notification_server)
    assert run.is_running(), run.describe()
    wait_until(lambda: (data / APP_ID).is_dir(), timeout=10, what=f"{data / APP_ID} to be created")


@pytest.mark.parametrize("read_only", ["data-folder", "whole-home"])
def test_read_only_data_folder(launcher, hub, notification_server, read_only):
    profile = launcher.new_profile()
    issued = run_until_cookie_is_stored(launcher, hub, profile)
    if read_only == "data-folder":
        folders = [profile.data_home / APP_ID]
    else:  # nothing of the user's may be written, the cache and the folders above included
        shutil.rmtree(profile.cache_home / APP_ID, ignore_errors=True)
        folders = [profile.home, profile.data_home, profile.cache_home, profile.config_home]

    original = launcher.target
    launcher.target = ReadOnlyFolders(original, folders)
    try:
        since = hub.mark()
        run = launcher.start(profile=profile)
        load = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, since=since, timeout=30)
        # What was stored is still read: the operator stays logged in.
        assert load.cookies.get(SESSION_COOKIE) == issued, load.describe()
        hub.wait_for_request(lambda r: r.is_poll, since=since, timeout=30)
        notify_once_more(hub, notification_server)
        notify_once_more(hub, notification_server)
        assert run.is_running(), run.describe()
    finally:
        launcher.target = original


# ---- two copies --------------------------------------------------------------------

class NewMessages:
    """Poll replies for two copies that the hub cannot tell apart: while on, a new message at most
    once a second, so each one reaches a page that is polling rather than reloading, and is shown
    exactly once, by the copy that asked."""

    def __init__(self):
        self.on = False
        self.served = 0
        self._last = 0.0

    def __call__(self, request):
        now = time.monotonic()
        if self.on and now - self._last >= 1.0:
            self._last = now
            self.served += 1
            return poll_reply(NEW_MESSAGE)
        return poll_reply(NO_NEW_MESSAGE)


def test_second_copy_while_the_first_runs(launcher, hub, display, wm, notification_server):
    replies = NewMessages()
    hub.route(DASHBOARD_PATH + "admin-ajax.php", replies)
    profile = launcher.new_profile()  # the same user starts it again
    first = launcher.start(profile=profile)
    hub.wait_for_request(lambda r: r.is_poll, timeout=30)
    second = launcher.start(profile=profile)
    windows = display.wait_for_windows(WINDOW_TITLE, count=2)
    pids = {first.program_pid(), second.program_pid()}
    assert {display.window_pid(w) for w in windows} == pids

    replies.on = True
    wait_until(lambda: {n.sender_pid for n in notification_server.received()} == pids, timeout=40,
               what=lambda: f"a notification from each copy; got {notification_server.received()}")
    replies.on = False
    wait_until(lambda: len(notification_server.received()) == replies.served, timeout=15,
               what=lambda: f"{replies.served} notifications; got {len(notification_server.received())}")

    # Closing the first leaves the second working.
    first_window = next(w for w in windows if display.window_pid(w) == first.program_pid())
    display.request_close(first_window)
    assert first.wait(timeout=20) == 0, first.describe()
    before = len(notification_server.received())
    replies.on = True
    notification_server.wait_for_notifications(before + 1, timeout=30)
    replies.on = False
    assert {n.sender_pid for n in notification_server.received()[before:]} == {second.program_pid()}
    assert second.is_running(), second.describe()
