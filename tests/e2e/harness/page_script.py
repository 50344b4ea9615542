"""Running one script in a document that has none of its own (the start page), without the inspector.

`page_script_module.c`, built here on first use, is a GTK module that the program loads through
GTK_MODULES; it evaluates the script in the page world of every top-level document that finishes
loading at the given address. Pass `environment(address, script)` as a run's `env`.
"""

import subprocess

from .names import CACHE_DIR, E2E_DIR

SOURCE = E2E_DIR / "harness" / "page_script_module.c"
MODULE = CACHE_DIR / "page-script-module" / "libtalvoro-e2e-page-script.so"


def module_path():
    """The module, compiled again whenever its source is newer."""
    if not MODULE.exists() or MODULE.stat().st_mtime < SOURCE.stat().st_mtime:
        MODULE.parent.mkdir(parents=True, exist_ok=True)
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"],
                               check=True, capture_output=True, text=True).stdout.split()
        # Built beside it and renamed, so an interrupted build never leaves a broken module behind.
        partial = MODULE.with_suffix(".partial")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", str(partial), str(SOURCE), *flags],
                       check=True, capture_output=True, text=True)
        partial.replace(MODULE)
    return MODULE


def environment(address, script):
    """Variables that make the program run `script` in each top-level document loaded at `address`."""
    return {"GTK_MODULES": str(module_path()), "TALVORO_E2E_SCRIPT_URL": address, "TALVORO_E2E_SCRIPT": script}
