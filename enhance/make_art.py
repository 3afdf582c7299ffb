#!/usr/bin/env python3
"""Draws the enhancement filter's dialog art as 24-bit BMP files.

make_art.py <output folder>

  banner.bmp / banner_mask.bmp  the banner over the dialogs' top edge and its AND mask
  picture.bmp                   the about box's picture
  logo.bmp                      the about box's logo
  m2gt.bin                      the Fine Tune mid-point table: gamma x 100 for mid levels 45..210
"""
import os
import struct
import sys


def write_bmp(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b), y from the top."""
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        data += row
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(header + info + data)
    os.replace(tmp, path)


def banner(x, y, w=180, h=28):
    # A soft left-to-right sweep from deep blue to amber with a thin light rule underneath.
    if y >= h - 2:
        return (250, 240, 200)
    t = x / (w - 1)
    return (int(20 + 215 * t), int(40 + 120 * t), int(140 - 110 * t))


def banner_mask(x, y):
    # The banner is drawn whole: black (keep nothing of the background) under every pixel.
    return (0, 0, 0)


def picture(x, y, w=200, h=150):
    cx, cy = x - w / 2, y - h / 2
    d = (cx * cx + cy * cy) ** 0.5
    ring = int(d) // 12 % 2
    return (int(60 + 190 * x / w), int(80 + 150 * y / h), 200 if ring else 120)


def logo(x, y, w=96, h=32):
    stripe = (x + y) // 8 % 2
    return (30, 60, 160) if stripe else (230, 180, 40)


def mid_to_gamma_table():
    # The gamma that maps the chosen mid level to the middle grey (0.5), x 100, kept to 10..250.
    import math
    table = bytearray()
    for mid in range(45, 211):
        g = math.log(mid / 255.0) / math.log(0.5) * 100.0
        table.append(max(10, min(250, int(round(g)))))
    return bytes(table)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, 'banner.bmp'), 180, 28, banner)
    write_bmp(os.path.join(out, 'banner_mask.bmp'), 180, 28, banner_mask)
    write_bmp(os.path.join(out, 'picture.bmp'), 200, 150, picture)
    write_bmp(os.path.join(out, 'logo.bmp'), 96, 32, logo)
    tmp = os.path.join(out, 'm2gt.bin.tmp')
    with open(tmp, 'wb') as f:
        f.write(mid_to_gamma_table())
    os.replace(tmp, os.path.join(out, 'm2gt.bin'))


if __name__ == '__main__':
    main()
