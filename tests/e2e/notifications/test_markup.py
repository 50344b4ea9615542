"""Titles and bodies reach the desktop as written: bodies are escaped exactly for servers that read markup."""

import json

import pytest

from harness.fixtures import artifact_path
from harness.hub import NEW_MESSAGE
from harness.names import DASHBOARD_PATH, HUB_HOST
from harness.notifications import NotificationServer
from harness.waiting import wait_until

from .dunst import BACKGROUND, Dunst, colour_pixels, corner_box, shown_text
from .pages import Rounds, html, page, rounds_page, serve_at_dashboard, wait_for_report

# (title, body, the body as a server that parses markup must get it)
TEXTS = [
    ("A & <b>", "x < y & z", "x &lt; y &amp; z"),
    ("Tom &amp; Jerry", "<i>ciao</i> \"a\" 'b' > c",
     "&lt;i&gt;ciao&lt;/i&gt; &quot;a&quot; &apos;b&apos; &gt; c"),
    ("perché è così", "già & così", "già &amp; così"),
    ("Talvoro", "Hai un nuovo messaggio in chat.", "Hai un nuovo messaggio in chat."),
]

MAKE_NOTIFICATIONS = """
%s.forEach(function (text) { new Notification(text[0], {body: text[1]}); });
tlvhReport("made", {});
"""


def notifications_page(texts):
    return page("Talvoro Hub – Testi", MAKE_NOTIFICATIONS % json.dumps([[t, b] for t, b, _ in texts]),
                jquery=False)


@pytest.mark.parametrize("capabilities", [
    pytest.param(("body", "body-markup", "body-hyperlinks"), id="body-markup"),
    pytest.param(("body", "actions"), id="plain-body"),
    # A server that cannot say what it reads still shows every notification, as plain text.
    pytest.param(None, id="no-capabilities-method"),
])
@pytest.mark.product_only("the host notification interface is the program's")
def test_body_is_escaped_exactly_for_markup_servers(capabilities, launcher, hub, bus):
    server = NotificationServer(bus.address, capabilities=capabilities).start()
    try:
        serve_at_dashboard(hub, notifications_page(TEXTS))
        launcher.start()
        wait_for_report(hub, "made")
        notes = server.wait_for_notifications(len(TEXTS))
        markup = "body-markup" in (capabilities or ())
        got = sorted((note.summary, note.body) for note in notes)
        wanted = sorted((title, escaped if markup else body) for title, body, escaped in TEXTS)
        assert got == wanted
        assert len(server.method_calls("GetCapabilities")) == 1
    finally:
        server.stop()


@pytest.mark.product_only("the bridge script is the program's")
def test_dunst_shows_the_notification(request, launcher, hub, display, bus, tmp_path):
    dunst = Dunst(display, bus, tmp_path / "dunst").start()
    try:
        box = corner_box(display)
        before = display.screenshot(artifact_path(request, "before.png"))
        assert colour_pixels(display, before, BACKGROUND, box) == 0

        launcher.start()
        hub.wait_for_request(lambda r: r.is_poll)
        # After the new message the dashboard reloads into a page with texts that look like markup.
        hub.route(DASHBOARD_PATH, html(notifications_page(TEXTS[:1])), host=HUB_HOST)
        since = hub.mark()
        hub.push_poll_reply(NEW_MESSAGE)
        wait_until(lambda: dunst.displayed() >= 1, what=lambda: f"dunst to show it; log:\n{dunst.log()}")
        wait_for_report(hub, "made", since=since)
        wait_until(lambda: dunst.displayed() >= 2, what=lambda: f"dunst to show both; log:\n{dunst.log()}")

        shot = wait_until(lambda: (lambda path: path if colour_pixels(display, path, BACKGROUND, box) > 20000
                                   else None)(display.screenshot(artifact_path(request, "dunst.png"))),
                          timeout=10, what="dunst's notifications on the screen")
        assert colour_pixels(display, shot, BACKGROUND, box) > 20000

        dunst.ctl("close-all")
        shown = wait_until(lambda: (lambda seen: seen if len(seen) >= 2 else None)(dunst.history()),
                           what="dunst's history of both")
        # dunst draws "<b>summary</b>\nbody" as Pango markup: both lines show as the page wrote them.
        seen = sorted((entry["appname"], shown_text(entry["message"])) for entry in shown)
        assert seen == [("Talvoro Chat", "A & <b>\nx < y & z"),
                        ("Talvoro Chat", "Talvoro\nHai un nuovo messaggio in chat.")]
    finally:
        dunst.stop()


@pytest.mark.product_only("the host notifier is the program's")
def test_a_new_server_is_asked_for_its_capabilities(launcher, hub, bus):
    # The server that reads markup goes; one that does not takes its name before the next notification.
    first = NotificationServer(bus.address, capabilities=("body", "body-markup")).start()
    serve_at_dashboard(hub, rounds_page("notifications", ping_ms=0, title="A & <b>", body="x < y & z "))
    rounds = Rounds(hub)
    try:
        launcher.start()
        wait_for_report(hub, "visit")
        rounds.start(1)
        [note] = first.wait_for_notifications(1)
        assert (note.summary, note.body) == ("A & <b>", "x &lt; y &amp; z 1.0")
    finally:
        first.stop()

    second = NotificationServer(bus.address, capabilities=("body",)).start()
    try:
        rounds.start(1)
        [note] = second.wait_for_notifications(1)
        assert (note.summary, note.body) == ("A & <b>", "x < y & z 2.0")
    finally:
        second.stop()
