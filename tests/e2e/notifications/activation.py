"""A private session bus that starts the notification server on demand, as desktops do.

Many desktops do not keep their notification server running: the bus starts
it for the first call to org.freedesktop.Notifications, and some servers end
themselves when idle. Here the server is the harness's recorder, started by
the bus, which takes one notification, writes it to a file and ends.
"""

import json
import subprocess
from pathlib import Path

from harness.names import E2E_DIR
from harness.processes import descendants, end_processes

_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

_SERVICE = """[D-BUS Service]
Name=org.freedesktop.Notifications
Exec={python} {script} {record}
"""

# Run by the bus: serve until one notification came, write it down, end (an idle exit, compressed).
_SERVER = """
import json, os, sys, time
sys.path.insert(0, {e2e_dir!r})
from harness.notifications import NotificationServer
server = NotificationServer(os.environ["DBUS_STARTER_ADDRESS"]).start()
[note] = server.wait_for_notifications(1, timeout=60)[:1]
time.sleep(0.1)  # the reply is on its way before the name goes
server.stop()
with open(sys.argv[1], "a") as record:
    record.write(json.dumps({{"pid": os.getpid(), "summary": note.summary, "body": note.body}}) + "\\n")
"""


class ActivatingBus:
    def __init__(self, work_dir):
        self.work_dir = Path(work_dir)
        self.address = None
        self.record = self.work_dir / "notifications.jsonl"
        self._daemon = None

    def start(self):
        services = self.work_dir / "services"
        services.mkdir(parents=True, exist_ok=True)
        script = self.work_dir / "one_notification_server.py"
        script.write_text(_SERVER.format(e2e_dir=str(E2E_DIR)))
        (services / "org.freedesktop.Notifications.service").write_text(
            _SERVICE.format(python="/usr/bin/python3", script=script, record=self.record))
        config = self.work_dir / "session-bus.conf"
        config.write_text(_CONFIG.format(socket=self.work_dir / "bus", services=services))
        self._daemon = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=open(self.work_dir / "dbus.log", "wb"),
            stdin=subprocess.DEVNULL, text=True, start_new_session=True,
            env={"PATH": "/usr/bin:/bin", "HOME": str(self.work_dir)})
        self.address = self._daemon.stdout.readline().strip()
        if not self.address:
            raise RuntimeError(f"dbus-daemon did not start: {(self.work_dir / 'dbus.log').read_text()}")
        return self

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def recorded(self):
        if not self.record.exists():
            return []
        return [json.loads(line) for line in self.record.read_text().splitlines() if line.strip()]

    def stop(self):
        if self._daemon is None:
            return
        # A server the bus started and that still runs is one of the daemon's descendants.
        end_processes([info.pid for info in descendants(self._daemon.pid)])
        end_processes([self._daemon.pid])
        self._daemon.wait(timeout=10)
        self._daemon.stdout.close()
        self._daemon = None

