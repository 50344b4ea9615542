"""The e2e harness's peers, set up once for a whole benchmark run instead of once per pytest case.

One Xvfb, one private session bus with the recording notification server and a
StatusNotifierWatcher (a desktop has both), the https hub at the real hub host through the mount
namespace, and one launcher per target. The harness itself is imported unchanged.
"""

import sys
import tempfile
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent.parent
E2E_DIR = BENCH_DIR.parent / "tests" / "e2e"
if str(E2E_DIR) not in sys.path:
    sys.path.insert(0, str(E2E_DIR))

from harness import dashboard, hub as hub_module  # noqa: E402
from harness.bus import SessionBus  # noqa: E402
from harness.certs import make_certificates  # noqa: E402
from harness.display import Display  # noqa: E402
from harness.hub import bind_hub  # noqa: E402
from harness.names import ALL_HOSTS, CACHE_DIR  # noqa: E402
from harness.namespace import check_privileges, make_namespace  # noqa: E402
from harness.notifications import NotificationServer  # noqa: E402
from harness.program import Launcher  # noqa: E402
from peers.sni_watcher import StatusNotifierWatcher  # noqa: E402

# The fixture hub writes a reply's headers and body separately; with Nagle's algorithm on, the body
# then waits for the client's delayed ACK (~40 ms) and every reply looks 40 ms slower than it is.
# Web servers send with TCP_NODELAY; so does the hub here (the socket option of socketserver).
hub_module._Handler.disable_nagle_algorithm = True


class Desktop:
    """Everything around the programs under measurement; a context manager that ends it all."""

    def __init__(self, work_dir=None):
        reason = check_privileges()
        if reason:
            raise SystemExit(f"cannot measure: {reason}")
        self._temp = None
        if work_dir is None:
            self._temp = tempfile.TemporaryDirectory(prefix="talvoro-bench-")
            work_dir = self._temp.name
        self.work_dir = Path(work_dir)
        self._stack = []
        self.certificates = None
        self.hub = None
        self.namespace = None
        self.display = None
        self.bus = None
        self.notifications = None
        self.watcher = None

    def __enter__(self):
        try:
            dashboard.ensure_node_modules()
            self.certificates = make_certificates(self.work_dir / "ca", list(ALL_HOSTS))
            self.hub = bind_hub(self.certificates)
            self._stack.append(self.hub.stop)
            self.namespace = make_namespace(self.work_dir / "namespace", self.hub.address, ALL_HOSTS,
                                            self.certificates.bundle)
            self.display = Display(self.work_dir / "display").start()
            self._stack.append(self.display.stop)
            self.bus = SessionBus(self.work_dir / "bus").start()
            self._stack.append(self.bus.stop)
            self.notifications = NotificationServer(self.bus.address).start()
            self._stack.append(self.notifications.stop)
            self.watcher = StatusNotifierWatcher(self.bus.address).start()
            self._stack.append(self.watcher.stop)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def launcher(self, target, name):
        CACHE_DIR.mkdir(parents=True, exist_ok=True)
        runs = Launcher(target, self.namespace, self.display, self.bus, self.work_dir / name, CACHE_DIR)
        self._stack.append(runs.stop_all)
        return runs

    def __exit__(self, *exc):
        while self._stack:
            stop = self._stack.pop()
            try:
                stop()
            except Exception as error:  # the next peer still has to go
                print(f"warning: stopping a peer failed: {error}", file=sys.stderr)
        if self._temp is not None:
            self._temp.cleanup()
        return False
