"""Registers the toast stand-in (toast_standin.dll) in the current WINEPREFIX as the DLL of the three
runtime classes the program's toasts need, or removes that registration again.

    register.py --wine WINE --dll LINUX_PATH [--remove]

Wine's RoGetActivationFactory looks a class up under
HKLM\\Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\<class> and loads its DllPath. Adding writes
DllPath (REG_SZ, the DLL's Windows path) for each class; removing deletes the class keys, which wine
itself does not have (a key already gone is no error). Exits non-zero when a step fails.
"""

import argparse
import os
import subprocess
import sys
import tempfile

ROOT = "HKLM\\Software\\Microsoft\\WindowsRuntime\\ActivatableClassId"
CLASSES = ("Windows.Data.Xml.Dom.XmlDocument", "Windows.UI.Notifications.ToastNotification",
           "Windows.UI.Notifications.ToastNotificationManager")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def reg(wine, *arguments):
    # Output to a file, not a pipe: the first wine program of a prefix starts its services, which inherit
    # the pipe and would hold it open (and this script waiting) for as long as the wineserver lives.
    with tempfile.TemporaryFile() as output:
        code = subprocess.run([wine, "reg", *arguments], stdin=subprocess.DEVNULL, stdout=output,
                              stderr=subprocess.STDOUT).returncode
        output.seek(0)
        return code, output.read().decode("utf-8", "replace").strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wine", required=True, help="the wine loader (wine64)")
    parser.add_argument("--dll", required=True, help="toast_standin.dll, as a Linux path")
    parser.add_argument("--remove", action="store_true", help="undo the registration")
    args = parser.parse_args()
    if "WINEPREFIX" not in os.environ:
        print("register.py: WINEPREFIX is not set", file=sys.stderr)
        return 1
    if not args.remove and not os.path.isfile(args.dll):
        print(f"register.py: no such DLL: {args.dll}", file=sys.stderr)
        return 1

    failed = False
    for runtime_class in CLASSES:
        key = f"{ROOT}\\{runtime_class}"
        if args.remove:
            # reg answers 1 for a key that is not there; anything else is wine failing.
            code, output = reg(args.wine, "query", key)
            if code == 1:
                continue
            if code == 0:
                code, output = reg(args.wine, "delete", key, "/f")
        else:
            code, output = reg(args.wine, "add", key, "/v", "DllPath", "/t", "REG_SZ", "/d", windows_path(args.dll), "/f")
        if code != 0:
            failed = True
            print(f"register.py: {'removing' if args.remove else 'adding'} {key} failed ({code}): {output}",
                  file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
