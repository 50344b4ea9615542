"""The probe: a small script the test pages load to make page-to-host calls and report what they got.

A page runs a table of named calls (`probe.run(label, {name: function})`); each call is settled
(resolved, rejected, threw, or no answer within a few seconds) and the whole table goes back to
the hub in one report, together with the frame's own address as the page sees it. The hub serves
the probe on every host and scheme, so frames of other hosts load it from their own origin and
report to it.
"""

import json
from dataclasses import dataclass

from harness.hub import Response
from harness.names import HUB_HOST

PROBE_PATH = "/e2e-probe.js"
REPORT_PATH = "/fixture-report/probe"
HUB_ORIGIN = f"https://{HUB_HOST}"

PROBE_JS = r"""
// Page-to-host call probe of the e2e suite.
(function () {
  "use strict";
  var WAIT_MS = 5000;
  var describe = function (error) {
    if (typeof error === "string") return error;
    // Errors of another realm (a frame's) are no instance of this realm's Error.
    if (error && typeof error === "object" && typeof error.name === "string" && typeof error.message === "string") {
      return error.name + ": " + error.message;
    }
    try { return JSON.stringify(error); } catch (ignored) { return String(error); }
  };
  // Every outcome of one call as a record; a call never answered is reported, not waited for.
  var settle = function (start) {
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { resolve({ outcome: "no answer" }); }, WAIT_MS);
      var done = function (record) { clearTimeout(timer); resolve(record); };
      try {
        Promise.resolve(start()).then(
          function (value) { done({ outcome: "resolved", value: value === undefined ? null : value }); },
          function (error) { done({ outcome: "rejected", error: describe(error), type: typeof error }); });
      } catch (error) {
        done({ outcome: "threw", error: describe(error) });
      }
    });
  };
  var reportBase = function () { return window.__probeReportBase || ""; };
  var report = function (label, record) {
    return fetch(reportBase() + "/fixture-report/probe?label=" + encodeURIComponent(label),
      { method: "POST", mode: "no-cors", body: JSON.stringify(record) }).catch(function () {});
  };
  // The calls of `calls` ({name: function returning a promise}), one after another when `sequential`.
  var run = function (label, calls, options) {
    var names = Object.keys(calls);
    var sequential = options && options.sequential;
    var results = {};
    var chain = sequential
      ? names.reduce(function (previous, name) {
          return previous.then(function () {
            return settle(calls[name]).then(function (record) { results[name] = record; });
          });
        }, Promise.resolve())
      : Promise.all(names.map(function (name) {
          return settle(calls[name]).then(function (record) { results[name] = record; });
        }));
    return chain.then(function () {
      var record = { label: label, href: location.href, shell: typeof window.__SHELL__, results: results };
      if (options && options.extra) record.extra = options.extra();
      return report(label, record);
    });
  };
  var invoke = function (name, args) {
    return function () { return window.__SHELL__.core.invoke(name, args); };
  };
  window.probe = { run: run, report: report, settle: settle, invoke: invoke, describe: describe };
})();
"""

PAGE_TEMPLATE = """<!doctype html>
<html lang="it">
<head>
<meta charset="utf-8">
<title>{title}</title>
<style>html, body {{ margin: 0; height: 100%; background: {background}; }}</style>
<script src="{probe}"></script>
</head>
<body>
{body}
<script>
{script}
</script>
</body>
</html>
"""


def serve_probe(hub):
    """The probe on every host and scheme the hub answers."""
    hub.route(PROBE_PATH, Response(body=PROBE_JS, content_type="application/javascript; charset=utf-8"))


def page(script, *, body="", title="Talvoro Hub – Dashboard", background="#ffffff", probe=PROBE_PATH):
    """A test page that loads the probe and then runs `script` (JavaScript) as its own."""
    return PAGE_TEMPLATE.format(title=title, background=background, probe=probe, body=body, script=script)


@dataclass(frozen=True)
class Report:
    label: str
    host: str
    scheme: str
    href: str
    shell: str
    results: dict
    extra: object

    def outcome(self, name):
        record = self.results.get(name, {"outcome": "missing"})
        if record["outcome"] == "resolved":
            return ("resolved", record["value"])
        if record["outcome"] in ("rejected", "threw"):
            return (record["outcome"], record["error"])
        return (record["outcome"],)


def parse_report(request):
    data = json.loads(request.text)
    return Report(label=data["label"], host=request.host, scheme=request.scheme, href=data["href"],
                  shell=data["shell"], results=data["results"], extra=data.get("extra"))


def wait_for_report(hub, label, since=0, timeout=20.0):
    """The probe report a frame sent under `label`."""
    request = hub.wait_for_request(lambda r: r.path == REPORT_PATH and r.query.get("label") == label,
                                   since=since, timeout=timeout)
    return parse_report(request)


def reports(hub, since=0):
    return {r.query.get("label"): parse_report(r) for r in hub.requests(path=REPORT_PATH, since=since)}


# Expected outcomes, in the form Report.outcome gives them.
def answers(value):
    return ("resolved", value)


def refused(call_name):
    return ("rejected", f"Command {call_name} not allowed by ACL")


def not_found(operation_name):
    return ("rejected", f"Command {operation_name} not found")


def invalid(why):
    return ("rejected", f"invalid call: {why}")


def mismatches(report, expected):
    """One line per call whose outcome differs from `expected` ({name: outcome})."""
    wrong = []
    for name, wanted in expected.items():
        got = report.outcome(name)
        if got != wanted:
            wrong.append(f"[{report.label} @ {report.href}] {name}: expected {wanted!r}, got {got!r}")
    return wrong


def js_literal(value):
    """`value` as a JavaScript literal that is safe inside an inline <script> element."""
    return json.dumps(value).replace("</", "<\\/")


def js_calls(table):
    """A JavaScript object literal {name: probe.invoke(name, args)} for rows (name, args)."""
    entries = [f"{js_literal(name)}: probe.invoke({js_literal(call)}, {js_literal(args)})"
               for name, call, args in table]
    return "{\n" + ",\n".join(entries) + "\n}"
