"""Links that leave the hub: a link the operator clicks to another site opens in the default browser and the
dashboard stays; a redirect, a form post and a script's navigation to another origin stay the page's own (a
sign-in elsewhere goes on); window.open() opens the browser only from a user's click. Alt+Left goes back."""

import pytest

from harness.hub import DASHBOARD_PATH, Response
from harness.names import HUB_HOST, OTHER_HOST
from harness.waiting import stays_true, wait_until
from notifications.pages import page, reports
from reliability.test_browser_open import click_the_link, install_browser

from .pages import press

pytestmark = pytest.mark.product_only("the link rule is the program's")

ELSEWHERE = f"https://{OTHER_HOST}/altrove"
HTML_TYPE = "text/html; charset=utf-8"
FULL_WINDOW = "position:fixed;inset:0;display:block;font-size:40px"

# name -> (the dashboard's clickable content, what the click does: "browser" or the request it makes in the
# window as (method, host, path), and whether the click is a user's)
ROWS = {
    "link_to_another_site": (f'<a href="{ELSEWHERE}" style="{FULL_WINDOW}">altrove</a>', "browser"),
    "link_on_the_hub_stays": (f'<a href="/chat/" style="{FULL_WINDOW}">chat</a>', ("GET", HUB_HOST, "/chat/")),
    "link_redirected_elsewhere_stays": (f'<a href="/sso" style="{FULL_WINDOW}">accedi</a>',
                                        ("GET", OTHER_HOST, "/sign-in/")),
    "form_post_elsewhere_stays": (f'<form method="post" action="https://{OTHER_HOST}/sign-in/">'
                                  f'<button style="{FULL_WINDOW}">accedi</button></form>',
                                  ("POST", OTHER_HOST, "/sign-in/")),
    "script_navigation_elsewhere_stays": (f'<div style="{FULL_WINDOW}" onclick="location.href=\'https://'
                                          f'{OTHER_HOST}/sign-in/\'">accedi</div>', ("GET", OTHER_HOST, "/sign-in/")),
    "window_open_on_a_click": (f'<div style="{FULL_WINDOW}" onclick="window.open(\'{ELSEWHERE}\')">apri</div>',
                               "browser"),
}


# Every page says when it is shown, also when the engine brings it back from its cache (back, forward).
SHOWN = "addEventListener('pageshow', function () { tlvhReport('shown', {href: location.href}); });"


def serve(hub, body, script=""):
    hub.route(DASHBOARD_PATH, Response(body=page("Dashboard", "tlvhVisit({});" + SHOWN + script, jquery=False, body=body),
                                       content_type=HTML_TYPE, headers=[("Cache-Control", "no-store")]),
              host=HUB_HOST)
    hub.serve("/sso", "", host=HUB_HOST, status=302, headers=[("Location", f"https://{OTHER_HOST}/sign-in/")])
    for host, path in ((HUB_HOST, "/chat/"), (OTHER_HOST, "/sign-in/"), (OTHER_HOST, "/altrove")):
        hub.route(path, Response(body=page("Pagina", "tlvhVisit({});" + SHOWN, jquery=False), content_type=HTML_TYPE),
                  host=host)


@pytest.mark.parametrize("name", list(ROWS))
def test_what_a_click_leads_to(name, launcher, hub, display, wm, tmp_path):
    body, outcome = ROWS[name]
    serve(hub, body)
    profile = launcher.new_profile()
    record = tmp_path / "browser-got.txt"
    install_browser(profile, dbus_activatable=False, record=record)
    run = launcher.start(profile=profile)
    hub.wait_for_request(path="/fixture-report/visit", host=HUB_HOST, timeout=30)
    since = hub.mark()
    click_the_link(display)
    if outcome == "browser":
        wait_until(lambda: record.exists() and record.read_text().strip(), timeout=20, what="the browser to start")
        assert record.read_text().strip() == ELSEWHERE
        # The window stayed where it was: nothing of the other site was asked for by it.
        assert stays_true(lambda: not hub.requests(since=since, host=OTHER_HOST), 2.0), hub.describe_log()
    else:
        method, host, path = outcome
        hub.wait_for_request(since=since, method=method, host=host, path=path, timeout=20)
        assert stays_true(lambda: not record.exists(), 1.0), record.read_text()
    assert run.is_running(), run.describe()


def test_window_open_without_a_click_is_refused(launcher, hub, display, tmp_path):
    serve(hub, "<p>nessun clic</p>", script=f"window.open('{ELSEWHERE}');")
    profile = launcher.new_profile()
    record = tmp_path / "browser-got.txt"
    install_browser(profile, dbus_activatable=False, record=record)
    run = launcher.start(profile=profile)
    hub.wait_for_request(path="/fixture-report/visit", host=HUB_HOST, timeout=30)
    assert stays_true(lambda: not record.exists(), 3.0), record.read_text()
    assert not hub.requests(host=OTHER_HOST), hub.describe_log()
    assert run.is_running(), run.describe()


def test_alt_left_and_right_go_back_and_forward(launcher, hub, display, wm, tmp_path):
    serve(hub, f'<a href="/chat/" style="{FULL_WINDOW}">chat</a>')
    run = launcher.start()
    hub.wait_for_request(path="/fixture-report/shown", host=HUB_HOST, timeout=30)
    since = hub.mark()
    click_the_link(display)
    shown_at = lambda path, after: wait_until(
        lambda: [q for q in reports(hub, "shown", since=after) if q["href"].endswith(path)], timeout=20,
        what=lambda: f"{path} shown; log:\n{hub.describe_log()}")
    shown_at("/chat/", since)
    back = hub.mark()
    press(display, "alt+Left")
    shown_at(DASHBOARD_PATH, back)
    forward = hub.mark()
    press(display, "alt+Right")
    shown_at("/chat/", forward)
    assert run.is_running(), run.describe()
