"""A private X display (Xvfb), an optional window manager (openbox), and window helpers.

Windows are found and handled with Debian's X tools (xdotool, xwininfo,
xprop, wmctrl, ImageMagick's import), the way a user's desktop would.
"""

import os
import re
import subprocess
from dataclasses import dataclass
from pathlib import Path

from .processes import end_processes
from .waiting import wait_until

SCREEN = (1600, 1000)
HELPER_WINDOW = Path(__file__).with_name("helper_window.py")


@dataclass(frozen=True)
class Geometry:
    x: int
    y: int
    width: int
    height: int
    map_state: str

    @property
    def size(self):
        return (self.width, self.height)


def _ere_escape(text):
    """Escape `text` for xdotool's POSIX extended regular expressions."""
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", text)


class Display:
    def __init__(self, work_dir, size=SCREEN):
        self.work_dir = Path(work_dir)
        self.size = size
        self.name = None
        self._xvfb = None

    # ---- lifetime -------------------------------------------------------
    def start(self):
        self.work_dir.mkdir(parents=True, exist_ok=True)
        read_fd, write_fd = os.pipe()
        log = open(self.work_dir / "xvfb.log", "wb")
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_fd)
        log.close()
        with os.fdopen(read_fd) as ready:
            number = ready.readline().strip()  # written once the server accepts clients
        if not number:
            raise RuntimeError(f"Xvfb did not start: {(self.work_dir / 'xvfb.log').read_text()}")
        self.name = f":{number}"
        return self

    def stop(self):
        if self._xvfb is not None:
            end_processes([self._xvfb.pid])
            self._xvfb.wait(timeout=10)
            self._xvfb = None

    def env(self):
        return {"DISPLAY": self.name}

    def x(self, *command, check=True, timeout=15):
        """Run an X tool against this display; its stdout as text."""
        env = {"PATH": "/usr/bin:/bin", "HOME": str(self.work_dir), "DISPLAY": self.name}
        done = subprocess.run([*map(str, command)], env=env, capture_output=True, text=True,
                              timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{command[0]} failed ({done.returncode}): {done.stderr.strip()}")
        return done.stdout

    # ---- finding windows ------------------------------------------------
    def find_windows(self, title, *, exact=True, visible=True):
        """Ids of the windows whose name is `title` (or matches it as a regex when not exact)."""
        pattern = f"^{_ere_escape(title)}$" if exact else title
        args = ["xdotool", "search", *(["--onlyvisible"] if visible else []), "--name", pattern]
        out = self.x(*args, check=False)  # exit 1 just means "none found"
        return [int(line) for line in out.split()]

    def wait_for_windows(self, title, count=1, timeout=20.0, **options):
        return wait_until(lambda: (lambda ids: ids if len(ids) >= count else None)(
            self.find_windows(title, **options)), timeout=timeout,
            what=lambda: f"{count} window(s) named {title!r}; windows now: {self.window_names()}")

    def wait_for_window(self, title, timeout=20.0, **options):
        return self.wait_for_windows(title, 1, timeout, **options)[0]

    def window_names(self):
        """Names of all visible windows, for failure messages."""
        names = []
        for wid in self.find_windows(".*", exact=False):
            names.append(self.x("xdotool", "getwindowname", wid, check=False).strip())
        return [n for n in names if n]

    def window_name(self, wid):
        return self.x("xdotool", "getwindowname", wid).rstrip("\n")

    def window_pid(self, wid):
        out = self.x("xdotool", "getwindowpid", wid, check=False).strip()
        return int(out) if out.isdigit() else None

    def geometry(self, wid):
        """Client area of window `wid` in device pixels, from xwininfo."""
        out = self.x("xwininfo", "-id", wid)
        field = lambda label: re.search(rf"^\s*{label}:\s*(.+)$", out, re.M).group(1).strip()
        return Geometry(x=int(field("Absolute upper-left X")), y=int(field("Absolute upper-left Y")),
                        width=int(field("Width")), height=int(field("Height")),
                        map_state=field("Map State"))

    def wait_for_size(self, wid, predicate, timeout=10.0):
        """Wait until the geometry satisfies `predicate`; return the last geometry seen."""
        seen = []
        try:
            wait_until(lambda: predicate(seen.append(self.geometry(wid)) or seen[-1]), timeout=timeout)
        except AssertionError:
            pass
        return seen[-1] if seen else self.geometry(wid)

    def property(self, wid, name):
        return self.x("xprop", "-id", wid, name, check=False).strip()

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the window manager's frame, or None without one."""
        out = self.property(wid, "_NET_FRAME_EXTENTS")
        numbers = re.findall(r"\d+", out.partition("=")[2])
        return tuple(int(n) for n in numbers) if len(numbers) == 4 else None

    # ---- acting like a user ---------------------------------------------
    def resize(self, wid, width, height):
        """Ask for a new client size; the window manager applies the size hints."""
        self.x("xdotool", "windowsize", wid, width, height)

    def request_close(self, wid):
        """_NET_CLOSE_WINDOW to the window manager, which sends WM_DELETE_WINDOW (needs a WM)."""
        self.x("wmctrl", "-i", "-c", wid)

    def press_alt_f4(self, wid):
        """Focus the window and press Alt+F4 on the keyboard (the WM's close shortcut).

        Held like a person holds it: `xdotool key alt+F4` (12 ms apart, with
        --clearmodifiers) was missed by openbox now and then.
        """
        self.activate(wid)
        self.x("xdotool", "keydown", "Alt_L", "sleep", "0.15", "key", "F4", "sleep", "0.1",
               "keyup", "Alt_L")

    def click_close_button(self, wid):
        """Click the close button at the right end of the WM's title bar."""
        extents = self.frame_extents(wid)
        if extents is None:
            raise RuntimeError("the window has no frame: start the window manager fixture")
        left, right, top, _ = extents
        geo = self.geometry(wid)
        # The title bar is `top` pixels high; its last button sits about half a
        # bar's height in from the frame's right edge.
        x = geo.x + geo.width + right - max(top // 2, 6) - 2
        y = geo.y - top + top // 2
        self.x("xdotool", "mousemove", "--sync", x, y, "click", "1")

    def minimise(self, wid):
        self.x("xdotool", "windowminimize", "--sync", wid)

    def is_minimised(self, wid):
        return "Iconic" in self.property(wid, "WM_STATE")

    def activate(self, wid):
        self.x("xdotool", "windowactivate", "--sync", wid)

    def active_window(self):
        out = self.x("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def stacking(self):
        """Client windows from bottom to top, as the window manager stacks them."""
        out = self.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False)
        return [int(h, 16) for h in re.findall(r"0x[0-9a-fA-F]+", out.partition("#")[2])]

    def in_front(self, wid):
        """The window has the focus and nothing is stacked above it."""
        order = self.stacking()
        return self.active_window() == wid and bool(order) and order[-1] == wid

    def screenshot(self, path):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        self.x("import", "-display", self.name, "-window", "root", path, timeout=30)
        return path

    def spawn_helper_window(self, title, width=400, height=300):
        """Another ordinary window (GTK), e.g. to cover ours or take the focus."""
        process = subprocess.Popen(["/usr/bin/python3", HELPER_WINDOW, title, str(width), str(height)],
                                   env={"PATH": "/usr/bin:/bin", "DISPLAY": self.name, "NO_AT_BRIDGE": "1",
                                        "HOME": str(self.work_dir), "DBUS_SESSION_BUS_ADDRESS": "disabled:",
                                        "GSETTINGS_BACKEND": "memory"},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        return process, self.wait_for_window(title)


class WindowManager:
    """openbox with Debian's default configuration: frames, close buttons, Alt+F4, focus, minimise."""

    def __init__(self, display, work_dir):
        self.display = display
        self.work_dir = Path(work_dir)
        self._process = None

    def start(self):
        home = self.work_dir / "openbox-home"
        home.mkdir(parents=True, exist_ok=True)
        ready = self.work_dir / "openbox-ready"
        ready.unlink(missing_ok=True)
        # The startup command runs once openbox manages the screen with its key
        # bindings grabbed; the WM check property alone comes earlier than that.
        self._process = subprocess.Popen(
            ["openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml",
             "--startup", f"touch {ready}"],
            env={"PATH": "/usr/bin:/bin", "DISPLAY": self.display.name, "HOME": str(home),
                 "XDG_CONFIG_HOME": str(home / "config"), "XDG_CACHE_HOME": str(home / "cache"),
                 "DBUS_SESSION_BUS_ADDRESS": "disabled:", "NO_AT_BRIDGE": "1"},
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(self.work_dir / "openbox.log", "wb"), start_new_session=True)
        wait_until(lambda: ready.exists() or self._process.poll() is not None, timeout=15,
                   what="openbox to start")
        if self._process.poll() is not None:
            raise RuntimeError(f"openbox exited: {(self.work_dir / 'openbox.log').read_text()}")
        return self

    def stop(self):
        if self._process is not None:
            end_processes([self._process.pid])
            self._process.wait(timeout=10)
            self._process = None
