"""Checks the PE layout of talvoro-chat.exe: x86-64, windowed (GUI subsystem), no MinGW runtime DLL, and
no static import of what the program looks up at run time so that it still starts where it is missing
(the WebView2 loader, task dialogs, the newer DPI functions). Every check runs; failures exit 1."""

import sys

SKIP = 77
IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2

# What a dynamically linked mingw-w64 program would need beside it.
MINGW_RUNTIME = {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "libgcc_s_dw2-1.dll"}
# Looked up with GetProcAddress, never imported.
RUN_TIME_ONLY = {
    "webview2loader.dll": None,
    "embeddedbrowserwebview.dll": None,
    "comctl32.dll": {"TaskDialogIndirect", "TaskDialog"},
    "user32.dll": {"SetProcessDpiAwarenessContext", "GetDpiForWindow", "AdjustWindowRectExForDpi"},
    "shcore.dll": None,
}


def main():
    try:
        import pefile
    except ImportError:
        print("skipped: python3-pefile is not installed")
        return SKIP
    pe = pefile.PE(sys.argv[1])
    failures = []

    if pe.FILE_HEADER.Machine != IMAGE_FILE_MACHINE_AMD64:
        failures.append(f"machine is {pe.FILE_HEADER.Machine:#x}, not x86-64")
    if pe.OPTIONAL_HEADER.Subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI:
        failures.append(f"subsystem is {pe.OPTIONAL_HEADER.Subsystem}, not the GUI subsystem")

    imports = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode().lower()
        imports[dll] = {imp.name.decode() for imp in entry.imports if imp.name}
    for dll in sorted(imports):
        if dll in MINGW_RUNTIME or (dll.startswith("lib") and dll.endswith(".dll")):
            failures.append(f"imports the MinGW runtime DLL {dll}")
        if dll in RUN_TIME_ONLY:
            forbidden = RUN_TIME_ONLY[dll]
            names = imports[dll] if forbidden is None else imports[dll] & forbidden
            if names:
                failures.append(f"imports {', '.join(sorted(names))} from {dll}, which must be looked up at run time")

    for failure in failures:
        print("FAIL " + failure)
    if failures:
        return 1
    print(f"{sys.argv[1]}: x86-64, GUI subsystem; imports {', '.join(sorted(imports))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
