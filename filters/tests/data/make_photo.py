#!/usr/bin/env python3
"""Draws the small photo-like picture the filter tests run on (photo.png, 128 x 96 RGB): a sky
with a sun, hills, a lake and a tree, with fine grain. Deterministic; run it to write the file."""
import math
import struct
import zlib

W, H = 128, 96


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def pixel(x, y, grain):
    horizon = 52 + 6 * math.sin(x / 17.0) + 3 * math.sin(x / 5.0 + 1.0)
    if y < horizon:
        c = lerp((70, 120, 200), (200, 215, 235), y / horizon)
        d = math.hypot(x - 96, y - 20)
        if d < 9:
            c = (250, 235, 160)
        elif d < 14:
            c = lerp((250, 220, 150), c, (d - 9) / 5)
    elif y < 72:
        shade = (y - horizon) / (72 - horizon + 1)
        c = lerp((60, 120, 50), (40, 90, 35), shade)
    else:
        ripple = 0.5 + 0.5 * math.sin(x / 3.0 + y * 1.7)
        c = lerp((30, 70, 110), (60, 110, 150), ripple * (y - 72) / 24)
    # A tree: trunk and crown.
    if 24 <= x <= 27 and 40 <= y <= 66:
        c = (90, 60, 35)
    if math.hypot(x - 25.5, y - 36) < 11:
        c = lerp((30, 100, 40), (70, 150, 60), (math.sin(x * 1.3) * math.cos(y * 1.1) + 1) / 2)
    return tuple(max(0, min(255, v + grain)) for v in c)


def main():
    seed = 2024
    rows = []
    for y in range(H):
        row = bytearray([0])
        for x in range(W):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            grain = (seed >> 16) % 9 - 4
            row += bytes(pixel(x, y, grain))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')
    with open('photo.png', 'wb') as f:
        f.write(png)


if __name__ == '__main__':
    main()
