"""A hub page in the main window: what it may call, what it is refused, what is granted but not offered."""

import pytest

from access.probe import (answers, js_calls, js_literal, mismatches, not_found, page, refused, serve_probe,
                          wait_for_report)
from harness.names import APP_ID, DASHBOARD_PATH, HUB_HOST, PRODUCT_NAME

pytestmark = pytest.mark.product_only("the page API and the access rules are the program's")

NOTE_TITLE, NOTE_BODY = "Sonda", "Messaggio di prova dalla dashboard"

# (row name, call name, arguments, expected outcome) through __SHELL__.core.invoke.
HUB_CALLS = [
    ("app.name", "app.name", {}, answers(PRODUCT_NAME)),
    ("app.version", "app.version", {}, answers("0.1.0")),
    ("app.identifier", "app.identifier", {}, answers(APP_ID)),
    ("is_permission_granted", "notification.is_permission_granted", {}, answers(True)),
    ("request_permission", "notification.request_permission", {}, answers("granted")),
    ("notify", "notification.notify", {"options": {"title": NOTE_TITLE, "body": NOTE_BODY}}, answers(None)),
    ("window.is_visible", "window.is_visible", {}, answers(True)),
    ("window.title", "window.title", {}, answers(PRODUCT_NAME)),
    # Granted, but no interface of this program offers them: admitted, then not found.
    ("list_channels", "notification.list_channels", {}, not_found("list_channels")),
    ("app.bundle_type", "app.bundle_type", {}, not_found("bundle_type")),
    ("webview.toggle_devtools", "webview.toggle_devtools", {}, not_found("toggle_devtools")),
    ("tray.new", "tray.new", {}, not_found("new")),
    # Never granted: refused before anything is looked up.
    ("window.close", "window.close", {}, refused("window.close")),
    ("notification.unknown", "notification.frobnicate", {}, refused("notification.frobnicate")),
    ("unknown interface", "nosuch.op", {}, refused("nosuch.op")),
    ("application operation", "frobnicate", {}, refused("frobnicate")),
]

# The page API's own methods, which name the same operations.
PAGE_API_CALLS = {
    "getName": ("function () { return __SHELL__.app.getName(); }", answers(PRODUCT_NAME)),
    "getVersion": ("function () { return __SHELL__.app.getVersion(); }", answers("0.1.0")),
    "getIdentifier": ("function () { return __SHELL__.app.getIdentifier(); }", answers(APP_ID)),
    "isVisible": ("function () { return __SHELL__.window.isVisible(); }", answers(True)),
}

# Any path, query and fragment on the hub origin is a hub page.
DEEP_PATH = "/deep/path/page.html"
DEEP_ADDRESS = f"https://{HUB_HOST}{DEEP_PATH}?q=1&r=%C3%A8&empty=#frammento"
DEEP_CALLS = [
    ("app.name", "app.name", {}, answers(PRODUCT_NAME)),
    ("is_permission_granted", "notification.is_permission_granted", {}, answers(True)),
]


def calls_script(label, table, page_api=None, then=""):
    calls = js_calls([(name, call, args) for name, call, args, _ in table])
    extra = "".join(f"calls[{js_literal(name)}] = {source};\n" for name, (source, _) in (page_api or {}).items())
    return f"var calls = {calls};\n{extra}probe.run({js_literal(label)}, calls).then(function () {{ {then} }});"


def test_hub_page_calls(launcher, hub, notification_server):
    serve_probe(hub)
    hub.serve(DASHBOARD_PATH, page(calls_script("dashboard", HUB_CALLS, PAGE_API_CALLS,
                                                then=f"location.href = {js_literal(DEEP_ADDRESS)};")),
              host=HUB_HOST)
    hub.serve(DEEP_PATH, page(calls_script("deep", DEEP_CALLS)), host=HUB_HOST)
    run = launcher.start()

    dashboard = wait_for_report(hub, "dashboard", timeout=30)
    deep = wait_for_report(hub, "deep")
    assert (dashboard.host, dashboard.shell) == (HUB_HOST, "object")
    assert deep.href == DEEP_ADDRESS
    expected = {name: outcome for name, _, _, outcome in HUB_CALLS}
    expected.update({name: outcome for name, (_, outcome) in PAGE_API_CALLS.items()})
    wrong = mismatches(dashboard, expected)
    wrong += mismatches(deep, {name: outcome for name, _, _, outcome in DEEP_CALLS})
    assert wrong == []

    # The admitted notify ran: one notification, the page's own words.
    [note] = notification_server.wait_for_notifications(1)
    assert (note.app_name, note.summary, note.body) == (PRODUCT_NAME, NOTE_TITLE, NOTE_BODY)
    assert note.sender_pid == run.program_pid()
    # And no second one on its way.
    assert len(notification_server.received_when_quiet()) == 1
    assert run.is_running(), run.describe()
