"""pytest fixtures over the harness; tests/e2e/conftest.py makes them available to every case.

Session-wide: the throwaway CA, the hub and its namespace files, one Xvfb.
Per test: a clean hub state, a private session bus, optionally openbox and
the recording notification server, and a launcher that ends every run.
"""

import os
import re
import signal
from pathlib import Path

import pytest

from . import dashboard
from .bus import SessionBus
from .certs import make_certificates
from .display import Display, WindowManager
from .hub import bind_hub
from .names import ALL_HOSTS, CACHE_DIR, UNTRUSTED_HOST
from .namespace import check_privileges, make_namespace
from .notifications import NotificationServer
from .processes import end_processes
from .program import Launcher, select_target
from .waiting import wait_until


def pytest_configure(config):
    config.addinivalue_line("markers", "product_only(reason): needs talvoro-chat itself, "
                                       "not the MiniBrowser stand-in")
    config.addinivalue_line("markers", "smoke: a short run that still starts, shows and ends the "
                                       "program (-k smoke, e.g. for a sanitizer build)")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    """A per-case time limit of our own where python3-pytest-timeout is not installed."""
    if item.config.pluginmanager.hasplugin("timeout"):
        yield
        return
    seconds = int(os.environ.get("TALVORO_E2E_TIMEOUT", "90"))

    def expire(signum, frame):
        raise TimeoutError(f"the case ran longer than {seconds} s")

    previous = signal.signal(signal.SIGALRM, expire)
    signal.alarm(seconds)
    try:
        yield
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)
    screen = item.funcargs.get("display") if hasattr(item, "funcargs") else None
    if report.when == "call" and report.failed and screen is not None:
        # Now, while the program and the window manager are still up.
        try:
            path = screen.screenshot(_artifact_dir(item) / "screen.png")
            report.sections.append(("screenshot", str(path)))
        except Exception as error:  # a screenshot is a help, never a second failure
            report.sections.append(("screenshot", f"failed: {error}"))


def _failed(request):
    return any(getattr(getattr(request.node, f"report_{when}", None), "failed", False)
               for when in ("setup", "call"))


# ---- session-wide peers ---------------------------------------------------

@pytest.fixture(scope="session")
def session_dir(tmp_path_factory):
    return tmp_path_factory.mktemp("talvoro-e2e")


@pytest.fixture(scope="session")
def privileges():
    reason = check_privileges()
    if reason:
        pytest.skip(reason)


@pytest.fixture(scope="session")
def target():
    found, reason = select_target()
    if found is None:
        pytest.skip(reason)
    return found


@pytest.fixture(scope="session")
def certificates(session_dir):
    return make_certificates(session_dir / "ca", list(ALL_HOSTS))


@pytest.fixture(scope="session")
def hub_server(privileges, certificates):
    dashboard.ensure_node_modules()
    hub = bind_hub(certificates, os.environ.get("TALVORO_E2E_HUB_ADDR"))
    yield hub
    hub.stop()


@pytest.fixture(scope="session")
def hub_namespace(hub_server, certificates, session_dir):
    return make_namespace(session_dir / "namespace", hub_server.address, (*ALL_HOSTS, UNTRUSTED_HOST),
                          certificates.bundle)


@pytest.fixture(scope="session")
def display(session_dir):
    screen = Display(session_dir / "display").start()
    yield screen
    screen.stop()


# ---- per-test peers ---------------------------------------------------------

@pytest.fixture
def hub(hub_server):
    """The session's hub, reset: empty log and queue, default pages and poll replies."""
    hub_server.reset()
    yield hub_server


@pytest.fixture
def bus(tmp_path):
    session_bus = SessionBus(tmp_path / "bus").start()
    yield session_bus
    session_bus.stop()


@pytest.fixture
def notification_server(bus):
    server = NotificationServer(bus.address).start()
    yield server
    server.stop()


def _artifact_dir(node):
    name = re.sub(r"[^A-Za-z0-9_.-]+", "_", node.nodeid)
    return CACHE_DIR / "artifacts" / name


@pytest.fixture
def launcher(request, target, hub, hub_namespace, display, bus, tmp_path):
    CACHE_DIR.mkdir(parents=True, exist_ok=True)
    runs = Launcher(target, hub_namespace, display, bus, tmp_path / "runs", CACHE_DIR)
    yield runs
    if _failed(request):
        for run in runs.runs:
            print(run.describe())
        print(f"--- hub log ---\n{hub.describe_log()}")
    runs.stop_all()


@pytest.fixture
def watcher(bus):
    """A tray host on the bus (a recording StatusNotifierWatcher): without one, a page's hide only
    minimises the window."""
    from peers.sni_watcher import StatusNotifierWatcher

    recorder = StatusNotifierWatcher(bus.address).start()
    yield recorder
    recorder.stop()


@pytest.fixture
def cover(display, wm):
    """Opens another ordinary window in front of ours and gives it the focus; closed after the test."""
    processes = []

    def open_window(title="Altra finestra"):
        process, wid = display.spawn_helper_window(title, 1500, 950)
        processes.append(process)
        display.activate(wid)
        wait_until(lambda: display.in_front(wid), timeout=10,
                   what=lambda: f"active {display.active_window()}, stacking {display.stacking()}, other {wid}")
        return wid

    yield open_window
    end_processes([p.pid for p in processes])


@pytest.fixture
def wm(launcher, display, tmp_path):
    """openbox on the display for this test (frames, close button, Alt+F4, focus, minimise).

    The runs end before the window manager does, as on a desktop: an openbox
    that quits under a living window left the display in a state where the
    next test's openbox at times ignored Alt+F4.
    """
    manager = WindowManager(display, tmp_path).start()
    yield manager
    launcher.stop_all()
    manager.stop()


@pytest.fixture(autouse=True)
def _product_only(request, target_name_for_marks):
    marker = request.node.get_closest_marker("product_only")
    if marker and target_name_for_marks != "product":
        pytest.skip(f"needs talvoro-chat itself: {marker.args[0] if marker.args else ''}".strip())


@pytest.fixture(scope="session")
def target_name_for_marks():
    return "minibrowser" if os.environ.get("TALVORO_E2E_TARGET") == "minibrowser" else "product"


def artifact_path(request, name):
    folder = _artifact_dir(request.node)
    folder.mkdir(parents=True, exist_ok=True)
    return Path(folder / name)
