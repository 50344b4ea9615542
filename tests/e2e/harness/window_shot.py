"""A picture of one X window as PNG, with GDK (python3-gi), so no image tool needs installing.

Run as its own process (`python3 window_shot.py WINDOW_ID PATH`): GDK belongs to one thread, and the
demo's other threads serve the bus.
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11  # noqa: E402


def save(window_id, path):
    display = Gdk.Display.open(None) if Gdk.Display.get_default() is None else Gdk.Display.get_default()
    if display is None:
        raise SystemExit("window_shot: cannot open the X display")
    window = GdkX11.X11Window.foreign_new_for_display(display, window_id)
    if window is None:
        raise SystemExit(f"window_shot: no window {window_id:#x}")
    picture = Gdk.pixbuf_get_from_window(window, 0, 0, window.get_width(), window.get_height())
    if picture is None:
        raise SystemExit(f"window_shot: window {window_id:#x} is not on the screen")
    picture.savev(str(path), "png", [], [])


if __name__ == "__main__":
    save(int(sys.argv[1], 0), sys.argv[2])
