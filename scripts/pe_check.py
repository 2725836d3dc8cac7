#!/usr/bin/env python3
"""Checks the built Orvalen.dll from the file itself: its export directory
(names, ordinals, library name) and its resource directory (types, names,
language, code page, sizes and bytes), with a small PE reader of our own.

  pe_check.py DLL --root REPO --resources DIR [--extract-qrd FILE]

The expected exports are worked out here, independently of the build: the
four names of each model type whose KZ_MODEL_EXPORTS stands in the sources,
at its ordinal among all forty names in ascending byte order. The finished
library has all forty: the name table is checked against that count, its first
and last names written out here, byte order, and frame/Orvalen.def."""
import argparse
import pathlib
import re
import struct
import sys
import xml.etree.ElementTree as ET

PREFIXES = ["", "STRMSENSOR", "PROPS_VAPOR", "PROPS_LWE", "PROPS_LIQUID", "PROPS_FLASH3", "PROPS_FLASH2W",
            "PROPS_FLASH2", "BLEND", "ASSAY"]
SOURCE_DIRS = ["frame", "types", "ports", "procedures", "props", "sensor", "stream"]
LANGUAGE_UK = 2057


class PE:
    def __init__(self, data):
        self.data = data
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        if machine != 0x8664:
            raise ValueError(f"machine {machine:#x}, not x86-64")
        optional = pe + 24
        (magic,) = struct.unpack_from("<H", data, optional)
        if magic != 0x20B:
            raise ValueError("not a PE32+ image")
        self.directories = [struct.unpack_from("<II", data, optional + 112 + 8 * i) for i in range(16)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            _, vsize, vaddr, rsize, raddr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, rsize), raddr))

    def offset(self, rva):
        for vaddr, size, raddr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + raddr
        raise ValueError(f"RVA {rva:#x} in no section")

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.offset(rva))[0]

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def cstring(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def exports(self):
        """(library name, ordinal base, [(name, ordinal)] in the order of the
        name pointer table, number of address slots in use)"""
        rva, size = self.directories[0]
        if not size:
            return None, 0, [], 0
        _, _, _, _, name_rva, base, functions, names, functions_rva, names_rva, ordinals_rva = \
            struct.unpack_from("<IIHHIIIIIII", self.data, self.offset(rva))
        table = [(self.cstring(self.u32(names_rva + 4 * i)), base + self.u16(ordinals_rva + 2 * i))
                 for i in range(names)]
        used = sum(1 for i in range(functions) if self.u32(functions_rva + 4 * i))
        return self.cstring(name_rva), base, table, used

    def resources(self):
        """{(type, name, language): (code page, bytes)}; named ids as text."""
        root, size = self.directories[2]
        found = {}
        if not size:
            return found

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, self.offset(root + directory + 12))
            for i in range(named + numbered):
                ident, target = struct.unpack_from("<II", self.data, self.offset(root + directory + 16 + 8 * i))
                if ident & 0x80000000:
                    at = root + (ident & 0x7FFFFFFF)
                    length = self.u16(at)
                    ident = self.data[self.offset(at + 2):self.offset(at + 2) + 2 * length].decode("utf-16-le")
                yield ident, target

        for kind, to_names in entries(0):
            for name, to_languages in entries(to_names & 0x7FFFFFFF):
                for language, to_data in entries(to_languages & 0x7FFFFFFF):
                    data_rva, data_size, code_page, _ = struct.unpack_from(
                        "<IIII", self.data, self.offset(root + to_data))
                    at = self.offset(data_rva)
                    found[(kind, name, language)] = (code_page, self.data[at:at + data_size])
        return found


def expected_exports(root):
    names = []
    for prefix in PREFIXES:
        names += [prefix + "Factory", prefix + "PropertyInfo", "_Compatibility" + prefix, "_JacData" + prefix]
    ordinals = {name: i + 1 for i, name in enumerate(sorted(names, key=str.encode))}
    use = re.compile(r"^[ \t]*KZ_MODEL_EXPORTS[ \t]*\([ \t]*([A-Z0-9_]*)[ \t]*,", re.M)
    present = set()
    for folder in SOURCE_DIRS:
        for source in (root / folder).glob("*.cpp"):
            present.update(use.findall(source.read_text(errors="replace")))
    keep = {p + "Factory" for p in present} | {p + "PropertyInfo" for p in present} | \
           {"_Compatibility" + p for p in present} | {"_JacData" + p for p in present}
    return {name: ordinal for name, ordinal in ordinals.items() if name in keep}, sorted(present)


# The finished library, written out: forty names, the first and the last with
# their ordinals, whatever the sources or the .def file say.
EXPORT_COUNT = 40
FIRST_EXPORT = ("ASSAYFactory", 1)
LAST_EXPORT = ("_JacDataSTRMSENSOR", 40)


