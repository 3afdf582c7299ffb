#!/usr/bin/env python3
"""Writes the suite's six-ink catalogue ("pantone.hex") from its readable description.

The file, little-endian: the magic 0xDDCC, the record count (2023), then the records in ink order,
each ten int32 (the ink number, the six ink percentages in catalogue order, L*, a*, b*) followed by
a length byte and that many bytes of name. L* is stored as L* x 2.55 (0-255), a* and b* as
a* x 127 / 60 and b* x 127 / 60 held to -128..127: the colour record's own L*a*b* bytes.

usage: make_hex_catalogue.py -o OUT DESCRIPTION
"""
import argparse
import re
import struct
import sys

MAGIC = 0xDDCC
COUNT = 2023


def fail(where, message):
    sys.exit(f"{where}: {message}")


def parse(path):
    process, families, strengths, shades = [], [], None, None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            where = f"{path}:{number}"
            m = re.fullmatch(r"process\s+(\w+)\s+(\d+)\s+(\d+)\s+(\d+)", line)
            if m:
                rgb = [int(v) for v in m.group(2, 3, 4)]
                if any(v > 255 for v in rgb):
                    fail(where, "a colour component lies in 0-255")
                process.append((m.group(1), rgb))
                continue
            m = re.fullmatch(r'family\s+"([^"]+)"((?:\s+\d+){6})', line)
            if m:
                recipe = [int(v) for v in m.group(2).split()]
                if any(v > 100 for v in recipe) or not any(recipe):
                    fail(where, "a recipe holds percentages 0-100, not all 0")
                if any(name == m.group(1) for name, _ in families):
                    fail(where, f"the family {m.group(1)} is given twice")
                families.append((m.group(1), recipe))
                continue
            m = re.fullmatch(r"(strengths|shades)((?:\s+\d+)+)", line)
            if m:
                values = [int(v) for v in m.group(2).split()]
                if any(v > 100 for v in values):
                    fail(where, "percentages lie in 0-100")
                if m.group(1) == "strengths":
                    strengths = values
                else:
                    shades = values
                continue
            fail(where, f"not understood: {line}")
    if len(process) != 6:
        fail(path, "six process inks are needed")
    if not families or not strengths or not shades:
        fail(path, "families, strengths and shades are needed")
    if len(families) * len(strengths) * len(shades) != COUNT:
        fail(path, f"{len(families)} x {len(strengths)} x {len(shades)} inks, not {COUNT}")
    if len(strengths) > 9 or len(shades) > 99:
        fail(path, "at most 9 strengths and 99 shades (the names count them)")
    return process, families, strengths, shades


def linear(v):
    v /= 255.0
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def lab_of(reflectance):
    """CIE L*a*b* (D65) of a linear sRGB reflectance."""
    r, g, b = reflectance
    x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b
    white = (0.95047, 1.0, 1.08883)

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116

    fx, fy, fz = f(x / white[0]), f(y / white[1]), f(z / white[2])
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def record(number, inks, process, name):
    reflectance = [1.0, 1.0, 1.0]
    for percent, (_, rgb) in zip(inks, process):
        for c in range(3):
            reflectance[c] *= 1 - percent / 100 * (1 - linear(rgb[c]))
    L, a, b = lab_of(reflectance)

    def clamp(v, lo, hi):
        return max(lo, min(hi, int(round(v))))

    lab = [clamp(L * 2.55, 0, 255), clamp(a * 127 / 60, -128, 127), clamp(b * 127 / 60, -128, 127)]
    text = name.encode("ascii")
    if len(text) > 255:
        fail(name, "a name holds at most 255 characters")
    return struct.pack("<10i", number, *inks, *lab) + bytes([len(text)]) + text


def build(process, families, strengths, shades):
    out = bytearray(struct.pack("<HH", MAGIC, COUNT))
    number = 0
    for family, recipe in families:
        for si, strength in enumerate(strengths, 1):
            for ki, shade in enumerate(shades, 1):
                number += 1
                inks = [int(round(p * strength / 100)) for p in recipe]
                inks[3] = min(100, inks[3] + shade)  # the process black
                out += record(number, inks, process, f"{family} {si}{ki:02d}")
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("description")
    args = parser.parse_args()
    data = build(*parse(args.description))
    with open(args.output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
