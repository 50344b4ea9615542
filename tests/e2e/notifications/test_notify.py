"""A poll reply that reports a new message becomes one desktop notification."""

import pytest

from harness.hub import DASHBOARD_PATH, NEW_MESSAGE
from harness.names import APP_ID, PRODUCT_NAME


@pytest.mark.pending("the notification bridge and the host notification interface")
@pytest.mark.product_only("the bridge script is the program's")
def test_new_message_reply_raises_one_notification(launcher, hub, notification_server):
    run = launcher.start()
    hub.wait_for_request(lambda r: r.is_poll)

    since = hub.mark()
    hub.push_poll_reply(NEW_MESSAGE)
    hub.wait_for_request(path="/alert-played", since=since)
    # The dashboard reloads and polls again: by then the bridge has had its say.
    reload = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, since=since)
    hub.wait_for_request(lambda r: r.is_poll, since=reload.seq, count=2)

    [note] = notification_server.wait_for_notifications(1)
    assert len(notification_server.received()) == 1
    assert (note.app_name, note.summary, note.body) == (
        PRODUCT_NAME, "Talvoro", "Hai un nuovo messaggio in chat.")
    assert (note.hints.get("suppress-sound"), note.hint_types.get("suppress-sound")) == (True, "b")
    assert note.hints.get("desktop-entry") == APP_ID
    assert note.actions == []
    assert note.sender_pid == run.program_pid()
