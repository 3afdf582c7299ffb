// Ornavel's tile outline geometry (see ornoutline.h).
#include "filters/ornoutline.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "filters/fixedpt.h"

namespace {

int32_t RoundHalfUp(double v) { return int32_t(v + 0.5); }

// Rounds halves away from zero: 2.5 gives 3, -2.5 gives -3, -2.4 gives -2.
int32_t RoundAway(double v) { return int32_t(v < 0 ? v - 0.5 : v + 0.5); }

// Appends the first point again after the listed ones so the outline is closed, so the count is
// one more than the list length, e.g. 5 for four corners.
void SetPoints(OrnavelPoint* out, std::initializer_list<OrnavelPoint> points, uint32_t* count) {
    uint32_t n = 0;
    for (const OrnavelPoint& p : points) out[n++] = p;
    out[n++] = out[0];
    *count = n;
}

// Handle indices into the outline's points, with -1 ending the list; the third entry is always -1,
// so OutlineHitTest tests two at most.
void SetHandles(int32_t handles[3], int32_t first, int32_t second = -1) {
    handles[0] = first;
    handles[1] = second;
    handles[2] = -1;
}

}  // namespace

// Returns 0 for a type outside 1 to 17, leaving every output untouched; otherwise it returns 1.
int OutlineForType(int type, int32_t x, int32_t y, int32_t width, int32_t height, int32_t shear,
                   OrnavelPoint points[kOutlineMaxPoints], int32_t handles[3], uint32_t* count,
                   const OrnavelRect& limit) {
    if (type < 1 || type > 17) return 0;
    const int32_t left = std::max(x, limit.left);
    // Width and height are raised to kOutlineLeastSide before the far sides are clipped to the
    // limit; after the minus ones, right and bottom are inclusive pixel coordinates.
    int32_t right = std::min(x + std::max(width, kOutlineLeastSide), limit.right);
    const int32_t top = std::max(y, limit.top);
    const int32_t bottom = std::min(y + std::max(height, kOutlineLeastSide), limit.bottom) - 1;
    // m is the span from left to the last column and t the span from top to the limit's last row;
    // inside(b) says whether a shape b tall stays above the limit's bottom.
    int32_t m = right - left - 1;
    const int32_t t = limit.bottom - top - 1;
    right -= 1;
    const auto inside = [&](int32_t b) { return top + b < limit.bottom; };
    switch (type) {
    case 1: {
        const int32_t e = shear;
        // Either way the parallelogram stays within left..right, with both horizontal sides m -
        // |e| long: left 10, m 39 and e -5 give a top of 10..44 and a bottom of 15..49.
        if (e <= 0)
            SetPoints(points, {{left, top}, {left - e, bottom}, {right, bottom}, {right + e, top}}, count);
        else
            SetPoints(points, {{left + e, top}, {left, bottom}, {left + m - e, bottom}, {left + m, top}}, count);
        // Handles 1 and 3 are the bottom-left and top-right corners.
        SetHandles(handles, 1, 3);
        break;
    }
    case 2: case 9: case 10: case 11: case 8: {
        // Only the width sets the size, and the height matters only through the limit: when a side
        // of m would pass it, t is used instead.
        const int32_t s = inside(m) ? m : t;
        if (type == 8)
            SetPoints(points, {{left, top}, {left, top + s}, {left + s, top + s}, {left + s, top}}, count);
        else
            SetPoints(points, {{left, top}, {left, top + s}, {left + s, top + s}}, count);
        SetHandles(handles, 2);
        break;
    }
    case 3: case 4: case 5: case 6: case 7: case 12:
        SetPoints(points, {{left, top}, {left, bottom}, {right, bottom}, {right, top}}, count);
        SetHandles(handles, 2);
        break;
    case 13: {
        // The height is m times 0.5773503, rounded, unless the limit fixes it at t and the width
        // is derived from it. m 60 gives b 35, c 60 and d 40, so the points from the top-left are
        // (0,0), (20,35), (60,35), (40,0).
        int32_t b = RoundHalfUp(m * 0.5773503);
        int32_t c = m;
        if (!inside(b)) {
            c = RoundHalfUp(t * 1.7320507151377595);
            b = t;
        }
        const int32_t d = RoundHalfUp(c * 0.6666666666666666);
        SetPoints(points, {{left, top}, {left + d / 2, top + b}, {left + c, top + b}, {left + d, top}}, count);
        SetHandles(handles, 3);
        break;
    }
    case 14: {
        // Truncated, unlike type 13: m 100 gives b 86 and an apex at (50,86).
        int32_t b = int32_t(m * 0.8660254);
        int32_t c = m;
        if (!inside(b)) {
            c = int32_t(t * 1.1547005434251698);
            b = t;
        }
        SetPoints(points, {{left, top}, {left + c / 2, top + b}, {left + c, top}}, count);
        SetHandles(handles, 2);
        break;
    }
    case 15: case 16: {
        // On the fallback, m itself is replaced. m 60 gives b 69 and the points (0,0), (0,69),
        // (40,69), (60,34); handle 3 is the last of these.
        int32_t b = int32_t(m * 1.1547005333333331);
        if (!inside(b)) {
            m = int32_t(t * 0.8660254075688774);
            b = t;
        }
        SetPoints(points, {{left, top}, {left, top + b}, {left + m * 4 / 6, top + b}, {left + m, top + b / 2}}, count);
        SetHandles(handles, 3);
        break;
    }
    case 17: {
        // m 20 gives b 34 and the points (0,0), (0,34), (20,34).
        int32_t b = int32_t(m * 1.7320508);
        int32_t c = m;
        if (!inside(b)) {
            c = int32_t(t * 0.5773502717125849);
            b = t;
        }
        SetPoints(points, {{left, top}, {left, top + b}, {left + c, top + b}}, count);
        SetHandles(handles, 2);
        break;
    }
    }
    return 1;
}

