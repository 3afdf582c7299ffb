#!/usr/bin/env python3
"""Draws Pigmora's six starter brushes and writes them into Brushes/ beside this script.

Each brush is an 8-bit grey BMP (40-byte header, a 256-entry grey palette, rows bottom first and
padded to 4 bytes) whose bytes are the brush's coverage: 0 paints nothing, 255 paints fully.

    round.bmp   32 x 32   soft round: coverage falls off smoothly to the rim
    hard.bmp    32 x 32   hard round with a one-pixel soft edge
    flat.bmp    48 x 16   flat bristle brush: streaks along its length, frayed ends
    chalk.bmp   40 x 40   chalk: grain inside a rough disc
    dab.bmp     16 x 24   small upright oval
    large.bmp  128 x 128  large soft round with bristle grain

Run it again after changing a drawing; the outputs are kept in the repository (pigmora.ini beside
this script names them).
"""
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'Brushes')


def write_brush(name, width, height, coverage):
    """coverage(x, y) -> 0..1 with y = 0 the top row."""
    row_bytes = (width + 3) // 4 * 4
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(width):
            v = coverage(x, y)
            row[x] = max(0, min(255, int(round(255 * v))))
        rows += row
    palette = b''.join(struct.pack('<BBBB', i, i, i, 0) for i in range(256))
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(rows), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 256)
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(header + info + palette + rows)


def radius(x, y, width, height):
    """Distance of a pixel centre from the brush centre, 1 at the inscribed ellipse."""
    return math.hypot((x + 0.5 - width / 2) / (width / 2), (y + 0.5 - height / 2) / (height / 2))


def soft(r):
    return 0.0 if r >= 1 else (1 - r * r) ** 2


def main():
    os.makedirs(OUT, exist_ok=True)
    rnd = random.Random(1961)

    write_brush('round.bmp', 32, 32, lambda x, y: soft(radius(x, y, 32, 32)))
    write_brush('hard.bmp', 32, 32, lambda x, y: max(0.0, min(1.0, (1 - radius(x, y, 32, 32)) * 16)))

    bristles = [0.55 + 0.45 * rnd.random() for _ in range(16)]
    lengths = [0.8 + 0.2 * rnd.random() for _ in range(16)]

    def flat(x, y):
        along = abs(x + 0.5 - 24) / 24  # 0 at the middle, 1 at either end
        if along >= lengths[y]:
            return 0.0
        fade = min(1.0, (lengths[y] - along) * 6)
        edge = min(1.0, (min(y, 15 - y) + 1) / 3)
        return bristles[y] * fade * edge

    write_brush('flat.bmp', 48, 16, flat)

    grain = [[rnd.random() for _ in range(40)] for _ in range(40)]
    rim = [0.82 + 0.18 * rnd.random() for _ in range(32)]

    def chalk(x, y):
        angle = math.atan2(y + 0.5 - 20, x + 0.5 - 20)
        edge = rim[int((angle + math.pi) / (2 * math.pi) * 32) % 32]
        r = radius(x, y, 40, 40) / edge
        if r >= 1:
            return 0.0
        return (0.35 + 0.65 * grain[y][x]) * (0.6 + 0.4 * soft(r) ** 0.3)

    write_brush('chalk.bmp', 40, 40, chalk)
    write_brush('dab.bmp', 16, 24, lambda x, y: max(0.0, min(1.0, (1 - radius(x, y, 16, 24)) * 4)))

    streak = [0.7 + 0.3 * rnd.random() for _ in range(128)]

    def large(x, y):
        return soft(radius(x, y, 128, 128)) ** 0.7 * streak[(x + y // 3) % 128]

    write_brush('large.bmp', 128, 128, large)


if __name__ == '__main__':
    main()
