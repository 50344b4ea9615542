"""Checks every IID that the Windows program declares (toolkit/win32/com/) and every IID that the stand-ins
answer for (tests/windows/standin/ and tests/windows/toast_standin/) against the checked record,
tests/windows/ABI-CHECKED.md.
The two sets of declarations were written from the same notes, so neither can catch a slip in the other;
the record is where each IID was compared with public sources. An IID that is not in it, or differs
from it, fails here."""

import pathlib
import re
import sys

IUNKNOWN = "00000000-0000-0000-c000-000000000046"


def recorded(page):
    """Interface name to IID, from the record's table rows."""
    rows = re.findall(r"^\| (\w+)(?: \(base [^|]*\))? \| `([0-9a-fA-F-]{36})` \|", page, re.M)
    return {name: iid.lower() for name, iid in rows}


def product(folder):
    """Interface name to IID, from the program's declarations: `struct Name : Base { ... guid("...")`."""
    found = {}
    for header in sorted(folder.glob("*.h")):
        text = header.read_text(encoding="utf-8")
        declarations = re.findall(r'struct (\w+) : \w+ \{\s*static constexpr GUID iid = guid\("([^"]+)"\)', text)
        found.update((name, iid.lower()) for name, iid in declarations)
    return found


def standin(folder):
    """(where, IID) for each GUID the stand-in writes as `{ 0x..., 0x..., 0x..., { 8 bytes } }`."""
    pattern = re.compile(r"\{\s*0x([0-9a-fA-F]{8}),\s*0x([0-9a-fA-F]{4}),\s*0x([0-9a-fA-F]{4}),"
                         r"\s*\{((?:\s*0x[0-9a-fA-F]{2}\s*,?){8})\}\s*\}")
    found = []
    for source in sorted(folder.glob("*.cpp")):
        text = source.read_text(encoding="utf-8")
        for match in pattern.finditer(text):
            data4 = [byte[2:] for byte in re.findall(r"0x[0-9a-fA-F]{2}", match.group(4))]
            iid = f"{match.group(1)}-{match.group(2)}-{match.group(3)}-{''.join(data4[:2])}-{''.join(data4[2:])}"
            line = text.count("\n", 0, match.start()) + 1
            found.append((f"{source.parent.name}/{source.name}:{line}", iid.lower()))
    return found


def main():
    root = pathlib.Path(sys.argv[1])
    page = recorded((root / "tests/windows/ABI-CHECKED.md").read_text(encoding="utf-8"))
    declared = product(root / "toolkit/win32/com")
    answered = standin(root / "tests/windows/standin") + standin(root / "tests/windows/toast_standin")
    problems = []
    if not page or not declared or not answered:
        problems.append(
            f"nothing to compare: {len(page)} recorded, {len(declared)} declared, {len(answered)} in the stand-in")
    for name, iid in sorted(declared.items()):
        if name not in page:
            problems.append(f"{name} {iid}: declared by the program but not in ABI-CHECKED.md")
        elif page[name] != iid:
            problems.append(f"{name}: the program declares {iid}, ABI-CHECKED.md records {page[name]}")
    known = set(page.values()) | {IUNKNOWN}
    for where, iid in answered:
        if iid not in known:
            problems.append(f"{where}: the stand-in answers for {iid}, which ABI-CHECKED.md does not record")
    for problem in problems:
        print("FAIL", problem)
    print(f"{len(declared)} declared and {len(answered)} stand-in IIDs compared with {len(page)} recorded")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
