#!/usr/bin/env python3
"""Draws the controls library's small pieces of art and writes them beside this script.

    dial_full.bmp, dial_half.bmp, dial_quarter.bmp   angle dial faces (4-bit DIBs whose greys the
                                                     GDI cache recolours to the system colours)
    sun.ico, lamp.ico                                the dial's needle icons (16 x 16)
    drag.cur                                         vertical double arrow with a bar across
    thumb.bmp                                        the scroll slider's thumbs: image and two masks
    arcball.bmp                                      the arcball's button glyphs: reset cross, panel page
    arc_drag.cur, arc_hand.cur                       the arcball's cursors: open cross while dragging,
                                                     pointing hand with a small cross over the control
    view_hand.cur, view_zoom.cur, view_pick.cur,     the image view's cursors: an open hand (pan), a
    view_marker.cur                                  magnifying glass (zoom), an eyedropper with its hot
                                                     spot at the tip (colour pick), a small cross beside
                                                     an arrow (marker)

Run it again after changing a drawing; the outputs are kept in the repository.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# 16-entry palette: the recoloured greys first, then a few plain colours.
PALETTE = [
    (0, 0, 0), (0x80, 0x80, 0x80), (0xC0, 0xC0, 0xC0), (0xFF, 0xFF, 0xFF),
    (0xFF, 0xE0, 0x00), (0xFF, 0x90, 0x00), (0x80, 0, 0), (0, 0x80, 0),
] + [(0, 0, 0)] * 8
BLACK, SHADOW, FACE, LIGHT, YELLOW, ORANGE = 0, 1, 2, 3, 4, 5


def dib4(pixels, height_factor=1):
    """BITMAPINFOHEADER, palette and bottom-up 4-bit rows of a grid of palette indices."""
    h = len(pixels)
    w = len(pixels[0])
    row_bytes = ((w * 4 + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, w, h * height_factor, 1, 4, 0, 0, 0, 0, 16, 0)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    rows = b''
    for y in range(h - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(w):
            v = pixels[y][x] & 15
            row[x // 2] |= v << 4 if x % 2 == 0 else v
        rows += bytes(row)
    return header + pal + rows


def mask1(bits):
    """Bottom-up 1-bit rows (1 = transparent) of a grid of booleans."""
    h = len(bits)
    w = len(bits[0])
    row_bytes = ((w + 31) // 32) * 4
    out = b''
    for y in range(h - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(w):
            if bits[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += bytes(row)
    return out


def write_bmp(name, pixels):
    data = dib4(pixels)
    offset = 14 + 40 + 64
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 14 + len(data), 0, 0, offset) + data)


def dial(size, start, end):
    """A face: the arc from start to end degrees (counter-clockwise, 0 right), sunk into the
    face, with a tick every 90 degrees inside the arc."""
    px = [[FACE] * size for _ in range(size)]
    c = (size - 1) / 2.0
    r = size / 2.0 - 2
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, c - y
            d = math.hypot(dx, dy)
            a = math.degrees(math.atan2(dy, dx)) % 360
            if not (start <= a <= end) and d > 1.5:
                continue
            if r - 1 <= d <= r:
                # Light from the upper left: the upper-left rim dark, the lower right light.
                px[y][x] = SHADOW if dx + dy * -1 < 0 else LIGHT
            elif d < r - 1:
                px[y][x] = LIGHT
    for t in range(0, 360, 90):
        if not (start <= t <= end):
            continue
        for k in range(int(r) - 5, int(r) - 1):
            x = int(round(c + k * math.cos(math.radians(t))))
            y = int(round(c - k * math.sin(math.radians(t))))
            px[y][x] = BLACK
    return px


def write_icon(name, colour):
    size = 16
    px = [[0] * size for _ in range(size)]
    transparent = [[True] * size for _ in range(size)]
    c = 7.5
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            a = math.degrees(math.atan2(y - c, x - c)) % 45
            if d <= 3.5:
                px[y][x], transparent[y][x] = colour, False
            elif d <= 4.5:
                px[y][x], transparent[y][x] = BLACK, False
            elif d <= 7.5 and (a < 8 or a > 37):
                px[y][x], transparent[y][x] = colour, False
    image = dib4(px, 2) + mask1(transparent)
    entry = struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(image), 6 + 16)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(struct.pack('<HHH', 0, 1, 1) + entry + image)


def write_drag_cursor(name):
    size = 32
    ink = [[False] * size for _ in range(size)]     # black pixels
    shape = [[False] * size for _ in range(size)]   # opaque pixels (black or white)
    cx, cy = 15, 15

    def put(x, y, black):
        if 0 <= x < size and 0 <= y < size:
            shape[y][x] = True
            if black:
                ink[y][x] = True
    # White outline first, then the black figure over it.
    for black in (False, True):
        grow = 0 if black else 1
        for y in range(cy - 10, cy + 11):                       # shaft
            for x in range(cx - grow, cx + 1 + grow):
                put(x, y, black)
        for i in range(6):                                      # arrow heads
            for x in range(cx - i - grow, cx + i + 1 + grow):
                put(x, cy - 10 + i, black)
                put(x, cy + 10 - i, black)
        for x in range(cx - 7 - grow, cx + 8 + grow):           # bar across
            for y in range(cy - 1 - grow, cy + 1 + grow):
                put(x, y, black)
    write_mono_cursor(name, shape, ink, (cx, cy))


def write_mono_cursor(name, shape, ink, hot):
    """A 32 x 32 monochrome cursor: `shape` marks the opaque pixels, `ink` the black ones among
    them (the others are white)."""
    size = len(shape)
    # XOR bits 1 = white, AND bits 1 = transparent.
    xor = [[shape[y][x] and not ink[y][x] for x in range(size)] for y in range(size)]
    andm = [[not shape[y][x] for x in range(size)] for y in range(size)]
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    pal = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + pal + mask1(xor) + mask1(andm)
    entry = struct.pack('<BBBBHHII', size, size, 0, 0, hot[0], hot[1], len(image), 6 + 16)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(struct.pack('<HHH', 0, 2, 1) + entry + image)


def outlined(black_pixels, size=32):
    """Grids of opaque and black pixels: the black figure with a one-pixel white border."""
    shape = [[False] * size for _ in range(size)]
    ink = [[False] * size for _ in range(size)]
    for (x, y) in black_pixels:
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                if 0 <= x + dx < size and 0 <= y + dy < size:
                    shape[y + dy][x + dx] = True
    for (x, y) in black_pixels:
        if 0 <= x < size and 0 <= y < size:
            ink[y][x] = True
    return shape, ink


def write_arc_drag_cursor(name):
    """A thin cross with an open centre; hot spot (13, 14)."""
    cx, cy = 13, 14
    pixels = [(x, cy) for x in range(cx - 11, cx + 12) if abs(x - cx) > 2]
    pixels += [(cx, y) for y in range(cy - 11, cy + 12) if abs(y - cy) > 2]
    shape, ink = outlined(pixels)
    write_mono_cursor(name, shape, ink, (cx, cy))


def write_arc_hand_cursor(name):
    """A hand pointing up with its fingertip on the hot spot (8, 8), and a small cross to its
    upper right."""
    pixels = []
    # The index finger, fingertip at (8, 8), two pixels wide between outlines.
    for y in range(8, 17):
        pixels += [(6, y), (10, y)]
    pixels += [(7, 7), (8, 7), (9, 7)]
    # The folded fingers and the palm.
    for x in range(10, 19):
        pixels.append((x, 14 if x < 14 else 15))
    for y in range(15, 26):
        pixels.append((18, y))
    for y in range(17, 26):
        pixels.append((6, y))
    for y in range(17, 22):
        pixels.append((4, y))
    pixels += [(5, 16), (5, 22), (5, 23)]
    for x in range(6, 19):
        pixels.append((x, 26))
    pixels += [(13, 15), (13, 16), (16, 15), (16, 16)]
    # The small cross.
    for d in range(-3, 4):
        pixels += [(24 + d, 6), (24, 6 + d)]
    shape, ink = outlined(pixels)
    # The hand is white inside its outline.
    for y in range(8, 26):
        for x in range(7, 18):
            if (x <= 9 or y >= 15) and not ink[y][x]:
                shape[y][x] = True
    write_mono_cursor(name, shape, ink, (8, 8))


def silhouette(interior, size=32):
    """Grids of opaque and black pixels: the cells of `interior` white, ringed by a black outline
    one pixel wide (the cells around them, diagonals included)."""
    inside = set((x, y) for (x, y) in interior if 0 <= x < size and 0 <= y < size)
    shape = [[False] * size for _ in range(size)]
    ink = [[False] * size for _ in range(size)]
    for (x, y) in inside:
        shape[y][x] = True
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                nx, ny = x + dx, y + dy
                if 0 <= nx < size and 0 <= ny < size and (nx, ny) not in inside:
                    shape[ny][nx] = True
                    ink[ny][nx] = True
    return shape, ink


def write_view_hand_cursor(name):
    """An open hand: a palm, four fingers spread upwards and a thumb to the left; hot spot in the
    middle of the palm (14, 17)."""
    cells = []
    for y in range(15, 26):                                     # the palm, its lower corners cut
        for x in range(9, 21):
            if y == 25 and x in (9, 20):
                continue
            cells.append((x, y))
    for left, top in ((9, 7), (12, 5), (15, 6), (18, 9)):       # the fingers, two pixels wide
        for y in range(top, 15):
            cells += [(left, y), (left + 1, y)]
    for i in range(6):                                          # the thumb, up and to the left
        cells += [(7 - i // 2, 20 - i), (8 - i // 2, 20 - i)]
    shape, ink = silhouette(cells)
    write_mono_cursor(name, shape, ink, (14, 17))


def write_view_zoom_cursor(name):
    """A magnifying glass: a clear round lens with a black rim and a handle to the lower right; hot
    spot at the lens centre (11, 11)."""
    size = 32
    shape = [[False] * size for _ in range(size)]
    ink = [[False] * size for _ in range(size)]
    c = 11
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d <= 8.5:
                shape[y][x] = True                              # white rim outside, clear lens inside
                ink[y][x] = 5.5 <= d <= 7.5
    for i in range(17, 28):                                     # the handle, three pixels thick
        for t in (-1, 0, 1):
            for (x, y) in ((i + t, i), (i, i + t)):
                shape[y][x] = True
                ink[y][x] = True
        for (x, y) in ((i + 2, i), (i, i + 2), (i - 2, i), (i, i - 2)):
            if not ink[y][x]:
                shape[y][x] = True
    write_mono_cursor(name, shape, ink, (c, c))


def write_view_pick_cursor(name):
    """An eyedropper lying from the lower left to the upper right: a narrow glass tube ending in a
    fine tip, a collar and a black bulb; hot spot at the tip (1, 30)."""
    cells = []
    for i in range(3, 17):                                      # the tube, white inside
        cells += [(i, 31 - i), (i + 1, 31 - i), (i, 30 - i)]
    shape, ink = silhouette(cells)
    for (x, y) in ((1, 30), (2, 29), (2, 30), (1, 29)):         # the tip, a black point
        shape[y][x] = True
        ink[y][x] = True
    for d in range(-3, 4):                                      # the collar across the tube
        for (x, y) in ((17 + d, 14 + d), (18 + d, 14 + d)):
            if 0 <= x < 32 and 0 <= y < 32:
                shape[y][x] = True
                ink[y][x] = True
    for y in range(3, 14):                                      # the bulb
        for x in range(18, 29):
            if math.hypot(x - 23, y - 8) <= 4.5 or (x - 19) + (13 - y) <= 4:
                shape[y][x] = True
                ink[y][x] = True
    # The tip stands alone: nothing of the outline reaches past it.
    for (x, y) in ((0, 31), (0, 30), (1, 31), (0, 29), (2, 31)):
        shape[y][x] = False
        ink[y][x] = False
    write_mono_cursor(name, shape, ink, (1, 30))


def write_view_marker_cursor(name):
    """The pointer arrow with a small cross to its lower right; hot spot at the arrow's tip (1, 1)."""
    cells = []
    for y in range(1, 14):                                      # the arrow head
        for x in range(1, 2 + (y - 1) * 2 // 3):
            cells.append((x, y))
    for y in range(11, 18):                                     # the stem
        for x in range(4, 6):
            cells.append((x + (y - 11) // 3, y))
    shape, ink = silhouette(cells)
    pixels = []
    for d in range(-4, 5):
        pixels += [(20 + d, 20), (20, 20 + d)]
    cross_shape, cross_ink = outlined(pixels)
    for y in range(32):
        for x in range(32):
            if cross_shape[y][x]:
                shape[y][x] = True
                ink[y][x] = cross_ink[y][x]
    write_mono_cursor(name, shape, ink, (1, 1))


def arcball_glyphs():
    """The arcball's button bitmap, 24 x 12 on the face colour: a black diagonal cross (reset) at
    x 0 and a white page with a black outline and a dark grey shadow (panel) at x 12."""
    px = [[FACE] * 24 for _ in range(12)]
    for i in range(2, 10):
        for t in (0, 1):
            px[i][min(i + t, 11)] = BLACK
            px[i][max(11 - i - t, 0)] = BLACK
    left, top, right, bottom = 14, 1, 20, 9
    for y in range(top + 1, bottom + 2):
        px[y][right + 1] = SHADOW
    for x in range(left + 1, right + 2):
        px[bottom + 1][x] = SHADOW
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            px[y][x] = BLACK if edge else LIGHT
    for y in (3, 5, 7):
        for x in range(left + 2, right - 1):
            px[y][x] = SHADOW
    return px


def thumb_cells():
    """The scroll slider's thumb bitmap, 48 x 64: columns of 16 pixels hold the image (x 0), the
    second mask (x 16) and the first mask (x 32); rows of 16 the small and the large thumb pointing
    up (y 0, 16), then the small and the large thumb pointing left (y 32, 48). The first mask is
    the triangle black on white, so the slider fills it with the face colour; the second mask is
    black where the image has its edges, which the image then paints in: light on the upper and
    left side, shadow on the lower and right side."""
    px = [[BLACK] * 48 for _ in range(64)]
    for y in range(64):
        for x in range(16, 48):
            px[y][x] = LIGHT
    # (row, along, across, pointing left)
    for row, along, across, left in ((0, 10, 10, False), (16, 15, 14, False),
                                     (32, 10, 10, True), (48, 15, 14, True)):
        def inside(a, c):
            # a along the slider, c across it (0 at the apex).
            if not (0 <= a < along and 0 <= c < across):
                return False
            mid = (along - 1) / 2.0
            return abs(a - mid) <= mid * c / (across - 1) + 0.5
        for c in range(across):
            for a in range(along):
                if not inside(a, c):
                    continue
                edge = not (inside(a - 1, c) and inside(a + 1, c) and inside(a, c - 1) and inside(a, c + 1))
                # Light on the slope that faces up or left and at the apex; shadow elsewhere.
                light = c == 0 or (a < (along - 1) / 2.0 and c < across - 1)
                x, y = (c, a) if left else (a, c)
                y += row
                px[y][32 + x] = BLACK
                if edge:
                    px[y][x] = LIGHT if light else SHADOW
                    px[y][16 + x] = BLACK
    return px


if __name__ == '__main__':
    write_bmp('dial_full.bmp', dial(64, 0, 360))
    write_bmp('dial_half.bmp', dial(64, 0, 180))
    write_bmp('dial_quarter.bmp', dial(64, 0, 90))
    write_icon('sun.ico', YELLOW)
    write_icon('lamp.ico', ORANGE)
    write_drag_cursor('drag.cur')
    write_bmp('thumb.bmp', thumb_cells())
    write_bmp('arcball.bmp', arcball_glyphs())
    write_arc_drag_cursor('arc_drag.cur')
    write_arc_hand_cursor('arc_hand.cur')
    write_view_hand_cursor('view_hand.cur')
    write_view_zoom_cursor('view_zoom.cur')
    write_view_pick_cursor('view_pick.cur')
    write_view_marker_cursor('view_marker.cur')
