#!/usr/bin/env python3
"""Draws the picture of Pigmora's empty user-brush button and writes it beside this script.

    user_brush.bmp   32 x 32, 4 bits a pixel: a dashed outline around a small open folder on
                     the light grey of a button face, stretched over the button until the user
                     loads a brush.

Run it again after changing the drawing; the output is kept in the repository.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PALETTE = [(0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255), (224, 192, 64)] + [(0, 0, 0)] * 11
FACE, DARK, YELLOW = 2, 1, 4
N = 32


def bmp(pixels):
    h, w = len(pixels), len(pixels[0])
    row_bytes = ((w * 4 + 31) // 32) * 4
    data = b""
    for row in reversed(pixels):
        line = bytes((row[i] << 4) | row[i + 1] for i in range(0, w, 2))
        data += line + b"\0" * (row_bytes - len(line))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(data), 2835, 2835, 16, 0)
    offset = 14 + len(header) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + table + data


def main():
    p = [[FACE] * N for _ in range(N)]
    for i in range(2, N - 2):
        if (i // 2) % 2 == 0:
            p[2][i] = p[N - 3][i] = p[i][2] = p[i][N - 3] = DARK
    for y in range(12, 22):
        for x in range(9, 23):
            p[y][x] = YELLOW
    for x in range(9, 15):
        p[10][x] = p[11][x] = YELLOW
    for x in range(9, 23):
        p[21][x] = DARK
    with open(os.path.join(HERE, "user_brush.bmp"), "wb") as f:
        f.write(bmp(p))


if __name__ == "__main__":
    main()
