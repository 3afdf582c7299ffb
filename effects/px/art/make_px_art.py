#!/usr/bin/env python3
"""Writes the pictures of NUX3QX_PX's texture dialog (px_<id>_<w>x<h>.png beside this script).

Run it again after changing a picture: python3 effects/px/art/make_px_art.py
The pictures are simple shaded shapes sized to the items that show them; no fonts are needed.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            r, g, b = pixel(x, y)
            rows += bytes((max(0, min(255, int(r))), max(0, min(255, int(g))), max(0, min(255, int(b)))))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)

    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(bytes(rows), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)


def panel(base, w, h, bevel=2):
    """A flat panel of colour `base` with a light top-left and dark bottom-right bevel."""
    def px(x, y):
        shade = 1.0 - 0.25 * y / max(1, h - 1)
        if x < bevel or y < bevel:
            shade += 0.35
        elif x >= w - bevel or y >= h - bevel:
            shade -= 0.35
        return tuple(c * shade for c in base)
    return px


def disc(base, w, h, glyph=None, hot=False, down=False):
    """A round button on a dark ground; `glyph` draws a mark in light grey."""
    cx, cy, rad = (w - 1) / 2, (h - 1) / 2, min(w, h) / 2 - 1

    def px(x, y):
        d = math.hypot(x - cx, y - cy)
        if d > rad:
            return (40, 44, 56)
        light = 1.0 - (y - cy + rad) / (2 * rad) * 0.5 + (0.25 if hot else 0.0) - (0.3 if down else 0.0)
        if glyph and glyph(x - cx, y - cy, rad):
            return (235, 235, 235) if not down else (180, 180, 180)
        return tuple(c * light for c in base)
    return px


def tall(base, w, h, hot=False):
    """A narrow vertical button with a grip of three lines."""
    def px(x, y):
        light = 0.9 + (0.3 if hot else 0.0)
        if x in (0, w - 1) or y in (0, h - 1):
            return (20, 20, 28)
        if 4 <= x < w - 4 and y in (h // 2 - 4, h // 2, h // 2 + 4):
            return (230, 230, 230)
        return tuple(c * light for c in base)
    return px


def wedge(kind):
    return {
        'check': lambda dx, dy, r: abs(dy - (abs(dx + r * 0.2) - r * 0.3)) < r * 0.18 and abs(dx) < r * 0.6,
        'cross': lambda dx, dy, r: (abs(dx - dy) < r * 0.2 or abs(dx + dy) < r * 0.2) and abs(dx) < r * 0.55,
        'plus': lambda dx, dy, r: (abs(dx) < r * 0.18 or abs(dy) < r * 0.18) and max(abs(dx), abs(dy)) < r * 0.6,
        'minus': lambda dx, dy, r: abs(dy) < r * 0.18 and abs(dx) < r * 0.6,
        'query': lambda dx, dy, r: abs(math.hypot(dx, dy + r * 0.15) - r * 0.35) < r * 0.12 and dy < r * 0.1
        or math.hypot(dx, dy - r * 0.5) < r * 0.12,
        'dot': lambda dx, dy, r: math.hypot(dx, dy) < r * 0.35,
        'arrow': lambda dx, dy, r: dy > -r * 0.3 and dy < r * 0.3 and abs(dx) < (r * 0.3 - dy) * 1.2,
    }[kind]


def hue(t):
    t = t % 1.0
    k = lambda n: max(0.0, min(1.0, abs((t * 6 + n) % 6 - 3) - 1))
    return (255 * k(0), 255 * k(4), 255 * k(2))


def pictures():
    p = {}
    steel, deep, warm = (90, 100, 130), (50, 56, 78), (150, 110, 70)
    p[31000] = (640, 60, panel(steel, 640, 60))
    p[31001] = (640, 58, panel(steel, 640, 58))
    p[31002] = (27, 343, panel(steel, 27, 343))
    p[31003] = (28, 343, panel(steel, 28, 343))
    # The title: a band of colour cycling along it.
    p[100] = (434, 41, lambda x, y: tuple(c * (0.55 + 0.45 * math.sin(math.pi * y / 40)) for c in hue(x / 434)))
    p[101] = (548, 24, panel(deep, 548, 24))
    p[102] = (267, 72, panel(deep, 267, 72))
    p[103] = (314, 309, panel(deep, 314, 309, 3))
    p[104] = (262, 37, panel(deep, 262, 37))
    p[126] = (40, 82, panel(warm, 40, 82))
    p[127] = (79, 74, panel(warm, 79, 74))
    p[128] = (35, 81, panel(warm, 35, 81))
    # Mutate Colors Only, normal and pressed: a colour wheel.
    for pid, dim in ((110, 1.0), (111, 0.7)):
        p[pid] = (32, 33, (lambda dim: lambda x, y: tuple(
            c * dim for c in hue(math.atan2(y - 16, x - 15.5) / (2 * math.pi)))
            if math.hypot(x - 15.5, y - 16) < 15 else (40, 44, 56))(dim))
    # The seven level buttons: lit (odd ids) and dark (even ids), brighter with the level.
    sizes = [(19, 12), (19, 17), (19, 20), (19, 18), (19, 18), (19, 18), (19, 18)]
    for i, (w, h) in enumerate(sizes):
        level = (i + 1) / 7
        lit = (120 + 135 * level, 200 - 60 * level, 60)
        p[113 + 2 * i] = (w, h, disc(lit, w, h, wedge('dot')))
        p[112 + 2 * i] = (w, h, disc((70, 70, 80), w, h, wedge('dot')))
    # Mutate Options popup, normal and hot.
    p[130] = (20, 15, disc((110, 150, 200), 20, 15, wedge('arrow')))
    p[129] = (20, 15, disc((110, 150, 200), 20, 15, wedge('arrow'), hot=True))
    # Buttons of the dial, the opacity and the apply mode (normal, hot).
    for normal, hot in ((19309, 19308), (19305, 19304), (19311, 19310)):
        p[normal] = (14, 52, tall((80, 90, 120), 14, 52))
        p[hot] = (14, 52, tall((80, 90, 120), 14, 52, hot=True))
    p[19403] = (37, 27, disc((90, 140, 90), 37, 27, wedge('query')))
    p[19402] = (37, 27, disc((90, 140, 90), 37, 27, wedge('query'), hot=True))
    # OK, Cancel, Add Preset, Preset Manager: normal, hot, pressed.
    for first, (w, h), base, mark in ((19500, (28, 28), (60, 160, 60), 'check'),
                                      (19510, (26, 27), (170, 60, 60), 'cross'),
                                      (19520, (27, 28), (60, 110, 170), 'plus'),
                                      (19530, (28, 23), (150, 120, 60), 'minus')):
        p[first] = (w, h, disc(base, w, h, wedge(mark)))
        p[first + 1] = (w, h, disc(base, w, h, wedge(mark), hot=True))
        p[first + 2] = (w, h, disc(base, w, h, wedge(mark), down=True))
    # The gradient widgets' buttons (pairs: normal, hot) and the widget pictures.
    for i in range(7):
        base = hue(i / 7)
        base = tuple(60 + c * 0.5 for c in base)
        p[18400 + 2 * i] = (36, 17, panel(base, 36, 17))
        p[18401 + 2 * i] = (36, 17, panel(tuple(c * 1.3 for c in base), 36, 17))
    p[18502] = (17, 17, disc((70, 70, 90), 17, 17))
    p[18501] = (17, 17, disc((250, 200, 60), 17, 17, wedge('dot')))
    p[18500] = (17, 17, disc((250, 240, 180), 17, 17, wedge('dot'), down=True))
    # Presets and Options popups (normal, hot).
    p[22011] = (15, 11, disc((160, 160, 190), 15, 11, wedge('arrow')))
    p[22010] = (15, 11, disc((160, 160, 190), 15, 11, wedge('arrow'), hot=True))
    p[22000] = (83, 15, panel((110, 120, 150), 83, 15))
    p[22001] = (83, 15, panel((150, 160, 200), 83, 15))
    # The apply-mode pictures (stored as negatives: the picker negates them), the opacity sample
    # (also negative) and the frame every picker picture is multiplied by.
    for i in range(21):
        a = i / 21

        def mode(x, y, a=a):
            left = hue(a)
            return tuple(255 - (l * (1 - x / 61) + (255 - l) * x / 61) * (0.6 + 0.4 * y / 47) for l in left)
        p[15000 + i] = (62, 48, mode)
    p[15020] = (62, 48, lambda x, y: (255 - 255 * ((x // 8 + y // 8) % 2), 200 - 150 * (x / 61), 255 - 200 * y / 47))
    p[18000] = (62, 48, lambda x, y: (255, 255, 255) if 2 <= x < 60 and 2 <= y < 46 else (30, 30, 30))
    # The six backgrounds of the preview.
    bgs = [
        lambda x, y: ((x * 7 ^ y * 5) & 255, (x * 3 + y * 2) & 255, (x ^ y) * 2 & 255),
        lambda x, y: (128 + 100 * math.sin(x / 9) * math.cos(y / 11),) * 3,
        lambda x, y: (90 + y, 80 + y * 0.8, 70 + x * 0.3),
        lambda x, y: tuple(c * (0.5 + 0.5 * ((x // 12 + y // 12) % 2)) for c in hue(x / 144)),
        lambda x, y: hue((x + y) / 288),
        lambda x, y: tuple(c * (0.3 + 0.7 * y / 143) for c in hue(math.hypot(x - 72, y - 72) / 60)),
    ]
    for i, f in enumerate(bgs):
        p[7000 + i] = (144, 144, f)
    return p


def main():
    for old in os.listdir(HERE):
        if old.startswith('px_') and old.endswith('.png'):
            os.remove(os.path.join(HERE, old))
    for pid, (w, h, f) in sorted(pictures().items()):
        write_png(os.path.join(HERE, f'px_{pid}_{w}x{h}.png'), w, h, f)


if __name__ == '__main__':
    main()
