"""The Windows program, its tray and its installer under wine on an X display (Xvfb).

What wine can show of the program: it starts, asks for DPI awareness, finds no WebView2 Runtime and
shows the task dialog that says so; its link opens in the default browser; OK ends it with 101 and the
set-up diagnostic; arguments change nothing. The tray is driven through tray_probe.exe, which runs the
real tray set-up without the window. The installer installs and uninstalls silently in the prefix, with and
without its start-at-sign-in option; its AppUserModelID helper (set-app-id.exe, beside the program in
the build) is tried on its own too. Wine's shell link object keeps no properties, so for those two the
prefix's link class names our stand-in (tests/windows/shortcut_standin), which stores them in the file
as Windows does; shell_link.py reads them back.

Needs DISPLAY, WINEPREFIX (booted, with its wineserver running) and, for the link, the prefix's
WineBrowser set to --browser-log's recorder (run.sh does all of that). Prints one line per test and
"N passed, N failed"; exits 1 when any failed.
"""

import argparse
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import uuid

import contextlib

import desktop
import shell_link

DOWNLOAD_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
SETUP_DIAGNOSTIC = "Failed to setup app: the WebView2 Runtime is not installed\n"
APP_ID = "it.talvoro.talvorochat"
# Under a loaded machine wine needs a while for its first window.
START_TIMEOUT = 90


class Failure(Exception):
    pass


class Skipped(Exception):
    """A case that cannot run on this machine; the text says why."""


def expect(condition, message):
    if not condition:
        raise Failure(message)


