"""The transport between the page world and the host, as a hostile page sees it.

The page world talks to the host's own script world through DOM events: a call goes out as a
`__talvoro_call` event and comes back as a `__talvoro_reply` event. A page can send and fake such
events itself. What it must not get is another address: the host's world adds the frame's own
address, read from the engine, and the host ignores anything the page writes into the message.
"""

import pytest

from access.probe import (HUB_ORIGIN, answers, invalid, js_literal, mismatches, page, refused, serve_probe,
                          wait_for_report)
from harness.names import DASHBOARD_PATH, HUB_HOST, OTHER_HOST, PRODUCT_NAME

pytestmark = pytest.mark.product_only("the transport is the program's")

# Sends a raw event detail ("<id>\n<message>") the way the page world's transport does, and waits
# for the reply with that id.
RAW_CALL_JS = r"""
function rawCall(id, message) {
  return new Promise(function (resolve, reject) {
    window.addEventListener("__talvoro_reply", function listener(event) {
      var detail = event.detail;
      if (typeof detail !== "string" || detail.slice(0, detail.indexOf("\n")) !== id) return;
      window.removeEventListener("__talvoro_reply", listener);
      var answer = JSON.parse(detail.slice(detail.indexOf("\n") + 1));
      if (answer.ok) resolve(answer.value); else reject(answer.error);
    });
    window.dispatchEvent(new CustomEvent("__talvoro_call", { detail: id + "\n" + message }));
  });
}
"""

HUB_ADDRESS = f"https://{HUB_HOST}{DASHBOARD_PATH}"

# ---- a foreign page trying to pass for a hub page ---------------------------------

# Runs on another host; `hubAddress` and `hubOrigin` are given by the test.
FORGING_SCRIPT = RAW_CALL_JS + r"""
var tries = {};
var attempt = function (what, step) {
  try { step(); tries[what] = "no error"; } catch (error) { tries[what] = error.name; }
};
attempt("redefine location", function () {
  Object.defineProperty(window, "location", { get: function () { return { href: hubAddress }; } });
});
attempt("redefine location.href", function () {
  Object.defineProperty(location, "href", { get: function () { return hubAddress; } });
});
attempt("pushState to the hub", function () { history.pushState(null, "", hubAddress); });
probe.run("forger", {
  "fake href in the message": function () {
    return rawCall("9001", JSON.stringify({ cmd: "app.name", args: {}, href: hubAddress }));
  },
  "fake href in the arguments": function () {
    return rawCall("9002", JSON.stringify({ cmd: "app.name", args: { href: hubAddress, origin: hubOrigin } }));
  },
  "the world's own envelope": function () {
    return rawCall("9003", JSON.stringify({ href: hubAddress, body: JSON.stringify({ cmd: "app.name", args: {} }) }));
  },
  "page API after the attempts": probe.invoke("app.name", {}),
}, { extra: function () {
  var webkit = window.webkit;
  return {
    webkit: typeof webkit,
    handler: typeof (webkit && webkit.messageHandlers && webkit.messageHandlers.talvoro),
    href: location.href,
    tries: tries,
  };
} });
"""

FORGING_EXPECTED = {
    "fake href in the message": refused("app.name"),
    "fake href in the arguments": refused("app.name"),
    "the world's own envelope": invalid('"cmd" must be a non-empty string'),
    "page API after the attempts": refused("app.name"),
}


def test_a_page_cannot_lend_itself_the_hubs_address(launcher, hub):
    serve_probe(hub)
    hub.serve(DASHBOARD_PATH, page(f"location.href = {js_literal(f'https://{OTHER_HOST}/forger')};"), host=HUB_HOST)
    hub.serve("/forger", page(f"var hubAddress = {js_literal(HUB_ADDRESS)}, hubOrigin = {js_literal(HUB_ORIGIN)};"
                              + FORGING_SCRIPT), host=OTHER_HOST)
    run = launcher.start()

    report = wait_for_report(hub, "forger", timeout=30)
    assert report.host == OTHER_HOST
    assert mismatches(report, FORGING_EXPECTED) == []
    # The page world has no way to the host's message handler at all.
    assert (report.extra["webkit"], report.extra["handler"]) == ("undefined", "undefined")
    assert report.extra["tries"] == {"redefine location": "TypeError", "redefine location.href": "TypeError",
                                     "pushState to the hub": "SecurityError"}
    assert report.extra["href"] == f"https://{OTHER_HOST}/forger"
    assert run.is_running(), run.describe()


# ---- a hub page faking replies ------------------------------------------------------

