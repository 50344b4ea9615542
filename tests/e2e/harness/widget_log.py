"""What the program's own widgets show: label texts, revealers opening and closing, the focused widget.

`widget_log_module.c`, built here on first use, is a GTK module that the program loads through
GTK_MODULES and that writes one line per event to a file. Pass `environment(path)` as a run's `env`
and read the events back with `WidgetLog(path)`.
"""

from pathlib import Path

from .gtk_module import compiled
from .names import CACHE_DIR, E2E_DIR

SOURCE = E2E_DIR / "harness" / "widget_log_module.c"
MODULE = CACHE_DIR / "widget-log-module" / "libtalvoro-e2e-widget-log.so"


def module_path():
    """The module, compiled again whenever its source is newer."""
    return compiled(SOURCE, MODULE, ("gtk+-3.0",))


def environment(path):
    """Variables that make the program log its widgets' events to `path`."""
    return {"GTK_MODULES": str(module_path()), "TALVORO_E2E_WIDGET_LOG": str(path)}


class WidgetLog:
    def __init__(self, path):
        self.path = Path(path)

    def events(self, kind=None, since=0):
        """(kind, value) pairs in the order they happened, from the `since`-th on."""
        try:
            lines = self.path.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []
        pairs = [tuple(line.split("\t", 1)) for line in lines if "\t" in line]
        return [pair for pair in pairs[since:] if kind is None or pair[0] == kind]

    def mark(self):
        """A position in the log; pass it as `since` to look only at later events."""
        return len(self.events())

    def last(self, kind, since=0):
        found = self.events(kind, since)
        return found[-1][1] if found else None
