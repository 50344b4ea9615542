"""The harness's own peers behave as the product's cases assume."""

import json
import subprocess

import pytest
from gi.repository import Gio, GLib

from harness.hub import NEW_MESSAGE, NO_NEW_MESSAGE, poll_reply
from harness.names import DASHBOARD_PATH, HUB_HOST, OTHER_HOST, SUB_HOST
from harness.program import gstreamer_registry_is_current

# Runs inside the hub's namespace: verifies TLS against the system bundle there.
_CLIENT = r"""
import json, sys, urllib.request, urllib.error
results = []
for method, url, body in json.loads(sys.argv[1]):
    request = urllib.request.Request(url, data=body.encode() if body is not None else None,
                                     method=method)
    try:
        with urllib.request.urlopen(request, timeout=10) as reply:
            results.append([reply.status, reply.read().decode()])
    except urllib.error.HTTPError as error:
        results.append([error.code, error.read().decode()])
print(json.dumps(results))
"""


def _fetch_in_namespace(namespace, requests):
    done = subprocess.run(namespace.wrap(["/usr/bin/python3", "-c", _CLIENT, json.dumps(requests)]),
                          capture_output=True, text=True, timeout=60, env={"PATH": "/usr/bin:/bin"})
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def test_private_bus_starts_no_service(bus):
    connection = Gio.DBusConnection.new_for_address_sync(
        bus.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    try:
        activatable = connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ListActivatableNames", None, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        assert activatable == ["org.freedesktop.DBus"]
        with pytest.raises(GLib.Error, match="ServiceUnknown"):
            connection.call_sync("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", "GetServerInformation", None, None,
                                 Gio.DBusCallFlags.NONE, 5000, None)
    finally:
        connection.close_sync(None)


def test_recording_server_records_what_a_client_sends(bus, notification_server):
    call = ["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
            "--object-path", "/org/freedesktop/Notifications", "--method"]
    env = {"PATH": "/usr/bin:/bin", **bus.env()}
    notify = [*call, "org.freedesktop.Notifications.Notify", "--", "Talvoro Chat", "0", "", "Talvoro",
              "a < b & c", "[]", "{'suppress-sound': <true>, 'desktop-entry': <'it.talvoro.talvorochat'>}",
              "-1"]
    replies = [subprocess.run(notify, env=env, capture_output=True, text=True, timeout=20).stdout.strip()
               for _ in range(2)]
    assert replies == ["(uint32 1,)", "(uint32 2,)"]
    caps = subprocess.run([*call, "org.freedesktop.Notifications.GetCapabilities"], env=env,
                          capture_output=True, text=True, timeout=20).stdout
    assert "'body-markup'" in caps

    first = notification_server.received()[0]
    assert (first.app_name, first.summary, first.body, first.expire_timeout) == (
        "Talvoro Chat", "Talvoro", "a < b & c", -1)
    assert first.hints == {"suppress-sound": True, "desktop-entry": "it.talvoro.talvorochat"}
    assert first.hint_types == {"suppress-sound": "b", "desktop-entry": "s"}
    assert first.sender_pid is not None


@pytest.mark.parametrize("url", [f"https://{HUB_HOST}{DASHBOARD_PATH}", f"https://{SUB_HOST}/page",
                                 f"https://{OTHER_HOST}/frame", f"http://{HUB_HOST}/plain"])
def test_namespace_reaches_the_hub_with_verified_tls(hub, hub_namespace, url):
    for host in (SUB_HOST, OTHER_HOST):
        hub.serve("/page" if host == SUB_HOST else "/frame", f"<p>{host}</p>", host=host)
    hub.serve("/plain", "<p>plain</p>", scheme="http")
    [[status, body]] = _fetch_in_namespace(hub_namespace, [["GET", url, None]])
    assert status == 200, body
    [request] = hub.requests()
    assert f"{request.scheme}://{request.host}{request.path}" == url
    assert hub.tls_errors == []


def test_poll_replies_come_from_the_queue_then_the_default(hub, hub_namespace):
    endpoint = f"https://{HUB_HOST}{DASHBOARD_PATH}admin-ajax.php"
    hub.push_poll_reply(NEW_MESSAGE, poll_reply("0", status=500, content_type="text/html"))
    poll = ["POST", endpoint, "action=tlvh_check_new_messages"]
    results = _fetch_in_namespace(hub_namespace, [poll, poll, poll, ["POST", endpoint, "action=other"]])
    assert [status for status, _ in results] == [200, 500, 200, 400]
    assert json.loads(results[0][1]) == NEW_MESSAGE
    assert results[1][1] == "0"
    assert json.loads(results[2][1]) == NO_NEW_MESSAGE
    assert results[3][1] == "0"
    assert len(hub.polls()) == 3


def test_starts_in_fresh_profiles_leave_the_media_registry_as_it_is(launcher, hub):
    """Every run has a HOME of its own and one GStreamer plugin's entry depends on HOME: unless the
    harness keeps a current registry as it is, each start rescans that plugin and rewrites the registry
    in the middle of the page's load, and every start time measured here carries that cost."""
    registry = launcher.gstreamer_registry

    def start_until_the_player_asks():
        since = hub.mark()
        run = launcher.start()  # a profile of its own
        # The dashboard's audio element asks for its sound once the engine has a media player.
        hub.wait_for_request(method="GET", path="/assets/alert.wav", since=since, timeout=30)
        run.kill()

    start_until_the_player_asks()  # builds the registry, or brings it up to date
    assert gstreamer_registry_is_current(registry)
    before = registry.stat()
    for _ in range(2):
        start_until_the_player_asks()
    after = registry.stat()
    assert (after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns), "a start rewrote the registry"