class Process:
    """A Windows program under wine whose output lines are collected as they come."""

    def __init__(self, wine, exe, args=(), env=None):
        self.popen = subprocess.Popen([wine, exe, *args], cwd=os.path.dirname(exe), stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, env=env)
        self.lines = queue.Queue()
        self.stderr = []
        threading.Thread(target=self._read, args=(self.popen.stdout, self.lines.put), daemon=True).start()
        threading.Thread(target=self._read, args=(self.popen.stderr, self.stderr.append), daemon=True).start()

    @staticmethod
    def _read(stream, sink):
        for line in stream:
            sink(line)

    def wait_line(self, text, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            if line.rstrip("\r\n") == text:
                return True
        return False

    def no_line_within(self, seconds):
        try:
            return self.lines.get(timeout=seconds)
        except queue.Empty:
            return None

    def wait_exit(self, timeout):
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait()


def find_dialog():
    windows = desktop.wait_for(lambda: desktop.visible_windows("^Error$"), START_TIMEOUT)
    expect(windows, 'no window titled "Error" appeared')
    expect(len(windows) == 1, f"{len(windows)} windows titled \"Error\"")
    # Let it finish drawing before the screenshot.
    time.sleep(1.0)
    return windows[0]


def is_red(r, g, b):
    return r > 170 and g < 90 and b < 90


def is_link_blue(r, g, b):
    return b > 150 and r < 120 and g < 170 and b - r > 60


def close_dialog(x, y, w, h):
    # The OK button sits at the dialog's bottom right (with comctl32 6; without it, it spans the bottom).
    desktop.click(x + w - 45, y + h - 18)


def check_dialog(args):
    dialog = find_dialog()
    x, y, w, h = desktop.geometry(dialog)
    shot = os.path.join(args.screenshots, "missing-runtime-dialog.png")
    desktop.screenshot(shot)
    picture = desktop.Picture(shot)
    # The error icon at the left of the text, the link in the second paragraph.
    expect(len(picture.find((x, y, min(70, w), min(70, h)), is_red)) > 50, "no red error icon at the dialog's top left")
    link = picture.find((x, y, w, h * 3 // 4), is_link_blue)
    expect(len(link) > 30, "no link in the dialog's text")
    return dialog, (x, y, w, h), link


def test_missing_runtime_dialog(args):
    program = Process(args.wine, args.exe)
    try:
        _, box, link = check_dialog(args)
        # The link goes to the system's default handler (the recorder that run.sh installed).
        if args.browser_log:
            if os.path.exists(args.browser_log):
                os.remove(args.browser_log)
            lx, ly = min(link, key=lambda p: (p[1], p[0]))
            desktop.click(lx + 4, ly + 3)
            opened = desktop.wait_for(lambda: os.path.exists(args.browser_log) and open(args.browser_log).read().strip(), 30)
            expect(opened, "clicking the link opened nothing")
            expect(DOWNLOAD_PAGE in opened, f"the link opened {opened!r}")
            expect(program.popen.poll() is None, "the program ended when the link was clicked")
        close_dialog(*box)
        code = program.wait_exit(30)
        expect(code is not None, "the program did not end after OK")
        expect(code == 101, f"exit code {code}, expected 101")
        time.sleep(0.2)
        expect("".join(program.stderr) == SETUP_DIAGNOSTIC, f"stderr was {''.join(program.stderr)!r}")
    finally:
        program.stop()


def test_arguments_change_nothing(args):
    program = Process(args.wine, args.exe, ["--help", "--url", "https://example.com/", "/S", "extra argument"])
    try:
        _, box, _ = check_dialog(args)
        close_dialog(*box)
        code = program.wait_exit(30)
        expect(code == 101, f"exit code {code}, expected 101")
        time.sleep(0.2)
        expect("".join(program.stderr) == SETUP_DIAGNOSTIC, f"stderr was {''.join(program.stderr)!r}")
    finally:
        program.stop()


def tray_slot(x=400, y=600):
    trays = desktop.wait_for(lambda: desktop.visible_windows("^Wine System Tray$"), 30)
    expect(trays, "no entry appeared in wine's system tray")
    # Wine puts its tray at the top of the screen, where a menu cannot open above the pointer; lower
    # down, the menu's placement (bottom edge at the pointer) shows.
    desktop.run("xdotool", "windowmove", str(trays[0]), str(x), str(y))
    desktop.wait_for(lambda: desktop.geometry(trays[0])[1] == y, 5)
    x, y, w, h = desktop.geometry(trays[0])
    # The entry has no image: an empty slot at the tray's left end.
    return trays[0], (x + min(w, h) // 2, y + h // 2)


def open_menu(slot, button, before):
    desktop.click(*slot, button=button)
    menus = desktop.wait_for(lambda: [w for w in desktop.all_visible_windows() if w not in before], 15)
    expect(menus, f"mouse button {button} on the entry opened no menu")
    time.sleep(0.5)
    mx, my, mw, mh = desktop.geometry(menus[-1])
    return mx, my, mw, mh


def test_tray(args):
    probe = Process(args.wine, args.tray_probe)
    try:
        expect(probe.wait_line("tray ready", START_TIMEOUT), "the tray set-up did not finish")
        tray, slot = tray_slot()
        desktop.screenshot(os.path.join(args.screenshots, "tray-entry.png"))
        before = set(desktop.all_visible_windows())

        # Left button: the two-item menu, its bottom edge at the pointer.
        mx, my, mw, mh = open_menu(slot, 1, before)
        desktop.screenshot(os.path.join(args.screenshots, "tray-menu-left.png"))
        px, py = desktop.cursor()
        expect(abs((my + mh) - py) <= 3 and abs(mx - px) <= 3,
               f"menu at {mx},{my} {mw}x{mh}, pointer at {px},{py}: its bottom left corner should be there")
        desktop.click(mx + mw // 2, my + mh // 4)
        expect(probe.wait_line("menu: apri", 15), '"Apri Talvoro Chat" did not reach the menu handler')
        expect(probe.popen.poll() is None, '"Apri Talvoro Chat" ended the program')

        # Dismissed without a choice: nothing happens.
        open_menu(slot, 1, before)
        desktop.click(slot[0] + 600, slot[1] + 500)
        stray = probe.no_line_within(2)
        expect(stray is None, f"dismissing the menu raised {stray!r}")

        # Right button: the same menu; "Esci" ends the program with 0.
        mx, my, mw, mh = open_menu(slot, 3, before)
        desktop.screenshot(os.path.join(args.screenshots, "tray-menu-right.png"))
        desktop.click(mx + mw // 2, my + 3 * mh // 4)
        expect(probe.wait_line("menu: esci", 15), '"Esci" did not reach the menu handler')
        code = probe.wait_exit(30)
        expect(code == 0, f"exit code {code} after \"Esci\", expected 0")
        gone = desktop.wait_for(lambda: tray not in desktop.visible_windows("^Wine System Tray$"), 15)
        expect(gone, "the entry stayed in the tray after the program ended")
    finally:
        probe.stop()


def wine_reg_query(args, key):
    result = subprocess.run([args.wine, "reg", "query", key], capture_output=True, text=True)
    return result.returncode == 0, result.stdout


RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
SHELL_LINK_CLASS = "HKLM\\Software\\Classes\\CLSID\\{00021401-0000-0000-C000-000000000046}\\InprocServer32"
APP_USER_MODEL_ID = (uuid.UUID("9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3"), 5)


def app_id_tool(args):
    return os.path.join(os.path.dirname(args.exe), "set-app-id.exe")


def run_app_id_tool(args, *arguments):
    return subprocess.run([args.wine, app_id_tool(args), *arguments], capture_output=True, text=True, timeout=60)


def shortcut_app_id(path):
    with open(path, "rb") as f:
        return shell_link.text_properties(f.read()).get(APP_USER_MODEL_ID)


@contextlib.contextmanager
def shell_link_standin(args):
    """The prefix's shell link class served by the stand-in for the time of the block."""
    dll = os.path.join(os.path.dirname(os.path.dirname(args.exe)), "tests", "windows", "shortcut_standin", "shortcut_standin.dll")
    expect(os.path.isfile(dll), f"the shell link stand-in is not built: {dll}")
    found, values = wine_reg_query(args, SHELL_LINK_CLASS)
    line = next((l for l in values.splitlines() if "(Default)" in l and "REG_SZ" in l), None) if found else None
    expect(line is not None, f"the prefix has no shell link class: {values!r}")
    original = line.split("REG_SZ", 1)[1].strip()
    windows_dll = subprocess.run([args.wine, "winepath", "-w", dll], capture_output=True, text=True).stdout.strip()
    subprocess.run([args.wine, "reg", "add", SHELL_LINK_CLASS, "/ve", "/d", windows_dll, "/f"], capture_output=True, check=True)
    try:
        yield
    finally:
        subprocess.run([args.wine, "reg", "add", SHELL_LINK_CLASS, "/ve", "/d", original, "/f"], capture_output=True, check=True)


def start_up_entry(args):
    found, values = wine_reg_query(args, RUN_KEY)
    line = next((l for l in values.splitlines() if l.strip().startswith("Talvoro Chat")), None) if found else None
    return line.split("REG_SZ", 1)[1].strip() if line and "REG_SZ" in line else line


def windows_folder(args, variable):
    out = subprocess.run([args.wine, "cmd", "/c", "echo", f"%{variable}%"], capture_output=True, text=True).stdout.strip()
    unix = subprocess.run([args.wine, "winepath", "-u", out], capture_output=True, text=True).stdout.strip()
    expect(unix, f"wine does not know %{variable}%")
    return unix


def test_installer(args):
    local = windows_folder(args, "LOCALAPPDATA")
    roaming = windows_folder(args, "APPDATA")
    install_dir = os.path.join(local, "Programs", "Talvoro Chat")
    shortcut = os.path.join(roaming, "Microsoft", "Windows", "Start Menu", "Programs", "Talvoro Chat.lnk")
    data_dir = os.path.join(local, APP_ID)
    aumid_key = f"HKCU\\Software\\Classes\\AppUserModelId\\{APP_ID}"

    with shell_link_standin(args):
        code = subprocess.run([args.wine, args.installer, "/S"], capture_output=True, timeout=180).returncode
    expect(code == 0, f"the silent install exited with {code}")
    expect(os.path.isfile(os.path.join(install_dir, "talvoro-chat.exe")), "talvoro-chat.exe was not installed")
    expect(os.path.isfile(os.path.join(install_dir, "toast-icon.png")), "the toast icon was not installed")
    expect(os.path.isfile(shortcut), "no Start-menu shortcut")
    with open(shortcut, "rb") as f:
        link = f.read().lower()
    expect("talvoro-chat.exe".encode("utf-16-le") in link or b"talvoro-chat.exe" in link, "the shortcut does not point at talvoro-chat.exe")
    found, values = wine_reg_query(args, aumid_key)
    expect(found and "DisplayName" in values and "Talvoro Chat" in values and "IconUri" in values and "toast-icon.png" in values,
           f"the AppUserModelID is not registered with name and icon: {values!r}")
    app_id = shortcut_app_id(shortcut)
    expect(app_id == APP_ID, f"the shortcut carries the AppUserModelID {app_id!r}, expected {APP_ID!r}")

    # Start at sign-in: off by default, on with /AUTOSTART, off again after a reinstall without it.
    expect(start_up_entry(args) is None, "a default install added a start-up entry")
    for options, expected in ((["/AUTOSTART"], f'"{install_dir_windows(args, install_dir)}"'), ([], None),
                              (["/AUTOSTART"], f'"{install_dir_windows(args, install_dir)}"')):
        code = subprocess.run([args.wine, args.installer, "/S", *options], capture_output=True, timeout=180).returncode
        expect(code == 0, f"the silent install {options} exited with {code}")
        entry = start_up_entry(args)
        expect(entry == expected, f"start-up entry after an install with {options}: {entry!r}, expected {expected!r}")

    # The operator's web data must survive the uninstall.
    os.makedirs(data_dir, exist_ok=True)
    marker = os.path.join(data_dir, "Local State")
    with open(marker, "w") as f:
        f.write("{}")
    # The uninstaller copies itself away and runs from there: wait for its work instead of its exit.
    subprocess.run([args.wine, os.path.join(install_dir, "uninstall.exe"), "/S"], capture_output=True, timeout=180)
    removed = desktop.wait_for(lambda: not os.path.exists(install_dir) and not os.path.exists(shortcut), 60, step=0.5)
    expect(removed, "the uninstaller left the program or its shortcut behind")
    found, _ = wine_reg_query(args, aumid_key)
    expect(not found, "the uninstaller left the AppUserModelID registration behind")
    found, _ = wine_reg_query(args, f"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{APP_ID}")
    expect(not found, "the uninstaller left its Add/Remove Programs entry behind")
    expect(start_up_entry(args) is None, "the uninstaller left the start-up entry behind")
    expect(os.path.isfile(marker), "the uninstaller removed the web view's data")


def install_dir_windows(args, install_dir):
    exe = os.path.join(install_dir, "talvoro-chat.exe")
    return subprocess.run([args.wine, "winepath", "-w", exe], capture_output=True, text=True).stdout.strip()


def test_app_id_tool(args):
    # A shortcut of wine's own making to try the helper on, and the answers to bad requests.
    with tempfile.TemporaryDirectory(prefix="talvoro-app-id-") as work, shell_link_standin(args):
        try_app_id_tool(args, work)


def try_app_id_tool(args, work):
    link = os.path.join(work, "probe.lnk")
    with open(link, "wb") as f:
        # The smallest shell link: the 76-byte header (size, class id, no flags) and an empty extra block.
        f.write(b"\x4c\0\0\0" + bytes.fromhex("0114020000000000c000000000000046") + bytes(36) + b"\x01\0\0\0" + bytes(16))
    windows_link = subprocess.run([args.wine, "winepath", "-w", link], capture_output=True, text=True).stdout.strip()
    windows_missing = windows_link[:-len("probe.lnk")] + "missing.lnk"
    for name, arguments, code, message in (
        ("no arguments", [], 2, "usage:"),
        ("an unknown mode", ["put", windows_link, APP_ID], 2, "usage:"),
        ("no id", ["set", windows_link], 2, "usage:"),
        ("an empty id", ["set", windows_link, ""], 2, "1 to 128 characters"),
        ("an id longer than Windows takes", ["set", windows_link, "x" * 129], 2, "1 to 128 characters"),
        ("a shortcut that does not exist", ["set", windows_missing, APP_ID], 1, "the shortcut cannot be read"),
        ("a shortcut", ["set", windows_link, APP_ID], 0, ""),
    ):
        result = run_app_id_tool(args, *arguments)
        expect(result.returncode == code and message in result.stderr,
               f"set-app-id with {name}: exit {result.returncode}, {result.stderr.strip()!r}; expected {code} and {message!r}")
    expect(not os.path.exists(os.path.join(work, "missing.lnk")), "set-app-id made a shortcut that was not there")
    app_id = shortcut_app_id(link)
    expect(app_id == APP_ID, f"set-app-id stored {app_id!r}, expected {APP_ID!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--tray-probe", required=True)
    parser.add_argument("--installer")
    parser.add_argument("--browser-log")
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--standin", help="the folder of the stand-ins (WebView2Loader.dll, window_probe.exe, "
                        "toast_standin.dll, toast_probe.exe)")
    parser.add_argument("--standin-work", help="where the stand-in cases put their copies, scenarios and logs")
    parser.add_argument("--bench-toast", metavar="FILE",
                        help="instead of the cases: measure poll reply -> toast Show on the engine mode and "
                             "append the result (a JSON line) to FILE")
    parser.add_argument("--bench-replies", type=int, default=100, help="replies measured by --bench-toast")
    parser.add_argument("--only", action="append", metavar="NAME",
                        help="run only this case (its name as printed; may be given more than once)")
    args = parser.parse_args()
    os.makedirs(args.screenshots, exist_ok=True)

    if args.bench_toast:
        sys.modules.setdefault("gui_tests", sys.modules[__name__])
        import engine_cases
        try:
            result = engine_cases.measure_poll_reply_to_toast(args, args.bench_replies)
        except (Failure, Skipped) as error:
            print(f"the benchmark did not run through: {error}", file=sys.stderr)
            return 1
        line = json.dumps(result)
        print(line)
        with open(args.bench_toast, "a", encoding="utf-8") as out:
            out.write(line + "\n")
        return 0

    tests = [test_missing_runtime_dialog, test_arguments_change_nothing, test_tray]
    if os.path.isfile(app_id_tool(args)):
        tests.append(test_app_id_tool)
    if args.installer:
        tests.append(test_installer)
    if args.standin:
        # The cases import this module by name; run as a script it is __main__, and a second copy of it
        # would bring a second Failure class that the loop below does not catch.
        sys.modules.setdefault("gui_tests", sys.modules[__name__])
        import engine_cases
        import standin_cases
        import toast_cases
        tests += standin_cases.CASES + toast_cases.CASES + engine_cases.CASES
    if args.only:
        unknown = set(args.only) - {test.__name__[len("test_"):] for test in tests}
        if unknown:
            print(f"no such case: {', '.join(sorted(unknown))}", file=sys.stderr)
            return 2
        tests = [test for test in tests if test.__name__[len("test_"):] in args.only]
    passed = failed = skipped = 0
    for test in tests:
        name = test.__name__[len("test_"):]
        start = time.monotonic()
        try:
            test(args)
            passed += 1
            print(f"ok    {name} ({time.monotonic() - start:.1f} s)", flush=True)
        except Skipped as reason:
            skipped += 1
            print(f"skip  {name}: {reason}", flush=True)
        except (Failure, subprocess.SubprocessError, OSError) as error:
            failed += 1
            print(f"FAIL  {name}: {error}", flush=True)
            desktop.screenshot(os.path.join(args.screenshots, f"failed-{name}.png"))
    print(f"windows gui: {passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
