"""Checks the resources of a Windows executable: icon group, version block and manifest.

With --exe it reads that executable. With --rc it first compiles the resource script with windres and
links it into a stub program with the mingw-w64 compiler; without those tools the test is skipped
(exit 77). Every check runs; each failure is printed with its name, and any failure exits 1.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

SKIP = 77

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
LANG_EN_US = 1033

ICON_GROUP_ID = 32512
ICON_SIZES = [32, 16, 24, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"

WINDRES = "x86_64-w64-mingw32-windres"
CXX = "x86_64-w64-mingw32-g++-posix"


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, name, condition, detail=""):
        if not condition:
            self.failures.append(f"{name}: {detail}" if detail else name)
        return condition


def build_stub(args):
    missing = [tool for tool in (WINDRES, CXX) if shutil.which(tool) is None]
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        sys.exit(SKIP)
    os.makedirs(args.work_dir, exist_ok=True)
    res = os.path.join(args.work_dir, "resources.o")
    exe = os.path.join(args.work_dir, "stub.exe")
    subprocess.run([WINDRES, "--input", args.rc, "--output", res, "--output-format", "coff"], check=True)
    subprocess.run([CXX, "-municode", "-mwindows", "-static", args.stub, res, "-o", exe], check=True)
    return exe


def ico_images(path):
    """The images of an .ico file in file order, each as (width, height, bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        width, height, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, data[offset:offset + size]))
    return images


def resources(pe):
    """{(type, id): {lang: bytes}} for every resource of the file."""
    found = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for id_entry in type_entry.directory.entries:
            for lang_entry in id_entry.directory.entries:
                entry = lang_entry.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                found.setdefault((type_entry.id, id_entry.id), {})[lang_entry.id] = data
    return found


def png_header(data):
    """(width, height, bit depth, colour type) from a PNG's IHDR chunk."""
    width, height, depth, colour = struct.unpack_from(">IIBB", data, 16)
    return width, height, depth, colour


def check_layout(checks, found):
    types = sorted({t for t, _ in found})
    checks.expect("resource types", types == [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST],
                  f"found {types}")
    for (type_id, res_id), by_lang in sorted(found.items()):
        checks.expect(f"language of {type_id}/{res_id}", list(by_lang) == [LANG_EN_US], f"found {list(by_lang)}")


def only(found, key):
    by_lang = found.get(key, {})
    return next(iter(by_lang.values()), None)


def check_icons(checks, found, ico_path):
    groups = [res_id for t, res_id in found if t == RT_GROUP_ICON]
    if not checks.expect("icon group id", groups == [ICON_GROUP_ID], f"found {groups}"):
        return
    group = only(found, (RT_GROUP_ICON, ICON_GROUP_ID))
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    checks.expect("icon group header", (reserved, kind, count) == (0, 1, len(ICON_SIZES)),
                  f"found reserved {reserved}, type {kind}, count {count}")
    entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
    sizes = [(e[0] or 256) for e in entries]
    checks.expect("icon group order", sizes == ICON_SIZES, f"found {sizes}")
    checks.expect("icon image ids", [e[7] for e in entries] == list(range(1, count + 1)),
                  f"found {[e[7] for e in entries]}")
    icon_ids = sorted(res_id for t, res_id in found if t == RT_ICON)
    checks.expect("icon images stored", icon_ids == list(range(1, len(ICON_SIZES) + 1)), f"found {icon_ids}")

    source = ico_images(ico_path)
    for index, (width, height, _, _, planes, bits, size, res_id) in enumerate(entries):
        name = f"icon image {res_id}"
        checks.expect(f"{name} planes and bit count", (planes, bits) == (1, 32), f"found {planes}, {bits}")
        image = only(found, (RT_ICON, res_id))
        if not checks.expect(f"{name} present", image is not None):
            continue
        checks.expect(f"{name} size in group", size == len(image), f"group says {size}, image has {len(image)}")
        if not checks.expect(f"{name} is PNG", image.startswith(PNG_SIGNATURE)):
            continue
        px = width or 256
        checks.expect(f"{name} PNG header", png_header(image) == (px, (height or 256), 8, 6),
                      f"found {png_header(image)}, want {px} x {px}, 8-bit RGBA")
        if index < len(source):
            checks.expect(f"{name} equals image {index + 1} of icon.ico", image == source[index][2])


