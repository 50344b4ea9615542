"""Debian's dunst as the notification server on the private bus, drawing on the test display.

Its notifications stay until closed and are drawn in plain colours at a known
place (the top right corner), so a screenshot can be checked by counting
pixels; `dunstctl` reads what it shows and what it has shown.
"""

import json
import subprocess
from pathlib import Path

import gi

gi.require_version("Pango", "1.0")
from gi.repository import Pango  # noqa: E402

from harness.processes import end_processes  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

from .bus_names import name_has_owner  # noqa: E402

BACKGROUND = "#ff00ff"
FRAME = "#00ff00"
WIDTH = 560
OFFSET = (20, 20)

_CONFIG = f"""
[global]
    monitor = 0
    follow = none
    width = {WIDTH}
    height = 300
    origin = top-right
    offset = {OFFSET[0]}x{OFFSET[1]}
    notification_limit = 0
    padding = 12
    horizontal_padding = 12
    frame_width = 4
    frame_color = "{FRAME}"
    separator_height = 4
    gap_size = 8
    font = DejaVu Sans 15
    markup = full
    format = "<b>%s</b>\\n%b"
    alignment = left
    show_age_threshold = -1
    idle_threshold = 0
    sticky_history = yes
    history_length = 50
    ignore_dbusclose = false
    mouse_left_click = none
    mouse_middle_click = none
    mouse_right_click = none
    browser = /bin/true
    dmenu = /bin/true

[urgency_low]
    background = "{BACKGROUND}"
    foreground = "#000000"
    timeout = 0

[urgency_normal]
    background = "{BACKGROUND}"
    foreground = "#000000"
    timeout = 0

[urgency_critical]
    background = "{BACKGROUND}"
    foreground = "#000000"
    timeout = 0
"""


class Dunst:
    def __init__(self, display, bus, work_dir):
        self.display = display
        self.bus = bus
        self.work_dir = Path(work_dir)
        self._process = None

    def env(self):
        return {"PATH": "/usr/bin:/bin", "HOME": str(self.work_dir), "DISPLAY": self.display.name,
                "DBUS_SESSION_BUS_ADDRESS": self.bus.address, "NO_AT_BRIDGE": "1",
                "XDG_CONFIG_HOME": str(self.work_dir / "config"),
                "XDG_DATA_HOME": str(self.work_dir / "data")}

    def start(self):
        self.work_dir.mkdir(parents=True, exist_ok=True)
        config = self.work_dir / "dunstrc"
        config.write_text(_CONFIG)
        with open(self.work_dir / "dunst.log", "wb") as log:
            self._process = subprocess.Popen(["dunst", "-config", str(config)], env=self.env(),
                                             stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                             start_new_session=True)
        wait_until(lambda: self._process.poll() is not None
                   or name_has_owner(self.bus.address, "org.freedesktop.Notifications"),
                   timeout=15, what="dunst to own org.freedesktop.Notifications")
        if self._process.poll() is not None:
            raise RuntimeError(f"dunst exited: {self.log()}")
        return self

    def stop(self):
        if self._process is not None:
            end_processes([self._process.pid])
            self._process.wait(timeout=10)
            self._process = None

    def log(self):
        return (self.work_dir / "dunst.log").read_text(errors="replace")

    def ctl(self, *args):
        done = subprocess.run(["dunstctl", *args], env=self.env(), capture_output=True, text=True,
                              timeout=15, check=True)
        return done.stdout

    def displayed(self):
        return int(self.ctl("count", "displayed").strip() or 0)

    def history(self):
        """What dunst has shown and closed: per notification, its fields as dunst keeps them."""
        data = json.loads(self.ctl("history"))["data"]
        return [{name: field["data"] for name, field in entry.items()} for entry in data[0]]


def shown_text(message):
    """The text dunst draws for a formatted message (Pango markup), markup taken out."""
    ok, _, text, _ = Pango.parse_markup(message, -1, "\0")
    return text if ok else None


def colour_pixels(display, path, colour, box):
    """How many pixels of `colour` ("#rrggbb") lie in `box` (x, y, width, height) of the screenshot."""
    x, y, width, height = box
    out = display.x("convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                    "-format", "%c", "histogram:info:-", timeout=30)
    wanted = colour.upper()
    total = 0
    for line in out.splitlines():
        count, _, rest = line.strip().partition(":")
        if f" {wanted} " in f" {rest} ".upper():
            total += int(count)
    return total


def corner_box(display):
    """Where dunst draws: the top right corner, a little wider than its notifications."""
    screen_width = display.size[0]
    return (screen_width - OFFSET[0] - WIDTH - 10, 0, WIDTH + OFFSET[0] + 10, 400)
