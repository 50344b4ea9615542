"""The main window: title, client size at two scales, minimum size, closing like a user."""

import pytest

from harness.names import WINDOW_TITLE

SCALE_CASES = {
    "scale-1": (None, (1200, 800)),
    "scale-2": (2, (2400, 1600)),
}


@pytest.mark.product_only("title and size are the program's; MiniBrowser picks its own")
@pytest.mark.parametrize("scale, device_size", SCALE_CASES.values(), ids=SCALE_CASES.keys())
def test_title_and_client_size(launcher, hub, display, scale, device_size):
    run = launcher.start(scale=scale)
    wid = display.wait_for_window(WINDOW_TITLE)
    geometry = display.wait_for_size(wid, lambda g: g.size == device_size)
    assert geometry.size == device_size
    # The dashboard has a <title> of its own; the window keeps the program's.
    hub.wait_for_request(lambda r: r.is_poll)
    assert display.window_name(wid) == WINDOW_TITLE
    assert display.window_pid(wid) == run.program_pid()


# Asked-for client size -> what the window manager may grant with the program's hints.
RESIZE_STEPS = [
    ("far below the minimum", (500, 400), (900, 600)),
    ("one pixel below", (899, 599), (900, 600)),
    ("narrow but tall", (600, 700), (900, 700)),
    ("wide but short", (1000, 400), (1000, 600)),
    ("exactly the minimum", (900, 600), (900, 600)),
    ("larger than at start", (1400, 900), (1400, 900)),
]


@pytest.mark.product_only("the minimum size is the program's")
def test_resizing_stops_at_the_minimum_size(launcher, display, wm):
    launcher.start()
    wid = display.wait_for_window(WINDOW_TITLE)
    display.wait_for_size(wid, lambda g: g.size == (1200, 800))
    wrong = []
    for name, asked, granted in RESIZE_STEPS:
        display.resize(wid, *asked)
        got = display.wait_for_size(wid, lambda g, granted=granted: g.size == granted, timeout=5).size
        if got != granted:
            wrong.append(f"{name}: asked {asked}, expected {granted}, got {got}")
    assert wrong == []


CLOSE_METHODS = [
    pytest.param(lambda display, wid: display.request_close(wid), id="wm-close-request",
                 marks=pytest.mark.smoke),
    pytest.param(lambda display, wid: display.press_alt_f4(wid), id="alt-f4"),
    pytest.param(lambda display, wid: display.click_close_button(wid), id="close-button"),
]


@pytest.mark.parametrize("close", CLOSE_METHODS)
def test_closing_the_window_ends_the_program_with_0(launcher, hub, display, wm, close):
    run = launcher.start()
    wid = display.wait_for_window(launcher.target.window_title)
    hub.wait_for_request(lambda r: r.is_poll)
    close(display, wid)
    assert run.wait(timeout=20) == 0, run.describe()
    assert run.wait_for_helpers_gone() == [], "web engine processes outlived the program"
