"""Starting the program under test in the hub's namespace, with a clean environment.

The target is the production binary (TALVORO_BIN, else build/dev/bin) or,
while that does not exist yet, WebKitGTK's MiniBrowser on the dashboard URL
(TALVORO_E2E_TARGET=minibrowser): the same engine and network stack, so the
harness and the engine-level cases can be proven before the product exists.
"""

import os
import signal
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

from .names import DASHBOARD_URL, MINIBROWSER, WINDOW_TITLE, program_path
from .processes import descendants, end_processes, group_members
from .waiting import wait_until

WEB_PROCESS = "WebKitWebProcess"
NETWORK_PROCESS = "WebKitNetworkProcess"
SANITIZER_VARIABLES = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
# Where Debian installs GStreamer's plugins; a plugin added or removed changes the folder's time.
GSTREAMER_PLUGIN_DIRS = tuple(Path("/usr/lib").glob("*-linux-gnu/gstreamer-1.0"))


def gstreamer_registry_is_current(registry):
    """Whether the registry was written after the last change to the installed plugins.

    Every profile has a HOME of its own, and one plugin's entry (libvisual's) depends on HOME. A
    registry that GStreamer may update is then rescanned and rewritten by every start: by the engine's
    web process in the middle of the page's load, when the first media element asks for a player (about
    0.3 s here), or by MiniBrowser's own process before its load. A desktop with one HOME pays
    neither, so once the registry is current the runs leave it as it is."""
    try:
        written = registry.stat()
    except FileNotFoundError:
        return False
    if written.st_size == 0:
        return False
    return all(written.st_mtime > folder.stat().st_mtime for folder in GSTREAMER_PLUGIN_DIRS)


@dataclass(frozen=True)
class Profile:
    """The per-user places the program may touch: a fresh home and XDG folders."""
    root: Path

    @property
    def home(self):
        return self.root / "home"

    @property
    def data_home(self):
        return self.root / "data"

    @property
    def cache_home(self):
        return self.root / "cache"

    @property
    def config_home(self):
        return self.root / "config"

    @property
    def runtime_dir(self):
        return self.root / "runtime"

    def create(self):
        for folder in (self.home, self.data_home, self.cache_home, self.config_home):
            folder.mkdir(parents=True, exist_ok=True)
        self.runtime_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        return self

    def env(self):
        return {"HOME": str(self.home), "XDG_DATA_HOME": str(self.data_home),
                "XDG_CACHE_HOME": str(self.cache_home), "XDG_CONFIG_HOME": str(self.config_home),
                "XDG_RUNTIME_DIR": str(self.runtime_dir)}


class ProductTarget:
    name = "talvoro-chat"
    is_product = True
    window_title = WINDOW_TITLE

    def __init__(self, path):
        self.path = Path(path)

    def command(self, profile, args):
        return [self.path, *args]


class MiniBrowserTarget:
    """WebKitGTK's MiniBrowser; its window is named after the page it shows."""
    name = "MiniBrowser"
    is_product = False
    window_title = "Talvoro Hub – Dashboard"

    def command(self, profile, args):
        cookies = profile.data_home / "minibrowser-cookies.sqlite"
        return [MINIBROWSER, f"--cookies-file={cookies}", *args, DASHBOARD_URL]


def select_target():
    """(target, None) or (None, the reason the e2e cases cannot run)."""
    wanted = os.environ.get("TALVORO_E2E_TARGET", "product")
    if wanted == "minibrowser":
        if not MINIBROWSER.exists():
            return None, f"{MINIBROWSER} is missing (Debian package webkit2gtk-driver? libwebkit2gtk-4.1-0)"
        return MiniBrowserTarget(), None
    path = program_path()
    if not path.is_file() or not os.access(path, os.X_OK):
        return None, (f"talvoro-chat is not built: no executable at {path} "
                      "(build it, set TALVORO_BIN, or TALVORO_E2E_TARGET=minibrowser to prove the harness)")
    return ProductTarget(path), None


