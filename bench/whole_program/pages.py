"""What the hub serves at the dashboard address during each part of the benchmark.

- The dashboard fixture itself, with one inline script that reports the moment of the page's "load"
  event (wall clock, as the browser reads it), so "load finished" means the same in every browser.
- A page that times page -> host -> page round trips with `__SHELL__.core.invoke` and posts them.
"""

import json

from .peers import E2E_DIR  # noqa: F401  (puts the harness on the path)

from harness.hub import NO_NEW_MESSAGE, Response, poll_reply  # noqa: E402
from harness.names import DASHBOARD_PATH  # noqa: E402

REPORT_PREFIX = "/bench-report/"
IDLE_POLL_MS = 5000
# The reloads: a poll soon after each load, so 100 of them take minutes, not hours.
RELOAD_POLL_MS = 250

# The viewport goes along, so the baselines can be given the program's (see measure.match_viewport).
_LOAD_REPORTER = """<script>
addEventListener("load", function () {
  var at = Date.now();
  setTimeout(function () {
    fetch("/bench-report/loaded?at=" + at + "&w=" + innerWidth + "&h=" + innerHeight, {cache: "no-store"});
  }, 0);
});
addEventListener("resize", function () {
  fetch("/bench-report/viewport?w=" + innerWidth + "&h=" + innerHeight, {cache: "no-store"});
});
</script>"""

ROUND_TRIP_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Talvoro Hub – Dashboard</title></head>
<body><p id="state">round trips</p>
<script>
(async function () {
  "use strict";
  const report = (data) => fetch("/bench-report/roundtrip", {method: "POST", cache: "no-store",
    headers: {"Content-Type": "application/json"}, body: JSON.stringify(data)});
  try {
    const shell = window.__SHELL__;
    if (!shell) throw new Error("no __SHELL__ in the page");
    const invoke = shell.core.invoke;
    const version = await invoke("app.version");
    // The smallest step of the page's clock: single calls are timed only when it is fine enough.
    let step = Infinity;
    for (let i = 0, changes = 0, last = performance.now(); i < 1000000 && changes < 50; i++) {
      const now = performance.now();
      if (now !== last) { step = Math.min(step, now - last); last = now; changes++; }
    }
    for (let i = 0; i < %(warmup)d; i++) await invoke("app.version");
    const single = [];
    for (let i = 0; i < %(calls)d; i++) {
      const start = performance.now();
      await invoke("app.version");
      single.push(performance.now() - start);
    }
    // Batches: the mean of %(batch)d calls in a row does not depend on the clock's step.
    const batches = [];
    for (let b = 0; b < %(batches)d; b++) {
      const start = performance.now();
      for (let i = 0; i < %(batch)d; i++) await invoke("app.version");
      batches.push((performance.now() - start) / %(batch)d);
    }
    let refusal = null;
    try { await invoke("fs.read_file", {path: "/etc/passwd"}); } catch (error) { refusal = String(error); }
    report({version, step, isolated: !!window.crossOriginIsolated, single, batches, refusal});
  } catch (error) {
    report({error: String(error && error.message || error)});
  }
})();
</script></body></html>
"""

def _no_content():
    return Response(status=204)


def _reports(hub):
    hub.route(REPORT_PREFIX + "loaded", _no_content())
    hub.route(REPORT_PREFIX + "roundtrip", _no_content())
    hub.route(REPORT_PREFIX + "viewport", _no_content())


def serve_dashboard(hub, poll_ms=IDLE_POLL_MS):
    """The fixture dashboard with the load reporter; no new messages."""
    hub.reset()
    hub.poll_interval_ms = poll_ms
    hub.default_poll_reply = poll_reply(NO_NEW_MESSAGE)
    _reports(hub)

    def answer(request):
        response = hub._answer_dashboard(request)  # the fixture's own page, cookie and headers
        body = response.body if isinstance(response.body, str) else response.body.decode("utf-8")
        response.body = body.replace("<head>", "<head>\n" + _LOAD_REPORTER, 1)
        return response

    hub.route(DASHBOARD_PATH, answer, scheme="https")


def serve_round_trip_page(hub, calls, batches, batch, warmup):
    hub.reset()
    _reports(hub)
    hub.serve(DASHBOARD_PATH, ROUND_TRIP_PAGE % {"calls": calls, "batches": batches, "batch": batch,
                                                 "warmup": warmup},
              scheme="https", headers=[("Cache-Control", "no-store"),
                                       # Cross-origin isolation gives the page a finer clock.
                                       ("Cross-Origin-Opener-Policy", "same-origin"),
                                       ("Cross-Origin-Embedder-Policy", "require-corp")])


def report_body(request):
    return json.loads(request.body.decode("utf-8"))
