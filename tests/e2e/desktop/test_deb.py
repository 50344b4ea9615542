"""The Debian package as an operator installs it: `apt-get install ./talvoro-chat_0.1.0_amd64.deb`, then
`talvoro-chat` from PATH against the hub, its desktop files valid, lintian's verdict, and an uninstall
that leaves nothing behind but the user's web data.

Installing changes the machine, so the case holds a machine-wide lock (two runs never install at the same
time), refuses to touch a talvoro-chat that someone else installed, and purges its own in a finally.
"""

import fcntl
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from harness.hub import NEW_MESSAGE
from harness.names import APP_ID, CACHE_DIR, DASHBOARD_PATH, WINDOW_TITLE, program_path
from harness.program import Launcher, ProductTarget

pytestmark = pytest.mark.product_only("packages talvoro-chat itself")

PACKAGE = "talvoro-chat"
DEB = "talvoro-chat_0.1.0_amd64.deb"
LOCK = Path("/run/lock/talvoro-chat-deb-e2e.lock")
APT_ENV = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive", "LANG": "C.UTF-8"}
# Wait for another apt or dpkg instead of failing at once.
APT_OPTIONS = ["-y", "-q", "-o", "DPkg::Lock::Timeout=300"]

# Folders a package of this kind installs into or dpkg keeps its records in. The machine is shared, so
# what is compared is what bears our names there, not everything in them.
WATCHED = ["/usr/bin", "/usr/share/applications", "/usr/share/metainfo", "/usr/share/icons/hicolor",
           "/usr/share/doc", "/usr/share/man/man1", "/usr/share/lintian/overrides", "/etc", "/var/lib/dpkg/info"]
OUR_NAMES = (PACKAGE, APP_ID)

# Every lintian tag the package still gets, with why it stays. The maintainer address (a build setting,
# TALVORO_MAINTAINER), the changelog and the hardening flags (cmake/hardening.cmake) are in place: a
# malformed-contact, no-changelog or hardening-* tag is a fault again.
EXPLAINED_TAGS = {
    # CPack strips with `strip`, which keeps the compiler's .comment note (a few hundred bytes).
    "binary-has-unneeded-section": "CPack's strip keeps .comment",
}


def run(command, **options):
    done = subprocess.run(command, capture_output=True, text=True, env=options.pop("env", APT_ENV), **options)
    return done


def installed():
    status = run(["dpkg-query", "-W", "-f=${Status}", PACKAGE])
    return status.returncode == 0 and "install ok installed" in status.stdout


def dpkg_known():
    return run(["dpkg-query", "-W", PACKAGE]).returncode == 0


def snapshot():
    """Every path under the watched folders that bears one of our names."""
    paths = set()
    for top in WATCHED:
        for root, dirs, files in os.walk(top):
            paths.update(os.path.join(root, name) for name in dirs + files
                         if any(ours in name for ours in OUR_NAMES))
    return paths


@pytest.fixture
def machine_lock():
    LOCK.parent.mkdir(parents=True, exist_ok=True)
    with open(LOCK, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


@pytest.fixture
def deb(tmp_path):
    build = program_path().resolve().parent.parent
    config = build / "CPackConfig.cmake"
    if not config.is_file():
        pytest.skip(f"no CPack configuration beside the program ({config})")
    out = tmp_path / "deb"
    made = run(["cpack", "--config", str(config), "-B", str(out)], env={**APT_ENV, "HOME": str(tmp_path)})
    assert made.returncode == 0, made.stdout + made.stderr
    assert (out / DEB).is_file(), sorted(p.name for p in out.iterdir())
    return out / DEB


@pytest.mark.timeout(900)
def test_lintian(deb):
    if not shutil.which("lintian"):
        pytest.skip("lintian is not installed")
    checked = run(["lintian", "--no-tag-display-limit", "--display-info", str(deb)])
    tags = {}
    for line in checked.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0] in ("E:", "W:", "I:") and parts[1] == f"{PACKAGE}:":
            tags.setdefault(parts[2], []).append(line)
    unexplained = {tag: lines for tag, lines in tags.items() if tag not in EXPLAINED_TAGS}
    assert not unexplained, "\n".join(line for lines in unexplained.values() for line in lines)


@pytest.mark.timeout(900)
def test_install_run_uninstall(machine_lock, deb, hub, hub_namespace, display, bus, notification_server, tmp_path):
    if installed() or dpkg_known():
        pytest.skip(f"{PACKAGE} is already known to dpkg on this machine; the case will not replace it")
    before = snapshot()
    runs = Launcher(ProductTarget(Path(PACKAGE)), hub_namespace, display, bus, tmp_path / "runs", CACHE_DIR)
    try:
        done = run(["apt-get", "install", *APT_OPTIONS, f"./{DEB}"], cwd=deb.parent)
        assert done.returncode == 0, done.stdout + done.stderr
        assert installed()
        assert f"/usr/share/applications/{APP_ID}.desktop" in snapshot() - before
        assert shutil.which(PACKAGE, path=APT_ENV["PATH"]) == "/usr/bin/talvoro-chat"
        files = [line for line in run(["dpkg-query", "-L", PACKAGE]).stdout.splitlines() if line.strip()]

        # The desktop files as installed.
        desktop_entry = f"/usr/share/applications/{APP_ID}.desktop"
        metainfo = f"/usr/share/metainfo/{APP_ID}.metainfo.xml"
        valid = run(["desktop-file-validate", desktop_entry])
        assert valid.returncode == 0 and not valid.stdout.strip(), valid.stdout + valid.stderr
        valid = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        assert valid.returncode == 0, valid.stdout + valid.stderr

        # `talvoro-chat` from PATH, as the desktop entry starts it, against the hub.
        program = runs.start()
        display.wait_for_window(WINDOW_TITLE, timeout=30)
        hub.wait_for_request(method="GET", path=DASHBOARD_PATH, timeout=30)
        hub.push_poll_reply(NEW_MESSAGE)
        notification_server.wait_for_notifications(1, timeout=20)
        assert notification_server.received()[0].body == "Hai un nuovo messaggio in chat."
        assert program.is_running(), program.describe()
        web_data = program.profile.data_home / APP_ID
        runs.stop_all()
        assert web_data.is_dir()

        done = run(["apt-get", "purge", *APT_OPTIONS, PACKAGE])
        assert done.returncode == 0, done.stdout + done.stderr
        assert not dpkg_known(), "dpkg still knows the package after purge"
        left = [path for path in files if os.path.lexists(path) and not os.path.isdir(path)]
        assert left == []
        assert snapshot() == before, {"added": sorted(snapshot() - before), "gone": sorted(before - snapshot())}
        # The user's web data is the user's: it stays.
        assert web_data.is_dir()
    finally:
        runs.stop_all()
        if dpkg_known():
            run(["dpkg", "--purge", PACKAGE])
