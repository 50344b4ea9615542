"""Keyboard and wheel conveniences of the window: zoom, reload and print."""

import pytest

from harness.waiting import stays_true, wait_until

from .pages import press, serve_page, size_reports, start_on_page, wait_for_width, wheel_with_control

pytestmark = pytest.mark.product_only("the shortcuts are the program's own")


def zoomed(width, level):
    """The page's width in CSS pixels at `level`, from its width at the normal size (±1 for rounding)."""
    return lambda w: abs(w - width / level) <= 1.0


# name -> what the user does, one step after another, each with the zoom level it leads to. The page
# reports a resize once per layout, so levels set in quick succession show only the last one: a step
# that must be seen on its way gets a row of its own.
ZOOM_CASES = {
    "ctrl_plus": [(("keys", "ctrl+plus"), 1.1)],
    "ctrl_plus_twice": [(("keys", "ctrl+plus", "ctrl+plus"), 1.25)],
    "ctrl_equal_without_shift": [(("keys", "ctrl+equal"), 1.1)],
    "ctrl_minus": [(("keys", "ctrl+minus"), 0.9)],
    "keypad_plus": [(("keys", "ctrl+KP_Add"), 1.1)],
    "keypad_minus": [(("keys", "ctrl+KP_Subtract"), 0.9)],
    "ctrl_zero_resets": [(("keys", "ctrl+plus", "ctrl+plus"), 1.25), (("keys", "ctrl+0"), 1.0)],
    "ctrl_wheel_up": [(("wheel", 4), 1.1)],
    "ctrl_wheel_down_twice": [(("wheel", 5, 2), 0.8)],
}


@pytest.mark.parametrize("steps", ZOOM_CASES.values(), ids=ZOOM_CASES.keys())
def test_zoom(launcher, hub, display, wm, steps):
    serve_page(hub)
    run, window, width = start_on_page(launcher, hub, display)
    for action, level in steps:
        since = hub.mark()
        if action[0] == "keys":
            press(display, *action[1:])
        else:
            wheel_with_control(display, window, *action[1:])
        wait_for_width(hub, zoomed(width, level), since=since)
    assert run.is_running(), run.describe()


def test_zoom_is_not_kept_for_the_next_start(launcher, hub, display, wm):
    serve_page(hub)
    profile = launcher.new_profile()
    first, window, width = start_on_page(launcher, hub, display, profile=profile)
    since = hub.mark()
    press(display, "ctrl+plus", "ctrl+plus")
    wait_for_width(hub, zoomed(width, 1.25), since=since)
    display.request_close(window)
    assert first.wait(20) == 0, first.describe()

    second, _, width_again = start_on_page(launcher, hub, display, profile=profile)
    assert width_again == width


# name -> key presses, and whether they reload the dashboard
RELOAD_CASES = {
    "f5": (("F5",), True),
    "ctrl_r": (("ctrl+r",), True),
    # Typing into a reply never reloads or zooms.
    "plain_r_typed": (("r", "plus", "minus", "0"), False),
}


@pytest.mark.parametrize("keys, reloads", RELOAD_CASES.values(), ids=RELOAD_CASES.keys())
def test_reload_shortcut(launcher, hub, display, wm, keys, reloads):
    serve_page(hub)
    run, window, width = start_on_page(launcher, hub, display)
    since = hub.mark()
    press(display, *keys)
    if reloads:
        hub.wait_for_request(since=since, method="GET", path="/dashboard-login/")
        wait_for_width(hub, lambda w: w == width, since=since)
    else:
        assert stays_true(lambda: not hub.dashboard_loads(since), 2.0), hub.describe_log()
        assert all(w == width for w, _ in size_reports(hub, since))
    assert run.is_running(), run.describe()


def test_ctrl_p_opens_the_print_dialog(launcher, hub, display, wm):
    serve_page(hub)
    run, window, width = start_on_page(launcher, hub, display)
    press(display, "ctrl+p")
    # GTK's print dialog, in the locale of the run (C here), belonging to the program.
    dialog = display.wait_for_window("Print", timeout=20)
    assert display.window_pid(dialog) == run.program_pid()
    press(display, "Escape")
    wait_until(lambda: not display.find_windows("Print"), timeout=10, what="the print dialog to close")
    # The window goes on working after the dialog: a reload still reaches the hub.
    since = hub.mark()
    display.activate(window)
    press(display, "F5")
    hub.wait_for_request(since=since, method="GET", path="/dashboard-login/")
    assert run.is_running(), run.describe()
