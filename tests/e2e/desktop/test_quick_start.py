"""The README's quick start, run exactly as written: the demo builds, starts against the fixture hub,
a notification arrives and is printed, a screenshot of the window is saved, the terminal shows nothing
a newcomer cannot act on, and closing the window ends the command with 0."""

import os
import pwd
import re
import secrets
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import gi
import pytest

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from harness.bus import SessionBus  # noqa: E402
from harness.hub import DASHBOARD_PATH  # noqa: E402
from harness.names import APP_ID, REPO_ROOT, WINDOW_TITLE  # noqa: E402
from harness.notifications import NotificationServer  # noqa: E402
from harness.program import Run  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

README = REPO_ROOT / "README.md"
DEMO_NOTIFICATION = ("Talvoro", "Hai un nuovo messaggio in chat.")
NOTIFICATION_LINE = 'demo: notification "Talvoro": Hai un nuovo messaggio in chat.'
SCREENSHOT_LINE = re.compile(r"^demo: screenshot of the window: (.+)$", re.M)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# The dashboard fixture's colours (fixtures/dashboard/dashboard.css): the header and the page behind the cards.
HEADER, PAGE = (0x24, 0x40, 0x7A), (0xF3, 0xF4, 0xF7)


def quick_start_commands():
    """The commands of the README's "Quick start" block, without their comments."""
    text = README.read_text(encoding="utf-8")
    section = re.search(r"^## Quick start.*?```sh\n(.*?)```", text, re.S | re.M)
    assert section, "the README has no Quick start block"
    return [line.split("#")[0].strip() for line in section.group(1).splitlines() if line.split("#")[0].strip()]


def headless_output():
    """The lines the README says the headless demo prints, each as a pattern for a printed line."""
    text = README.read_text(encoding="utf-8")
    block = re.search(r"runs the demo on a virtual display\..*?```text\n(.*?)```", text, re.S)
    assert block, "the README does not show what the headless demo prints"
    patterns = []
    for line in block.group(1).splitlines():
        if not line.startswith("demo: "):
            continue  # ^C is the terminal's echo of the key
        # The hub's address, the count and the folder vary from run to run.
        pattern = re.escape(line).replace("/…/", "/.*/")
        patterns.append(re.compile("^" + re.sub(r"\d+", r"\\d+", pattern) + "$"))
    return patterns


def unmatched(patterns, lines):
    """The patterns that no printed line matches, each line matching at most one pattern."""
    left = list(lines)
    missing = []
    for pattern in patterns:
        hit = next((line for line in left if pattern.match(line)), None)
        if hit is None:
            missing.append(pattern.pattern)
        else:
            left.remove(hit)
    return missing


def demo_lines(run):
    """What the demo printed on stdout, from its first line on (the build's lines come before)."""
    lines = run.stdout().splitlines()
    first = next((i for i, line in enumerate(lines) if line.startswith("demo: hub ")), len(lines))
    return lines[first:]


def terminal_noise(run):
    """Whatever the terminal shows besides the build's and the demo's own lines: the program and the
    engine print nothing when all is well, so any of it is something a newcomer cannot act on."""
    noise = [line for line in run.stderr().splitlines() if line.strip()]
    noise += [line for line in demo_lines(run) if not line.startswith("demo: ")]
    return noise


def wait_for_output(run, wanted, timeout=120):
    """Wait until the demo has printed a line for which `wanted(line)` holds; return that line."""
    return wait_until(lambda: next((line for line in demo_lines(run) if wanted(line)), None), timeout=timeout,
                      what=lambda: f"a line from the demo; it printed:\n{run.describe()}")


