"""The real talvoro-chat.exe under wine on the stand-in WebView2 runtime (tests/windows/standin).

Each case copies the program beside the stand-in (or installs the stand-in as the registered runtime),
hands it a scenario and reads back what the host did from the stand-in's log. The stand-in proves our
sequencing, lifetimes, access checks, answers and recovery; it runs no page script.
"""

import hashlib
import json
import os
import shutil
import subprocess
import time

import desktop
from gui_tests import Failure, Process, expect, open_menu, tray_slot

HUB = "hub.talvoro.it"
DASHBOARD = f"https://{HUB}/dashboard-login/"
INTERNAL = "http://talvoro.localhost"
OTHER = "https://other.talvoro.test/"
AUTOPLAY = "--autoplay-policy=no-user-gesture-required"
RUNTIME_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
START_TIMEOUT = 90
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
START_PAGE = open(os.path.join(REPO, "src", "index.html"), "rb").read()
# The parts of the one document-start script, in the order every document must run them.
SCRIPT_PARTS = ["toolkit/page/shell-api.js", "toolkit/win32/transport-page.js", "bridge/notification-api.js",
                "bridge/notify-bridge.js"]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def call(id_, name, args=None):
    return f"{id_}\n" + json.dumps({"cmd": name, "args": args or {}})


def message(id_, name, source, frame=None, args=None):
    return {"do": "message", "frame": frame, "source": source, "text": call(id_, name, args)}


def admitted(value):
    return {"ok": True, "value": value}


def refused(name):
    return {"ok": False, "error": f"Command {name} not allowed by ACL"}


def wine_reg(args, *command):
    return subprocess.run([args.wine, "reg", *command], capture_output=True, text=True).returncode == 0


class Session:
    """One run of the program on the stand-in: its own folder, scenario and log."""

    def __init__(self, args, name, steps, path="loader", missing=()):
        self.args = args
        self.folder = os.path.join(args.standin_work, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        program_folder = self.folder
        if path == "loader":
            shutil.copy(os.path.join(args.standin, "WebView2Loader.dll"), self.folder)
        else:
            # The runtime's folder is <location>\<version>; the program finds it through the registry only.
            runtime = os.path.join(self.folder, "runtime", "120.0.0.1", "EBWebView", "x64")
            os.makedirs(runtime)
            shutil.copy(os.path.join(args.standin, "WebView2Loader.dll"), os.path.join(runtime, "EmbeddedBrowserWebView.dll"))
            program_folder = os.path.join(self.folder, "program")
            os.makedirs(program_folder)
        self.exe = shutil.copy(args.exe, program_folder)
        scenario = os.path.join(self.folder, "scenario.json")
        with open(scenario, "w") as f:
            json.dump({"steps": steps, "runtime": {"missing": list(missing)}}, f)
        self.log = os.path.join(self.folder, "standin.log")
        env = dict(os.environ, TALVORO_WEBVIEW2_STANDIN=windows_path(scenario), TALVORO_WEBVIEW2_STANDIN_LOG=windows_path(self.log))
        self.process = Process(args.wine, self.exe, env=env)

    def records(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f if line.endswith("\n")]

    def wait(self, predicate, what, timeout=START_TIMEOUT):
        found = desktop.wait_for(lambda: predicate(self.records()), timeout)
        expect(found, f"{what}: not seen; log so far: {self.records()[-8:]}")
        return found

    def events(self, name):
        return [r for r in self.records() if r["event"] == name]

    def answer(self, id_, frame=None):
        """The host's answer to call id_ from frame (None: the top document), once it is there."""
        def find(records):
            for r in records:
                if r["event"] == "post" and r.get("frame") == frame and r.get("text", "").startswith(f"{id_}\n"):
                    return json.loads(r["text"].split("\n", 1)[1])
            return None
        return desktop.wait_for(lambda: find(self.records()), 20)

    def probe(self, *command):
        out = subprocess.run([self.args.wine, os.path.join(self.args.standin, "window_probe.exe"), *command],
                             capture_output=True, text=True).stdout.strip()
        return out

    def state(self):
        values = dict(item.split("=") for item in self.probe("state").split() if "=" in item)
        return values

    def end(self, timeout=30):
        """Exit code and the stand-in's exit record (None if it wrote none)."""
        code = self.process.wait_exit(timeout)
        self.process.stop()
        exits = self.events("exit")
        return code, exits[-1] if exits else None

    def stop(self):
        self.process.stop()


def check_clean_exit(session, problems, code, exit_record):
    if code != 0:
        problems.append(f"exit code {code}, expected 0; stderr {''.join(session.process.stderr)!r}")
    if exit_record is None:
        problems.append("the stand-in wrote no exit record")
    elif (exit_record["live_objects"], exit_record["leaked_references"], exit_record["double_releases"]) != (0, 0, 0):
        problems.append(f"objects left at exit: {exit_record}")


def check_frames_forgotten(session, problems, ids):
    """Every frame in ids was destroyed, and the host had let go of all it registered on it."""
    destroyed = {r["id"]: r["handlers_left"] for r in session.events("frame-destroyed")}
    if destroyed != {id_: 0 for id_ in ids}:
        problems.append(f"handlers left on destroyed frames {destroyed}")
    errors = session.events("scenario-error")
    if errors:
        problems.append(f"scenario errors {errors}")


def check_answers(session, expected, problems, frame=None):
    for id_, (what, outcome) in expected.items():
        got = session.answer(id_, frame)
        if got != outcome:
            problems.append(f"{what}: answered {got!r}, expected {outcome!r}")


def icon_likeness(window):
    """How many pixels of the window's 32x32 icon (as wine gives it to X) equal the default window icon."""
    raw = desktop.run("xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON").partition("=")[2]
    values = [int(v) for v in raw.replace(",", " ").split()]
    while len(values) >= 2 and (values[0], values[1]) != (32, 32):
        values = values[2 + values[0] * values[1]:]
    if len(values) < 2 + 32 * 32:
        return 0.0
    expected = subprocess.run(["convert", os.path.join(REPO, "icons", "icon.ico") + "[0]", "-depth", "8", "rgba:-"],
                              capture_output=True, check=True).stdout
    same = 0
    for i, argb in enumerate(values[2:2 + 32 * 32]):
        r, g, b, a = expected[4 * i:4 * i + 4]
        got = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255)
        if a == 0 and got[3] == 0 or all(abs(x - y) <= 8 for x, y in zip(got, (r, g, b, a))):
            same += 1
    return same / (32 * 32)


