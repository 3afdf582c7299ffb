#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_pe_imports: small module files whose import tables the reader
walks, 64-bit (PE32+) and 32-bit (PE32): a table in a section of its own naming two libraries, one
in the headers, one whose names lie past a section's bytes in the file, and one with no import
directory.

    host/fuzz/make_pe_corpus.py host/fuzz/corpus/pe_imports
"""
import os
import struct
import sys

SECTION_RVA, SECTION_RAW, HEADERS = 0x1000, 0x200, 0x200


def imports_at(rva, names):
    """Import descriptors for `names` (each with a thunk address), an empty one, then the names."""
    table = b""
    strings = b""
    first = rva + 20 * (len(names) + 1)
    for name in names:
        table += struct.pack("<IIIII", 0, 0, 0, first + len(strings), 0x3000)
        strings += name.encode() + b"\0"
    return table + bytes(20) + strings


def module(wide, names, place="section", directories=16, raw_size=None):
    optional_size = (112 if wide else 96) + 8 * directories
    section_table = 0x40 + 24 + optional_size
    if place == "headers":
        table_rva = section_table + 40
        body = imports_at(table_rva, names)
    else:
        table_rva = SECTION_RVA
        body = imports_at(table_rva, names)
    optional = struct.pack("<H", 0x20B if wide else 0x10B) + bytes(58) + struct.pack("<I", HEADERS)
    optional = optional.ljust((112 if wide else 96) - 4, b"\0") + struct.pack("<I", directories)
    dirs = bytearray(8 * directories)
    if directories >= 2:
        dirs[8:16] = struct.pack("<II", table_rva, 20 * (len(names) + 1))
    optional += bytes(dirs)
    coff = struct.pack("<HHIIIHH", 0x8664 if wide else 0x14C, 1, 0, 0, 0, len(optional), 0x2102)
    raw = len(body) if raw_size is None else raw_size
    section = b".idata\0\0" + struct.pack("<IIII", 0x1000, SECTION_RVA, raw, SECTION_RAW) + bytes(16)
    dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
    headers = dos + b"PE\0\0" + coff + optional + section
    if place == "headers":
        headers += body
    out = headers.ljust(HEADERS, b"\0")
    if place != "headers":
        out += body
    return out


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "pe_imports")
    os.makedirs(out, exist_ok=True)
    libraries = ["KERNEL32.dll", "NUX3QXHUB.dll"]
    files = {
        "pe32plus-two-libraries.dll": module(True, libraries),
        "pe32-two-libraries.dll": module(False, libraries),
        "pe32plus-table-in-headers.dll": module(True, ["msvcrt.dll"], place="headers"),
        "pe32-names-past-the-section.dll": module(False, libraries, raw_size=20),
        "pe32plus-no-import-directory.dll": module(True, [], directories=1),
    }
    for name, data in sorted(files.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("make_pe_corpus: %d files in %s" % (len(files), out))


if __name__ == "__main__":
    main()