def check_screenshot(run, started, size=None):
    """The screenshot the demo printed the path of: a PNG written by this run that shows the dashboard."""
    printed = wait_for_output(run, SCREENSHOT_LINE.match)
    path = Path(SCREENSHOT_LINE.match(printed).group(1))
    assert path.read_bytes()[:8] == PNG_SIGNATURE, path
    assert path.stat().st_mtime >= started, "the screenshot is older than this run"
    picture = GdkPixbuf.Pixbuf.new_from_file(str(path))
    width, height = picture.get_width(), picture.get_height()
    if size is not None:
        assert (width, height) == size
    pixels, stride, channels = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()

    def at(x, y):
        return tuple(pixels[y * stride + x * channels:y * stride + x * channels + 3])
    assert (at(4, 4), at(width // 2, height - 4)) == (HEADER, PAGE), "the picture does not show the dashboard"
    return path


class _Command:
    """What harness.program.Run needs to know about what it runs."""
    name = "quick start"


def _wait(run, timeout):
    try:
        return run.process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"the command still runs after {timeout} s:\n{run.describe()}") from None


@pytest.mark.product_only("builds and runs talvoro-chat itself")
# The first run builds the release preset; later runs find it built.
@pytest.mark.timeout(1800)
def test_readme_demo_runs_as_written(launcher, display, wm, notification_server, tmp_path):
    commands = quick_start_commands()
    assert commands and commands[0] == "bash scripts/run.sh --demo", commands
    profile = launcher.new_profile()
    # The build inside keeps to the machine's share of compile jobs; the command itself is unchanged.
    env = launcher.environment(profile, {"CMAKE_BUILD_PARALLEL_LEVEL": 3})
    command = shlex.split(commands[0])
    started = time.time()
    run = Run(_Command(), command, command, env, profile, tmp_path / "quick-start", cwd=REPO_ROOT)
    launcher.runs.append(run)
    try:
        window = display.wait_for_window(WINDOW_TITLE, timeout=1500)
        # The dashboard loaded, polled, and its bridge turned a "new message" reply into a notification,
        # which reached the desktop's server and was printed, watched on the bus.
        notification_server.wait_for_notifications(1, timeout=60)
        first = notification_server.received()[0]
        assert (first.summary, first.body) == DEMO_NOTIFICATION
        wait_for_output(run, lambda line: line == NOTIFICATION_LINE, timeout=30)
        geometry = display.geometry(window)
        check_screenshot(run, started, size=(geometry.width, geometry.height))
        display.request_close(window)
        assert _wait(run, 30) == 0, run.describe()
        out = run.stdout()
        polls = re.search(r"the program exited with 0; hub stopped \((\d+) polls answered\)", out)
        assert polls and int(polls.group(1)) > 0, out
        # One line per notification the program sent, no more and no fewer.
        assert demo_lines(run).count(NOTIFICATION_LINE) == len(notification_server.received()), out
        assert terminal_noise(run) == [], run.describe()
    finally:
        run.kill()


@pytest.mark.product_only("builds and runs talvoro-chat itself")
@pytest.mark.timeout(1800)
def test_the_demo_answers_on_a_bus_without_notification_server(launcher, display, wm, bus, tmp_path):
    """A console session's bus (systemd's, over ssh) has no notification server: the demo's listener
    takes the name there for as long as the demo runs."""
    profile = launcher.new_profile()
    env = launcher.environment(profile, {"CMAKE_BUILD_PARALLEL_LEVEL": 3})
    command = shlex.split(quick_start_commands()[0])
    run = Run(_Command(), command, command, env, profile, tmp_path / "no-server", cwd=REPO_ROOT)
    launcher.runs.append(run)
    try:
        window = display.wait_for_window(WINDOW_TITLE, timeout=1500)
        assert "demo: your session bus has no notification server" in wait_for_output(
            run, lambda line: "notification" in line and "bus" in line, timeout=60)
        wait_for_output(run, lambda line: line == NOTIFICATION_LINE, timeout=60)
        display.request_close(window)
        assert _wait(run, 30) == 0, run.describe()
        # The name is the desktop's again once the demo is over.
        assert bus._call("NameHasOwner", "org.freedesktop.Notifications") is False
        assert terminal_noise(run) == [], run.describe()
    finally:
        run.kill()


@pytest.mark.product_only("builds and runs talvoro-chat itself")
@pytest.mark.timeout(1800)
def test_readme_run_command_starts_the_program_on_the_hub(launcher, hub, display, wm, tmp_path):
    """The README's `bash scripts/run.sh`, run where the hub's name leads to the fixture hub."""
    assert quick_start_commands() == ["bash scripts/run.sh --demo", "bash scripts/test.sh"]
    assert "`bash scripts/run.sh` (without `--demo`)" in README.read_text(encoding="utf-8")
    profile = launcher.new_profile()
    env = launcher.environment(profile, {"CMAKE_BUILD_PARALLEL_LEVEL": 3})
    command = ["bash", "scripts/run.sh"]
    run = Run(_Command(), command, launcher.namespace.wrap(command), env, profile, tmp_path / "run", cwd=REPO_ROOT)
    launcher.runs.append(run)
    try:
        window = display.wait_for_window(WINDOW_TITLE, timeout=1500)
        hub.wait_for_request(method="GET", path=DASHBOARD_PATH, timeout=60)
        hub.wait_for_request(lambda r: r.is_poll, timeout=60)
        display.request_close(window)
        assert _wait(run, 30) == 0, run.describe()
    finally:
        run.kill()


@pytest.mark.product_only("builds and runs talvoro-chat itself")
@pytest.mark.timeout(1800)
def test_without_a_display_the_printed_hint_works(launcher, tmp_path):
    profile = launcher.new_profile()
    # A bare console, as a newcomer's: no display, no session bus, none of the harness's quieting variables.
    env = launcher.environment(profile, {"DISPLAY": None, "DBUS_SESSION_BUS_ADDRESS": None, "NO_AT_BRIDGE": None,
                                         "GSETTINGS_BACKEND": None, "CMAKE_BUILD_PARALLEL_LEVEL": 3})
    command = shlex.split(quick_start_commands()[0])
    refused = Run(_Command(), command, command, env, profile, tmp_path / "no-display", cwd=REPO_ROOT)
    launcher.runs.append(refused)
    assert _wait(refused, 1500) == 1, refused.describe()
    hint = re.search(r"run it on a virtual display: (.+)$", refused.stderr(), re.M)
    assert hint, refused.describe()
    assert hint.group(1) == "xvfb-run -a bash scripts/run.sh --demo"
    # What the hint needs is there now, installed by the command that printed it.
    for tool in ("xvfb-run", "xauth", "Xvfb"):
        assert subprocess.run(["sh", "-c", f"command -v {tool}"], env=env).returncode == 0, tool

    command = shlex.split(hint.group(1))
    started = time.time()
    demo = Run(_Command(), command, command, env, profile, tmp_path / "virtual-display", cwd=REPO_ROOT)
    launcher.runs.append(demo)
    try:
        # With no bus to reach, the demo brought its own and a listener on it, which printed the notification.
        wait_for_output(demo, lambda line: line == NOTIFICATION_LINE, timeout=180)
        check_screenshot(demo, started)
        # Ctrl+C in the terminal: SIGINT to the whole foreground group.
        os.killpg(demo.pgid, signal.SIGINT)
        # xvfb-run itself ends by the signal (a shell shows 130 either way); the demo below it says so.
        assert _wait(demo, 30) in (130, -signal.SIGINT), demo.describe()
        assert "demo: stopped with Ctrl+C" in demo.stdout(), demo.describe()
        assert demo.wait_for_helpers_gone() == [], "the virtual display, the bus or the program outlived the demo"
        # What the README says this run prints, and nothing besides.
        assert unmatched(headless_output(), demo_lines(demo)) == [], demo.describe()
        assert terminal_noise(demo) == [], demo.describe()
    finally:
        demo.kill()


@pytest.fixture
def desktop_user():
    """A throwaway ordinary user allowed to use sudo, as on a desktop; gone again afterwards."""
    name = f"tlvdemo{secrets.token_hex(3)}"
    root = Path(tempfile.mkdtemp(prefix="talvoro-user-"))
    os.chmod(root, 0o755)
    home = root / "home"
    sudoers = Path(f"/etc/sudoers.d/talvoro-e2e-{name}")
    try:
        subprocess.run(["useradd", "--no-create-home", "--home-dir", str(home), "--shell", "/bin/bash",
                        "--user-group", name], check=True, capture_output=True)
        user = pwd.getpwnam(name)
        home.mkdir()
        os.chown(home, user.pw_uid, user.pw_gid)
        runtime = root / "runtime"
        runtime.mkdir(mode=0o700)
        os.chown(runtime, user.pw_uid, user.pw_gid)
        sudoers.write_text(f"{name} ALL=(root) NOPASSWD:SETENV: ALL\n")
        os.chmod(sudoers, 0o440)
        yield user, root, runtime
    finally:
        sudoers.unlink(missing_ok=True)
        subprocess.run(["userdel", name], capture_output=True)
        subprocess.run(["groupdel", name], capture_output=True)
        shutil.rmtree(root, ignore_errors=True)


def _uid_of(pid):
    status = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"^Uid:\s+(\d+)", status, re.M).group(1))