def run_to_end(args, name, steps, check, **session_options):
    """Runs a scenario whose last step closes the window, then check(session, problems) and a clean exit."""
    session = Session(args, name, steps, **session_options)
    problems = []
    try:
        code, exit_record = session.end(START_TIMEOUT)
        check(session, problems)
        check_clean_exit(session, problems, code, exit_record)
    finally:
        session.stop()
    report(problems)


def report(problems):
    expect(not problems, "; ".join(problems))


# --- The window, the page calls, the internal page and new windows (loader path, 96 DPI) ---

TOP_CALLS = {
    1: ("hub app.name", "app.name", DASHBOARD, admitted("Talvoro Chat")),
    2: ("hub app.version", "app.version", DASHBOARD, admitted("0.1.0")),
    3: ("hub notify", "notification.notify", DASHBOARD, admitted(None)),
    4: ("other host", "notification.notify", OTHER + "page", refused("notification.notify")),
    5: ("plain http hub", "app.name", f"http://{HUB}/dashboard-login/", refused("app.name")),
    6: ("sub-domain", "app.name", f"https://sub.{HUB}/", refused("app.name")),
    7: ("internal page", "app.name", INTERNAL + "/", admitted("Talvoro Chat")),
    8: ("internal page notify", "notification.notify", INTERNAL + "/index.html", admitted(None)),
    # Only the address the host itself answers is its own page.
    9: ("internal host over https", "notification.notify", "https://talvoro.localhost/", refused("notification.notify")),
    10: ("internal host, other port", "app.name", "http://talvoro.localhost:8080/", refused("app.name")),
}
NOTE = {"options": {"title": "Sonda", "body": "Messaggio di prova"}}

