/*
 * affine.cpp - affine matrices, rotation about the centre and the span
 * table's edge rasteriser.
 */
#include "gfx/kernels/affine.h"

#include <math.h>

#include "gfx/core/geometry.h"

namespace {

/* Double to int32, truncating toward zero; out-of-range values saturate
   (a plain conversion would be undefined there). */
int32_t TruncToInt32(double v)
{
    // NaN is the only value unequal to itself, so it maps to 0. Values at or beyond either int32
    // bound saturate to that bound, and everything else truncates toward zero.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t Min32(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max32(int32_t a, int32_t b) { return a > b ? a : b; }

// Grows the touched range [rowLow, rowHigh] to take in y, clamped to the window rows. With window
// rows 0..9 and y = -5, rowLow becomes 0 while rowHigh stays -1, so the range still reads as none
// touched.
void TouchRow(SpanTable* t, int32_t y)
{
    t->rowLow = Max32(t->bottom, Min32(t->rowLow, y));
    t->rowHigh = Min32(t->top, Max32(t->rowHigh, y));
}

// y must lie in [bottom, top]: the pair index is formed in 64 bits and is not checked. Starting
// from the empty pair (right + 1, left - 1), the first x sets both ends, clamped to the window
// columns.
void WidenPair(SpanTable* t, int32_t y, int32_t x)
{
    int32_t* pair = t->spans + 2 * static_cast<int64_t>(y - t->bottom);
    pair[0] = Max32(t->left, Min32(pair[0], x));
    pair[1] = Min32(t->right, Max32(pair[1], x));
}

}  // namespace

extern "C" {

void AffineSet(AffineMatrix* m, double a, double b, double tx, double c, double d, double ty)
{
    m->a = a;
    m->b = b;
    m->tx = tx;
    m->c = c;
    m->d = d;
    m->ty = ty;
}

void AffineTranslate(AffineMatrix* m, double tx, double ty) { AffineSet(m, 1, 0, tx, 0, 1, ty); }

// With y up, a positive angle turns counter-clockwise: (1, 0) maps to (cos, sin).
void AffineRotate(AffineMatrix* m, double radians)
{
    const double s = sin(radians), c = cos(radians);
    AffineSet(m, c, -s, 0, s, c, 0);
}

int AffineRotateExact(AffineMatrix* m, int degrees)
{
    // Starts from the identity, so an angle that is not a quarter turn leaves the identity behind.
    AffineSet(m, 1, 0, 0, 0, 1, 0);
    switch (degrees) {
    case 0:
    case 360: return 1;
    case 90: AffineSet(m, 0, -1, 0, 1, 0, 0); return 1;
    case 180: AffineSet(m, -1, 0, 0, 0, -1, 0); return 1;
    case 270: AffineSet(m, 0, 1, 0, -1, 0, 0); return 1;
    default: return 0;
    }
}

// All six terms are computed before any store, which is what lets out alias A or B.
void AffineCompose(AffineMatrix* out, const AffineMatrix* A, const AffineMatrix* B)
{
    const double a = B->a * A->a + B->b * A->c;
    const double b = B->a * A->b + B->b * A->d;
    const double tx = B->a * A->tx + B->b * A->ty + B->tx;
    const double c = B->c * A->a + B->d * A->c;
    const double d = B->c * A->b + B->d * A->d;
    const double ty = B->c * A->tx + B->d * A->ty + B->ty;
    AffineSet(out, a, b, tx, c, d, ty);
}

void AffineApply(const AffineMatrix* m, double x, double y, double* outX, double* outY)
{
    *outX = (m->a * x + m->b * y) + m->tx;
    *outY = (m->c * x + m->d * y) + m->ty;
}

void AffineRotateAboutCentre(int* outW, int* outH, AffineMatrix* m, int w, int h, int degrees,
                             int keepSize)
{
    // C++ keeps the sign of the remainder, so -90 stays -90; it matches no exact case and takes
    // the sine/cosine path. The factor applied there is pi/180.
    const int angle = degrees % 360;
    // Integer halves: an odd size truncates, e.g. w = 5 gives hw = 2.
    const int hw = w / 2, hh = h / 2;
    if (!AffineRotateExact(m, angle)) AffineRotate(m, angle * 3.14159265 * 0.005555555555555556);

    AffineMatrix shift;
    AffineTranslate(&shift, -hw, -hh);
    // m becomes the rotation applied after the shift, so the centre sits at the origin while the
    // image turns.
    AffineCompose(m, &shift, m);

    AffineMatrix closing;
    if (keepSize) {
        *outW = w;
        *outH = h;
        AffineTranslate(&closing, hw, hh);
    } else {
        // Turn w = 4, h = 2 by 90: the grown, shifted and turned corners truncate to (1,-2),
        // (0,-2), (0,1), (1,1). Their bounding box spans columns 0..1 and rows -2..1, giving outW
        // 2 and outH 4.
        GfxRect source = {0, h - 1, w - 1, 0};
        GfxPoint corners[4];
        AffineMapRectCorners(corners, &source, m);
        GfxRect box;
        RectFromPoints(&box, corners, 4);
        *outW = box.right - box.left + 1;
        *outH = box.top - box.bottom + 1;
        AffineTranslate(&closing, -static_cast<double>(box.left), -static_cast<double>(box.bottom));
    }
    // The closing translation is composed last, so it applies after the rotation and moves the
    // box's lower-left corner to (0, 0).
    AffineCompose(m, m, &closing);
}

void AffineMapRectCorners(GfxPoint out[4], const GfxRect* rect, const AffineMatrix* m)
{
    const double l = rect->left - 0.9, r = rect->right + 0.9;
    const double b = rect->bottom - 0.9, t = rect->top + 0.9;
    const double xs[4] = {l, l, r, r};
    const double ys[4] = {b, t, t, b};
    // The corners go l-b, l-t, r-t, r-b, so consecutive points, and the last with the first, trace
    // the rectangle's outline.
    for (int i = 0; i < 4; ++i) {
        double x, y;
        AffineApply(m, xs[i], ys[i], &x, &y);
        out[i].x = TruncToInt32(x);
        out[i].y = TruncToInt32(y);
    }
}

void SpanTableInit(SpanTable* t, const GfxRect* window, int32_t* pairs)
{
    t->left = window->left;
    t->right = window->right;
    t->bottom = window->bottom;
    t->top = window->top;
    // rowLow > rowHigh and each pair's lo > hi mark the table as untouched and every span as
    // empty.
    t->rowLow = t->top + 1;
    t->rowHigh = t->bottom - 1;
    t->rowCount = t->top - t->bottom + 1;
    t->spans = pairs;
    for (int32_t i = 0; i < t->rowCount; ++i) {
        pairs[2 * i] = t->right + 1;
        pairs[2 * i + 1] = t->left - 1;
    }
}

void SpanTableAddEdge(SpanTable* t, GfxPoint P, GfxPoint Q)
{
    // The endpoint rows are recorded even when the edge is clipped; they are clamped to the
    // window.
    TouchRow(t, P.y);
    TouchRow(t, Q.y);
    // A horizontal edge widens only its own row, and only when that row lies in the window.
    if (P.y == Q.y) {
        if (P.y < t->bottom || P.y > t->top) return;
        WidenPair(t, P.y, P.x);
        WidenPair(t, P.y, Q.x);
        return;
    }
    // For window rows 0..9 and an edge over rows 12..15, yFrom = 10 and yTo = 9, so no row is
    // visited.
    const int32_t yFrom = Max32(t->bottom, Min32(Min32(P.y, Q.y), t->top + 1));
    const int32_t yTo = Min32(t->top, Max32(Max32(P.y, Q.y), t->bottom - 1));
    // 32-bit product and truncating division, as the outline is rasterised;
    // wrapping arithmetic keeps extreme (off-window) corners defined.
    const uint32_t dx = static_cast<uint32_t>(Q.x) - static_cast<uint32_t>(P.x);
    const int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(Q.y) - static_cast<uint32_t>(P.y));
    for (int32_t y = yFrom; y <= yTo; ++y) {
        const int32_t prod =
            static_cast<int32_t>((static_cast<uint32_t>(y) - static_cast<uint32_t>(P.y)) * dx);
        // dy cannot be 0 here because P.y != Q.y. INT32_MIN / -1 would overflow, so that quotient
        // is taken as INT32_MIN. For P = (0,0), Q = (4,8) and y = 3: prod 12, step 1 (1.5
        // truncated), x = 1.
        int32_t step = (dy == -1 && prod == INT32_MIN) ? prod : prod / dy;
        const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(P.x) + static_cast<uint32_t>(step));
        WidenPair(t, y, x);
    }
}

}  // extern "C"