def _as_a_terminal_job():
    """Ctrl+C and Ctrl+\\ reach a run as they reach a job a terminal's shell starts. A suite started in
    the background (nohup, `&`) has them ignored, and an ignored signal stays ignored across exec."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)


class Run:
    """One started copy of the program: its processes, output and exit code."""

    def __init__(self, target, program_command, command, env, profile, log_dir, cwd=None):
        self.target = target
        self.profile = profile
        self.program_command = program_command  # what runs inside the namespace helper
        self.command = command
        self.env = env
        log_dir.mkdir(parents=True, exist_ok=True)
        self.stdout_path = log_dir / "stdout.txt"
        self.stderr_path = log_dir / "stderr.txt"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([*map(str, command)], env=env, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL, start_new_session=True, cwd=cwd,
                                            preexec_fn=_as_a_terminal_job)
        self.started = time.monotonic()

    # ---- processes ------------------------------------------------------
    @property
    def pgid(self):
        return self.process.pid

    def processes(self):
        """Everything the run started that still lives (children that left the tree included)."""
        seen = {info.pid: info for info in descendants(self.process.pid)}
        for info in group_members(self.pgid):
            if info.pid != self.process.pid:
                seen.setdefault(info.pid, info)
        return list(seen.values())

    def program_pid(self):
        """PID of the program itself: the namespace helper's child, which became the program."""
        children = [info for info in descendants(self.process.pid) if info.ppid == self.process.pid]
        return children[0].pid if children else None

    def helper_processes(self, name):
        return [info for info in self.processes() if info.comm.startswith(name[:15])
                or info.exe_name == name]

    def web_processes(self):
        return self.helper_processes(WEB_PROCESS)

    def network_processes(self):
        return self.helper_processes(NETWORK_PROCESS)

    # ---- output and exit ------------------------------------------------
    def stdout(self):
        return self.stdout_path.read_text(encoding="utf-8", errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(encoding="utf-8", errors="replace")

    def poll(self):
        return self.process.poll()

    def is_running(self):
        return self.process.poll() is None

    def wait(self, timeout=20.0):
        """The exit code; an assertion failure when the program is still running after `timeout`."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.target.name} still running after {timeout:.0f} s; "
                                 f"stderr:\n{self.stderr()[-2000:]}") from None

    def wait_for_helpers_gone(self, timeout=10.0):
        """Wait until no process that the run started is left; return what is left otherwise."""
        try:
            wait_until(lambda: not self.processes(), timeout=timeout)
            return []
        except AssertionError:
            return self.processes()

    def kill(self):
        """End the whole run: its process group, and any descendant that left the group."""
        pids = [info.pid for info in self.processes()]
        try:
            os.killpg(self.pgid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        end_processes(pids, grace=0.5)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass

    def describe(self):
        code = self.poll()
        state = "running" if code is None else f"exited {code}"
        return (f"{self.target.name} ({state}): {' '.join(map(str, self.program_command))}\n"
                f"--- stdout ---\n{self.stdout()[-3000:]}\n--- stderr ---\n{self.stderr()[-3000:]}")


class Launcher:
    """Starts runs of the target for one test and ends them all afterwards."""

    def __init__(self, target, namespace, display, bus, work_dir, shared_cache):
        self.target = target
        self.namespace = namespace
        self.display = display
        self.bus = bus
        self.work_dir = Path(work_dir)
        self.shared_cache = Path(shared_cache)
        self.runs = []
        self._profiles = 0

    @property
    def gstreamer_registry(self):
        return self.shared_cache / "gstreamer-registry.bin"

    def new_profile(self):
        self._profiles += 1
        return Profile(self.work_dir / f"profile-{self._profiles}").create()

    def environment(self, profile, env=None, scale=None):
        base = {"PATH": "/usr/bin:/bin:/usr/sbin:/sbin", "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1",
                # No dconf service can start on the private bus; keep GSettings quiet.
                "GSETTINGS_BACKEND": "memory",
                # Kept across runs instead of being rebuilt in every fresh cache folder:
                # GStreamer's plugin registry and Mesa's compiled shaders.
                "GST_REGISTRY": str(self.gstreamer_registry),
                "MESA_SHADER_CACHE_DIR": str(self.shared_cache / "mesa-shader-cache")}
        if gstreamer_registry_is_current(self.gstreamer_registry):
            base["GST_REGISTRY_UPDATE"] = "no"
        # A sanitizer build run by the sanitizer suite needs its options in this otherwise clean environment.
        base.update({name: os.environ[name] for name in SANITIZER_VARIABLES if os.environ.get(name)})
        base.update(profile.env())
        if self.display is not None:
            base.update(self.display.env())
        if self.bus is not None:
            base.update(self.bus.env())
        if scale is not None:
            base["GDK_SCALE"] = str(scale)
        for name, value in (env or {}).items():
            if value is None:
                base.pop(name, None)
            else:
                base[name] = str(value)
        return base

    def start(self, args=(), *, profile=None, env=None, scale=None, in_namespace=True):
        """Start the target; `env` adds variables (a value of None removes one)."""
        profile = profile or self.new_profile()
        program_command = self.target.command(profile, list(args))
        command = self.namespace.wrap(program_command) if in_namespace else program_command
        run = Run(self.target, program_command, command, self.environment(profile, env, scale), profile,
                  self.work_dir / f"run-{len(self.runs) + 1}")
        self.runs.append(run)
        return run

    def stop_all(self):
        for run in self.runs:
            run.kill()
