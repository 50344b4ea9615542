"""The real talvoro-chat.exe under wine on a real engine: the stand-in runtime's engine mode.

tests/windows/engine/run.sh puts a headless Chromium behind the stand-in WebView2Loader.dll and registers
the toast stand-in as Windows' toast classes. The program is installed in the prefix's Program Files (so
it sends toasts under its application id), opens the e2e fixture hub's real dashboard over real https
(real jQuery polling, the hub's own certificate authority trusted), and every toast it shows is recorded.
Each case ends with the program closed as the user closes it and checks that nothing was left behind:
no live object in either stand-in, and no Chromium process still running.
"""

import atexit
import hashlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time
from urllib.parse import quote

import desktop
import gui_tests
from gui_tests import Failure, Skipped, expect

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

from harness.certs import make_certificates  # noqa: E402
from harness.dashboard import ensure_node_modules  # noqa: E402
from harness.hub import NEW_MESSAGE, Response, bind_hub, poll_reply  # noqa: E402
from harness.names import (ALL_HOSTS, APP_ID, DASHBOARD_PATH, HUB_HOST, OTHER_HOST, SUB_HOST,  # noqa: E402
                           UNTRUSTED_HOST)
from notifications.pages import html, page, reports, serve_dashboard_copy  # noqa: E402

LAUNCHER = os.path.join(REPO, "tests", "windows", "engine", "run.sh")
START_PAGE = open(os.path.join(REPO, "src", "index.html"), "rb").read()
AUTOPLAY = "--autoplay-policy=no-user-gesture-required"
TITLE = "Talvoro"
BODY = "Hai un nuovo messaggio in chat."
# The toast the program builds for a new message on Windows 10 and later (the prefix tells the program
# it is Windows 10).
TOAST_XML = ('<toast duration="short"><visual><binding template="ToastGeneric"><text id="1">Talvoro</text>'
             '<text id="2"></text><text id="3">Hai un nuovo messaggio in chat.</text></binding></visual>'
             '<audio silent="true"/></toast>')
START_TIMEOUT = 90
# A poll reply and its toast: the program's promise, on wine and a loaded machine.
TOAST_WITHIN = 1.0


class Peers:
    """The fixture hub, its certificates and the hosts file, shared by the cases of one run."""

    def __init__(self, work):
        ensure_node_modules()
        self.certs = make_certificates(os.path.join(work, "ca"), list(ALL_HOSTS))
        self.hub = bind_hub(self.certs)
        self.hosts = os.path.join(work, "hosts")
        with open(self.hosts, "w") as f:
            f.write(f"{self.hub.address} {' '.join(ALL_HOSTS)} {UNTRUSTED_HOST}\n")
        atexit.register(self.hub.stop)


_peers = None


def peers(args):
    global _peers
    if _peers is None:
        os.makedirs(args.standin_work, exist_ok=True)
        _peers = Peers(os.path.join(args.standin_work, "engine-peers"))
    return _peers


def wall(monotonic):
    """A hub request's time (monotonic) as Unix time, the stand-ins' clock."""
    return monotonic + (time.time() - time.monotonic())


def read_records(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.endswith("\n")]