// Half-open: right and bottom are one past the largest coordinate, so x from 10 to 49 gives left
// 10 and right 50; the closing duplicate point changes nothing.
OrnavelRect OutlineBounds(const OrnavelPoint* points, uint32_t count) {
    if (count == 0) return OrnavelRect{0, 0, 0, 0};
    OrnavelRect r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (uint32_t i = 1; i < count; ++i) {
        r.left = std::min(r.left, points[i].x);
        r.top = std::min(r.top, points[i].y);
        r.right = std::max(r.right, points[i].x);
        r.bottom = std::max(r.bottom, points[i].y);
    }
    r.right += 1;
    r.bottom += 1;
    return r;
}

int OutlineHitTest(OrnavelPoint point, const OrnavelPoint* points, const int32_t* handles, uint32_t count) {
    // Handles are tested first, each as a half-open square 2*kOutlineHandleHalf wide centred on
    // its point; a hit returns that handle's point index.
    for (int i = 0; i < 3 && handles[i] >= 0; ++i) {
        if (uint32_t(handles[i]) >= count) break;
        const OrnavelPoint& h = points[handles[i]];
        if (point.x >= h.x - kOutlineHandleHalf && point.x < h.x + kOutlineHandleHalf &&
            point.y >= h.y - kOutlineHandleHalf && point.y < h.y + kOutlineHandleHalf)
            return handles[i];
    }
    // Alternate filling, sampled at the pixel's centre.
    const double px = point.x + 0.5, py = point.y + 0.5;
    bool in = false;
    // Counts even-odd crossings along a rightward ray. j starts at the closing duplicate, so the
    // first edge has zero length. Edges with equal y fail the straddle test, which keeps the
    // division off zero, and sampling at .5 keeps vertices off the scan line.
    for (uint32_t i = 0, j = count ? count - 1 : 0; i < count; j = i++) {
        const OrnavelPoint& a = points[i];
        const OrnavelPoint& b = points[j];
        if ((a.y > py) != (b.y > py)) {
            const double cx = a.x + (py - a.y) * double(b.x - a.x) / double(b.y - a.y);
            if (px < cx) in = !in;
        }
    }
    return in ? kOutlineInside : kOutlineOutside;
}

void OutlineMove(OrnavelPoint* delta, OrnavelPoint* points, uint32_t count, const OrnavelRect& limit) {
    const OrnavelRect o = OutlineBounds(points, count);
    // The delta is clamped and written back so the caller learns the actual move: with right 90
    // and limit 100, a delta of 15 becomes 10. Only one side is corrected per axis, with right and
    // top checked first.
    if (o.right + delta->x > limit.right)
        delta->x = limit.right - o.right;
    else if (o.left + delta->x < limit.left)
        delta->x = limit.left - o.left;
    if (o.top + delta->y < limit.top)
        delta->y = limit.top - o.top;
    else if (o.bottom + delta->y > limit.bottom)
        delta->y = limit.bottom - o.bottom;
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x += delta->x;
        points[i].y += delta->y;
    }
}

