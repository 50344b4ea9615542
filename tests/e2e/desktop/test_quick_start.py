"""The README's quick start, run exactly as written: the demo builds, starts against the fixture hub,
a notification arrives, and closing the window ends the command with 0."""

import os
import re
import shlex
import signal
import subprocess

import pytest

from harness.names import REPO_ROOT, WINDOW_TITLE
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
        assert _wait(demo, 30) == 130, demo.describe()
        assert "demo: stopped with Ctrl+C" in demo.stdout(), demo.describe()
    finally:
        demo.kill()
