"""Running one script in a document that has none of its own (the start page), without the inspector.

`page_script_module.c`, built here on first use, is a GTK module that the program loads through
GTK_MODULES; it evaluates the script in the page world of every top-level document that finishes
loading at the given address. Pass `environment(address, script)` as a run's `env`.
"""

from .gtk_module import compiled
from .names import CACHE_DIR, E2E_DIR

SOURCE = E2E_DIR / "harness" / "page_script_module.c"
MODULE = CACHE_DIR / "page-script-module" / "libtalvoro-e2e-page-script.so"


def module_path():
    """The module, compiled again whenever its source is newer."""
    return compiled(SOURCE, MODULE, ("gtk+-3.0", "webkit2gtk-4.1"))


def environment(address, script):
    """Variables that make the program run `script` in each top-level document loaded at `address`."""
    return {"GTK_MODULES": str(module_path()), "TALVORO_E2E_SCRIPT_URL": address, "TALVORO_E2E_SCRIPT": script}
