"""A private session bus without service activation.

A default session configuration would start dunst (or any other installed
service) on the first call to its name, which spoils every "no server"
case; this one has no service directories at all. At the end every process
still connected to the bus is ended by PID, then the daemon itself.
"""

import os
import subprocess
from pathlib import Path

from .processes import end_processes

_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">{users}
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    def __init__(self, work_dir, any_user=False):
        """`any_user`: also admit other users' processes (a bus otherwise admits only its own user)."""
        self.work_dir = Path(work_dir)
        self.any_user = any_user
        self.address = None
        self._daemon = None

    def start(self):
        self.work_dir.mkdir(parents=True, exist_ok=True)
        config = self.work_dir / "session-bus.conf"
        config.write_text(_CONFIG.format(socket=self.work_dir / "bus",
                                         users='\n    <allow user="*"/>' if self.any_user else ""))
        self._daemon = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=open(self.work_dir / "dbus.log", "wb"),
            stdin=subprocess.DEVNULL, text=True, start_new_session=True,
            env={"PATH": "/usr/bin:/bin"})
        self.address = self._daemon.stdout.readline().strip()  # printed once it listens
        if not self.address:
            raise RuntimeError(f"dbus-daemon did not start: {(self.work_dir / 'dbus.log').read_text()}")
        return self

    @property
    def daemon_pid(self):
        return self._daemon.pid if self._daemon is not None else None

    def lose(self):
        """The bus daemon dies under its clients, which stay; `come_back()` starts one on the same address."""
        self._daemon.kill()
        self._daemon.wait(timeout=10)
        self._daemon.stdout.close()
        self._daemon = None

    @property
    def plain_address(self):
        """The address without the daemon's guid, as desktops give it: a later daemon there matches it too."""
        return self.address.split(",guid=")[0] if self.address else None

    def come_back(self):
        lost = self.plain_address
        self.start()
        if self.plain_address != lost:
            raise RuntimeError(f"the new bus listens at {self.address}, not at {lost}")
        return self

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def connected_pids(self):
        """PIDs of every process with a connection on the bus, from the bus itself."""
        if not self.address:
            return []
        listing = self._call("ListNames")
        pids = set()
        for name in listing or ():
            if name.startswith(":"):
                pid = self._call("GetConnectionUnixProcessID", name)
                if pid:
                    pids.add(pid)
        return sorted(pids)

    def _call(self, method, *args):
        from gi.repository import Gio, GLib
        connection = Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        try:
            params = GLib.Variant("(s)", args) if args else None
            reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", method, params, None,
                                         Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except Exception:  # a connection that left meanwhile has no PID any more
            return None
        finally:
            connection.close_sync(None)

    def stop(self):
        if self._daemon is None:
            return
        try:
            own = os.getpid()
            end_processes([pid for pid in self.connected_pids() if pid not in (own, self._daemon.pid)])
        finally:
            end_processes([self._daemon.pid])
            self._daemon.wait(timeout=10)
            self._daemon.stdout.close()
            self._daemon = None
