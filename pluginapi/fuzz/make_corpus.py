#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_registration: registration resources as fhost finds them in a
module, each file the resource's kind (0 PiPL, 1 PiMI, 2 _8BFM) and then its bytes: PiPL property
lists of a filter (kind, name, category, entry points of both builds, modes, and a property of
another vendor), one cut in a property, PiMI records and menu names.

    pluginapi/fuzz/make_corpus.py pluginapi/fuzz/corpus/registration
"""
import os
import struct
import sys


def code(text):  # four-character codes are stored with their bytes reversed
    return text.encode()[::-1]


def prop(vendor, key, data):
    padded = data + bytes(-len(data) % 4)
    return code(vendor) + code(key) + struct.pack("<iI", 0, len(data)) + padded


def pipl(props):
    return struct.pack("<hiI", 1, 0, len(props)) + b"".join(props)


def pstring(text):
    return bytes([len(text)]) + text.encode()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "registration")
    os.makedirs(out, exist_ok=True)
    filter_props = [
        prop("8BIM", "kind", code("8BFM")),
        prop("8BIM", "name", pstring("Invert...") + bytes(2)),
        prop("8BIM", "catg", pstring("Host Tests") + bytes(2)),
        prop("8BIM", "wx86", b"TestPluginMain\0\0"),
        prop("8BIM", "8664", b"TestPluginMain\0\0"),
        prop("8BIM", "mode", bytes([0x58, 0, 0, 0])),
    ]
    files = {
        "pipl-filter.bin": b"\0" + pipl(filter_props),
        "pipl-32-bit-only.bin": b"\0" + pipl(filter_props[:4] + filter_props[5:] + [prop("QRVA", "ownd", b"\1\2\3")]),
        "pipl-cut-in-a-property.bin": b"\0" + pipl(filter_props)[:70],
        "pipl-another-kind.bin": b"\0" + pipl([prop("8BIM", "kind", code("8BEF")), prop("8BIM", "name", pstring("X"))]),
        "pimi-filter.bin": b"\1" + struct.pack("<H", 1) + b"Host Tests\0" + struct.pack("<HIHHH", 1, 0, 0, 0, 0x58),
        "pimi-no-category.bin": b"\1" + struct.pack("<H", 1) + b"\0" + struct.pack("<HIHHH", 1, 0, 0, 0, 0xFFFF),
        "menu-name.bin": b"\2" + struct.pack("<H", 1) + b"Invert...\0",
        "menu-name-unterminated.bin": b"\2" + struct.pack("<H", 1) + b"Invert",
    }
    for name, data in sorted(files.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("make_corpus: %d files in %s" % (len(files), out))


if __name__ == "__main__":
    main()