# The internal page's lookup cases, each answered with the start page.
LOOKUPS = ["/", "/index.html", "/dashboard-login/", "/index.html?x=1#y", "/con%20spazio", "/no/such/asset.css"]
# Another host, and a foreign address that merely mentions the internal host.
NETWORK = [f"https://{HUB}/app.js", "http://talvoro.localhost.example/", f"{OTHER}?next=http://talvoro.localhost/x"]
# The internal host on another scheme or port, and names under it (they resolve to this machine too):
# refused by the host, so nothing listening on loopback sees them.
REFUSED = ["https://talvoro.localhost/", "https://talvoro.localhost/index.html", "http://talvoro.localhost:81/",
           "http://talvoro.localhost:8080/api?x=1", "https://talvoro.localhost:8443/", "http://x.talvoro.localhost/",
           "https://a.b.talvoro.localhost:8443/x"]

# (uri, user-initiated, opens the default browser)
NEW_WINDOWS = [
    ("https://example.com/by-user", True, True),
    ("mailto:operatore@talvoro.it", True, True),
    ("javascript:alert(1)", True, False),
    ("file:///C:/windows/win.ini", True, False),
    ("https://example.com/by-script", False, False),
]


def session_steps():
    steps = [{"do": "navigated", "uri": DASHBOARD}]
    for id_, (_, name, source, _) in TOP_CALLS.items():
        steps.append(message(id_, name, source, args=NOTE if name == "notification.notify" else None))
    steps += [
        {"do": "frame", "id": "cross", "uri": OTHER + "frame"},
        message(20, "notification.notify", OTHER + "frame", frame="cross", args=NOTE),
        {"do": "frame", "id": "hub-frame", "uri": f"https://{HUB}/inner"},
        message(21, "app.name", f"https://{HUB}/inner", frame="hub-frame"),
    ]
    steps += [{"do": "request", "uri": INTERNAL + path, "frame": None, "kind": "document"} for path in LOOKUPS]
    steps += [{"do": "request", "uri": uri, "frame": None, "kind": "script"} for uri in NETWORK + REFUSED]
    steps += [{"do": "new-window", "uri": uri, "user": user} for uri, user, _ in NEW_WINDOWS]
    return steps


def check_start(session, problems, dpi_size):
    records = session.records()
    env = [r for r in records if r["event"] == "environment"]
    if len(env) != 1 or env[0]["path"] != "loader":
        problems.append(f"environment records {env}")
    elif AUTOPLAY not in (env[0]["browser_arguments"] or "").split():
        problems.append(f"browser arguments {env[0]['browser_arguments']!r} lack {AUTOPLAY}")
    elif not (env[0]["user_data_folder"] or "").endswith("\\it.talvoro.talvorochat"):
        problems.append(f"user data folder {env[0]['user_data_folder']!r}")
    kinds = [r["event"] for r in records if r["event"] in ("script", "navigate")]
    scripts = [r for r in records if r["event"] == "script"]
    if len(scripts) != 1:
        problems.append(f"{len(scripts)} document-start scripts, expected the host's one concatenated script")
    if not kinds or kinds[0] != "script" or "navigate" not in kinds or kinds.index("navigate") < len(scripts):
        problems.append(f"scripts and navigation in the order {kinds}")
    if scripts:
        check_script_parts(session, problems)
    navigates = [r["uri"] for r in records if r["event"] == "navigate"]
    if not navigates or navigates[0] != DASHBOARD:
        problems.append(f"navigations {navigates}, the dashboard first")
    bounds = [(r["width"], r["height"]) for r in records if r["event"] == "bounds"]
    if not bounds or bounds[-1] != dpi_size:
        problems.append(f"web view bounds {bounds}, expected {dpi_size} last")


def check_script_parts(session, problems):
    with open(session.log + ".script-0.js", encoding="utf-8") as f:
        script = f.read()
    at = 0
    for part in SCRIPT_PARTS:
        with open(os.path.join(REPO, part), encoding="utf-8") as f:
            found = script.find(f.read().strip(), at)
        if found < 0:
            problems.append(f"{part} is not in the document-start script after the parts before it")
            return
        at = found
    # The API (with its transport), the plug-in and the bridge each run in a block of their own.
    if script.count("\n} catch (") != 3:
        problems.append(f"the document-start script has {script.count(chr(10) + '} catch (')} guarded parts, expected 3")


