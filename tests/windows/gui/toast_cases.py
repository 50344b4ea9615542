"""The toast stand-in (tests/windows/toast_standin) against the program's own toast code.

toast_probe.exe calls the program's ToastNotifier::show_now unchanged, with the XML given to it or the XML
the program builds for a notification; the stand-in serves the toast and XML document classes that wine
lacks once register.py has named it in the prefix, and records what it was given. Each case registers it
for its own time only and removes it again: the other cases expect the classes to be missing, as wine has
them. Every run that loaded the stand-in must end with nothing held and nothing released twice.
"""

import contextlib
import json
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

from gui_tests import Failure, expect

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
REGISTER = os.path.join(REPO, "tests", "windows", "toast_standin", "register.py")
CLASS_KEY = "HKLM\\Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\"
XML_DOCUMENT = "Windows.Data.Xml.Dom.XmlDocument"
NOTIFICATION = "Windows.UI.Notifications.ToastNotification"
MANAGER = "Windows.UI.Notifications.ToastNotificationManager"
NOTIFIER = "Windows.UI.Notifications.ToastNotifier"
APP_ID = "it.talvoro.talvorochat"

OK = "0x00000000"
CLASS_NOT_REGISTERED = "0x80040154"
NOT_FOUND = "0x80070490"  # HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
ACCESS_DENIED = "0x80070005"
PARSE_ERROR = "0xC00CE556"  # the stand-in's choice of an XML parse error
# A wine start is well under a second; a loaded machine or a crash (wine's debugger waits) takes longer.
PROBE_TIMEOUT = 120


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def standin_dll(args):
    dll = os.path.join(args.standin, "toast_standin.dll")
    expect(os.path.isfile(dll), f"the toast stand-in is not built: {dll}")
    return dll


def register(args, remove=False):
    command = [sys.executable, REGISTER, "--wine", args.wine, "--dll", standin_dll(args)] + (["--remove"] if remove else [])
    result = subprocess.run(command, capture_output=True, text=True, timeout=PROBE_TIMEOUT)
    expect(result.returncode == 0, f"{' '.join(command[1:])} exited with {result.returncode}: {result.stderr.strip()}")


def registered_classes(args):
    found = []
    for runtime_class in (XML_DOCUMENT, NOTIFICATION, MANAGER):
        query = subprocess.run([args.wine, "reg", "query", CLASS_KEY + runtime_class], capture_output=True, text=True)
        if query.returncode == 0:
            found.append(runtime_class)
    return found


@contextlib.contextmanager
def registered(args):
    """The stand-in registered for the time of the block, and surely unregistered after it."""
    register(args)
    try:
        yield
    finally:
        pending = sys.exc_info()[0] is not None
        try:
            register(args, remove=True)
            left = registered_classes(args)
            expect(not left, f"still registered after removal: {left}")
        except Failure as error:
            if not pending:
                raise
            print(f"      (and: {error})", flush=True)


class Run:
    """One run of the probe: its exit code, the HRESULT of each toast, the stand-in's records."""

    def __init__(self, code, output, log):
        self.code = code
        self.output = output
        self.results = [line.split()[1] for line in output.splitlines() if line.startswith("hresult ")]
        self.logged = os.path.exists(log)
        self.records = []
        if self.logged:
            with open(log) as f:
                self.records = [json.loads(line) for line in f if line.endswith("\n")]

    def events(self, name):
        return [r for r in self.records if r["event"] == name]

    def without_exit(self):
        return [r for r in self.records if r["event"] != "exit"]


