"""Building the harness's GTK modules (loaded by the program through GTK_MODULES) from their C source."""

import subprocess


def compiled(source, module, packages):
    """`module` built from `source` against the pkg-config `packages`, again whenever the source is newer."""
    if not module.exists() or module.stat().st_mtime < source.stat().st_mtime:
        module.parent.mkdir(parents=True, exist_ok=True)
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", *packages],
                               check=True, capture_output=True, text=True).stdout.split()
        # Built beside it and renamed, so an interrupted build never leaves a broken module behind.
        partial = module.with_suffix(".partial")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", str(partial), str(source), *flags],
                       check=True, capture_output=True, text=True)
        partial.replace(module)
    return module