def check_visible_throughout(session, problems):
    visible = [r["value"] for r in session.events("visible")]
    if not visible or not all(visible):
        problems.append(f"IsVisible set to {visible}: it must be set TRUE and never FALSE")
    if session.events("suspend"):
        problems.append("the host asked the web view to suspend")


def test_standin_window_and_calls(args):
    if os.path.exists(args.browser_log):
        os.remove(args.browser_log)
    steps = session_steps()
    session = Session(args, "window-and-calls", steps)
    problems = []
    try:
        session.wait(lambda rs: any(r["event"] == "new-window-handled" and r["uri"] == NEW_WINDOWS[-1][0] for r in rs),
                     "the last new-window request")
        check_start(session, problems, (1200, 800))
        state = session.state()
        if state.get("client") != "1200x800" or state.get("visible") != "1":
            problems.append(f"window state {state}, expected a visible 1200x800 client area")
        windows = desktop.visible_windows("^Talvoro Chat$")
        if len(windows) != 1:
            problems.append(f"{len(windows)} visible windows titled \"Talvoro Chat\"")
        else:
            likeness = icon_likeness(windows[0])
            if likeness < 0.9:
                problems.append(f"the window's 32x32 icon matches the default window icon in {likeness:.0%} of its pixels")

        expected = {id_: (what, outcome) for id_, (what, _, _, outcome) in TOP_CALLS.items()}
        check_answers(session, expected, problems)
        check_answers(session, {20: ("cross-origin frame", refused("notification.notify"))}, problems, frame="cross")
        check_answers(session, {21: ("hub frame", admitted("Talvoro Chat"))}, problems, frame="hub-frame")

        responses = {r["uri"]: r for r in session.events("response")}
        digest = hashlib.sha256(START_PAGE).hexdigest()
        for path in LOOKUPS:
            r = responses.get(INTERNAL + path)
            if r is None:
                problems.append(f"{INTERNAL + path} was not answered by the host")
                continue
            headers = r["headers"]
            if (r["status"], headers.get("Content-Type"), headers.get("Access-Control-Allow-Origin"), r["body_sha256"],
                    r["body_length"]) != (200, "text/html", f"https://{HUB}", digest, len(START_PAGE)) or "Content-Security-Policy" in headers:
                problems.append(f"{INTERNAL + path} answered {r}")
        network = {r["uri"] for r in session.events("network")}
        for uri in NETWORK:
            if uri not in network:
                problems.append(f"{uri} did not go to the network")
        for uri in REFUSED:
            r = responses.get(uri)
            if uri in network or r is None or r["status"] != 403 or r["body_length"] > 64:
                problems.append(f"{uri}: {'reached the network' if uri in network else r}, expected a short 403 from the host")

        handled = {r["uri"]: r["handled"] for r in session.events("new-window-handled")}
        time.sleep(1.0)  # the browser hook is a separate process
        opened = open(args.browser_log).read() if os.path.exists(args.browser_log) else ""
        for uri, user, opens in NEW_WINDOWS:
            if handled.get(uri) is not True:
                problems.append(f"new window {uri}: handled {handled.get(uri)!r}, expected true (no window of the engine's own)")
            if (uri in opened) != opens:
                problems.append(f"new window {uri} (user {user}): default browser {'not ' if opens else ''}expected, log {opened!r}")

        # Dragging the frame smaller stops at the minimum inner size.
        session.probe("size", "300", "200")
        state = desktop.wait_for(lambda: session.state().get("client") == "900x600" and session.state(), 10)
        if not state:
            problems.append(f"shrunk to {session.state()}, expected the 900x600 minimum")
        check_visible_throughout(session, problems)
        session.probe("close")
        code, exit_record = session.end()
        check_clean_exit(session, problems, code, exit_record)
    finally:
        session.stop()
    report(problems)


def test_standin_high_dpi(args):
    expect(wine_reg(args, "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"), "LogPixels not set")

    def check(session, problems):
        bounds = [(r["width"], r["height"]) for r in session.events("bounds")]
        if not bounds or bounds[-1] != (1800, 1200):
            problems.append(f"web view bounds {bounds} at 144 DPI, expected 1800x1200")

    try:
        run_to_end(args, "high-dpi", [{"do": "navigated", "uri": DASHBOARD}, {"do": "wait", "ms": 200}, {"do": "close"}], check)
    finally:
        wine_reg(args, "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")


