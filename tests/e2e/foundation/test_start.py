"""Start-up: what the hub sees, arguments, two copies, and no display at all."""

import shutil

import pytest

from harness.hub import DASHBOARD_PATH
from harness.names import HUB_HOST, OTHER_HOST

STARTUP_DIAGNOSTIC = "errore durante l'avvio di Talvoro Chat: "


@pytest.mark.smoke
def test_hub_receives_the_dashboard_request(launcher, hub, display):
    run = launcher.start()
    load = hub.wait_for_request(method="GET", path=DASHBOARD_PATH, timeout=30)
    assert (load.scheme, load.host, load.target) == ("https", HUB_HOST, DASHBOARD_PATH)
    # The page runs in the engine: its own jQuery poll reaches the hub.
    poll = hub.wait_for_request(lambda r: r.is_poll, timeout=20)
    assert poll.path == "/dashboard-login/admin-ajax.php"
    assert hub.tls_errors == []
    display.wait_for_window(launcher.target.window_title)
    assert run.is_running(), run.describe()


def test_two_copies_run_side_by_side(launcher, hub, display):
    profile = launcher.new_profile()  # the same user starting the program twice
    first = launcher.start(profile=profile)
    display.wait_for_window(launcher.target.window_title)
    hub.wait_for_request(method="GET", path=DASHBOARD_PATH)
    second = launcher.start(profile=profile)

    windows = display.wait_for_windows(launcher.target.window_title, count=2)
    hub.wait_for_request(method="GET", path=DASHBOARD_PATH, count=2)
    assert first.is_running(), first.describe()
    assert second.is_running(), second.describe()
    owners = {display.window_pid(wid) for wid in windows}
    assert owners == {first.program_pid(), second.program_pid()}


# Arguments -> texts that would show the program (or GTK) reacted to them.
ARGUMENT_CASES = {
    "help-and-word": (["--help", "foo"], ["--help", "foo"]),
    "version": (["--version"], ["--version", "0.1.0"]),
    "gtk-display-option": (["--display=:4242"], [":4242"]),
    "gtk-module-option": (["--gtk-module=no-such-module"], ["no-such-module"]),
    "url": ([f"https://{OTHER_HOST}/elsewhere"], ["elsewhere"]),
}


@pytest.mark.product_only("MiniBrowser takes options and URLs by design")
@pytest.mark.parametrize("args, echoes", ARGUMENT_CASES.values(), ids=ARGUMENT_CASES.keys())
def test_arguments_change_nothing(launcher, hub, display, args, echoes):
    run = launcher.start(args)
    display.wait_for_window(launcher.target.window_title)
    hub.wait_for_request(method="GET", path=DASHBOARD_PATH)
    hub.wait_for_request(lambda r: r.is_poll)
    assert run.is_running(), run.describe()
    assert hub.requests(host=OTHER_HOST) == []
    output = (run.stdout() + run.stderr()).lower()
    for text in ("usage", "unknown option", *echoes):
        assert text not in output, f"{text!r} in the output:\n{run.describe()}"


NO_DISPLAY_CASES = {
    "unset": {"DISPLAY": None},
    "no-server": {"DISPLAY": ":4242"},
    "malformed": {"DISPLAY": "bogus"},
}


@pytest.mark.smoke
@pytest.mark.product_only("the start-up diagnostic is the program's")
@pytest.mark.parametrize("env", NO_DISPLAY_CASES.values(), ids=NO_DISPLAY_CASES.keys())
def test_no_display_ends_with_101_and_one_diagnostic(launcher, hub, env):
    run = launcher.start(env={"WAYLAND_DISPLAY": None, **env})
    assert run.wait(timeout=20) == 101, run.describe()
    lines = run.stderr().splitlines()
    assert len(lines) == 1 and lines[0].startswith(STARTUP_DIAGNOSTIC), run.describe()
    assert len(lines[0]) > len(STARTUP_DIAGNOSTIC), "the diagnostic names no error"
    assert run.stdout() == ""
    assert hub.dashboard_loads() == []


@pytest.mark.product_only("the web-process module is the program's")
def test_without_its_web_process_module_ends_with_101(launcher, hub, display, tmp_path):
    # Page calls leave every frame through the module beside the program; a program copied away from
    # it must say so at once instead of showing a dashboard that could never notify.
    alone = tmp_path / "bin" / "talvoro-chat"
    alone.parent.mkdir()
    shutil.copy2(launcher.target.path, alone)
    launcher.target = type(launcher.target)(alone)
    run = launcher.start()
    assert run.wait(timeout=20) == 101, run.describe()
    lines = run.stderr().splitlines()
    assert len(lines) == 1 and lines[0].startswith(STARTUP_DIAGNOSTIC), run.describe()
    assert "libtalvoro-web-process.so" in lines[0], run.describe()
    assert hub.dashboard_loads() == []
