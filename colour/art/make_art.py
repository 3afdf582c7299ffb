#!/usr/bin/env python3
"""Draws the colour library's cursors and writes them beside this script.

    marker_drag.cur    shown while a colour marker is dragged: a small open square on a cross,
                       hot spot at the centre
    palette_drag.cur   shown while a colour is dragged toward a palette: an arrow carrying a
                       swatch, hot spot at the arrow's tip
    paint_idle.cur     the mixing area without a button down: an eyedropper, hot spot at its tip
    paint_brush.cur    the mixing area in paint mode: a round brush outline on a cross, hot spot
                       at the centre

Run it again after changing a drawing; the outputs are kept in the repository.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 32


def mask1(bits):
    """Bottom-up 1-bit rows of a grid of booleans."""
    out = b''
    for y in range(SIZE - 1, -1, -1):
        row = bytearray(4)
        for x in range(SIZE):
            if bits[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += bytes(row)
    return out


def write_cursor(name, shape, ink, hot):
    """A 32 x 32 monochrome cursor: `shape` marks the opaque pixels, `ink` the black ones."""
    xor = [[shape[y][x] and not ink[y][x] for x in range(SIZE)] for y in range(SIZE)]
    andm = [[not shape[y][x] for x in range(SIZE)] for y in range(SIZE)]
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    pal = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + pal + mask1(xor) + mask1(andm)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, hot[0], hot[1], len(image), 6 + 16)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(struct.pack('<HHH', 0, 2, 1) + entry + image)


def outlined(black, white_inside=()):
    """The black pixels with a one-pixel white border; `white_inside` pixels are white."""
    shape = [[False] * SIZE for _ in range(SIZE)]
    ink = [[False] * SIZE for _ in range(SIZE)]
    for (x, y) in list(black) + list(white_inside):
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                if 0 <= x + dx < SIZE and 0 <= y + dy < SIZE:
                    shape[y + dy][x + dx] = True
    for (x, y) in black:
        ink[y][x] = True
    return shape, ink


def marker_drag():
    c = 15
    black = [(x, c) for x in range(c - 10, c + 11) if abs(x - c) > 4]
    black += [(c, y) for y in range(c - 10, c + 11) if abs(y - c) > 4]
    for d in range(-3, 4):
        black += [(c + d, c - 3), (c + d, c + 3), (c - 3, c + d), (c + 3, c + d)]
    shape, ink = outlined(black)
    write_cursor('marker_drag.cur', shape, ink, (c, c))


def palette_drag():
    black = []
    # An arrow: a filled triangle 12 high with its tip at (1, 1), and a short tail.
    for y in range(1, 13):
        black += [(1, y), (y, y)]
    for x in range(1, 8):
        black.append((x, 12))
    white = [(x, y) for y in range(2, 12) for x in range(2, y)]
    black += [(6 + d, 12 + d) for d in range(0, 5)] + [(7 + d, 12 + d) for d in range(0, 5)]
    # The swatch: a black square with a white inside, below right of the arrow.
    for d in range(0, 11):
        black += [(14 + d, 16), (14 + d, 26), (14, 16 + d), (24, 16 + d)]
    for y in range(17, 26):
        for x in range(15, 24):
            black.append((x, y) if (x + y) % 2 == 0 else None)
    black = [p for p in black if p]
    shape, ink = outlined(black, white)
    write_cursor('palette_drag.cur', shape, ink, (1, 1))


def paint_idle():
    # An eyedropper from the lower-left tip (1, 30) to a bulb at the upper right.
    black = [(1 + d, 30 - d) for d in range(0, 18)] + [(2 + d, 30 - d) for d in range(0, 17)]
    for y in range(3, 12):
        for x in range(20, 29):
            if (x - 24) ** 2 + (y - 7) ** 2 <= 16:
                black.append((x, y))
    black += [(16 + d, 10 + d) for d in range(0, 6)]
    shape, ink = outlined(black)
    write_cursor('paint_idle.cur', shape, ink, (1, 30))


def paint_brush():
    c = 15
    black = []
    for y in range(SIZE):
        for x in range(SIZE):
            r2 = (x - c) ** 2 + (y - c) ** 2
            if 64 <= r2 <= 81:
                black.append((x, y))
    black += [(c, c + d) for d in (-2, -1, 0, 1, 2)] + [(c + d, c) for d in (-2, -1, 1, 2)]
    shape, ink = outlined(black)
    write_cursor('paint_brush.cur', shape, ink, (c, c))


if __name__ == '__main__':
    marker_drag()
    palette_drag()
    paint_idle()
    paint_brush()