def def_file_exports(path):
    """{name: ordinal} of the EXPORTS lines of a module-definition file."""
    line = re.compile(r"^\s+(\w+)\s+@(\d+)\b", re.M)
    return {name: int(ordinal) for name, ordinal in line.findall(path.read_text())}


def check_export_table(table, def_exports, check):
    """The name pointer table as the loader searches it: every name of the
    finished library, ascending in byte order, each at its ordinal."""
    names = [name for name, _ in table]
    check(len(table) == EXPORT_COUNT, f"{len(table)} names in the export table, not {EXPORT_COUNT}")
    check(table[:1] == [FIRST_EXPORT], f"first export {table[:1]}, not {FIRST_EXPORT}")
    check(table[-1:] == [LAST_EXPORT], f"last export {table[-1:]}, not {LAST_EXPORT}")
    unsorted = [(a, b) for a, b in zip(names, names[1:]) if a.encode() >= b.encode()]
    check(not unsorted, f"names out of ascending byte order: {unsorted[:4]}")
    check([ordinal for _, ordinal in table] == list(range(1, len(table) + 1)),
          "ordinals do not run 1, 2, ... with the names")
    check(dict(table) == def_exports, "the export table differs from frame/Orvalen.def: "
          f"{sorted(set(table) ^ set(def_exports.items()), key=lambda e: e[1])[:8]}")


def main():
    args = argparse.ArgumentParser()
    args.add_argument("dll")
    args.add_argument("--root", required=True, help="repository root")
    args.add_argument("--resources", required=True, help="the generated resource files")
    args.add_argument("--extract-qrd", help="write the embedded block definition here")
    options = args.parse_args()
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    pe = PE(pathlib.Path(options.dll).read_bytes())
    library, base, table, used = pe.exports()
    exports = dict(table)
    want, present = expected_exports(pathlib.Path(options.root))
    check_export_table(table, def_file_exports(pathlib.Path(options.root) / "frame" / "Orvalen.def"), check)
    print(f"model types with exports: {', '.join(p or '(main)' for p in present) or 'none'}")
    if want:
        check(library == "Orvalen.dll", f"export directory names the library {library!r}")
        check(base == min(want.values()), f"ordinal base {base}")
    unexpected = sorted(set(exports.items()) - set(want.items()), key=lambda e: e[1])
    missing = sorted(set(want.items()) - set(exports.items()), key=lambda e: e[1])
    check(not unexpected, f"{len(unexpected)} unexpected exports (name, ordinal), such as {unexpected[:8]}")
    check(not missing, f"missing exports (name, ordinal): {missing}")
    check(used == len(want), f"{used} exported addresses for {len(want)} names: every export by name")

    resources = {(k, n): (lang, cp, data) for (k, n, lang), (cp, data) in pe.resources().items()}
    generated = pathlib.Path(options.resources)
    want_resources = {
        ("QRD", "ORVALEN"): ("ORVALEN.qrd", 6144),
        ("STYLESHEET", "ORVALEN"): ("ORVALEN.stylesheet.xml", 13242),
        ("CONTENT", "XML"): ("CONTENT.xml", 255),
        (16, 1): ("version.bin", None),
    }
    check(sorted(map(str, resources)) == sorted(map(str, want_resources)),
          f"resource entries {sorted(map(str, resources))}")
    for key, (file, size) in want_resources.items():
        if key not in resources:
            continue
        language, code_page, data = resources[key]
        check((language, code_page) == (LANGUAGE_UK, 0), f"{key}: language {language}, code page {code_page}")
        check(size is None or len(data) == size, f"{key}: {len(data)} bytes")
        check(data == (generated / file).read_bytes(), f"{key}: differs from the generated {file}")
    # A reader that follows the embedded content index finds each entry.
    index = resources.get(("CONTENT", "XML"), (0, 0, b"<none/>"))[2]
    entries = [(e.get("ResSection"), e.get("ResID")) for e in ET.fromstring(index).iter("Entry")]
    check(entries == [("QRD", "ORVALEN"), ("STYLESHEET", "ORVALEN")] and all(e in resources for e in entries),
          f"content index entries {entries}")
    version = resources.get((16, 1), (0, 0, b""))[2]
    check(version[6:38].decode("utf-16-le", "replace") == "VS_VERSION_INFO\0" and
          struct.unpack_from("<IIII", version, 40) == (0xFEEF04BD, 0x10000, 38 << 16, 380),
          "version block: file version 38.0.0.380")
    if options.extract_qrd and ("QRD", "ORVALEN") in resources:
        pathlib.Path(options.extract_qrd).write_bytes(resources[("QRD", "ORVALEN")][2])

    for failure in failures:
        print("FAIL:", failure)
    print(f"{options.dll}: {len(exports)} exports, {len(resources)} resources: "
          f"{'ok' if not failures else f'{len(failures)} failures'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