void OutlineDragHandle(int type, OrnavelPoint delta, OrnavelPoint points[kOutlineMaxPoints], int32_t handles[3],
                       uint32_t* count, int handle, const OrnavelRect& limit, bool controlDown) {
    OrnavelPoint* p = points;
    const int32_t lastX = limit.right - 1, lastY = limit.bottom - 1;  // the last pixel the outline may use
    // Only points 2 and 3 change, so the closing copy of point 0 stays valid. Left 10, top-right
    // 50, slant -5 and delta 60 with last column 99 give p3 110 and over 11, so p3 becomes 99 and
    // p2 94.
    if (type == 1 && handle == 3) {
        // Width: the right side moves; never narrower than the shear or 10, never past the limit.
        const int32_t slant = p[2].x - p[3].x;
        p[3].x += delta.x;
        const int32_t least = std::max(abs(p[0].x - p[1].x), int32_t(kOutlineLeastSide));
        if (p[3].x - p[0].x < least) p[3].x = p[0].x + least;
        const int32_t over = std::max(p[3].x, p[3].x + slant) - lastX;
        if (over > 0) p[3].x -= over;
        p[2].x = p[3].x + slant;
        return;
    }
    // The shear is kept within plus or minus the width of p0 and the height at least
    // kOutlineLeastSide; the shear bounds run last, so they take priority over the limit checks.
    if (type == 1 && !controlDown) {
        // Shear and height: the bottom side moves as a whole.
        const int32_t width = p[3].x - p[0].x;
        p[1].x += delta.x;
        p[1].y += delta.y;
        if (p[1].x < limit.left) p[1].x = limit.left;
        if (p[1].x + width > lastX) p[1].x = lastX - width;
        if (p[1].x - p[0].x > width) p[1].x = p[0].x + width;
        if (p[0].x - p[1].x > width) p[1].x = p[0].x - width;
        p[1].y = std::max(p[1].y, p[0].y + kOutlineLeastSide);
        p[1].y = std::min(p[1].y, lastY);
        p[2].x = p[1].x + width;
        p[2].y = p[1].y;
        return;
    }
    // The remaining cases rebuild from the bounds with shear 0, so a control-dragged type 1
    // becomes a rectangle with its left side moved. Other types move the right side, and delta.y
    // changes only the types whose height OutlineForType uses (1, 3 to 7, 12). The handle is not
    // consulted.
    OrnavelRect box = OutlineBounds(points, *count);
    if (type == 1)
        box.left += delta.x;
    else
        box.right += delta.x;
    box.bottom += delta.y;
    OutlineForType(type, box.left, box.top, box.right - box.left, box.bottom - box.top, 0, points, handles, count,
                   limit);
}

// The pixel distance a 100 percent feather spans, which is 0 for types 7, 10, 14 and 17. fabs
// turns a small shape's negative extent positive: side 1 in type 3 gives 1.
double FeatherExtent(int type, int32_t w, int32_t h, int32_t shear) {
    double extent = 0;
    switch (type) {
    case 1: {
        if (h <= 0) return 0;
        // cos(atan(r)) = 1 / sqrt(1 + r^2), r = |shear| / height, all in 16.16.
        const Fix ratio = FixDiv(FixFromInt(abs(shear)), FixFromInt(h));
        const Fix cosine = FixRecip(FixSqrt(kFixOne + FixMul(ratio, ratio)));
        const double half = FixMul(FixFromInt(w) / 2, cosine) / 65536.0;
        extent = std::min(half, h / 2.0);
        break;
    }
    case 2: case 9: case 11:
        // Width 100 gives 29.29.
        extent = w * 0.2928932;
        break;
    case 3: case 4: case 5: case 6: case 12:
        // Halves by integer division: 41 by 30 gives 14.
        extent = std::min(w, h) / 2 - 1;
        break;
    case 8:
        extent = w / 2 - 1;
        break;
    case 13:
        // Uses the height: 35 gives min(17, 17.5) - 1 = 16.
        extent = std::min(double(h / 2), h * 0.57735025 * 0.8660254) - 1;
        break;
    case 15: case 16: {
        // a/(a + 2b) divides in double because b is a double. Width 60 gives a 80, b 69.28 and an
        // extent of about 24.36.
        const int32_t a = (w * 4) / 3;
        const double b = a * 0.8660254;
        if (a + 2 * b == 0 || a == 0) return 0;
        extent = b - 2 * b * (b * (a / (a + 2 * b)) / a) - 1;
        break;
    }
    default:
        extent = 0;
    }
    return fabs(extent);
}

int32_t FeatherPixels(int type, int32_t percent, int32_t width, int32_t height, int32_t shear) {
    const double extent = FeatherExtent(type, width, height, shear);
    // Returns -1 for a shape with no extent, otherwise the percent of it, truncated: 50 percent of
    // 15 gives 7.
    if (fabs(extent) < 0.00001) return -1;
    return int32_t(percent * extent * 0.01);
}

