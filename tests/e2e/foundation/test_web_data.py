"""What the web view keeps between runs, and where it keeps it."""

import pytest

from harness.hub import DASHBOARD_PATH, SESSION_COOKIE
from harness.names import APP_ID


def _run_until_cookie_is_stored(launcher, hub, display, profile):
    run = launcher.start(profile=profile)
    # A poll that carries the hub's cookie shows the engine has taken it.
    poll = hub.wait_for_request(lambda r: r.is_poll and SESSION_COOKIE in r.cookies)
    issued = poll.cookies[SESSION_COOKIE]
    assert hub.issued_cookies == [issued]
    display.request_close(display.wait_for_window(launcher.target.window_title))
    assert run.wait(timeout=20) == 0, run.describe()
    return issued


def test_hub_cookie_comes_back_on_the_next_run(launcher, hub, display, wm):
    profile = launcher.new_profile()
    issued = _run_until_cookie_is_stored(launcher, hub, display, profile)

    since = hub.mark()
    launcher.start(profile=profile)
    load = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, since=since)
    assert load.cookies.get(SESSION_COOKIE) == issued, load.describe()
    # The cookie that the page script set counts the visits.
    visit = hub.wait_for_request(path="/fixture-report/visit", since=since)
    assert visit.query["count"] == "2", visit.describe()


@pytest.mark.product_only("the data folders are named after the program's identifier")
def test_web_data_lives_in_the_application_folders(launcher, hub, display, wm):
    profile = launcher.new_profile()
    _run_until_cookie_is_stored(launcher, hub, display, profile)
    data = profile.data_home / APP_ID
    assert data.is_dir() and any(data.iterdir()), f"nothing stored in {data}"
    assert (profile.cache_home / APP_ID).is_dir()
    assert sorted(p.name for p in profile.data_home.iterdir()) == [APP_ID]
