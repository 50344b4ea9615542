"""Hub pages for the notification cases, and the reports they send back.

Every page here reports to `/fixture-report/<what>?...` on its own origin (the
hub answers 204 on every host), so a case reads what a page saw from the hub's
log: `reports(hub, "ping")` gives the query of each such request.
"""

import json

from harness import dashboard
from harness.hub import Response
from harness.names import DASHBOARD_PATH, HUB_HOST
from harness.waiting import wait_until

HTML_TYPE = "text/html; charset=utf-8"
NO_STORE = [("Cache-Control", "no-store")]

# tlvhReport(what, params): one GET to /fixture-report/<what> that never disturbs the page.
REPORT_JS = """
window.tlvhReport = function (what, params) {
  var query = new URLSearchParams(params || {});
  query.set("t", String(Date.now()));
  try {
    fetch("/fixture-report/" + what + "?" + query.toString(),
          {cache: "no-store", credentials: "same-origin", keepalive: true}).catch(function () {});
  } catch (e) { /* a report never disturbs the page */ }
};
window.tlvhVisit = function (extra) {
  var params = {href: location.href, bridge: String(window.__tlvhNotifyBridgeInstalled === true),
                shell: typeof window.__SHELL__};
  for (var name in extra || {}) { params[name] = extra[name]; }
  tlvhReport("visit", params);
};
"""

# tlvhPing(tag): one host call (app.version) and its round trip in milliseconds, as a "ping" report.
PING_JS = """
window.tlvhPing = function (tag) {
  var start = performance.now();
  var done = function (params) {
    params.ms = (performance.now() - start).toFixed(3);
    params.tag = tag || "";
    tlvhReport("ping", params);
  };
  try {
    window.__SHELL__.core.invoke("app.version", {}).then(
      function (version) { done({version: String(version)}); },
      function (error) { done({error: String(error)}); });
  } catch (e) {
    done({error: "threw: " + e});
  }
};
"""


def page(title, script, *, jquery=True, body=""):
    """A small hub page: optional real jQuery, the report helpers, then `script`."""
    jquery_tag = '<script src="/assets/jquery.min.js"></script>\n' if jquery else ""
    return (f'<!doctype html>\n<html lang="it"><head><meta charset="utf-8"><title>{title}</title>\n'
            f"{jquery_tag}<script>{REPORT_JS}{PING_JS}</script>\n</head><body>{body}\n"
            f"<script>{script}</script>\n</body></html>")


def html(body_text, status=200, headers=()):
    return Response(status=status, body=body_text, content_type=HTML_TYPE, headers=[*NO_STORE, *headers])


def dashboard_copy(hub, extra_script=""):
    """The dashboard fixture as the hub serves it now, with `extra_script` run after its own."""
    settings = {"pollMs": hub.poll_interval_ms, "reloadDelayMs": hub.reload_delay_ms, "demo": False}
    text = dashboard.page(settings)
    addition = f"<script>{REPORT_JS}{PING_JS}{extra_script}</script>\n</body>"
    return text.replace("</body>", addition, 1)


def serve_dashboard_copy(hub, host, extra_script=""):
    """Serve the dashboard (plus `extra_script`) at the dashboard path of `host`."""
    hub.route(DASHBOARD_PATH, lambda request: html(dashboard_copy(hub, extra_script)), host=host)


def serve_at_dashboard(hub, text):
    """Put a page of our own where the program opens the dashboard."""
    hub.route(DASHBOARD_PATH, html(text), host=HUB_HOST)


def reports(hub, what, since=0, **match):
    """The query of every `what` report after `since`, oldest first."""
    return [r.query for r in hub.requests(since=since, path=f"/fixture-report/{what}", **match)]


def wait_for_report(hub, what, since=0, count=1, timeout=20.0, **match):
    """Wait for `count` `what` reports after `since`; the query of the last one."""
    request = hub.wait_for_request(since=since, count=count, timeout=timeout,
                                   path=f"/fixture-report/{what}", **match)
    return request.query


