"""Bad input from pages: malformed, mistyped, oversized and deeply nested calls, unknown names, and
calls that are still on their way when the page navigates. Each gets its own clear answer; the
host stays responsive and its memory comes back to where it was.

The calls come from a hub page in the window `main` (so the access rules admit the granted names),
either through `__SHELL__.core.invoke` or, for what invoke would never send, as raw messages on the
page side of the transport (the DOM event that the host's script world answers)."""

import json
import os
import time

import pytest

from harness.hub import DASHBOARD_PATH
from harness.waiting import wait_until

from .support import is_sanitized, memory_kib

pytestmark = pytest.mark.product_only("the page-to-host calls are the program's")

MIB = 1024 * 1024
SHORT = os.environ.get("TALVORO_E2E_SHORT") == "1"
REPORT = "/fixture-report/page-calls"
TOO_BIG = "invalid call: the message is larger than 4 MiB"
TOO_DEEP = "invalid call: the message nests deeper than 64 levels"
NOT_JSON = "invalid call: the message is not JSON"
NOT_OBJECT = "invalid call: the message is not an object"
BAD_CMD = 'invalid call: "cmd" must be a non-empty string'
BAD_ARGS = 'invalid call: "args" must be an object'
VERSION = "0.1.0"
# Every round sends each case once; the memory check needs enough of them for a leak to stand out
# from the allocators' high-water mark (a round takes under a second; a short run makes two and
# leaves memory alone).
ROUNDS = 2 if SHORT else 16
RSS_MARGIN_MIB = 128


def refused(name):
    return {"error": f"Command {name} not allowed by ACL"}


def not_found(operation):
    return {"error": f"Command {operation} not found"}