def test_standin_runtime_path(args):
    folder = os.path.join(args.standin_work, "runtime-path", "runtime")

    def check(session, problems):
        paths = [r["path"] for r in session.events("environment")]
        if paths != ["runtime"]:
            problems.append(f"environment created through {paths}, expected the runtime's own export")
        check_answers(session, {1: ("hub app.name", admitted("Talvoro Chat"))}, problems)

    try:
        expect(wine_reg(args, "add", RUNTIME_KEY, "/v", "pv", "/t", "REG_SZ", "/d", "120.0.0.1", "/f")
               and wine_reg(args, "add", RUNTIME_KEY, "/v", "location", "/t", "REG_SZ", "/d", windows_path(folder), "/f"),
               "the runtime's registry values were not written")
        run_to_end(args, "runtime-path", [{"do": "navigated", "uri": DASHBOARD}, message(1, "app.name", DASHBOARD),
                                          {"do": "wait", "ms": 200}, {"do": "close"}], check, path="runtime")
    finally:
        # The missing-runtime cases need a prefix without a runtime.
        wine_reg(args, "delete", RUNTIME_KEY, "/f")


# --- Failed processes, each kind ---

def test_standin_process_failures(args):
    steps = [
        {"do": "navigated", "uri": DASHBOARD},
        # A renderer that stops answering once is a busy machine, not a hung page.
        {"do": "process-failed", "kind": 2}, message(1, "app.name", DASHBOARD),
        # A renderer that exited: the page comes back.
        # (The host may wait a moment before reloading, so that a crashing page cannot spin.)
        {"do": "process-failed", "kind": 1}, {"do": "wait", "ms": 1500}, message(2, "app.name", DASHBOARD),
        # Processes the page does not depend on.
        *[{"do": "process-failed", "kind": k} for k in (3, 4, 5, 6, 7, 8, 9)], message(3, "app.name", DASHBOARD),
        # Several unresponsive reports in a row: one reload.
        *[step for _ in range(4) for step in ({"do": "process-failed", "kind": 2}, {"do": "wait", "ms": 100})],
        {"do": "wait", "ms": 3000}, message(4, "app.name", DASHBOARD),
        # The browser process is gone: a new environment, controller and scripts, and the dashboard again.
        {"do": "process-failed", "kind": 0}, {"do": "navigated", "uri": DASHBOARD}, message(5, "app.name", DASHBOARD),
    ]
    session = Session(args, "process-failures", steps)
    problems = []
    try:
        session.wait(lambda rs: any(r["event"] == "post" and r.get("text", "").startswith("5\n") for r in rs),
                     "an answer after the browser process came back", timeout=START_TIMEOUT)
        records = session.records()
        marks = [i for i, r in enumerate(records) if r["event"] == "post"]
        expect(len(marks) >= 5, f"answers {marks}")
        phases = [records[:marks[0]], records[marks[0]:marks[1]], records[marks[1]:marks[2]], records[marks[2]:marks[3]],
                  records[marks[3]:]]
        reloads = [sum(1 for r in phase if r["event"] == "reload") for phase in phases]
        if reloads[:4] != [0, 1, 0, 1]:
            problems.append(f"reloads per phase {reloads[:4]}: expected none after one unresponsive report, one after a "
                            "renderer exit, none after other processes, one after several unresponsive reports")
        last = [r["event"] for r in phases[4] if r["event"] in ("environment", "recreated", "script", "navigate", "reload")]
        if last[:4] != ["environment", "recreated", "script", "navigate"] or [r for r in phases[4] if r["event"] == "navigate"][0]["uri"] != DASHBOARD:
            problems.append(f"after the browser process exited: {last}, expected a new environment, controller, script and "
                            "the dashboard")
        check_answers(session, {5: ("after recreation", admitted("Talvoro Chat"))}, problems)
        session.probe("close")
        code, exit_record = session.end()
        check_clean_exit(session, problems, code, exit_record)
    finally:
        session.stop()
    report(problems)


# --- Load recovery: a failed dashboard load is tried again, backing off ---