def wait_for_ping(hub, since, timeout=20.0, tag=None):
    """The first ping report after `since` (with `tag`, when given)."""
    found = wait_until(lambda: next((q for q in reports(hub, "ping", since)
                                     if tag is None or q.get("tag") == tag), None),
                       timeout=timeout, what=lambda: f"a ping after #{since}; log:\n{hub.describe_log()}")
    return found


class Rounds:
    """Tells a waiting page to start the next round of work (see `ROUNDS_JS`).

    The page polls `/e2e/round`; each `start(count)` hands it a new round
    number and how many polls to issue in it.
    """

    def __init__(self, hub, path="/e2e/round"):
        self.hub = hub
        self.path = path
        self.number = 0
        self.count = 0
        hub.route(path, self._answer)

    def _answer(self, request):
        return Response(body={"round": self.number, "count": self.count}, headers=NO_STORE)

    def start(self, count):
        self.count = count
        self.number += 1
        return self.number


# A page that does rounds of work when told to (see Rounds): either `count` poll requests at once, as
# fast as jQuery queues them ("polls"), or `count` notifications made at once with the page's
# Notification, numbered "<round>.<i>" at the end of their bodies ("notifications"). "round-done" reports each
# round once its polls are answered or its notifications made. The notifications' title and the start
# of their bodies are settings. The page pings the host every
# `pingMs` milliseconds meanwhile, so a case can see whether host calls still answer.
ROUNDS_JS = """
(function () {
  var settings = %s;
  var current = 0;
  function done(round, answered, failed) {
    tlvhReport("round-done", {round: String(round), answered: String(answered), failed: String(failed)});
  }
  // At most settings.window polls in flight, the next one sent as soon as one is answered.
  function polls(round, count) {
    var answered = 0, failed = 0, sent = 0;
    var next = function () {
      if (sent === count) {
        if (answered + failed === count) {
          done(round, answered, failed);
        }
        return;
      }
      sent++;
      $.post("admin-ajax.php", {action: "tlvh_check_new_messages"})
        .done(function () { answered++; }).fail(function () { failed++; }).always(next);
    };
    for (var i = 0; i < Math.min(settings.window, count); i++) {
      next();
    }
  }
  function notifications(round, count) {
    for (var i = 0; i < count; i++) {
      new Notification(settings.title, {body: settings.body + round + "." + i});
    }
    done(round, count, 0);
  }
  function ask() {
    $.ajax({url: "/e2e/round", dataType: "json", cache: false}).done(function (order) {
      if (order.round > current) {
        current = order.round;
        (settings.kind === "notifications" ? notifications : polls)(order.round, order.count);
      }
    }).always(function () { setTimeout(ask, 100); });
  }
  $(function () {
    tlvhVisit();
    ask();
    if (settings.pingMs) {
      setInterval(function () { tlvhPing("tick"); }, settings.pingMs);
    }
  });
})();
"""


def rounds_page(kind="polls", ping_ms=250, window=12, title="Talvoro", body=""):
    """`window`: polls in flight at once; `title`, `body`: of the notifications, before their numbers."""
    settings = {"kind": kind, "pingMs": ping_ms, "window": window, "title": title, "body": body}
    return page("Talvoro Hub – Carico", ROUNDS_JS % json.dumps(settings))


# Polls one after another, `gapMs` after each reply, `count` in all.
SEQUENTIAL_POLLS_JS = """
(function () {
  var settings = %s;
  var left = settings.count;
  var next = function () {
    if (left-- === 0) {
      tlvhReport("polls-done", {});
      return;
    }
    $.post("admin-ajax.php", {action: "tlvh_check_new_messages"}).always(function () {
      setTimeout(next, settings.gapMs);
    });
  };
  $(function () { tlvhVisit(); setTimeout(next, 500); });
})();
"""


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]
