#!/usr/bin/env python3
"""Writes unicode_tables.inc from the Unicode Character Database.

Usage: generate_unicode_tables.py [UCD_DIR] > unicode_tables.inc
UCD_DIR defaults to /usr/share/unicode (Debian package unicode-data).

The tables serve two needs of the URL pattern matcher:
- ID_Start and ID_Continue as code point ranges, for group names (":name" and "(?<name>").
- The ASCII members of every Unicode property that an ECMAScript `\\p{...}` escape may name.
  Subjects of our regular expressions are always ASCII (every component is canonicalized and
  percent-encoded before matching), so the ASCII members are all a property contributes.
"""

import os
import re
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"

# ECMAScript's table of binary Unicode properties (name, alias).
BINARY_PROPERTIES = [
    ("ASCII", None), ("ASCII_Hex_Digit", "AHex"), ("Alphabetic", "Alpha"), ("Any", None),
    ("Assigned", None), ("Bidi_Control", "Bidi_C"), ("Bidi_Mirrored", "Bidi_M"),
    ("Case_Ignorable", "CI"), ("Cased", None), ("Changes_When_Casefolded", "CWCF"),
    ("Changes_When_Casemapped", "CWCM"), ("Changes_When_Lowercased", "CWL"),
    ("Changes_When_NFKC_Casefolded", "CWKCF"), ("Changes_When_Titlecased", "CWT"),
    ("Changes_When_Uppercased", "CWU"), ("Dash", None), ("Default_Ignorable_Code_Point", "DI"),
    ("Deprecated", "Dep"), ("Diacritic", "Dia"), ("Emoji", None), ("Emoji_Component", "EComp"),
    ("Emoji_Modifier", "EMod"), ("Emoji_Modifier_Base", "EBase"), ("Emoji_Presentation", "EPres"),
    ("Extended_Pictographic", "ExtPict"), ("Extender", "Ext"), ("Grapheme_Base", "Gr_Base"),
    ("Grapheme_Extend", "Gr_Ext"), ("Hex_Digit", "Hex"), ("IDS_Binary_Operator", "IDSB"),
    ("IDS_Trinary_Operator", "IDST"), ("ID_Continue", "IDC"), ("ID_Start", "IDS"),
    ("Ideographic", "Ideo"), ("Join_Control", "Join_C"), ("Logical_Order_Exception", "LOE"),
    ("Lowercase", "Lower"), ("Math", None), ("Noncharacter_Code_Point", "NChar"),
    ("Pattern_Syntax", "Pat_Syn"), ("Pattern_White_Space", "Pat_WS"), ("Quotation_Mark", "QMark"),
    ("Radical", None), ("Regional_Indicator", "RI"), ("Sentence_Terminal", "STerm"),
    ("Soft_Dotted", "SD"), ("Terminal_Punctuation", "Term"), ("Unified_Ideograph", "UIdeo"),
    ("Uppercase", "Upper"), ("Variation_Selector", "VS"), ("White_Space", "space"),
    ("XID_Continue", "XIDC"), ("XID_Start", "XIDS"),
]

# ECMAScript's properties of strings (only with the v flag). None has an ASCII member.
STRING_PROPERTIES = [
    "Basic_Emoji", "Emoji_Keycap_Sequence", "RGI_Emoji_Modifier_Sequence", "RGI_Emoji_Flag_Sequence",
    "RGI_Emoji_Tag_Sequence", "RGI_Emoji_ZWJ_Sequence", "RGI_Emoji",
]

PROPERTY_FILES = ["PropList.txt", "DerivedCoreProperties.txt", "DerivedNormalizationProps.txt",
                  "extracted/DerivedBinaryProperties.txt", "emoji/emoji-data.txt"]


