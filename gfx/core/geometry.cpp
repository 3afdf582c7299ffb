// Rectangles and points.
#include "geometry.h"

#include "image.h"

namespace {
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
}  // namespace

extern "C" {

// Returns 0 and writes nothing when rect is null, otherwise stores the four edges exactly as given
// (no ordering is enforced) and returns 1.
int RectSet(GfxRect* rect, int left, int top, int right, int bottom)
{
    if (!rect) return 0;
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
    return 1;
}

// Same argument order and result as RectSet, to which it passes straight through.
int RectSetLTRB(GfxRect* rect, int left, int top, int right, int bottom)
{
    return RectSet(rect, left, top, right, bottom);
}

// Covers the whole image with y upwards: a 4 x 3 image gives left 0, top 2, right 3, bottom 0; a
// zero-sized image gives right or top -1, which RectIsEmpty reports as empty.
int RectOfImage(GfxRect* rect, const GfxImage* image)
{
    if (!rect || !image) return 0;
    return RectSet(rect, 0, image->height - 1, image->width - 1, 0);
}

// Orders the edges so that left <= right and top >= bottom; out may be the same record as in,
// because the result is built in a local first.
int RectNormalize(GfxRect* out, const GfxRect* in)
{
    if (!out || !in) return 0;
    GfxRect r = {Min(in->left, in->right), Max(in->top, in->bottom), Max(in->left, in->right),
                 Min(in->top, in->bottom)};
    *out = r;
    return 1;
}

// A null rectangle counts as empty; a one-pixel rectangle (left == right, top == bottom) does not.
int RectIsEmpty(const GfxRect* rect)
{
    if (!rect) return 1;
    return rect->right < rect->left || rect->top < rect->bottom;
}

int RectEqual(const GfxRect* a, const GfxRect* b)
{
    if (!a || !b) return 0;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

int RectOffset(GfxRect* rect, int dx, int dy)
{
    if (!rect) return 0;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return 1;
}

// Moves each edge outwards by dx or dy, so the width grows by 2 dx and the height by 2 dy;
// negative values shrink it and can leave it empty.
int RectInflate(GfxRect* rect, int dx, int dy)
{
    if (!rect) return 0;
    rect->left -= dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom -= dy;
    return 1;
}

// out may be null to test for overlap alone; when given it receives the overlap even when that is
// empty, and the result is 1 only for a non-empty overlap.
int RectIntersect(GfxRect* out, const GfxRect* a, const GfxRect* b)
{
    if (!a || !b) return 0;
    GfxRect r = {Max(a->left, b->left), Min(a->top, b->top), Min(a->right, b->right),
                 Max(a->bottom, b->bottom)};
    if (out) *out = r;
    return !RectIsEmpty(&r);
}

int RectContainsPoint(const GfxRect* rect, const GfxPoint* p)
{
    if (!rect || !p) return 0;
    return rect->left <= p->x && p->x <= rect->right && rect->bottom <= p->y && p->y <= rect->top;
}

// The smallest rectangle holding all n points; 0 with out untouched when n <= 0 or either pointer
// is null.
int RectFromPoints(GfxRect* out, const GfxPoint* points, int n)
{
    if (!out || !points || n <= 0) return 0;
    GfxRect r = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < n; ++i) {
        r.left = Min(r.left, points[i].x);
        r.right = Max(r.right, points[i].x);
        r.top = Max(r.top, points[i].y);
        r.bottom = Min(r.bottom, points[i].y);
    }
    *out = r;
    return 1;
}

}  // extern "C"