class EngineRun:
    """One start of the installed program on the engine mode, with its own log folder."""

    def __init__(self, args, name, fresh_profile=True, dpi=96, prepare=None):
        self.args = args
        self.peers = peers(args)
        self.hub = self.peers.hub
        self.hub.reset()
        if prepare:
            prepare(self.hub)
        self.folder = os.path.join(args.standin_work, f"engine-{name}")
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.log = os.path.join(self.folder, "log")
        self.exe = install(args)
        if fresh_profile:
            shutil.rmtree(os.path.join(windows_folder(args, "LOCALAPPDATA"), APP_ID), ignore_errors=True)
        set_dpi(args, dpi)
        self.toast_control = os.path.join(self.folder, "toast-control.json")
        self.fail_toasts(None)
        env = dict(os.environ, TALVORO_TOAST_STANDIN=windows_path(self.toast_control),
                   TALVORO_WINDOWS_BUILD=os.path.dirname(args.standin))
        self.output = open(os.path.join(self.folder, "launcher.out"), "w")
        self.process = subprocess.Popen(
            ["bash", LAUNCHER, "--hosts", self.peers.hosts, "--ca", str(self.peers.certs.ca_cert), "--log", self.log,
             "--", args.wine, self.exe], stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT,
            env=env)
        self.closed = False

    # --- what the stand-ins and the relay wrote ---

    def standin(self, event=None):
        records = read_records(os.path.join(self.log, "standin.jsonl"))
        return [r for r in records if event is None or r["event"] == event]

    def toasts(self):
        return [r for r in read_records(os.path.join(self.log, "toasts.jsonl")) if r["event"] == "toast"]

    def toast_records(self, event):
        return [r for r in read_records(os.path.join(self.log, "toasts.jsonl")) if r["event"] == event]

    def engine(self, event=None):
        records = read_records(os.path.join(self.log, "engine.jsonl"))
        return [r for r in records if event is None or r["event"] == event]

    def describe(self):
        return (f"standin: {[r['event'] for r in self.standin()][-12:]}; toasts: {len(self.toasts())}; "
                f"engine: {[r['event'] for r in self.engine()][-8:]}; hub:\n{self.hub.describe_log(12)}")

    def wait(self, predicate, what, timeout=30):
        found = desktop.wait_for(predicate, timeout)
        expect(found, f"{what}: not seen in {timeout} s; {self.describe()}")
        return found

    def wait_toasts(self, count, timeout=30):
        return self.wait(lambda: len(self.toasts()) >= count and self.toasts(), f"{count} toast(s)", timeout)

    def quiet_toasts(self, seconds=2.0):
        """The toasts once none has come for `seconds` (a wrong one may still be on its way)."""
        count = -1
        while count != len(self.toasts()):
            count = len(self.toasts())
            time.sleep(seconds)
        return self.toasts()

    def wait_dashboard(self, since=0, polls=1):
        """The dashboard document loaded (after `since`) and polling: its `polls`-th poll."""
        hub = self.hub
        load = self.wait(lambda: next(iter(hub.dashboard_loads(since)), None), "the dashboard's load", START_TIMEOUT)
        return self.wait(lambda: (lambda p: p[polls - 1] if len(p) >= polls else None)(hub.polls(load.seq)),
                         f"{polls} poll(s) of the dashboard", START_TIMEOUT)

    def new_message(self):
        """Queues one new message; the poll that takes it, once it has been asked."""
        since = self.hub.mark()
        self.hub.push_poll_reply(NEW_MESSAGE)
        self.wait(lambda: self.hub.pending_poll_replies() == 0, "a poll taking the new message")
        return self.hub.polls(since)[0]

    def fail_toasts(self, mode, hang_ms=10000):
        with open(self.toast_control + ".new", "w") as f:
            json.dump({"fail": mode, "hang_ms": hang_ms}, f)
        os.replace(self.toast_control + ".new", self.toast_control)

    def chromium_pids(self):
        return [r["pid"] for r in self.engine("chromium")]

    def probe(self, *command):
        return subprocess.run([self.args.wine, os.path.join(self.args.standin, "window_probe.exe"), *command],
                              capture_output=True, text=True, timeout=60).stdout.strip()

    def window_answers(self):
        """Whether the window's thread answers a message within a second."""
        return self.probe("ping", "1000").startswith("answered=1")

    # --- the end ---

    def close(self, problems):
        """Closes the window as the user does and checks that the run left nothing behind."""
        self.closed = True
        self.probe("close")
        try:
            code = self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            code = None
        if code != 0:
            problems.append(f"the launcher (and the program) ended with {code}; "
                            f"{open(os.path.join(self.folder, 'launcher.out')).read()[-600:]!r}")
        exits = self.standin("exit")
        if not exits or (exits[-1]["live_objects"], exits[-1]["leaked_references"], exits[-1]["double_releases"]) != (0, 0, 0):
            problems.append(f"the WebView2 stand-in's exit record: {exits[-1:] or 'none'}")
        toast_exits = self.toast_records("exit")
        if self.toast_records("toast") or self.toast_records("refused"):
            if not toast_exits or (toast_exits[-1]["live_objects"], toast_exits[-1]["leaked_references"],
                                   toast_exits[-1]["double_releases"]) != (0, 0, 0):
                problems.append(f"the toast stand-in's exit record: {toast_exits[-1:] or 'none'}")
        ended = {r["pid"] for r in self.engine("chromium-exit")}
        started = self.chromium_pids()
        if not started:
            problems.append("no Chromium was started")
        if set(started) - ended or self.engine("left-running") or self.engine("chromium-kill"):
            problems.append(f"Chromium outlived the run: started {started}, ended {sorted(ended)}, "
                            f"{self.engine('left-running') + self.engine('chromium-kill')}")
        errors = self.standin("scenario-error")
        if errors:
            problems.append(f"the stand-in could not carry out: {errors}")
        self.output.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
        if not self.output.closed:
            self.output.close()