CANNOT_CONNECT, TIMEOUT, CONNECTION_RESET, HOST_NAME_NOT_RESOLVED = 12, 7, 10, 13
CERTIFICATE_EXPIRED, OPERATION_CANCELED = 2, 14
SIGN_IN = "https://login.talvoro.test/sso?from=hub"


def test_standin_load_recovery(args):
    def failed(status, uri=DASHBOARD):
        return {"do": "navigation-failed", "uri": uri, "status": status}

    def wait(ms):
        return {"do": "wait", "ms": ms}

    def navigated(uri=DASHBOARD, http_status=200):
        return {"do": "navigated", "uri": uri, "http_status": http_status}

    def starting(uri, redirected=False):
        return {"do": "starting", "uri": uri, "user": False, "redirected": redirected}

    # Each phase starts with a page call whose answer marks the time in the log. (id, what is expected:
    # the delay of the one try in ms, or None for no try at all)
    phases = [
        (1, None, "a good load before the 2 s try ends the tries",
         [failed(HOST_NAME_NOT_RESOLVED), wait(500), {"do": "navigated", "uri": DASHBOARD}, wait(3000)]),
        (2, 2000, "cannot connect: a try after 2 s (the back-off starts again after a good load)",
         [failed(CANNOT_CONNECT), wait(3200)]),
        (3, 4000, "the try failed too (connection reset): the next after 4 s", [failed(CONNECTION_RESET), wait(5200), {"do": "navigated", "uri": DASHBOARD}]),
        (4, 2000, "the try loaded; later the hub answers the dashboard with 503: a try after 2 s",
         [{"do": "navigated", "uri": DASHBOARD, "http_status": 503}, wait(3200), {"do": "navigated", "uri": DASHBOARD}]),
        (5, None, "a certificate error is left for a person", [failed(CERTIFICATE_EXPIRED), wait(2800)]),
        (6, 2000, "a load the engine cancelled by itself (nothing took its place) is tried again",
         [failed(OPERATION_CANCELED), wait(3200), navigated()]),
        (7, None, "a load cancelled by a later one is left alone",
         [starting(DASHBOARD), starting(f"https://{HUB}/chat/"), failed(OPERATION_CANCELED), navigated(), wait(2800)]),
        (8, None, "another origin's page is left alone",
         [starting(OTHER + "page"), failed(TIMEOUT, OTHER + "page"), wait(2800), starting(DASHBOARD), navigated()]),
        (9, 2000, "the dashboard answered 500", [navigated(http_status=500), wait(3200), navigated()]),
        (10, 2000, "the dashboard answered 521 (a proxy's origin is down)",
         [navigated(http_status=521), wait(3200), navigated()]),
        (11, 9000, "429 with Retry-After 9: the server's wait, not the 2 s step",
         [{"do": "response", "uri": DASHBOARD, "status": 429, "headers": {"retry-after": "9"}},
          navigated(http_status=429), wait(10200), navigated()]),
        (12, 2000, "a timeout", [failed(TIMEOUT), wait(3200), navigated()]),
        (13, 2000, "a sign-in page elsewhere answering 503 after the hub's redirect: the hub's address again",
         [starting(DASHBOARD), starting(SIGN_IN, redirected=True), navigated(SIGN_IN, 503), wait(3200), navigated()]),
        (14, 500, "back from sleep: tried at once, not after 2 s",
         [failed(CANNOT_CONNECT), wait(500), {"do": "resume"}, wait(1200), navigated()]),
    ]
    steps = [{"do": "navigated", "uri": DASHBOARD}]
    for id_, _, _, phase in phases:
        steps += [message(id_, "app.name", DASHBOARD), *phase]
    steps += [message(99, "app.name", DASHBOARD), {"do": "close"}]

    def check(session, problems):
        records = session.records()
        marks = {}
        for i, r in enumerate(records):
            if r["event"] == "post" and r.get("frame") is None:
                marks.setdefault(int(r["text"].split("\n", 1)[0]), i)
        ids = [id_ for id_, _, _, _ in phases] + [99]
        if sorted(marks) != ids:
            problems.append(f"phase marks {sorted(marks)}, expected {ids}")
            return
        for (id_, delay, what, _), next_id in zip(phases, ids[1:]):
            start = records[marks[id_]]
            tries = [r for r in records[marks[id_]:marks[next_id]] if r["event"] in ("navigate", "reload")]
            if delay is None:
                if tries:
                    problems.append(f"{what}: tried {tries}")
                continue
            if [r.get("uri") for r in tries] != [DASHBOARD]:
                problems.append(f"{what}: tries {tries}, expected one navigate to the dashboard")
                continue
            waited = tries[0]["ms"] - start["ms"]
            # Early never; late by at most what a busy machine adds.
            if not delay - 100 <= waited <= delay + 1000:
                problems.append(f"{what}: tried after {waited} ms, expected about {delay} ms")

    run_to_end(args, "load-recovery", steps, check)


