#!/usr/bin/env python3
"""Writes NUX3QX_PX's starter gradient presets ("NUX3QX_RX.PRS") from their readable description.

The result is a resource file of the framework: a composite file (header, directory record,
directory, tagged chunks) whose entry 0 is the type table, entries 1 to 10 reserved, one item table
per type and one data entry per item. Each gradient is a 'Grad' item (its name; the data holds the
name again) and a 'GDat' item with the same id holding the compressed gradient: the colour of entry
0 and runs {count, red, green, blue}, then 255 minus the alpha of entry 0 and runs {count, 255 -
alpha}, each section's counts adding up to 512 (a count of 256 stored as 0).

usage: presets_starter.py -o OUT DESCRIPTION
"""
import argparse
import re
import struct
import sys

BANNER = b"CCmF -- Mac7 -- VEXIL -- Composite File Resource System (MacOS)"
HEADER_SIZE = 556
DIR_RECORD_SIZE = 72
FIRST_CHUNK = 628
TAG_SIZE = 12
ENTRY_SIZE = 12
TYPE_HEADER = 44
TYPE_ROW = 44
ITEM_HEADER = 8
ITEM_ROW = 72
NAME_SIZE = 64
LAST_ENTRY = 512


def fourcc(text):
    b = text.encode("ascii")
    assert len(b) == 4
    return b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]


def fail(where, message):
    sys.exit(f"{where}: {message}")


def parse(path):
    gradients = []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):  # "#RRGGBB" later in a line is a colour
                continue
            where = f"{path}:{number}"
            m = re.fullmatch(r'gradient\s+(-?\d+)\s+"([^"]{1,63})"', line)
            if m:
                current = {"id": int(m.group(1)), "name": m.group(2), "stops": [], "where": where}
                if current["id"] in (0, -1) or not -2**31 <= current["id"] < 2**31:
                    fail(where, "an id must be a 32-bit number other than 0 and -1")
                if any(g["id"] == current["id"] for g in gradients):
                    fail(where, f"id {current['id']} is used twice")
                gradients.append(current)
                continue
            m = re.fullmatch(r"(\d+)\s+#([0-9a-fA-F]{6})(?:\s+(\d+))?", line)
            if m and current is not None:
                entry = int(m.group(1))
                rgb = tuple(int(m.group(2)[k:k + 2], 16) for k in (0, 2, 4))
                alpha = None if m.group(3) is None else int(m.group(3))
                if alpha is not None and alpha > 255:
                    fail(where, "an alpha runs from 0 to 255")
                stops = current["stops"]
                if entry > LAST_ENTRY or (stops and entry <= stops[-1][0]) or (not stops and entry != 0):
                    fail(where, "stops start at entry 0 and rise to entry 512")
                stops.append((entry, rgb, alpha))
                continue
            fail(where, "neither a gradient line nor a stop")
    for g in gradients:
        if not g["stops"] or g["stops"][-1][0] != LAST_ENTRY:
            fail(g["where"], "the last stop must be entry 512")
        alphas = [s[2] for s in g["stops"]]
        if any(a is None for a in alphas) and any(a is not None for a in alphas):
            fail(g["where"], "give an alpha on every stop or on none")
    if not gradients:
        fail(path, "no gradient")
    return gradients


def section(points, channels):
    """points: [(entry, (v, ...))] from entry 0 to 512; runs of at most 256, split at the middle
    of longer spans (the stored values are the linear blend at the split)."""
    out = bytearray(points[0][1])
    for (e0, v0), (e1, v1) in zip(points, points[1:]):
        span = e1 - e0
        pieces = (span + 255) // 256
        done = 0
        for k in range(1, pieces + 1):
            end = span * k // pieces
            count = end - done
            value = [round(a + (b - a) * end / span) for a, b in zip(v0, v1)]
            out.append(count & 0xFF)
            out.extend(value)
            done = end
    assert len(out) >= channels
    return out


def compress(g):
    stops = g["stops"]
    colour = section([(e, rgb) for e, rgb, _ in stops], 3)
    if stops[0][2] is None:
        alpha_points = [(0, (0,)), (LAST_ENTRY, (255,))]
    else:
        alpha_points = [(e, (a,)) for e, _, a in stops]
    alpha = section([(e, (255 - v[0],)) for e, v in alpha_points], 1)
    return bytes(colour + alpha)


class Builder:
    """Lays entries out one chunk each, in entry order, after the directory."""

    def __init__(self):
        self.entries = {}  # number -> bytes (b"" for a used empty entry)

    def put(self, number, data):
        self.entries[number] = bytes(data)

    def free_entry(self):
        n = 11
        while n in self.entries:
            n += 1
        self.entries[n] = b""
        return n

    def build(self):
        allocated = max(16, max(self.entries) + 1)
        chunks = bytearray()
        directory = bytearray(allocated * ENTRY_SIZE)
        offset = FIRST_CHUNK + TAG_SIZE + len(directory)
        for n in sorted(self.entries):
            data = self.entries[n]
            first = 0
            if data:
                first = offset
                chunks += struct.pack("<III", len(data) + TAG_SIZE, len(data), 0) + data
                offset += TAG_SIZE + len(data)
            struct.pack_into("<BxxxII", directory, n * ENTRY_SIZE, 1, len(data), first)
        header = bytearray(HEADER_SIZE)
        header[:len(BANNER)] = BANNER
        struct.pack_into("<III", header, 512, 1, 0, 0)
        record = bytearray(DIR_RECORD_SIZE)
        struct.pack_into("<BxxxIIBxxxIIIII", record, 0, 1, len(directory), FIRST_CHUNK, 1, 0, 0,
                         allocated, len(self.entries), 4)
        dir_chunk = struct.pack("<III", len(directory) + TAG_SIZE, len(directory), 0) + directory
        return bytes(header + record + dir_chunk + chunks)


def name_field(name):
    b = name.encode("latin-1")[:NAME_SIZE - 1]
    return b + bytes(NAME_SIZE - len(b))


def write(gradients, out):
    b = Builder()
    b.put(0, b"")  # filled in below
    for n in range(1, 11):
        b.put(n, b"")
    types = []
    for type_code, data_of in (("Grad", lambda g: g["name"].encode("latin-1") + b"\0"), ("GDat", compress)):
        table = b.free_entry()
        rows = bytearray()
        for g in gradients:
            entry = b.free_entry()
            b.put(entry, data_of(g))
            rows += struct.pack("<i", g["id"]) + name_field(g["name"]) + struct.pack("<I", entry)
        b.put(table, struct.pack("<II", len(gradients), len(gradients)) + rows)
        types.append(struct.pack("<II", fourcc(type_code), len(gradients)) + bytes(32) + struct.pack("<I", table))
    head = bytearray(TYPE_HEADER)
    struct.pack_into("<II", head, 36, len(types), len(types))
    b.put(0, bytes(head) + b"".join(types))
    with open(out, "wb") as f:
        f.write(b.build())


def main():
    p = argparse.ArgumentParser()
    p.add_argument("-o", required=True)
    p.add_argument("description")
    a = p.parse_args()
    write(parse(a.description), a.o)


if __name__ == "__main__":
    main()