_folders = {}


def windows_folder(args, variable):
    """A Windows folder of the prefix as a Linux path, asked of wine once."""
    if variable not in _folders:
        _folders[variable] = gui_tests.windows_folder(args, variable)
    return _folders[variable]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


_installed = None


def install(args):
    """The program in Program Files with the stand-in loader beside it: an installed program, told by
    wine that it runs on Windows 10."""
    global _installed
    if _installed is None:
        program_files = windows_folder(args, "ProgramFiles")
        folder = os.path.join(program_files, "Talvoro Chat")
        os.makedirs(folder, exist_ok=True)
        subprocess.run([args.wine, "reg", "add", r"HKCU\Software\Wine\AppDefaults\talvoro-chat.exe", "/v", "Version",
                        "/t", "REG_SZ", "/d", "win10", "/f"], capture_output=True, check=True)
        _installed = folder
    shutil.copy(args.exe, _installed)
    shutil.copy(os.path.join(args.standin, "WebView2Loader.dll"), _installed)
    return os.path.join(_installed, "talvoro-chat.exe")


def set_dpi(args, dpi):
    subprocess.run([args.wine, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                    "/d", str(dpi), "/f"], capture_output=True, check=True)


def run_case(args, name, body, **options):
    """Starts the program, runs body(run, problems), closes it and reports every problem found."""
    if os.geteuid() != 0:
        raise Skipped("the fixture hub listens on ports 443 and 80: run as root")
    for tool in ("chromium", "certutil", "node"):
        if not shutil.which(tool):
            raise Skipped(f"no {tool} on PATH (scripts/deps.sh lists the packages)")
    run = EngineRun(args, name, **options)
    problems = []
    try:
        body(run, problems)
        if not run.closed:
            run.close(problems)
    except Failure as failure:
        problems.insert(0, str(failure))
    except AssertionError as failure:  # the hub's waits
        problems.insert(0, str(failure))
    finally:
        run.stop()
        set_dpi(args, 96)
    expect(not problems, "; ".join(problems))


def check_toast(toast, poll, problems, what):
    if (toast["aumid"], toast["xml"]) != (APP_ID, TOAST_XML):
        problems.append(f"{what}: toast {toast['aumid']!r} {toast['xml']!r}, expected {APP_ID!r} {TOAST_XML!r}")
    delay = toast["time"] - wall(poll.time)
    if not 0 <= delay <= TOAST_WITHIN:
        problems.append(f"{what}: the toast came {delay:.3f} s after the poll reply (expected within {TOAST_WITHIN} s)")


# --- A new message, many new messages, and the dashboard's own alert ---