def check_version(checks, pe, found, version):
    if not checks.expect("version block id", [k for k in found if k[0] == RT_VERSION] == [(RT_VERSION, 1)]):
        return
    major, minor, patch = (int(part) for part in version.split("."))
    fixed = pe.VS_FIXEDFILEINFO[0]
    want_ms, want_ls = (major << 16) | minor, patch << 16
    checks.expect("fixed file version", (fixed.FileVersionMS, fixed.FileVersionLS) == (want_ms, want_ls),
                  f"found {fixed.FileVersionMS:#x} {fixed.FileVersionLS:#x}")
    checks.expect("fixed product version", (fixed.ProductVersionMS, fixed.ProductVersionLS) == (want_ms, want_ls),
                  f"found {fixed.ProductVersionMS:#x} {fixed.ProductVersionLS:#x}")
    checks.expect("file flags mask", fixed.FileFlagsMask == 0x3F, f"found {fixed.FileFlagsMask:#x}")
    checks.expect("file flags", fixed.FileFlags == 0, f"found {fixed.FileFlags:#x}")
    checks.expect("file OS is VOS_NT_WINDOWS32", fixed.FileOS == 0x40004, f"found {fixed.FileOS:#x}")
    checks.expect("file type is VFT_APP", fixed.FileType == 1, f"found {fixed.FileType}")
    checks.expect("file subtype", fixed.FileSubtype == 0, f"found {fixed.FileSubtype}")

    tables, translations = [], []
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            tables.append((table.LangID, table.entries))
        for var in getattr(info, "Var", []):
            translations.append(var.entry)
    checks.expect("one string table 000004b0", [lang for lang, _ in tables] == [b"000004b0"],
                  f"found {[lang for lang, _ in tables]}")
    want = {
        b"CompanyName": b"Talvoro",
        b"FileDescription": b"Talvoro Chat",
        b"FileVersion": version.encode(),
        b"ProductName": b"Talvoro Chat",
        b"ProductVersion": version.encode(),
    }
    if tables:
        checks.expect("version strings", tables[0][1] == want, f"found {tables[0][1]}")
    checks.expect("translation", translations == [{b"Translation": "0x0000 0x04b0"}], f"found {translations}")


def check_manifest(checks, found, manifest_path):
    if not checks.expect("manifest id", [k for k in found if k[0] == RT_MANIFEST] == [(RT_MANIFEST, 1)]):
        return
    data = only(found, (RT_MANIFEST, 1))
    with open(manifest_path, "rb") as f:
        checks.expect("manifest text equals talvoro-chat.manifest", data == f.read())
    root = ET.fromstring(data)
    checks.expect("manifest root", root.tag == f"{ASM_V1}assembly" and root.attrib == {"manifestVersion": "1.0"},
                  f"found {root.tag} {root.attrib}")
    tags = [element.tag for element in root.iter()]
    want_tags = [f"{ASM_V1}{t}" for t in ("assembly", "dependency", "dependentAssembly", "assemblyIdentity")]
    checks.expect("manifest holds the common-controls dependency and nothing else", tags == want_tags,
                  f"found {tags}")
    identity = root.find(f"{ASM_V1}dependency/{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity")
    want_identity = {
        "type": "win32",
        "name": "Microsoft.Windows.Common-Controls",
        "version": "6.0.0.0",
        "processorArchitecture": "*",
        "publicKeyToken": "6595b64144ccf1df",
        "language": "*",
    }
    checks.expect("common-controls identity", identity is not None and identity.attrib == want_identity,
                  f"found {None if identity is None else identity.attrib}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe")
    parser.add_argument("--rc")
    parser.add_argument("--stub")
    parser.add_argument("--work-dir")
    parser.add_argument("--ico", required=True)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    try:
        import pefile
    except ImportError:
        print("skipped: python3-pefile is not installed")
        return SKIP

    exe = args.exe or build_stub(args)
    pe = pefile.PE(exe)
    found = resources(pe)

    checks = Checks()
    check_layout(checks, found)
    check_icons(checks, found, args.ico)
    check_version(checks, pe, found, args.version)
    check_manifest(checks, found, args.manifest)

    for failure in checks.failures:
        print("FAIL " + failure)
    if checks.failures:
        return 1
    print(f"{exe}: icon group, version block and manifest as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
