#!/usr/bin/python3
"""Try Talvoro Chat on your own desktop against a local stand-in of the hub.

Starts the test hub (its dashboard reports a new chat message every few
seconds) and the unchanged program on the current display and session bus,
so the notifications reach your real notification server. The hub's names
resolve to the local hub only inside the program's own mount namespace, and
its throwaway CA is trusted only there. Stops the hub when the program exits.

Needs root for the mount namespace and port 443 (run with `sudo -E` so
DISPLAY and DBUS_SESSION_BUS_ADDRESS stay); under sudo the program itself
runs as the invoking user, with that user's home and data folders.
"""

import argparse
import os
import pwd
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from harness import dashboard  # noqa: E402
from harness.certs import make_certificates  # noqa: E402
from harness.hub import bind_hub  # noqa: E402
from harness.names import ALL_HOSTS, CACHE_DIR, DASHBOARD_URL, program_path  # noqa: E402
from harness.namespace import check_privileges, make_namespace  # noqa: E402
from harness.program import MiniBrowserTarget  # noqa: E402


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", type=Path, default=program_path(),
                        help="the program to run (default: TALVORO_BIN or build/dev/bin/talvoro-chat)")
    parser.add_argument("--minibrowser", action="store_true",
                        help="run WebKitGTK's MiniBrowser instead of the program")
    parser.add_argument("--every", type=float, default=10.0,
                        help="seconds between new messages (default 10)")
    parser.add_argument("--poll-ms", type=int, default=1000,
                        help="the dashboard's poll interval in ms (default 1000)")
    return parser.parse_args()


def user_environment():
    """The caller's environment; under sudo, the invoking user's identity and home."""
    env = dict(os.environ)
    prefix = []
    uid = os.environ.get("SUDO_UID")
    if uid and int(uid) != 0:
        user = pwd.getpwuid(int(uid))
        env.update(HOME=user.pw_dir, USER=user.pw_name, LOGNAME=user.pw_name)
        env.setdefault("XDG_RUNTIME_DIR", f"/run/user/{uid}")
        prefix = ["setpriv", f"--reuid={uid}", f"--regid={user.pw_gid}", "--init-groups", "--"]
    return env, prefix


def main():
    args = parse_args()
    reason = check_privileges()
    if reason:
        sys.exit(f"demo: {reason} (try: sudo -E {sys.argv[0]})")
    if not args.minibrowser and not os.access(args.bin, os.X_OK):
        sys.exit(f"demo: no program at {args.bin}; build it first (scripts/run.sh) or pass --bin")

    dashboard.ensure_node_modules()
    certs = make_certificates(CACHE_DIR / "demo-ca", list(ALL_HOSTS))
    hub = bind_hub(certs, os.environ.get("TALVORO_E2E_HUB_ADDR"))
    hub.demo_new_every = args.every
    hub.poll_interval_ms = args.poll_ms
    hub.reload_delay_ms = 1500  # long enough to hear the dashboard's own alert
    try:
        with tempfile.TemporaryDirectory(prefix="talvoro-demo-") as work:
            namespace = make_namespace(work, hub.address, ALL_HOSTS, certs.bundle)
            env, prefix = user_environment()
            if prefix:
                os.chown(work, int(os.environ["SUDO_UID"]), int(os.environ.get("SUDO_GID", "0")))
            if args.minibrowser:
                command = MiniBrowserTarget().command(_NoProfile(work), [])
            else:
                command = [args.bin]
            print(f"demo: hub {DASHBOARD_URL} on {hub.address}, a new message every "
                  f"{args.every:g} s; close the window to stop.", flush=True)
            process = subprocess.Popen(namespace.wrap([*prefix, *command]), env=env,
                                       start_new_session=True)
            interrupted = False
            try:
                code = process.wait()
            except KeyboardInterrupt:
                interrupted = True
                os.killpg(process.pid, signal.SIGTERM)
                code = process.wait()
    finally:
        hub.stop()
    if interrupted:
        print(f"demo: stopped with Ctrl+C; hub stopped ({len(hub.polls())} polls answered).", flush=True)
        sys.exit(130)
    print(f"demo: the program exited with {code}; hub stopped "
          f"({len(hub.polls())} polls answered).", flush=True)
    sys.exit(code if code >= 0 else 128 - code)


class _NoProfile:
    """MiniBrowser keeps its cookies in the demo's scratch folder."""

    def __init__(self, work):
        self.data_home = Path(work)


if __name__ == "__main__":
    main()