def test_engine_new_message_toast(args):
    def body(run, problems):
        poll = run.wait_dashboard(polls=3)
        chromium = run.engine("chromium")[0]["args"]
        profile = os.path.join(windows_folder(args, "LOCALAPPDATA"), APP_ID, "EBWebView")
        if AUTOPLAY not in chromium or not any(a.startswith("--user-data-dir=") and os.path.realpath(a.split("=", 1)[1])
                                               == os.path.realpath(profile) for a in chromium):
            problems.append(f"Chromium did not get the host's arguments and data folder {profile}: {chromium}")
        # Polls that report nothing new show nothing.
        run.wait(lambda: len(run.hub.polls(poll.seq)) >= 4, "more polls")
        if run.toasts():
            problems.append(f"toasts for polls without a new message: {run.toasts()}")

        # The page sees the window's client area as its viewport.
        visit = reports(run.hub, "visit")[0]
        if (visit.get("width"), visit.get("height"), visit.get("ratio")) != ("1200", "800", "1"):
            problems.append(f"the page's viewport at 96 DPI: {visit}")

        # Three new messages, one document each: one toast each, and the alert plays in each document.
        for n in range(1, 4):
            poll = run.new_message()
            toasts = run.wait_toasts(n)
            check_toast(toasts[-1], poll, problems, f"message {n}")
            run.wait(lambda: len(reports(run.hub, "audio")) >= n, f"the alert's outcome in document {n}")
            run.wait_dashboard(since=poll.seq)
        outcomes = [(q["visit"], q["outcome"]) for q in reports(run.hub, "audio")]
        if outcomes != [("1", "played"), ("2", "played"), ("3", "played")]:
            problems.append(f"the alert in three documents in a row: {outcomes}")
        toasts = run.quiet_toasts()
        if len(toasts) != 3:
            problems.append(f"{len(toasts)} toasts for 3 new messages")
        shots = run.engine("screenshot")
        if len(shots) < 4 or not all(os.path.getsize(s["path"]) > 0 for s in shots):
            problems.append(f"a screenshot for each load: {len(shots)}")
    run_case(args, "new-message", body)


def test_engine_fifty_messages(args):
    def body(run, problems):
        run.wait_dashboard()
        since = run.hub.mark()
        count = 50
        run.hub.push_poll_reply(*([NEW_MESSAGE] * count))
        run.wait_toasts(count, timeout=count * 4)
        toasts = run.quiet_toasts()
        polls = run.hub.polls(since)[:count]
        if len(toasts) != count:
            problems.append(f"{len(toasts)} toasts for {count} new messages")
        # Each document takes one message and reloads: toast n answers poll n.
        for n, (toast, poll) in enumerate(zip(toasts, polls), 1):
            check_toast(toast, poll, problems, f"message {n}")
        loads = run.hub.dashboard_loads(since)
        if len(loads) < count:
            problems.append(f"{len(loads)} dashboard loads after {count} new messages")
    run_case(args, "fifty-messages", body)


# --- Calls from real pages: judged by the engine's sender ---

# A page's own host call and the bridge's: the outcome of notify as the page sees it.
PROBE_JS = """
(function () {
  var params = new URLSearchParams(location.search);
  var name = params.get("name");
  var report = function (outcome, detail) {
    tlvhReport("probe", {name: name, href: location.href, outcome: outcome, detail: String(detail)});
  };
  var next = function () {
    if (params.get("next")) location.href = params.get("next");
  };
  tlvhVisit({name: name});
  window.__SHELL__.core.invoke("notification.notify", {options: {title: "Sonda", body: "sonda"}}).then(
    function (value) { report("resolved", JSON.stringify(value)); next(); },
    function (error) { report("rejected", error); next(); });
  // The bridge's own path: a poll of this page that reports a new message.
  $.post("admin-ajax.php", {action: "tlvh_check_new_messages"});
})();
"""

