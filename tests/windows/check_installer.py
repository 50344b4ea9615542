"""Checks the installer script for what toasts and the uninstall depend on: a per-user install, the
Start-menu shortcut to the program given the AppUserModelID by the installer's helper, the
AppUserModelID registration with a display name and an icon, the start-at-sign-in option (off unless
chosen), and an uninstaller that removes all of them (and the program) but keeps the web view's data
folder."""

import re
import sys

APP_ID = "it.talvoro.talvorochat"


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    # Comments out, defines substituted: the checks read what makensis reads.
    lines = [line.split(";", 1)[0].strip() for line in text.splitlines()]
    defines = dict(re.findall(r'^!define\s+(\w+)\s+"([^"]*)"', "\n".join(lines), re.M))
    for _ in range(3):
        lines = [re.sub(r"\$\{(\w+)\}", lambda m: defines.get(m.group(1), m.group(0)), line) for line in lines]
    install, uninstall, autostart, section = [], [], [], None
    for line in lines:
        if line.startswith("Section "):
            section = uninstall if '"Uninstall"' in line else autostart if "SEC_AUTOSTART" in line else install
        elif line == "SectionEnd":
            section = None
        elif section is not None and line:
            section.append(line)

    aumid_key = f"Software\\Classes\\AppUserModelId\\{APP_ID}"
    shortcut = "$SMPROGRAMS\\Talvoro Chat.lnk"
    run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
    autostart_headers = [l for l in lines if l.startswith("Section ") and "SEC_AUTOSTART" in l]
    created = next((i for i, l in enumerate(install) if l.startswith(f'CreateShortCut "{shortcut}"')), None)
    helper = next((i for i, l in enumerate(install)
                   if l.startswith("nsExec::ExecToLog") and f'set-app-id.exe" set "{shortcut}" "{APP_ID}"' in l), None)
    checks = {
        "per-user: no administrator rights": "RequestExecutionLevel user" in lines,
        "per-user: shell folders of the current user": "SetShellVarContext current" in install and "SetShellVarContext current" in uninstall,
        "the program is installed": any(l.startswith("File ") and "talvoro-chat.exe" in l for l in install),
        "a Start-menu shortcut to the program": any(l.startswith(f'CreateShortCut "{shortcut}" "$INSTDIR\\talvoro-chat.exe"') for l in install),
        "the helper gives the created shortcut the AppUserModelID": created is not None and helper is not None and helper > created,
        "AppUserModelID display name": f'WriteRegExpandStr HKCU "{aumid_key}" "DisplayName" "Talvoro Chat"' in install,
        "AppUserModelID icon": any(l.startswith(f'WriteRegExpandStr HKCU "{aumid_key}" "IconUri" "$INSTDIR\\') for l in install),
        "the uninstaller removes the shortcut": f'Delete "{shortcut}"' in uninstall,
        "the uninstaller removes the registration": f'DeleteRegKey HKCU "{aumid_key}"' in uninstall,
        "the start-up option exists and is off by default": len(autostart_headers) == 1 and autostart_headers[0].startswith("Section /o "),
        "the start-up option adds the program to the user's Run key":
            any(l.startswith(f'WriteRegStr HKCU "{run_key}" "Talvoro Chat" \'"$INSTDIR\\talvoro-chat.exe"\'') for l in autostart),
        "a silent install chooses the start-up option with /AUTOSTART": '${GetOptions} $0 "/AUTOSTART" $1' in lines,
        "a reinstall without the option removes the start-up entry": f'DeleteRegValue HKCU "{run_key}" "Talvoro Chat"' in install,
        "the uninstaller removes the start-up entry": f'DeleteRegValue HKCU "{run_key}" "Talvoro Chat"' in uninstall,
        "the uninstaller removes the program": 'Delete "$INSTDIR\\talvoro-chat.exe"' in uninstall,
        "the uninstaller keeps the web data": not any(l.startswith(("RMDir", "Delete ")) and "$LOCALAPPDATA" in l and APP_ID in l
                                                     for l in uninstall),
        "the installer's name": 'OutFile "${OUTPUT_DIR}\\talvoro-chat-${VERSION}-setup.exe"' in lines,
    }
    failures = [name for name, ok in checks.items() if not ok]
    for name in failures:
        print("FAIL " + name)
    if failures:
        return 1
    print(f"{sys.argv[1]}: {len(checks)} checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
