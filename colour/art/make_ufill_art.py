#!/usr/bin/env python3
"""Draws the Uniform Fill dialog's button pictures and writes them beside this script.

    ufill_modes.bmp       four 16 x 16 pictures side by side: colour models (a colour cube),
                          palettes (a grid of swatches), colour blender (a ramp of four corners),
                          mixing area (a brush over a blot)
    ufill_paint_pick.bmp  two 23 x 23 pictures: pick (an eyedropper) at x 0, paint (a brush) at x 23
    palette_bar.bmp       the on-screen palette's strip of 12 x 12 pictures; this script draws only
                          picture 13 (x 156), the Update Reference Color button: an arrow from the
                          new colour to the reference colour (and writes the strip with a colour
                          table, as the button drawing needs)

Run it again after changing a drawing; the outputs are kept in the repository.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FACE = (192, 192, 192)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
WHITE = (255, 255, 255)


def canvas(w, h, colour=FACE):
    return [[colour for _ in range(w)] for _ in range(h)]


def write_bmp(name, pixels):
    """An 8-bit bottom-up bitmap file of rows of (r, g, b), with a colour table of at least 16
    entries: the button pictures are recoloured to the system colours through their table."""
    h, w = len(pixels), len(pixels[0])
    table = []
    for row in pixels:
        for c in row:
            if c not in table:
                table.append(c)
    assert len(table) <= 256, name
    while len(table) < 16:
        table.append((0, 0, 0))
    index = {c: i for i, c in enumerate(table)}
    stride = (w + 3) & ~3
    body = b''
    for y in range(h - 1, -1, -1):
        body += bytes(index[c] for c in pixels[y]) + b'\0' * (stride - w)
    colours = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in table)
    header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, len(body), 2835, 2835, len(table), 0)
    offset = 14 + 40 + len(colours)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(struct.pack('<2sIHHI', b'BM', offset + len(body), 0, 0, offset) + header + colours + body)


def read_bmp(name):
    """Rows of (r, g, b) of a 24-bit or 8-bit bottom-up bitmap file."""
    with open(os.path.join(HERE, name), 'rb') as f:
        data = f.read()
    offset = struct.unpack('<I', data[10:14])[0]
    w, h = struct.unpack('<ii', data[18:26])
    bits = struct.unpack('<H', data[28:30])[0]
    rows = []
    if bits == 24:
        stride = (w * 3 + 3) & ~3
        for y in range(h - 1, -1, -1):
            row = data[offset + y * stride: offset + y * stride + w * 3]
            rows.append([(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]) for x in range(w)])
        return rows
    used = struct.unpack('<I', data[46:50])[0] or 256
    table = [(data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(used)]
    stride = (w + 3) & ~3
    for y in range(h - 1, -1, -1):
        row = data[offset + y * stride: offset + y * stride + w]
        rows.append([table[i] for i in row])
    return rows


def rect(p, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p[y][x] = colour


def line(p, x0, y0, x1, y1, colour):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        p[round(y0 + (y1 - y0) * i / n)][round(x0 + (x1 - x0) * i / n)] = colour


def modes():
    p = canvas(64, 16)
    # Models: a cube in outline with three coloured faces.
    rect(p, 2, 6, 9, 13, (255, 0, 0))
    for i in range(4):
        line(p, 3 + i, 5 - i, 10 + i, 5 - i, (0, 192, 0))
        line(p, 10 + i, 13 - i, 10 + i, 6 - i, (0, 0, 255))
    line(p, 2, 6, 9, 6, BLACK)
    line(p, 2, 13, 9, 13, BLACK)
    line(p, 2, 6, 2, 13, BLACK)
    line(p, 9, 6, 9, 13, BLACK)
    line(p, 2, 6, 5, 2, BLACK)
    line(p, 9, 6, 13, 2, BLACK)
    line(p, 5, 2, 13, 2, BLACK)
    line(p, 13, 2, 13, 9, BLACK)
    line(p, 9, 13, 13, 9, BLACK)
    # Palettes: three by three swatches.
    colours = [(255, 0, 0), (255, 255, 0), (0, 192, 0), (0, 255, 255), (0, 0, 255), (255, 0, 255),
               (0, 0, 0), (128, 128, 128), (255, 255, 255)]
    for i, c in enumerate(colours):
        x, y = 16 + 1 + (i % 3) * 5, 1 + (i // 3) * 5
        rect(p, x, y, x + 3, y + 3, c)
        for (a, b, d, e) in ((x - 1, y - 1, x + 4, y - 1), (x - 1, y + 4, x + 4, y + 4),
                             (x - 1, y - 1, x - 1, y + 4), (x + 4, y - 1, x + 4, y + 4)):
            line(p, a, b, d, e, GREY)
    # Blender: four corners blended.
    corners = [(255, 0, 0), (255, 255, 0), (0, 0, 255), (0, 192, 0)]
    for y in range(12):
        for x in range(12):
            u, v = x / 11, y / 11
            c = [round(corners[0][k] * (1 - u) * (1 - v) + corners[1][k] * u * (1 - v) +
                       corners[2][k] * (1 - u) * v + corners[3][k] * u * v) for k in range(3)]
            p[2 + y][34 + x] = tuple(c)
    # Mixing area: a blot and a brush handle.
    for y in range(16):
        for x in range(16):
            if (x - 6) ** 2 + (y - 10) ** 2 <= 16:
                p[y][48 + x] = (255, 128, 0)
            if (x - 9) ** 2 + (y - 11) ** 2 <= 6:
                p[y][48 + x] = (0, 96, 255)
    line(p, 48 + 9, 7, 48 + 14, 1, BLACK)
    line(p, 48 + 8, 7, 48 + 13, 1, BLACK)
    rect(p, 48 + 7, 7, 48 + 9, 9, GREY)
    write_bmp('ufill_modes.bmp', p)


def paint_pick():
    p = canvas(46, 23)
    # Pick: an eyedropper from the lower-left tip to a bulb.
    line(p, 3, 19, 13, 9, BLACK)
    line(p, 4, 19, 14, 9, BLACK)
    line(p, 4, 18, 13, 9, WHITE)
    for y in range(23):
        for x in range(23):
            if (x - 16) ** 2 + (y - 6) ** 2 <= 12:
                p[y][x] = BLACK
    line(p, 11, 8, 15, 12, BLACK)
    # Paint: a brush with a loaded tip.
    line(p, 23 + 18, 3, 23 + 10, 11, (128, 64, 0))
    line(p, 23 + 19, 3, 23 + 11, 11, (128, 64, 0))
    rect(p, 23 + 8, 11, 23 + 11, 14, GREY)
    for y in range(23):
        for x in range(23):
            if (x - 7) ** 2 + (y - 17) ** 2 <= 9:
                p[y][23 + x] = (0, 0, 255)
    write_bmp('ufill_paint_pick.bmp', p)


def update_reference():
    p = read_bmp('palette_bar.bmp')
    x0 = 156
    rect(p, x0, 0, x0 + 11, 11, FACE)
    # The reference swatch on the left, the new colour on the right, an arrow between them.
    rect(p, x0 + 1, 3, x0 + 3, 8, BLACK)
    rect(p, x0 + 8, 3, x0 + 10, 8, GREY)
    line(p, x0 + 4, 5, x0 + 7, 5, BLACK)
    line(p, x0 + 4, 6, x0 + 7, 6, BLACK)
    line(p, x0 + 5, 4, x0 + 5, 7, BLACK)
    write_bmp('palette_bar.bmp', p)


if __name__ == '__main__':
    modes()
    paint_pick()
    update_reference()