class Toasts:
    """A case's folder: the control file and one log per probe run."""

    def __init__(self, args, name):
        self.args = args
        self.folder = os.path.join(args.standin_work, f"toast-{name}")
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.control_file = os.path.join(self.folder, "control.json")
        self.runs = 0

    def control(self, fail=None, **more):
        # Written beside and renamed over, so the stand-in never reads half of it.
        draft = self.control_file + ".new"
        with open(draft, "w") as f:
            json.dump({"fail": fail, **more}, f)
        os.replace(draft, self.control_file)

    def start(self, arguments, stdin=None):
        self.runs += 1
        log = os.path.join(self.folder, f"run-{self.runs}.jsonl")
        # The probe's arguments carry UTF-8 text; wine reads them in the locale's encoding.
        env = dict(os.environ, LC_ALL="C.UTF-8", TALVORO_TOAST_STANDIN=windows_path(self.control_file),
                   TALVORO_TOAST_STANDIN_LOG=windows_path(log))
        probe = os.path.join(self.args.standin, "toast_probe.exe")
        expect(os.path.isfile(probe), f"the toast probe is not built: {probe}")
        process = subprocess.Popen([self.args.wine, probe, "--aumid", APP_ID, *arguments], stdin=stdin,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        return process, log

    def probe(self, *arguments, loaded=True):
        """Runs the probe to its end; with `loaded`, checks that the stand-in ended with nothing held."""
        process, log = self.start(arguments)
        try:
            output, errors = process.communicate(timeout=PROBE_TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        run = Run(process.returncode, output, log)
        expect(errors.strip() == "", f"the probe wrote to stderr: {errors.strip()!r}")
        if loaded:
            check_exit(run)
        return run


def check_exit(run):
    exits = run.events("exit")
    expect(len(exits) == 1 and run.records[-1] is exits[0], f"no single exit record at the end: {run.records[-3:]}")
    counts = {key: exits[0][key] for key in ("live_objects", "leaked_references", "double_releases")}
    expect(counts == {"live_objects": 0, "leaked_references": 0, "double_releases": 0}, f"objects left at exit: {counts}")


def refused(step, runtime_class, hresult):
    return {"step": step, "class": runtime_class, "hresult": hresult}


def refusals(run):
    return [{key: r[key] for key in ("step", "class", "hresult")} for r in run.events("refused")]


def test_toast_unregistered(args):
    # As on wine itself: the program's path fails at the first class, and the stand-in is never loaded.
    left = registered_classes(args)
    expect(not left, f"the toast classes are registered before the case: {left}")
    toasts = Toasts(args, "unregistered")
    run = toasts.probe("--text", "Title", "Body", loaded=False)
    expect(run.results == [CLASS_NOT_REGISTERED] and run.code == 1, f"probe said {run.output!r} (exit {run.code})")
    expect(not run.logged, f"the stand-in recorded {run.records}")


def test_toast_shown(args):
    xml = ('<toast duration="short"><visual><binding template="ToastGeneric"><text id="1">Città – 東京 🎉</text>'
           '<text id="2"></text><text id="3">x</text></binding></visual><audio silent="true"/></toast>')
    toasts = Toasts(args, "shown")
    with registered(args):
        before = time.time()
        run = toasts.probe("--xml", xml)
        after = time.time()
    expect(run.results == [OK] and run.code == 0, f"probe said {run.output!r} (exit {run.code})")
    records = run.without_exit()
    expect([r["event"] for r in records] == ["toast"], f"records {records}")
    toast = records[0]
    expect(toast["aumid"] == APP_ID, f"toast for {toast['aumid']!r}")
    expect(toast["xml"] == xml, f"the stand-in got {toast['xml']!r}")
    # The record's clock is this process's: the toast falls inside the probe's run.
    expect(before - 0.5 <= toast["time"] <= after + 0.5, f"toast at {toast['time']}, run from {before} to {after}")


# The program's own document for a notification: whatever the page's text, LoadXml must take it, with
# the text escaped (and what XML cannot carry replaced) in the title and body lines.
ESCAPED_TEXT = [
    ("Tom & Jerry <3", "a > b", "Tom &amp; Jerry &lt;3", "a &gt; b"),
    ('Say "hi"', "it's", "Say &quot;hi&quot;", "it&apos;s"),
    ("</text></binding>", "&amp;", "&lt;/text&gt;&lt;/binding&gt;", "&amp;amp;"),
    ("bell\x07", "tab\tand\nline", "bell\ufffd", "tab\tand\nline"),
]


def test_toast_escaped_text(args):
    toasts = Toasts(args, "escaped-text")
    problems = []
    with registered(args):
        for title, body, title_xml, body_xml in ESCAPED_TEXT:
            run = toasts.probe("--text", title, body)
            shown = run.events("toast")
            if run.results != [OK] or len(shown) != 1:
                problems.append(f"{title!r}/{body!r}: probe said {run.results}, refused {refusals(run)}")
                continue
            xml = shown[0]["xml"]
            for line, expected in (("1", title_xml), ("3", body_xml)):
                if f'<text id="{line}">{expected}</text>' not in xml:
                    problems.append(f"{title!r}/{body!r}: line {line} is not {expected!r} in {xml!r}")
    expect(not problems, "; ".join(problems))


# Hand-written documents: the well-formed ones are shown as they are, the others refused at LoadXml.
DOCUMENTS = [
    ("declaration, comment, CDATA and references", True,
     '<?xml version="1.0" encoding="utf-8"?><!-- a toast --><toast launch=\'a&amp;b\'><visual>'
     '<binding template="ToastGeneric"><text>&lt;&gt;&quot;&apos;&#65;&#x1F600;</text>'
     '<text><![CDATA[1 < 2 & 3]]></text></binding></visual></toast>'),
    ("white space around the root and in tags", True, '\n<toast  a = "1"\n b=\'2\' >\t<x/></toast >\n'),
    ("mis-nested elements", False, "<toast><visual></toast></visual>"),
    ("an element never closed", False, "<toast><visual>"),
    ("raw & in text", False, "<toast><text>Tom & Jerry</text></toast>"),
    ("raw < in text", False, "<toast><text>1 < 2</text></toast>"),
    ("an unquoted attribute", False, "<toast duration=short/>"),
    ("raw < in an attribute", False, '<toast launch="a<b"/>'),
    ("raw & in an attribute", False, '<toast launch="a&b"/>'),
    ("an entity XML does not predefine", False, "<toast><text>&nbsp;</text></toast>"),
    ("a reference to a character XML cannot carry", False, "<toast><text>&#0;</text></toast>"),
    ("a raw control character", False, "<toast><text>bell\x07</text></toast>"),
    ("an attribute given twice", False, '<toast a="1" a="2"/>'),
    ("two root elements", False, "<toast/><toast/>"),
    ("text outside the root", False, "hello <toast/>"),
    ("a document type declaration", False, "<!DOCTYPE toast><toast/>"),
    ("nothing at all", False, ""),
]


def test_toast_xml_checked(args):
    toasts = Toasts(args, "xml-checked")
    problems = []
    with registered(args):
        for name, well_formed, xml in DOCUMENTS:
            run = toasts.probe("--xml", xml)
            records = [(r["event"], r.get("xml"), r.get("step"), r.get("class")) for r in run.without_exit()]
            if well_formed:
                expected_results, expected_records = [OK], [("toast", xml, None, None)]
            else:
                expected_results, expected_records = [PARSE_ERROR], [("refused", None, "load-xml", XML_DOCUMENT)]
            if run.results != expected_results or records != expected_records:
                problems.append(f"{name}: probe said {run.results}, records {records}")
    expect(not problems, "; ".join(problems))


# Each failure on demand, as the program meets it: the HRESULT that show_now returns and what was refused.
FAILURES = [
    ("class-missing", CLASS_NOT_REGISTERED, refused("activate", XML_DOCUMENT, CLASS_NOT_REGISTERED)),
    ("create-notifier", NOT_FOUND, refused("create-notifier", MANAGER, NOT_FOUND)),
    ("show", ACCESS_DENIED, refused("show", NOTIFIER, ACCESS_DENIED)),
]


def test_toast_failures(args):
    toasts = Toasts(args, "failures")
    problems = []
    with registered(args):
        for fail, hresult, refusal in FAILURES:
            toasts.control(fail)
            run = toasts.probe("--text", "Title", "Body")
            if run.results != [hresult] or run.code != 1:
                problems.append(f"{fail}: probe said {run.output!r} (exit {run.code}), expected {hresult}")
            if refusals(run) != [refusal] or run.events("toast"):
                problems.append(f"{fail}: records {run.without_exit()}")
    expect(not problems, "; ".join(problems))


def test_toast_show_hang(args):
    hang_ms = 1500
    toasts = Toasts(args, "show-hang")
    with registered(args):
        toasts.control("show-hang", hang_ms=hang_ms)
        started = time.time()
        run = toasts.probe("--text", "Title", "Body")
    expect(run.results == [OK], f"probe said {run.output!r}")
    records = run.without_exit()
    expect([r["event"] for r in records] == ["hang", "toast"], f"records {records}")
    hang, toast = records
    # At least what was asked, and not the default ten seconds.
    expect(hang_ms <= hang["ms_hung"] < 10000, f"Show hung {hang['ms_hung']} ms, asked for {hang_ms}")
    expect(toast["time"] >= started + hang_ms / 1000, f"toast at {toast['time']}, probe started at {started}")


def test_toast_control_reread(args):
    # One process, the control file rewritten between its toasts: each step reads it again.
    steps = [(None, OK), ("show", ACCESS_DENIED), ("create-notifier", NOT_FOUND), (None, OK)]
    toasts = Toasts(args, "control-reread")
    lines = queue.Queue()
    with registered(args):
        toasts.control(steps[0][0])
        arguments = ["--pause"] + ["--text", "Title", "Body"] * len(steps)
        process, log = toasts.start(arguments, stdin=subprocess.PIPE)
        threading.Thread(target=lambda: [lines.put(line.strip()) for line in process.stdout], daemon=True).start()

        def next_line():
            try:
                return lines.get(timeout=PROBE_TIMEOUT)
            except queue.Empty:
                raise Failure("the probe stopped answering")

        try:
            results = [next_line()]
            for fail, _ in steps[1:]:
                expect(next_line() == "next", "the probe did not wait before its next toast")
                toasts.control(fail)
                process.stdin.write("\n")
                process.stdin.flush()
                results.append(next_line())
            process.stdin.close()
            process.wait(timeout=PROBE_TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    expected = [f"hresult {hresult}" for _, hresult in steps]
    expect(results == expected, f"probe said {results}, expected {expected}")
    run = Run(process.returncode, "", log)
    check_exit(run)
    expect([r["event"] for r in run.without_exit()] == ["toast", "refused", "refused", "toast"],
           f"records {run.without_exit()}")


def test_toast_concurrent(args):
    # As the program shows notifications: each from a thread of its own, at once.
    threads = 64
    toasts = Toasts(args, "concurrent")
    with registered(args):
        run = toasts.probe("--threads", str(threads), "--text", "Title", "Body")
    expect(run.results == [OK] * threads, f"probe said {run.output!r}")
    shown = run.events("toast")
    expect(len(shown) == threads, f"{len(shown)} toasts recorded, expected {threads}")


CASES = [test_toast_unregistered, test_toast_shown, test_toast_escaped_text, test_toast_xml_checked,
         test_toast_failures, test_toast_show_hang, test_toast_control_reread, test_toast_concurrent]