# Each case: what the page sends, and the one answer it must get. `invoke` goes through
# __SHELL__.core.invoke; `raw` is the message text as the transport carries it; `make` builds a large
# or deep payload in the page (see PAGE below).
CASES = {
    # Not a call at all.
    "raw-not-json": ({"raw": "{cmd: app.version}"}, {"error": NOT_JSON}),
    "raw-empty": ({"raw": ""}, {"error": NOT_JSON}),
    "raw-truncated": ({"raw": '{"cmd":"app.version","args":{'}, {"error": NOT_JSON}),
    "raw-trailing-garbage": ({"raw": '{"cmd":"app.version"} {}'}, {"error": NOT_JSON}),
    "raw-lone-surrogate-escape": ({"raw": '{"cmd":"app.version","args":{"x":"\\ud800"}}'}, {"error": NOT_JSON}),
    "raw-array": ({"raw": '["app.version"]'}, {"error": NOT_OBJECT}),
    "raw-string": ({"raw": '"app.version"'}, {"error": NOT_OBJECT}),
    "raw-null": ({"raw": "null"}, {"error": NOT_OBJECT}),
    # Wrong types.
    "raw-no-cmd": ({"raw": '{"args":{}}'}, {"error": BAD_CMD}),
    "raw-cmd-number": ({"raw": '{"cmd":5}'}, {"error": BAD_CMD}),
    "raw-cmd-empty": ({"raw": '{"cmd":""}'}, {"error": BAD_CMD}),
    "raw-cmd-object": ({"raw": '{"cmd":{"name":"app.version"}}'}, {"error": BAD_CMD}),
    "raw-args-array": ({"raw": '{"cmd":"app.version","args":[1,2]}'}, {"error": BAD_ARGS}),
    "raw-args-string": ({"raw": '{"cmd":"app.version","args":"x"}'}, {"error": BAD_ARGS}),
    "raw-args-null-is-no-args": ({"raw": '{"cmd":"app.version","args":null}'}, {"value": VERSION}),
    "notify-options-missing": ({"invoke": "notification.notify", "args": {}},
                               {"error": 'invalid arguments: "options" must be an object'}),
    "notify-options-text": ({"invoke": "notification.notify", "args": {"options": "Talvoro"}},
                            {"error": 'invalid arguments: "options" must be an object'}),
    "notify-title-number": ({"invoke": "notification.notify", "args": {"options": {"title": 5}}},
                            {"error": 'invalid arguments: "options.title" must be a string'}),
    "notify-body-array": ({"invoke": "notification.notify", "args": {"options": {"title": "T", "body": ["x"]}}},
                          {"error": 'invalid arguments: "options.body" must be a string'}),
    # Size and depth, at and beyond the limits.
    "args-10-mib": ({"make": "big-args", "size": 10 * MIB}, {"error": TOO_BIG}),
    "raw-10-mib": ({"make": "big-raw", "size": 10 * MIB}, {"error": TOO_BIG}),
    "args-just-under-4-mib": ({"make": "big-args", "size": 4 * MIB - 64}, {"value": VERSION}),
    "args-10000-deep": ({"make": "deep-args", "depth": 10000}, {"error": TOO_DEEP}),
    "raw-10000-open-brackets": ({"make": "deep-raw", "depth": 10000}, {"error": TOO_DEEP}),
    # The message object and "args" are two levels: 62 arrays inside make 64, one more is too deep.
    "args-64-levels": ({"make": "deep-args", "depth": 62}, {"value": VERSION}),
    "args-65-levels": ({"make": "deep-args", "depth": 63}, {"error": TOO_DEEP}),
    "brackets-inside-a-string-are-text": ({"make": "deep-in-string", "depth": 10000}, {"value": VERSION}),
    # Names.
    "unknown-interface": ({"invoke": "fs.read_file", "args": {"path": "/etc/passwd"}}, refused("fs.read_file")),
    "unknown-operation": ({"invoke": "app.quit"}, refused("app.quit")),
    "granted-not-offered": ({"invoke": "notification.batch_show"}, not_found("batch_show")),
    "granted-not-offered-menu": ({"invoke": "menu.popup"}, not_found("popup")),
    "application-operation": ({"invoke": "version"}, refused("version")),
    "dotted-name": ({"invoke": "app.version.extra"}, refused("app.version.extra")),
    "upper-case": ({"invoke": "App.Version"}, refused("App.Version")),
    "name-with-nul": ({"invoke": "app.version\u0000"}, refused("app.version\u0000")),
    "long-name": ({"make": "long-name", "size": 100000}, {"error_prefix": "Command aaaa", "error_suffix": " not allowed by ACL"}),
    # And the page still gets real answers.
    "version": ({"invoke": "app.version"}, {"value": VERSION}),
    "permission": ({"invoke": "notification.is_permission_granted"}, {"value": True}),
}

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Talvoro Hub – Dashboard</title></head>
<body><p>page calls</p>
<script>
(async function () {
  "use strict";
  const cases = %(cases)s;
  const rounds = %(rounds)d;
  let nextRaw = 800000000;
  const waitingRaw = new Map();
  addEventListener("__talvoro_reply", function (event) {
    const cut = event.detail.indexOf("\\n");
    const id = Number(event.detail.slice(0, cut));
    const done = waitingRaw.get(id);
    if (done) { waitingRaw.delete(id); done(JSON.parse(event.detail.slice(cut + 1))); }
  });
  function sendRaw(text) {
    return new Promise(function (resolve) {
      const id = nextRaw++;
      waitingRaw.set(id, function (answer) {
        resolve(answer.ok ? {value: answer.value} : {error: answer.error});
      });
      dispatchEvent(new CustomEvent("__talvoro_call", {detail: id + "\\n" + text}));
    });
  }
  function invoke(name, args) {
    return window.__SHELL__.core.invoke(name, args).then(
      function (value) { return {value: value}; },
      function (error) { return {error: String(error)}; });
  }
  function nested(depth) {
    let value = 0;
    for (let i = 0; i < depth; i++) value = [value];
    return value;
  }
  function send(c) {
    switch (c.make) {
      case "big-args": return invoke("app.version", {pad: "x".repeat(c.size - 40)});
      case "big-raw": return sendRaw('{"cmd":"app.version","args":{"pad":"' + "x".repeat(c.size) + '"}}');
      case "deep-args": return invoke("app.version", {deep: nested(c.depth)});
      case "deep-raw": return sendRaw("[".repeat(c.depth));
      case "deep-in-string": return invoke("app.version", {text: "[".repeat(c.depth)});
      case "long-name": return invoke("a".repeat(c.size));
    }
    return c.raw !== undefined ? sendRaw(c.raw) : invoke(c.invoke, c.args);
  }
  function summary(answer) {
    // Long texts are cut: the test compares the head and the tail.
    const cut = function (text) { return text.length > 200 ? text.slice(0, 100) + "\u2026" + text.slice(-100) : text; };
    if ("error" in answer) return {error: cut(String(answer.error))};
    return {value: answer.value};
  }
  // A moment of quiet first, for the test to read the host's memory before any call.
  fetch("%(report)s-ready", {cache: "no-store"});
  await new Promise(function (resolve) { setTimeout(resolve, 4000); });
  const results = {};
  for (let round = 0; round < rounds; round++) {
    for (const name of Object.keys(cases)) {
      const answer = await send(cases[name]);
      if (round === 0) results[name] = summary(answer);
    }
    fetch("%(report)s-round?n=" + round, {cache: "no-store"});
  }
  const last = await invoke("app.version");
  fetch("%(report)s", {method: "POST", cache: "no-store", headers: {"Content-Type": "application/json"},
                       body: JSON.stringify({results: results, last: last})});
})();
</script></body></html>
"""


def expected_mismatch(name, got, want):
    """None when `got` is the answer `want` describes, else a line that says why not."""
    if "error_prefix" in want:
        text = (got or {}).get("error", "")
        if text.startswith(want["error_prefix"]) and text.endswith(want["error_suffix"]):
            return None
    elif got == want:
        return None
    return f"{name}: expected {want!r}, got {got!r}"


def host_rss_mib(run):
    rss, _ = memory_kib(run.program_pid())
    return rss / 1024


@pytest.mark.smoke
@pytest.mark.timeout(240)
def test_bad_calls_get_clear_answers_and_change_nothing(launcher, hub, notification_server):
    rounds = ROUNDS
    hub.serve(DASHBOARD_PATH, PAGE % {"cases": json.dumps({n: c for n, (c, _) in CASES.items()}),
                                      "rounds": rounds, "report": REPORT}, scheme="https")
    run = launcher.start()
    hub.wait_for_request(path=REPORT + "-ready", timeout=60)
    time.sleep(2)
    baseline = host_rss_mib(run)

    report = hub.wait_for_request(path=REPORT, method="POST", timeout=180)
    body = json.loads(report.body)
    wrong = [line for name, (_, want) in CASES.items()
             if (line := expected_mismatch(name, body["results"].get(name), want))]
    assert wrong == []
    # After every bad call, the host still answers at once.
    assert body["last"] == {"value": VERSION}
    assert run.is_running(), run.describe()
    # None of them was a notification, also none still on its way.
    assert notification_server.received_when_quiet() == []

    # A sanitizer's quarantine keeps freed blocks: its memory says nothing about ours.
    unmeasured = "short run" if SHORT else "sanitizer build" if is_sanitized(run.program_pid()) else None
    if unmeasured:
        print(f"host RSS: {baseline:.1f} MiB before the calls, {host_rss_mib(run):.1f} MiB after "
              f"{rounds} rounds ({unmeasured}: not compared)")
        return
    # The oversized calls held tens of megabytes each for a moment; once the engine lets go of
    # them (it drops its JavaScript context some seconds after the last call), the host is back
    # near its level: what stays is the allocators' high-water mark of a round (40 to 80 MiB here,
    # no more after 18 rounds than after 8). Keeping just one copy of the two 10 MiB messages of
    # every round would be 320 MiB and more.
    readings = []

    def settled():
        now = host_rss_mib(run)
        readings.append(now)
        return now if now <= baseline + RSS_MARGIN_MIB else None

    wait_until(settled, timeout=40, interval=1.0,
               what=lambda: f"host RSS back within {RSS_MARGIN_MIB} MiB of {baseline:.0f} MiB; "
                            f"readings {[round(r) for r in readings]}")
    print(f"host RSS: {baseline:.1f} MiB before the calls, {readings[0]:.1f} MiB at the end of "
          f"{rounds} rounds, {readings[-1]:.1f} MiB when settled ({len(readings) - 1} s later)")


NAVIGATION_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Talvoro Hub – Dashboard</title></head>
<body><p>navigation</p>
<script>
(function () {
  "use strict";
  const visit = Number(new URLSearchParams(location.search).get("visit") || "0");
  const shell = window.__SHELL__;
  const ignore = function () {};
  if (visit >= %(visits)d) {
    shell.core.invoke("app.version").then(function (value) {
      fetch("%(report)s?value=" + encodeURIComponent(value), {cache: "no-store"});
    });
    return;
  }
  // Calls whose answers come back to a page that is gone: a burst, a large one, and more from
  // the page's last moments.
  for (let i = 0; i < 50; i++) shell.core.invoke("app.version").catch(ignore);
  shell.core.invoke("app.version", {pad: "x".repeat(3 * 1024 * 1024)}).catch(ignore);
  shell.core.invoke("notification.is_permission_granted").catch(ignore);
  addEventListener("pagehide", function () {
    for (let i = 0; i < 20; i++) shell.core.invoke("window.title").catch(ignore);
  });
  addEventListener("beforeunload", function () { shell.core.invoke("app.name").catch(ignore); });
  location.replace(location.pathname + "?visit=" + (visit + 1));
})();
</script></body></html>
"""


@pytest.mark.smoke
@pytest.mark.timeout(240)
def test_calls_during_navigation(launcher, hub):
    visits = 5 if SHORT else 30
    report = "/fixture-report/after-navigation"
    hub.serve(DASHBOARD_PATH, NAVIGATION_PAGE % {"visits": visits, "report": report}, scheme="https")
    run = launcher.start()
    answer = hub.wait_for_request(path=report, timeout=180)
    assert answer.query["value"] == VERSION
    loads = hub.dashboard_loads()
    assert len(loads) == visits + 1, [r.target for r in loads]
    assert run.is_running(), run.describe()