FAKE_REPLIES_SCRIPT = r"""
var fakeReply = function (detail) {
  window.dispatchEvent(new CustomEvent("__talvoro_reply", { detail: detail }));
};
var garbage = function () {
  fakeReply(42);
  fakeReply(null);
  fakeReply("no line break");
  fakeReply("\n");
  fakeReply("not-a-number\n{}");
  fakeReply("99999\n{\"ok\":true,\"value\":\"nobody waits\"}");
};
// The page's transport numbers its calls from 1; a page can guess every id and answer first.
var forgeAll = function (text) {
  for (var id = 1; id <= 200; id++) fakeReply(id + "\n" + text);
};
probe.run("faker", {
  "answered by the page itself": function () {
    var call = __SHELL__.app.getVersion();
    forgeAll("{\"ok\":true,\"value\":\"falsa\"}");
    return call;
  },
  "a reply that is not JSON": function () {
    var call = __SHELL__.app.getVersion();
    forgeAll("{not json");
    return call;
  },
  "garbage, then a real call": function () {
    garbage();
    return __SHELL__.app.getVersion();
  },
  "after everything": function () { return __SHELL__.app.getName(); },
}, { sequential: true });
"""


def test_faked_replies_confuse_only_the_page_itself(launcher, hub):
    serve_probe(hub)
    hub.serve(DASHBOARD_PATH, page(FAKE_REPLIES_SCRIPT), host=HUB_HOST)
    run = launcher.start()

    report = wait_for_report(hub, "faker", timeout=30)
    assert report.outcome("answered by the page itself") == answers("falsa")
    outcome = report.outcome("a reply that is not JSON")
    assert outcome[0] == "rejected" and outcome[1].startswith("SyntaxError"), outcome
    # The host's real answers to the two forged-over calls arrive later and are dropped; nothing is
    # left in a state that spoils the next calls.
    assert mismatches(report, {"garbage, then a real call": answers("0.1.0"),
                               "after everything": answers(PRODUCT_NAME)}) == []
    assert run.is_running(), run.describe()


# ---- bad input through the real transport ------------------------------------------

BAD_INPUT_SCRIPT = RAW_CALL_JS + r"""
var nested = function (depth) {
  var value = 0;
  for (var i = 0; i < depth; i++) value = [value];
  return value;
};
var cyclic = {}; cyclic.self = cyclic;
var tenMegabytes = "x".repeat(10 * 1024 * 1024);
var started = Date.now();
probe.run("bad-input", {
  "BigInt argument": probe.invoke("app.name", { n: BigInt(1) }),
  "cyclic argument": probe.invoke("app.name", cyclic),
  "10 MB argument": probe.invoke("app.name", { text: tenMegabytes }),
  "10,000-deep argument": probe.invoke("app.name", { deep: nested(10000) }),
  "unknown interface": probe.invoke("nosuch.op", {}),
  "empty name": probe.invoke("", {}),
  "arguments as a list": probe.invoke("app.name", [1, 2]),
  "arguments as text": probe.invoke("app.name", "x"),
  "notify without options": probe.invoke("notification.notify", {}),
  "notify with a number as title": probe.invoke("notification.notify", { options: { title: 7 } }),
  "raw: not JSON": function () { return rawCall("raw-1", "{\"cmd\": \"app.name\""); },
  "raw: a list": function () { return rawCall("raw-2", "[\"app.name\"]"); },
  "raw: name not text": function () { return rawCall("raw-3", "{\"cmd\": 5}"); },
  "raw: empty": function () { return rawCall("raw-4", ""); },
  "raw: 10,000-deep": function () {
    return rawCall("raw-5", "{\"cmd\":\"app.name\",\"args\":{\"a\":" + "[".repeat(10000) + "]".repeat(10000) + "}}");
  },
  "later call": probe.invoke("app.version", {}),
}, { sequential: true, extra: function () { return { ms: Date.now() - started }; } });
"""

BAD_INPUT_EXPECTED = {
    "BigInt argument": invalid("the arguments cannot be sent as JSON"),
    "cyclic argument": invalid("the arguments cannot be sent as JSON"),
    "10 MB argument": invalid("the message is larger than 4 MiB"),
    "10,000-deep argument": invalid("the message nests deeper than 64 levels"),
    "unknown interface": refused("nosuch.op"),
    "empty name": invalid('"cmd" must be a non-empty string'),
    "arguments as a list": invalid('"args" must be an object'),
    "arguments as text": invalid('"args" must be an object'),
    "notify without options": ("rejected", 'invalid arguments: "options" must be an object'),
    "notify with a number as title": ("rejected", 'invalid arguments: "options.title" must be a string'),
    "raw: not JSON": invalid("the message is not JSON"),
    "raw: a list": invalid("the message is not an object"),
    "raw: name not text": invalid('"cmd" must be a non-empty string'),
    "raw: empty": invalid("the message is not JSON"),
    "raw: 10,000-deep": invalid("the message nests deeper than 64 levels"),
    "later call": answers("0.1.0"),
}