def read_ranges(path):
    """Yields (first, last, fields) for every data line of a UCD file."""
    with open(os.path.join(UCD, path), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            cps = fields[0].split("..")
            first = int(cps[0], 16)
            last = int(cps[-1], 16)
            yield first, last, fields[1:]


def binary_property_sets():
    props = {}
    for path in PROPERTY_FILES:
        for first, last, fields in read_ranges(path):
            if len(fields) != 1:
                continue  # multi-field lines (e.g. NFKC_CF mappings) are no binary properties
            props.setdefault(fields[0], []).append((first, last))
    return props


def ascii_mask(ranges):
    mask = 0
    for first, last in ranges:
        for cp in range(first, min(last, 0x7F) + 1):
            mask |= 1 << cp
    return mask


def merged(ranges):
    out = []
    for first, last in sorted(ranges):
        if out and first <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], last))
        else:
            out.append((first, last))
    return out


def main():
    props = binary_property_sets()
    ascii_all = (1 << 128) - 1

    # General_Category of each ASCII code point.
    gc_of = {}
    for first, last, fields in read_ranges("extracted/DerivedGeneralCategory.txt"):
        for cp in range(first, min(last, 0x7F) + 1):
            gc_of[cp] = fields[0]
    # Script of each ASCII code point (ASCII has no Script_Extensions entries of its own).
    sc_of = {}
    for first, last, fields in read_ranges("Scripts.txt"):
        for cp in range(first, min(last, 0x7F) + 1):
            sc_of[cp] = fields[0]
    for first, last, fields in read_ranges("ScriptExtensions.txt"):
        if first <= 0x7F:
            sys.exit("ScriptExtensions.txt lists an ASCII code point; extend this script")

    gc_groups = {"C": "Cc Cf Cn Co Cs", "L": "Ll Lm Lo Lt Lu", "LC": "Ll Lt Lu", "M": "Mc Me Mn",
                 "N": "Nd Nl No", "P": "Pc Pd Pe Pf Pi Po Ps", "S": "Sc Sk Sm So", "Z": "Zl Zp Zs"}

    gc_values = []  # (names, mask)
    sc_values = []
    with open(os.path.join(UCD, "PropertyValueAliases.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            if fields[0] == "gc":
                short = fields[1]
                members = gc_groups.get(short, short).split()
                mask = 0
                for cp, gc in gc_of.items():
                    if gc in members:
                        mask |= 1 << cp
                gc_values.append((fields[1:], mask))
            elif fields[0] == "sc":
                long_name = fields[2]
                mask = 0
                for cp, sc in sc_of.items():
                    if sc == long_name:
                        mask |= 1 << cp
                sc_values.append((fields[1:], mask))

    binary = []
    for name, alias in BINARY_PROPERTIES:
        if name == "Any" or name == "ASCII" or name == "Assigned":
            mask = ascii_all
        else:
            if name not in props:
                sys.exit("no data for " + name)
            mask = ascii_mask(props[name])
        binary.append(([name] + ([alias] if alias else []), mask))

    def emit_names(title, entries):
        print(f"// {title}")
        print(f"constexpr PropertyName k_{title}[] = {{")
        for names, mask in entries:
            for n in dict.fromkeys(names):
                print(f'    {{ "{n}", 0x{mask & 0xFFFFFFFFFFFFFFFF:016X}ull, 0x{mask >> 64:016X}ull }},')
        print("};")
        print()

    def emit_ranges(title, ranges):
        print(f"constexpr CodePointRange k_{title}[] = {{")
        rs = merged(ranges)
        for i in range(0, len(rs), 4):
            print("    " + " ".join(f"{{ 0x{a:X}, 0x{b:X} }}," for a, b in rs[i:i + 4]))
        print("};")
        print()

    version = "unknown"
    with open(os.path.join(UCD, "DerivedCoreProperties.txt"), encoding="utf-8") as f:
        m = re.search(r"DerivedCoreProperties-([0-9.]+)\.txt", f.readline())
        if m:
            version = m.group(1)

    print("// Generated by generate_unicode_tables.py from the Unicode Character Database " + version + ".")
    print("// Do not edit; run the script again instead.")
    print()
    emit_ranges("id_start", props["ID_Start"])
    emit_ranges("id_continue", props["ID_Continue"])
    emit_names("general_category_values", gc_values)
    emit_names("script_values", sc_values)
    emit_names("binary_properties", binary)
    print("constexpr std::string_view k_string_properties[] = {")
    for n in STRING_PROPERTIES:
        print(f'    "{n}",')
    print("};")


main()
