#!/usr/bin/env python3
"""Draws Ornavel's 17 symmetry pictures (sym01.bmp .. sym17.bmp) and writes them beside this script.

Each picture shows how a type lays its cell out: the cell (a rectangle, square, triangle, rhombus
or kite) carries a motif that is not symmetric in itself (a white band along its first edge and a
yellow dot near its first corner), and every copy of the cell in the tile is drawn with its own
turn or mirror, so the arrangement reads from the picture. 40 x 40, 4 bits a pixel, on the light
grey of a button face. Run it again after changing a drawing; the outputs are kept in the
repository.
"""
import math
import os

from make_art import bmp

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 40
FACE = (192, 192, 192)
DARK = (0, 0, 128)
CELL = (0, 0, 160)
BAND = (255, 255, 255)
DOT = (255, 224, 0)
EDGE = (0, 0, 0)

S3 = math.sqrt(3.0)


def affine(a, b, c, d, e, f):
    """x' = a x + b y + e, y' = c x + d y + f."""
    return (a, b, c, d, e, f)


def compose(m, n):
    """m after n."""
    a, b, c, d, e, f = m
    p, q, r, s, t, u = n
    return (a * p + b * r, a * q + b * s, c * p + d * r, c * q + d * s, a * t + b * u + e, c * t + d * u + f)


def invert(m):
    a, b, c, d, e, f = m
    det = a * d - b * c
    ia, ib, ic, id_ = d / det, -b / det, -c / det, a / det
    return (ia, ib, ic, id_, -(ia * e + ib * f), -(ic * e + id_ * f))


def apply(m, x, y):
    a, b, c, d, e, f = m
    return a * x + b * y + e, c * x + d * y + f


def move(dx, dy):
    return affine(1, 0, 0, 1, dx, dy)


def turn(deg, cx=0.0, cy=0.0):
    r = math.radians(deg)
    return compose(move(cx, cy), compose(affine(math.cos(r), -math.sin(r), math.sin(r), math.cos(r), 0, 0), move(-cx, -cy)))


def mirror_x(cx):
    return affine(-1, 0, 0, 1, 2 * cx, 0)


def mirror_y(cy):
    return affine(1, 0, 0, -1, 0, 2 * cy)


def transpose():
    return affine(0, 1, 1, 0, 0, 0)


def inside(poly, x, y):
    n = len(poly)
    hit = False
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def edge_distance(p, q, x, y):
    (x1, y1), (x2, y2) = p, q
    dx, dy = x2 - x1, y2 - y1
    length = math.hypot(dx, dy)
    return abs(dy * (x - x1) - dx * (y - y1)) / length if length else 0.0


def motif(poly, x, y):
    """The cell's colour at (x, y) in cell coordinates, or None outside the cell."""
    if not inside(poly, x, y):
        return None
    if min(edge_distance(poly[i], poly[(i + 1) % len(poly)], x, y) for i in range(len(poly))) < 0.035:
        return EDGE
    if edge_distance(poly[0], poly[1], x, y) < 0.12:
        return BAND
    cx = poly[0][0] * 0.6 + sum(p[0] for p in poly) / len(poly) * 0.4
    cy = poly[0][1] * 0.6 + sum(p[1] for p in poly) / len(poly) * 0.4
    if math.hypot(x - cx, y - cy) < 0.09:
        return DOT
    return CELL


# Cells in cell coordinates, and the copies making the picture: a list of transforms from cell
# coordinates into the picture's unit square (0..1 both ways, y downwards), repeated over a
# lattice of the given steps.
SQUARE = [(0, 0), (0, 0.5), (0.5, 0.5), (0.5, 0)]
TRI = [(0, 0), (0, 0.5), (0.5, 0.5)]
WIDE = [(0, 0), (0, 0.5), (0.25, 0.5), (0.25, 0)]


def quad_of(cell_w, cell_h, ops):
    """Four copies over 2 x 2 cells from a list of (column, row, transform about the cell)."""
    out = []
    for col, row, op in ops:
        centre = (cell_w / 2, cell_h / 2)
        t = {"id": move(0, 0), "mx": mirror_x(centre[0]), "my": mirror_y(centre[1]),
             "r180": turn(180, *centre), "r90": turn(90, *centre), "r270": turn(270, *centre)}[op]
        out.append(compose(move(col * cell_w, row * cell_h), t))
    return out


def triangle_square(ops):
    """A square of two triangles (the cell and its diagonal mirror), then 2 x 2 squares."""
    out = []
    for col, row, op in ops:
        for half in (move(0, 0), transpose()):
            t = {"id": move(0, 0), "mx": mirror_x(0.25), "my": mirror_y(0.25), "r180": turn(180, 0.25, 0.25),
                 "r90": turn(90, 0.25, 0.25)}[op]
            out.append(compose(move(col * 0.5, row * 0.5), compose(t, half)))
    return out


def hex_around(cell, count, step_deg, centre, mirrored=False):
    out = []
    for k in range(count):
        t = turn(k * step_deg, *centre)
        if mirrored and k % 2:
            t = compose(t, reflect_line(centre, cell[1]))
        out.append(t)
    return out