int32_t FeatherClamp(int type, int32_t* feather, int32_t shear, const OrnavelRect& o, const OrnavelRect& l) {
    const int32_t c = *feather;
    // Lowers the feather so the outline grown by it stays inside l, returning -1 when nothing had
    // to change. Feather 10 with right 95 and limit 100 gives 5, and with extent 15 the returned
    // percent is 33.
    int32_t d = c;
    if (o.right + c > l.right) d = std::min(d, l.right - o.right);
    if (o.left - c < l.left) d = std::min(d, o.left - l.left);
    if (o.bottom + c > l.bottom) d = std::min(d, l.bottom - o.bottom);
    if (o.top - c < l.top) d = std::min(d, o.top - l.top);
    if (d == c) return -1;
    d = std::max(d, int32_t(0));
    *feather = d;
    const double extent = FeatherExtent(type, o.right - o.left, o.bottom - o.top, shear);
    if (extent < 0.00001) return 0;
    return int32_t(d / extent * 100);
}

int OutlineFeatherBorder(int type, const OrnavelPoint* p, uint32_t count, int32_t shear, int32_t* percent,
                         int32_t* feather, const OrnavelRect& picture, FeatherBorder* border) {
    border->cornerCount = 0;
    const OrnavelRect o = OutlineBounds(p, count);
    int32_t f = FeatherPixels(type, *percent, o.right - o.left, o.bottom - o.top, shear);
    // With no feather, the feather is reported as 0 and no corners are made.
    if (f <= 0) {
        *feather = 0;
        return 0;
    }
    const int32_t lowered = FeatherClamp(type, &f, shear, o, picture);
    // The caller's percent follows the clamped feather.
    if (lowered >= 0) *percent = lowered;
    *feather = f;
    if (f <= 0) return 0;

    // Each edge Pi Pi+1 as the line b x - a y = c, moved outward by the feather.
    const uint32_t lines = count >= 2 ? count - 1 : 0;
    double a[kOutlineMaxPoints], b[kOutlineMaxPoints], c[kOutlineMaxPoints];
    for (uint32_t i = 0; i < lines; ++i) {
        a[i] = double(p[i + 1].x) - p[i].x;
        b[i] = double(p[i + 1].y) - p[i].y;
        // c holds the line through both points (y1 x0 - y0 x1) minus f times the edge length,
        // which shifts the line f pixels along (-b, a)/len, the same direction the parallel
        // fallback uses.
        c[i] = double(p[i + 1].y) * p[i].x - double(p[i].y) * p[i + 1].x - f * sqrt(a[i] * a[i] + b[i] * b[i]);
    }
    for (uint32_t i = 0; i < lines; ++i) {
        // Corner i is where edge i meets the next edge, with the last wrapping to the first,
        // solved by Cramer's rule. For the square (0,0),(0,10),(10,10),(10,0) with f 2, edge 0
        // becomes x = -2, edge 1 becomes y = 12, and the corner is (-2,12).
        const uint32_t j = (i + 1) % lines;
        const double det = a[i] * b[j] - a[j] * b[i];
        double x = 0, y = 0;
        bool met = fabs(det) >= 0.00001;
        if (met) {
            x = (a[i] * c[j] - a[j] * c[i]) / det;
            y = (b[i] * c[j] - b[j] * c[i]) / det;
            // Points beyond ±32767, which come from near-parallel edges, also take the fallback.
            met = fabs(x) <= 32767 && fabs(y) <= 32767;
        }
        if (!met) {
            // Parallel (or nearly) lines: the shared corner moved outward along the first line's normal.
            const double len = sqrt(a[i] * a[i] + b[i] * b[i]);
            const OrnavelPoint& corner = p[(i + 1) % count];
            x = corner.x;
            y = corner.y;
            if (len > 0) {
                x += f * -b[i] / len;
                y += f * a[i] / len;
            }
        }
        border->corners[border->cornerCount++] = OrnavelPoint{RoundAway(x), RoundAway(y)};
    }
    // The clip is the bounds grown by f on each side.
    border->clip = OrnavelRect{o.left - f, o.top - f, o.right + f, o.bottom + f};
    // Returns 1 only with at least three corners.
    return border->cornerCount >= 3 ? 1 : 0;
}

// The picture shrunk by the feather on each side, and by one more at left and top; a negative
// feather counts as 0. Picture 0,0,200,100 with feather 5 gives 6,6,195,95.
OrnavelRect OutlineLimitFor(const OrnavelRect& picture, int32_t feather) {
    const int32_t f = std::max(feather, int32_t(0));
    return OrnavelRect{picture.left + f + 1, picture.top + f + 1, picture.right - f, picture.bottom - f};
}