@pytest.mark.product_only("builds and runs talvoro-chat itself")
@pytest.mark.timeout(1800)
def test_a_user_runs_the_demo_through_sudo(launcher, display, wm, desktop_user, tmp_path):
    user, root, runtime = desktop_user
    # The user's own session bus, with the recording notification server on it.
    bus = SessionBus(root / "bus", any_user=True).start()
    server = NotificationServer(bus.address).start()
    demo = None
    try:
        env = {"PATH": "/usr/bin:/bin", "HOME": user.pw_dir, "USER": user.pw_name, "LOGNAME": user.pw_name,
               "LANG": "C.UTF-8", "DISPLAY": display.name, "DBUS_SESSION_BUS_ADDRESS": bus.address,
               "XDG_RUNTIME_DIR": str(runtime), "NO_AT_BRIDGE": "1", "GSETTINGS_BACKEND": "memory",
               "CMAKE_BUILD_PARALLEL_LEVEL": "3"}
        command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--init-groups", "--",
                   "sudo", "-E", *shlex.split(quick_start_commands()[0])]
        started = time.time()
        demo = Run(_Command(), command, command, env, None, tmp_path / "sudo", cwd=REPO_ROOT)
        window = display.wait_for_window(WINDOW_TITLE, timeout=1500)
        # The program runs as the user, not as root.
        assert _uid_of(display.window_pid(window)) == user.pw_uid
        server.wait_for_notifications(1, timeout=60)
        assert (server.received()[0].summary, server.received()[0].body) == DEMO_NOTIFICATION
        wait_for_output(demo, lambda line: line == NOTIFICATION_LINE, timeout=30)
        check_screenshot(demo, started)
        display.request_close(window)
        assert _wait(demo, 30) == 0, demo.describe()
        # Its web data went to the user's own home, owned by the user.
        data = Path(user.pw_dir) / ".local" / "share" / APP_ID
        assert data.is_dir() and data.stat().st_uid == user.pw_uid
    finally:
        if demo is not None:
            demo.kill()
        server.stop()
        bus.stop()
