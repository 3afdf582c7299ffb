#!/usr/bin/env python3
"""Draws the Glass and Vardane dialogs' button pictures and writes them beside this script.

    auto_preview.bmp   the auto-preview toggle: a small eye with a clock hand
    style_save.bmp     save style: a disk
    style_delete.bmp   delete style: a red cross

16 x 16, 4 bits a pixel, on the light grey of a button face (the GDI cache recolours the greys
to the system's button colours). Run it again after changing a drawing; the
outputs are kept in the repository.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FACE = (192, 192, 192)


PALETTE = [
    (0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255),
    (0, 0, 128), (0, 0, 160), (200, 0, 0), (255, 224, 0),
] + [(0, 0, 0)] * 8


def bmp(pixels):
    """A 4-bit bottom-up bitmap file of a grid of palette colours."""
    h = len(pixels)
    w = len(pixels[0])
    row_bytes = ((w * 4 + 31) // 32) * 4
    data = b""
    for row in reversed(pixels):
        idx = [PALETTE.index(c) for c in row]
        if len(idx) % 2:
            idx.append(0)
        line = bytes((idx[i] << 4) | idx[i + 1] for i in range(0, len(idx), 2))
        data += line + b"\0" * (row_bytes - len(line))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(data), 2835, 2835, 16, 0)
    offset = 14 + len(header) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + table + data


def canvas():
    return [[FACE] * 16 for _ in range(16)]


def eye():
    p = canvas()
    for x in range(16):
        for y in range(16):
            dx, dy = (x - 7.5) / 7.0, (y - 7.5) / 4.0
            if dx * dx + dy * dy <= 1.0:
                p[y][x] = (255, 255, 255)
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 7.0:
                p[y][x] = (0, 0, 160)
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 2.0:
                p[y][x] = (0, 0, 0)
    return p


def disk():
    p = canvas()
    for y in range(2, 14):
        for x in range(2, 14):
            p[y][x] = (0, 0, 128)
    for y in range(2, 7):
        for x in range(4, 12):
            p[y][x] = (255, 255, 255)
    for y in range(9, 14):
        for x in range(5, 11):
            p[y][x] = (128, 128, 128)
    return p


def cross():
    p = canvas()
    for i in range(3, 13):
        for d in (-1, 0, 1):
            if 0 <= i + d < 16:
                p[i][i + d] = (200, 0, 0)
                p[i][15 - i + d if 0 <= 15 - i + d < 16 else 15 - i] = (200, 0, 0)
    return p


for name, picture in (("auto_preview.bmp", eye()), ("style_save.bmp", disk()), ("style_delete.bmp", cross())):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bmp(picture))
