"""The README's quick start, run exactly as written: the demo builds, starts against the fixture hub,
a notification arrives, and closing the window ends the command with 0."""

import os
import pwd
import re
import secrets
import shlex
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

import pytest

from harness.bus import SessionBus
from harness.hub import DASHBOARD_PATH
from harness.names import APP_ID, REPO_ROOT, WINDOW_TITLE
from harness.notifications import NotificationServer
from harness.program import Run

README = REPO_ROOT / "README.md"
DEMO_NOTIFICATION = ("Talvoro", "Hai un nuovo messaggio in chat.")


def quick_start_commands():
    """The commands of the README's "Quick start" block, without their comments."""
    text = README.read_text(encoding="utf-8")
    section = re.search(r"^## Quick start.*?```sh\n(.*?)```", text, re.S | re.M)
    assert section, "the README has no Quick start block"
    return [line.split("#")[0].strip() for line in section.group(1).splitlines() if line.split("#")[0].strip()]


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
    run = Run(_Command(), command, command, env, profile, tmp_path / "quick-start", cwd=REPO_ROOT)
    launcher.runs.append(run)
    try:
        window = display.wait_for_window(WINDOW_TITLE, timeout=1500)
        # The dashboard loaded, polled, and its bridge turned a "new message" reply into a notification.
        notification_server.wait_for_notifications(1, timeout=60)
        first = notification_server.received()[0]
        assert (first.summary, first.body) == DEMO_NOTIFICATION
        display.request_close(window)
        assert _wait(run, 30) == 0, run.describe()
        out = run.stdout()
        polls = re.search(r"the program exited with 0; hub stopped \((\d+) polls answered\)", out)
        assert polls and int(polls.group(1)) > 0, out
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
def test_without_a_display_the_printed_hint_works(launcher, notification_server, tmp_path):
    profile = launcher.new_profile()
    env = launcher.environment(profile, {"DISPLAY": None, "CMAKE_BUILD_PARALLEL_LEVEL": 3})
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
    demo = Run(_Command(), command, command, env, profile, tmp_path / "virtual-display", cwd=REPO_ROOT)
    launcher.runs.append(demo)
    try:
        notification_server.wait_for_notifications(1, timeout=120)
        assert (notification_server.received()[0].summary, notification_server.received()[0].body) == DEMO_NOTIFICATION
        # Ctrl+C in the terminal: SIGINT to the whole foreground group.
        os.killpg(demo.pgid, signal.SIGINT)
        # xvfb-run itself ends by the signal (a shell shows 130 either way); the demo below it says so.
        assert _wait(demo, 30) in (130, -signal.SIGINT), demo.describe()
        assert "demo: stopped with Ctrl+C" in demo.stdout(), demo.describe()
        assert demo.wait_for_helpers_gone() == [], "the virtual display or the program outlived the demo"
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
        demo = Run(_Command(), command, command, env, None, tmp_path / "sudo", cwd=REPO_ROOT)
        window = display.wait_for_window(WINDOW_TITLE, timeout=1500)
        # The program runs as the user, not as root.
        assert _uid_of(display.window_pid(window)) == user.pw_uid
        server.wait_for_notifications(1, timeout=60)
        assert (server.received()[0].summary, server.received()[0].body) == DEMO_NOTIFICATION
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