# --- Links that leave the hub ---

def test_standin_links(args):
    """A link the user clicked that leaves the hub opens in the default browser and the navigation is
    cancelled; redirects, form posts, reloads, a script's navigation and the hub's own pages stay."""
    clicked = OTHER + "clicked"
    rows = [
        {"do": "starting", "uri": clicked, "user": True},
        {"do": "starting", "uri": OTHER + "script", "user": False},
        {"do": "starting", "uri": OTHER + "redirect", "user": True, "redirected": True},
        {"do": "starting", "uri": OTHER + "form", "user": True,
         "headers": {"Content-Type": "application/x-www-form-urlencoded"}},
        {"do": "starting", "uri": OTHER + "again", "user": True, "kind": "reload"},
        {"do": "starting", "uri": OTHER + "back", "user": True, "kind": "back-forward"},
        {"do": "starting", "uri": f"https://{HUB}/chat/", "user": True},
    ]
    if os.path.exists(args.browser_log):
        os.remove(args.browser_log)
    steps = [{"do": "navigated", "uri": DASHBOARD}, *rows, {"do": "wait", "ms": 1500}, {"do": "close"}]

    def check(session, problems):
        cancelled = [r["uri"] for r in session.events("navigation-cancelled")]
        if cancelled != [clicked]:
            problems.append(f"cancelled {cancelled}, expected only the clicked link {clicked}")
        opened = desktop.wait_for(lambda: open(args.browser_log).read() if os.path.exists(args.browser_log) else "", 10)
        if (opened or "").split() != [clicked]:
            problems.append(f"the default browser got {opened!r}, expected {clicked}")

    run_to_end(args, "links", steps, check)


# --- Frames: nested calls, internal requests from frames, frames that go away ---

def test_standin_frames(args):
    steps = [
        {"do": "navigated", "uri": DASHBOARD},
        {"do": "frame", "id": 1, "uri": f"https://{HUB}/outer"},
        {"do": "frame", "id": 2, "parent": 1, "uri": f"https://{HUB}/inner"},
        {"do": "frame", "id": 3, "parent": 2, "uri": OTHER + "deep"},
        message(1, "app.name", f"https://{HUB}/inner", frame=2),
        message(2, "app.name", OTHER + "deep", frame=3),
        # A caller the engine cannot name still gets an answer: a refusal.
        message(3, "notification.notify", None, args=NOTE),
        {"do": "request", "uri": INTERNAL + "/index.html", "frame": 1, "kind": "document"},
        {"do": "request", "uri": INTERNAL + "/", "frame": 3, "kind": "fetch"},
        {"do": "frame-destroyed", "id": 1},
        {"do": "wait", "ms": 200},
        {"do": "close"},
    ]

    def check(session, problems):
        check_answers(session, {1: ("nested hub frame", admitted("Talvoro Chat"))}, problems, frame=2)
        check_answers(session, {2: ("nested foreign frame", refused("app.name"))}, problems, frame=3)
        check_answers(session, {3: ("unnamed caller", refused("notification.notify"))}, problems)
        answered = {r["uri"] for r in session.events("response")}
        for uri in (INTERNAL + "/index.html", INTERNAL + "/"):
            if uri not in answered:
                problems.append(f"{uri} from a frame reached the network")
        check_frames_forgotten(session, problems, [1, 2, 3])

    run_to_end(args, "frames", steps, check)


# --- A runtime older than the interfaces the fixes use: the fallbacks ---