def reflect_line(p, q):
    """Reflection across the line through p and q."""
    (x1, y1), (x2, y2) = p, q
    ang = math.atan2(y2 - y1, x2 - x1)
    c, s = math.cos(2 * ang), math.sin(2 * ang)
    return compose(move(x1, y1), compose(affine(c, s, s, -c, 0, 0), move(-x1, -y1)))


def layouts():
    L = {}
    para = [(0.12, 0), (0, 0.5), (0.38, 0.5), (0.5, 0)]
    L[1] = (para, [move(0, 0), move(0.5, 0), move(-0.12 + 0.12, 0.5), move(0.5, 0.5)], (1, 1))
    L[2] = (TRI, triangle_square([(0, 0, "id"), (1, 0, "id"), (0, 1, "id"), (1, 1, "id")]), (1, 1))
    L[3] = (WIDE, quad_of(0.25, 0.5, [(0, 0, "id"), (1, 0, "mx"), (2, 0, "id"), (3, 0, "mx"),
                                      (0, 1, "id"), (1, 1, "mx"), (2, 1, "id"), (3, 1, "mx")]), (1, 1))
    L[4] = (WIDE, quad_of(0.25, 0.5, [(0, 0, "id"), (1, 0, "r180"), (2, 0, "id"), (3, 0, "r180"),
                                      (0, 1, "id"), (1, 1, "r180"), (2, 1, "id"), (3, 1, "r180")]), (1, 1))
    L[5] = (SQUARE, quad_of(0.5, 0.5, [(0, 0, "id"), (1, 0, "id"), (0, 1, "my"), (1, 1, "my")]), (1, 1))
    L[6] = (SQUARE, quad_of(0.5, 0.5, [(0, 0, "id"), (1, 0, "mx"), (0, 1, "my"), (1, 1, "r180")]), (1, 1))
    L[7] = (SQUARE, quad_of(0.5, 0.5, [(0, 0, "id"), (1, 0, "mx"), (0, 1, "my"), (1, 1, "r180")]), (1, 1))
    L[8] = (SQUARE, quad_of(0.5, 0.5, [(0, 0, "id"), (1, 0, "r90"), (1, 1, "r180"), (0, 1, "r270")]), (1, 1))
    L[9] = (TRI, triangle_square([(0, 0, "id"), (1, 0, "mx"), (0, 1, "my"), (1, 1, "r180")]), (1, 1))
    L[10] = (TRI, triangle_square([(0, 0, "id"), (1, 0, "mx"), (0, 1, "my"), (1, 1, "r180")]), (1, 1))
    L[11] = (TRI, triangle_square([(0, 0, "id"), (1, 0, "r90"), (0, 1, "r90"), (1, 1, "r180")]), (1, 1))
    strip = [(0, 0), (0, 1), (0.25, 1), (0.25, 0)]
    L[12] = (strip, [move(0, 0), compose(move(0.25, 0), mirror_x(0.125)), move(0.5, 0),
                     compose(move(0.75, 0), mirror_x(0.125))], (1, 1))
    # Hexagonal types: copies turned about a centre.
    c = (0.5, 0.5)
    tri = [(0.5, 0.5), (0.5 - 0.5 / S3 * 1.0, 0.0), (0.5 + 0.5 / S3 * 1.0, 0.0)]
    rh = [(0.5, 0.5), (0.5 - 0.25, 0.5 - 0.25 * S3), (0.5, 0.5 - 0.5 * S3 / 1.5), (0.5 + 0.25, 0.5 - 0.25 * S3)]
    kite = [(0.5, 0.5), (0.5, 0.05), (0.5 + 0.22, 0.12), (0.5 + 0.39, 0.28)]
    half = [(0.5, 0.5), (0.5, 0.05), (0.5 + 0.45 / S3, 0.05)]
    L[13] = (rh, hex_around(rh, 3, 120, c), None)
    L[14] = (tri, hex_around(tri, 6, 60, c, mirrored=True), None)
    L[15] = (kite, hex_around(kite, 6, 60, c, mirrored=True), None)
    L[16] = (kite, hex_around(kite, 6, 60, c), None)
    L[17] = (half, hex_around(half, 12, 30, c, mirrored=True), None)
    return L


def picture(cell, copies):
    inverses = [invert(t) for t in copies]
    pixels = [[FACE] * SIZE for _ in range(SIZE)]
    margin = 3
    span = SIZE - 2 * margin
    for py in range(margin, SIZE - margin):
        for px in range(margin, SIZE - margin):
            x = (px + 0.5 - margin) / span
            y = (py + 0.5 - margin) / span
            for inv in inverses:
                u, v = apply(inv, x, y)
                colour = motif(cell, u, v)
                if colour is not None:
                    pixels[py][px] = colour
                    break
    return pixels


def main():
    for n, (cell, copies, _) in sorted(layouts().items()):
        with open(os.path.join(HERE, "sym%02d.bmp" % n), "wb") as f:
            f.write(bmp(picture(cell, copies)))


if __name__ == "__main__":
    main()
