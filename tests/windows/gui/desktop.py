"""The X display under wine, as a test sees it: windows by name, their geometry, the mouse, screenshots
and pixels. Wine draws every top-level Win32 window as an X window of the same name."""

import re
import subprocess
import time


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def wait_for(predicate, timeout, step=0.2):
    """The predicate's first true value within the timeout, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


def visible_windows(name_pattern):
    """Ids of the viewable windows whose name matches the regular expression."""
    out = run("xdotool", "search", "--onlyvisible", "--name", name_pattern)
    return [int(line) for line in out.split()]


def all_visible_windows():
    """Every viewable top-level window (menus included, which have no name)."""
    ids = []
    for line in run("xwininfo", "-root", "-children").splitlines():
        line = line.strip()
        if line.startswith("0x"):
            ids.append(int(line.split()[0], 16))
    return [w for w in ids if "IsViewable" in run("xwininfo", "-id", str(w))]


def geometry(window):
    """(x, y, width, height) of a window on the screen."""
    values = {}
    for line in run("xwininfo", "-id", str(window)).splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def cursor():
    out = run("xdotool", "getmouselocation", "--shell")
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def click(x, y, button=1):
    # A pause between moving and clicking: wine tracks the pointer from motion events.
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "click", str(button)], check=True)


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)


class Picture:
    """The screen's pixels, read once (ImageMagick's PPM output)."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", data)
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = data[header.end():]

    def at(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.pixels[offset:offset + 3])

    def find(self, box, test):
        """The pixels inside box (x, y, width, height) for which test(r, g, b) holds."""
        bx, by, bw, bh = box
        return [(x, y) for y in range(by, by + bh) for x in range(bx, bx + bw) if test(*self.at(x, y))]