def test_standin_older_runtime(args):
    steps = [
        {"do": "navigated", "uri": DASHBOARD},
        {"do": "request", "uri": INTERNAL + "/index.html", "frame": None, "kind": "document"},
        {"do": "frame", "id": 1, "uri": f"https://{HUB}/outer"},
        message(1, "app.name", f"https://{HUB}/outer", frame=1),
        {"do": "frame-destroyed", "id": 1},
        {"do": "wait", "ms": 200},
        {"do": "close"},
    ]

    def check(session, problems):
        if INTERNAL + "/index.html" not in {r["uri"] for r in session.events("response")}:
            problems.append("without source-kind filters the top document's internal request was not answered")
        check_answers(session, {1: ("frame call", admitted("Talvoro Chat"))}, problems, frame=1)
        check_frames_forgotten(session, problems, [1])

    run_to_end(args, "older-runtime", steps, check, missing=["ICoreWebView2_19", "ICoreWebView2_22", "ICoreWebView2Frame7"])


# --- The tray with the real window ---

def test_standin_tray(args):
    session = Session(args, "tray", [{"do": "navigated", "uri": DASHBOARD}, message(1, "window.hide", DASHBOARD)])
    problems = []
    try:
        expect(session.answer(1) == admitted(None), f"window.hide answered {session.answer(1)!r}")
        expect(desktop.wait_for(lambda: session.state().get("visible") == "0", 10), "the page did not hide the window")
        # Away from the program's window, which would cover the entry once shown.
        tray, slot = tray_slot(1900, 1400)
        time.sleep(1.0)  # wine's tray takes a moment to know its new place
        before = set(desktop.all_visible_windows())
        # Hidden: "Apri Talvoro Chat" shows it.
        mx, my, mw, mh = open_menu(slot, 1, before)
        desktop.click(mx + mw // 2, my + mh // 4)
        if not desktop.wait_for(lambda: session.state().get("visible") == "1", 10):
            problems.append(f"\"Apri Talvoro Chat\" left the hidden window at {session.state()}")
        # Minimised: it stays minimised.
        session.probe("minimize")
        if not desktop.wait_for(lambda: session.state().get("iconic") == "1", 10):
            problems.append("the window could not be minimised")
        # Minimised, the engine may keep less memory; the page's scripts keep running.
        if not desktop.wait_for(lambda: [r["level"] for r in session.events("memory-target")] == ["low"], 10):
            problems.append(f"memory target while minimised: {session.events('memory-target')}")
        before = set(desktop.all_visible_windows())
        mx, my, mw, mh = open_menu(slot, 1, before)
        desktop.click(mx + mw // 2, my + mh // 4)
        time.sleep(1.0)
        state = session.state()
        if state.get("iconic") != "1":
            problems.append(f"\"Apri Talvoro Chat\" changed the minimised window to {state}")
        session.probe("restore")
        if not desktop.wait_for(lambda: [r["level"] for r in session.events("memory-target")] == ["low", "normal"], 10):
            problems.append(f"memory target after restoring: {session.events('memory-target')}")
        check_visible_throughout(session, problems)
        # A new taskbar (Explorer started again) while the entry is still there: it stays usable, and
        # "Esci" ends the program with 0 and takes the entry away.
        session.probe("taskbar-created")
        time.sleep(0.5)
        before = set(desktop.all_visible_windows())
        mx, my, mw, mh = open_menu(slot, 3, before)
        desktop.click(mx + mw // 2, my + 3 * mh // 4)
        code, exit_record = session.end()
        check_clean_exit(session, problems, code, exit_record)
        if not desktop.wait_for(lambda: tray not in desktop.visible_windows("^Wine System Tray$"), 15):
            problems.append("the entry stayed in the tray after \"Esci\"")
    finally:
        session.stop()
    report(problems)


# The tray case first: a program that a failed case had to kill leaves a dead icon in wine's tray, in the
# slot the tray case clicks, until something clicks it.
CASES = [test_standin_links, test_standin_tray, test_standin_window_and_calls, test_standin_high_dpi, test_standin_runtime_path,
         test_standin_process_failures, test_standin_load_recovery, test_standin_frames, test_standin_older_runtime]