def test_bad_input_gets_a_clear_error_and_the_window_stays_responsive(launcher, hub, display):
    serve_probe(hub)
    hub.serve(DASHBOARD_PATH, page(BAD_INPUT_SCRIPT), host=HUB_HOST)
    run = launcher.start()

    report = wait_for_report(hub, "bad-input", timeout=60)
    print(f"bad-input table: {report.extra['ms']} ms in the page")
    assert mismatches(report, BAD_INPUT_EXPECTED) == []
    # The last row answered after all the others; the window is still there and shown.
    wid = display.wait_for_window(launcher.target.window_title)
    assert display.geometry(wid).map_state == "IsViewable"
    assert run.is_running(), run.describe()


# ---- a foreign page keeping a frame's page API while the frame moves to the hub --------

# The frame starts as about:blank, of the foreign page's own origin, so the page can take its page API,
# its event functions and its window; then the frame is sent to the hub. A call through anything
# kept must not reach the hub document's host world.
STALE_SCRIPT = r"""
var frame = document.createElement("iframe");
document.body.appendChild(frame);
var inner = frame.contentWindow;
var kept = {
  invoke: inner.__SHELL__.core.invoke,
  sendNotification: inner.__SHELL__.notification.sendNotification,
  dispatch: inner.EventTarget.prototype.dispatchEvent,
  Custom: inner.CustomEvent,
};
var notify = function (body) {
  return JSON.stringify({ cmd: "notification.notify", args: { options: { title: "Talvoro", body: body } } });
};
frame.onload = function () {
  probe.run("stale", {
    "kept invoke": function () {
      return kept.invoke("notification.notify", { options: { title: "Talvoro", body: "kept invoke" } });
    },
    "kept sendNotification": function () {
      return kept.sendNotification({ title: "Talvoro", body: "kept sendNotification" });
    },
    "kept dispatchEvent": function () {
      var event = new kept.Custom("__talvoro_call", { detail: "77\n" + notify("kept dispatchEvent") });
      return kept.dispatch.call(inner, event);
    },
    "own dispatchEvent": function () {
      var event = new CustomEvent("__talvoro_call", { detail: "78\n" + notify("own dispatchEvent") });
      return window.dispatchEvent.call(inner, event);
    },
  }).then(function () { inner.postMessage("now", "*"); });
};
frame.src = HUB_FRAME;
"""

# The hub frame notifies once it is told the attempts are over.
HUB_FRAME_SCRIPT = r"""
window.addEventListener("message", function (event) {
  if (event.data === "now") __SHELL__.notification.sendNotification({ title: "Talvoro", body: "hub frame" });
});
"""

CROSS_ORIGIN_BLOCKED = ("SecurityError: Blocked a frame with origin \"https://" + OTHER_HOST + "\" from accessing "
                        "a cross-origin frame. Protocols, domains, and ports must match.")


def test_a_page_cannot_reuse_a_frames_page_api_after_the_frame_moved_to_the_hub(launcher, hub, notification_server):
    serve_probe(hub)
    hub.serve(DASHBOARD_PATH, page(f"location.href = {js_literal(f'https://{OTHER_HOST}/keeper')};"), host=HUB_HOST)
    hub.serve("/keeper", page(f"var HUB_FRAME = {js_literal(f'https://{HUB_HOST}/moved')};" + STALE_SCRIPT),
              host=OTHER_HOST)
    hub.serve("/moved", page(HUB_FRAME_SCRIPT), host=HUB_HOST)
    run = launcher.start()

    report = wait_for_report(hub, "stale", timeout=30)
    # The engine refuses the foreign realm's dispatch into the hub document.
    assert mismatches(report, {
        "kept invoke": ("rejected", CROSS_ORIGIN_BLOCKED),
        "kept dispatchEvent": ("threw", CROSS_ORIGIN_BLOCKED),
        "own dispatchEvent": ("threw", CROSS_ORIGIN_BLOCKED),
    }) == []
    # The hub frame's own notification comes after every attempt; it is the only one.
    notification_server.wait_for_notifications(1)
    assert [n.body for n in notification_server.received()] == ["hub frame"]
    assert run.is_running(), run.describe()