# The start page's bytes as a hub page gets them from the internal address, through the host.
INTERNAL_FETCH_JS = """
(function () {
  fetch("http://talvoro.localhost/index.html").then(function (response) {
    return response.arrayBuffer().then(function (bytes) {
      return crypto.subtle.digest("SHA-256", bytes).then(function (digest) {
        var hex = Array.from(new Uint8Array(digest)).map(function (b) { return b.toString(16).padStart(2, "0"); });
        tlvhReport("internal", {status: String(response.status), sha256: hex.join(""),
                                type: response.headers.get("Content-Type")});
      });
    });
  }).catch(function (error) { tlvhReport("internal", {status: "error", detail: String(error)}); }).then(function () {
    fetch("http://x.talvoro.localhost/", {mode: "no-cors"}).catch(function () {}).then(function () {
      tlvhReport("internal-sub", {});
      location.href = "http://talvoro.localhost/";
    });
  });
})();
"""


def test_engine_refused_pages(args):
    """A cross-origin frame in the dashboard, a sub-domain page and a plain http page call notify and are
    refused, with no toast; the internal page gets its bytes through the program's filter."""
    def body(run, problems):
        hub = run.hub
        for host, scheme in ((OTHER_HOST, "https"), (SUB_HOST, "https"), (HUB_HOST, "http")):
            hub.route("/probe/page.html", lambda r: html(page("Sonda", PROBE_JS)), host=host, scheme=scheme)
            hub.route("/probe/admin-ajax.php", poll_reply(NEW_MESSAGE), host=host, scheme=scheme)
        hub.route("/probe/internal.html", lambda r: html(page("Pagina interna", INTERNAL_FETCH_JS, jquery=False)),
                  host=HUB_HOST, scheme="https")
        # The real dashboard, with a frame of another site in it: a frame of a process of its own.
        serve_dashboard_copy(hub, HUB_HOST, f"""
          var frame = document.createElement("iframe");
          frame.src = "https://{OTHER_HOST}/probe/page.html?name=frame";
          document.body.appendChild(frame);
        """)
        run.wait_dashboard(polls=2)
        frame = run.wait(lambda: next((q for q in reports(hub, "probe") if q["name"] == "frame"), None),
                         "the frame's call")
        if (frame["outcome"], frame["detail"]) != ("rejected", "Command notification.notify not allowed by ACL"):
            problems.append(f"the cross-origin frame's notify: {frame}")
        run.wait(lambda: hub.requests(path="/probe/admin-ajax.php", host=OTHER_HOST), "the frame's poll")
        framed = [r for r in run.standin("post") if r.get("frame") is not None]
        if not framed:
            problems.append("no answer went to the frame itself")
        time.sleep(1)
        if run.toasts():
            problems.append(f"a toast for a frame of another site: {run.toasts()}")

        # The dashboard's own reply still toasts, and its reload goes on to a sub-domain page, then to
        # the hub over plain http, then to a page that fetches from the internal address.
        internal_page = f"https://{HUB_HOST}/probe/internal.html"
        http_page = f"http://{HUB_HOST}/probe/page.html?name=http&next={quote(internal_page, safe='')}"
        chain = f"https://{SUB_HOST}/probe/page.html?name=sub&next={quote(http_page, safe='')}"
        hub.serve(DASHBOARD_PATH, "", host=HUB_HOST, status=302, headers=[("Location", chain), ("Cache-Control", "no-store")])
        poll = run.new_message()
        check_toast(run.wait_toasts(1)[-1], poll, problems, "the dashboard's message")
        probes = run.wait(lambda: (lambda p: p if {"sub", "http"} <= set(p) else None)(
            {q["name"]: q for q in reports(hub, "probe")}), "the sub-domain's and the http page's calls")
        for name, expected_href in (("sub", f"https://{SUB_HOST}/probe/page.html"),
                                    ("http", f"http://{HUB_HOST}/probe/page.html")):
            probe = probes[name]
            if not probe["href"].startswith(expected_href) or (probe["outcome"], probe["detail"]) != (
                    "rejected", "Command notification.notify not allowed by ACL"):
                problems.append(f"the {name} page's notify: {probe}")
        internal = run.wait(lambda: next(iter(reports(hub, "internal")), None), "the internal page's bytes")
        if (internal["status"], internal.get("sha256"), internal.get("type")) != (
                "200", hashlib.sha256(START_PAGE).hexdigest(), "text/html"):
            problems.append(f"the internal page fetched from a hub page: {internal}")
        run.wait(lambda: next(iter(reports(hub, "internal-sub")), None), "the fetch from a sub-domain of the internal host")
        # The window itself on the internal page: the program's filter answered the engine's request.
        shot = run.wait(lambda: next((s for s in run.engine("screenshot") if s["uri"] == "http://talvoro.localhost/"), None),
                        "the internal page loaded in the window")
        responses = {r["uri"]: r for r in run.standin("response")}
        top = responses.get("http://talvoro.localhost/")
        if not top or (top["status"], top["body_sha256"]) != (200, hashlib.sha256(START_PAGE).hexdigest()):
            problems.append(f"the host's answer for the internal page: {top}")
        sub = responses.get("http://x.talvoro.localhost/")
        if not sub or sub["status"] != 403:
            problems.append(f"a sub-domain of the internal host was not refused by the host: {sub}")
        leaked = [r.describe() for r in hub.requests() if r.host.endswith("talvoro.localhost")]
        if leaked or any(r["uri"].split("/")[2].endswith("talvoro.localhost") for r in run.standin("network")):
            problems.append(f"internal addresses reached the network: {leaked} {run.standin('network')}")
        colour = subprocess.run(["convert", shot["path"], "-format", "%[pixel:p{20,20}]", "info:"],
                                capture_output=True, text=True).stdout.strip()
        if colour not in ("srgb(10,10,15)", "rgb(10,10,15)", "#0A0A0F"):
            problems.append(f"the start page's background in the window: {colour}")
        # The start page's own call (the bridge asks for permission) is admitted as a local page's.
        granted = run.wait(lambda: [r for r in run.standin("post") if r.get("frame") is None
                                    and r["time"] > shot["time"] - 5 and '"granted"' in r.get("text", "")],
                           "the internal page's permission call answered")
        if not granted:
            problems.append("the internal page's permission call was not admitted")
        time.sleep(1)
        if len(run.toasts()) != 1:
            problems.append(f"{len(run.toasts())} toasts; only the dashboard's message may toast")
    run_case(args, "refused-pages", body)


# --- Crashes: the renderer, then the browser process ---

def renderer_pids(browser_pid):
    out = subprocess.run(["pgrep", "-g", str(browser_pid), "-f", "--", "--type=renderer"], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


def test_engine_crashes(args):
    def body(run, problems):
        hub = run.hub
        run.wait_dashboard(polls=2)
        [browser] = run.chromium_pids()
        renderers = renderer_pids(browser)
        expect(renderers, "no renderer process to kill")
        since = hub.mark()
        for pid in renderers:
            os.kill(pid, signal.SIGKILL)
        run.wait(lambda: run.standin("reload"), "the host's reload after the renderer crashed")
        poll = run.wait_dashboard(since=since, polls=2)
        poll = run.new_message()
        check_toast(run.wait_toasts(1)[-1], poll, problems, "after the renderer crash")
        run.wait_dashboard(since=poll.seq)

        since = hub.mark()
        os.kill(browser, signal.SIGKILL)
        run.wait(lambda: run.standin("recreated"), "a new web view after the browser process ended")
        run.wait(lambda: len(run.chromium_pids()) == 2, "a second Chromium")
        if len(run.standin("environment")) != 2:
            problems.append(f"environments made: {len(run.standin('environment'))}, expected 2")
        run.wait_dashboard(since=since, polls=2)
        poll = run.new_message()
        check_toast(run.wait_toasts(2)[-1], poll, problems, "after the browser process ended")
        if len(run.quiet_toasts()) != 2:
            problems.append(f"{len(run.toasts())} toasts for 2 new messages")
        died = [r for r in run.engine("chromium-exit") if r["pid"] == browser]
        if not died or died[0]["how"] != "died":
            problems.append(f"the first Chromium's end: {died}")
    run_case(args, "crashes", body)


# --- The hub unreachable at first ---

def test_engine_hub_unreachable_at_start(args):
    def body(run, problems):
        hub = run.hub
        run.wait(lambda: run.standin("navigate"), "the first load")
        time.sleep(20)
        # The first load and the host's own tries after 2, 4 and 8 s, each refused.
        tries = run.standin("navigate")
        failed = [r for r in run.standin("navigation-completed") if not r["success"]]
        if len(tries) < 4 or len(failed) < 4 or {r["status"] for r in failed} != {12}:
            problems.append(f"while the hub was down for 20 s: {len(tries)} loads, failures {failed}")
        hub.start_listening()
        run.wait_dashboard(polls=2)
        poll = run.new_message()
        check_toast(run.wait_toasts(1)[-1], poll, problems, "after the hub came back")
    # Down before the program starts; the next case's reset brings it back.
    run_case(args, "hub-unreachable", body, prepare=lambda hub: hub.stop_listening())


# --- The login cookie, kept in the user data folder ---

def test_engine_login_cookie_kept(args):
    hub = peers(args).hub

    def first(run, problems):
        run.wait_dashboard(polls=2)
        if len(hub.issued_cookies) != 1:
            problems.append(f"the hub issued {len(hub.issued_cookies)} session cookies")

    def second(run, problems):
        load = run.wait(lambda: next(iter(hub.dashboard_loads()), None), "the dashboard's load", START_TIMEOUT)
        cookie = load.cookies.get("tlvh_session")
        if not hub.issued_cookies or cookie != hub.issued_cookies[0]:
            problems.append(f"the second run sent {load.headers.get('cookie')!r}; the hub issued {hub.issued_cookies}")

    run_case(args, "cookie-first", first)
    issued = list(hub.issued_cookies)
    run_case(args, "cookie-second", second, fresh_profile=False, prepare=lambda hub: hub.issued_cookies.extend(issued))


# --- 144 DPI: the page's viewport and the window's pixels ---

def test_engine_high_dpi(args):
    def body(run, problems):
        run.wait_dashboard()
        visit = reports(run.hub, "visit")[0]
        if (visit.get("width"), visit.get("height"), visit.get("ratio")) != ("1200", "800", "1.5"):
            problems.append(f"the page's viewport at 144 DPI: {visit}")
        shot = run.wait(lambda: next((s for s in run.engine("screenshot") if "dashboard" in s["uri"]), None),
                        "a screenshot of the dashboard")
        size = subprocess.run(["identify", "-format", "%wx%h", shot["path"]], capture_output=True, text=True).stdout
        if size != "1800x1200":
            problems.append(f"the page drawn at {size}, expected 1800x1200")
    run_case(args, "high-dpi", body, dpi=144)


# --- Toasts the system refuses, or holds up ---

def test_engine_toast_failures(args):
    """Whatever step of the toast fails, the program keeps running, the page's call is answered, the
    window answers, and the next toast appears once the failure is gone."""
    def body(run, problems):
        run.wait_dashboard(polls=2)
        for mode, step in (("class-missing", "activate"), ("create-notifier", "create-notifier"), ("show", "show")):
            run.fail_toasts(mode)
            refused = len(run.toast_records("refused"))
            answered = notify_answers(run)
            poll = run.new_message()
            run.wait(lambda: len(run.toast_records("refused")) > refused, f"the toast refused ({mode})")
            record = run.toast_records("refused")[-1]
            if record["step"] != step:
                problems.append(f"{mode}: refused at {record['step']}, expected {step}")
            run.wait(lambda: notify_answers(run) > answered, f"the page's notify answered ({mode})")
            if not run.window_answers():
                problems.append(f"{mode}: the window did not answer within 1 s")
            run.wait_dashboard(since=poll.seq)
        if run.toasts():
            problems.append(f"toasts while they were refused: {run.toasts()}")

        # A Show that hangs for 10 s holds up nothing else; its toast comes late.
        run.fail_toasts("show-hang", 10000)
        answered = notify_answers(run)
        hung = run.new_message()
        run.wait(lambda: notify_answers(run) > answered, "the page's notify answered (show-hang)")
        for _ in range(3):
            if not run.window_answers():
                problems.append("show-hang: the window did not answer within 1 s")
            time.sleep(1)
        run.wait_dashboard(since=hung.seq, polls=2)
        if run.toasts():
            problems.append(f"the hanging toast came early: {run.toasts()}")

        run.fail_toasts(None)
        poll = run.new_message()
        check_toast(run.wait_toasts(1)[0], poll, problems, "the first toast after the failures")
        late = run.wait(lambda: len(run.toasts()) >= 2 and run.toasts(), "the hung toast", timeout=20)
        if late[-1]["time"] - wall(hung.time) < 9.5:
            problems.append(f"the hung toast came {late[-1]['time'] - wall(hung.time):.1f} s after its poll")
        if len(run.quiet_toasts()) != 2:
            problems.append(f"{len(run.toasts())} toasts after the failures, expected 2")
    run_case(args, "toast-failures", body)


def notify_answers(run):
    """How many of the page's notify calls the host has answered (a null value each)."""
    calls = [r for r in run.standin("post") if r.get("text", "").endswith('{"ok":true,"value":null}')]
    return len(calls)


# --- The benchmark: poll reply -> toast Show ---

class TimedReplies:
    """Answers every poll with a new message and notes (in Unix time) when each answer left."""

    def __init__(self):
        self.times = []

    def __call__(self, request):
        reply = poll_reply(NEW_MESSAGE)
        reply.encoded()  # the encoding is done now, so what follows is only the write
        self.times.append(time.time())
        return reply


def measure_poll_reply_to_toast(args, replies, warm_up=10):
    """The delay from the hub's reply to a poll to the toast's Show, `replies` measured after `warm_up`,
    as the Linux suite measures the reply -> Notify delay: one document polling one poll at a time."""
    from notifications.pages import SEQUENTIAL_POLLS_JS, percentile

    result = {}

    def body(run, problems):
        count = warm_up + replies
        timed = TimedReplies()
        run.hub.route(f"{DASHBOARD_PATH}admin-ajax.php", timed)
        run.hub.route(DASHBOARD_PATH, lambda r: html(page("Talvoro Hub – Misura", SEQUENTIAL_POLLS_JS % json.dumps(
            {"count": count, "gapMs": 30}))), host=HUB_HOST)
        run.wait(lambda: reports(run.hub, "polls-done"), "the page's polls", timeout=60 + count * 0.5)
        toasts = run.wait_toasts(count)
        toasts = run.quiet_toasts(1.0)
        if len(toasts) != count or len(timed.times) != count:
            problems.append(f"{len(toasts)} toasts for {len(timed.times)} replies, expected {count} of each")
            return
        delays = [(toast["time"] - sent) * 1000 for sent, toast in zip(timed.times, toasts)][warm_up:]
        if min(delays) < 0:
            problems.append("a toast came before its reply")
        result.update({
            "bench": "poll_reply_to_toast", "unit": "ms", "samples": len(delays),
            "median": round(statistics.median(delays), 3), "p90": round(percentile(delays, 0.90), 3),
            "p99": round(percentile(delays, 0.99), 3), "max": round(max(delays), 3),
            "load": round(os.getloadavg()[0], 2),
        })
    run_case(args, "toast-latency", body)
    return result


def test_engine_toast_latency_road(args):
    """The benchmark's road, briefly: every reply one toast, and a result with its figures."""
    result = measure_poll_reply_to_toast(args, replies=10, warm_up=2)
    expect(result.get("samples") == 10 and result["median"] <= result["p99"] <= result["max"],
           f"the benchmark's result: {result}")


CASES = [test_engine_new_message_toast, test_engine_fifty_messages, test_engine_refused_pages, test_engine_crashes,
         test_engine_hub_unreachable_at_start, test_engine_login_cookie_kept, test_engine_high_dpi,
         test_engine_toast_failures, test_engine_toast_latency_road]
