// Fountain shapes: how linear, radial, two rectangular and conical fountains give each pixel
// its ramp index.  Set-ups do the trigonometry and build the tables; per pixel there are only
// additions, comparisons and table lookups (and, for the conical shape, one division).
#include "fountain.h"

#include "qheap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kRadiansPerDegree = 0.017453292522222223;
constexpr double kAtanUnits = 3666.929888358467;   // 11,520 units per half turn
constexpr int kQuarter = FOUNTAIN_CIRCLE / 4;      // 5760
// This caps clip width, clip height and scaled radius; a set-up that would need more returns 0
// without allocating.
constexpr int64_t kMostTableEntries = int64_t{1} << 26;

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Returns the floor of the square root. The double estimate is corrected down and then up until r²
// ≤ q < (r + 1)², and q ≤ 0 gives 0.
int64_t ISqrt(int64_t q)
{
    if (q <= 0) return 0;
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
    while (r > 0 && r * r > q) --r;
    while ((r + 1) * (r + 1) <= q) ++r;
    return r;
}

int32_t ClampInt(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v)); }

// Frees all four tables and clears the pointers. It is installed as finish before the rectangular
// and conical set-ups allocate, so it is in place to release tables left by a failed set-up.
void FreeTables(FountainState* s)
{
    QHeapFree(s->distances);
    QHeapFree(s->columns);
    QHeapFree(s->rows);
    QHeapFree(s->directions);
    s->distances = nullptr;
    s->columns = s->rows = nullptr;
    s->directions = nullptr;
}

// Clip bounds are inclusive and y grows upwards; 64-bit arithmetic keeps the difference from
// overflowing.
int64_t ClipWidth(const FountainState* s) { return static_cast<int64_t>(s->clip.right) - s->clip.left + 1; }
int64_t ClipHeight(const FountainState* s) { return static_cast<int64_t>(s->clip.top) - s->clip.bottom + 1; }

/* ---- linear ------------------------------------------------------------------------------ */

bool SineQuadrant(int angle) { return (angle >= 1 && angle <= 89) || (angle >= 181 && angle <= 269); }

// Computes the row's share of the ramp position: its row distance from yRef times dy, on top of
// the start offset. LinearSpan adds the column share.
void LinearRowStart(FountainState* s, int y)
{
    s->rowValue = s->offset + static_cast<double>(Abs64(static_cast<int64_t>(y) - s->yRef)) * s->dy;
}

// The position steps by dx per pixel and is truncated to an index clamped to 0..rampLength-1. With
// rowValue 1.2, dx 0.5 and x two columns right of fill.left, the values 2.2, 2.7 and 3.2 give
// indices 2, 2 and 3.
void LinearSpan(FountainState* s, int x, int count)
{
    const double dx = s->dx;
    const double last = s->rampLength - 1;
    double v = s->rowValue + static_cast<double>(static_cast<int64_t>(x) - s->fill.left) * dx;
    uint16_t* out = s->indexRow;
    for (int i = 0; i < count; ++i, v += dx)
        out[i] = static_cast<uint16_t>(v <= 0 ? 0 : (v >= last ? last : static_cast<int>(v)));
}

/* ---- radial ------------------------------------------------------------------------------ */

void RadialRowStart(FountainState* s, int y)
{
    // Every span of the row reuses this term, m²·dy².
    const int64_t m = s->multiplier, dy = static_cast<int64_t>(y) - s->centreY;
    s->rowTerm = m * m * dy * dy;
}

// q is m² times the squared distance, so its floor root i counts 1/m-pixel steps from the centre
// and indexes distances. Pixels past the table take its last entry.
void RadialSpan(FountainState* s, int x, int count)
{
    const int64_t m2 = static_cast<int64_t>(s->multiplier) * s->multiplier;
    const int64_t last = s->scaledRadius - 1;
    const uint16_t* d = s->distances;
    int64_t dx = static_cast<int64_t>(x) - s->centreX;
    int64_t q = m2 * dx * dx + s->rowTerm;
    // With m = 2 and dx = 3 the step is 4·7 = 28, that is 4·16 − 4·9, and it grows by 2m² each
    // pixel.
    int64_t step = m2 * (2 * dx + 1);   // q of the next pixel minus q of this one
    int64_t i = ISqrt(q);
    uint16_t* out = s->indexRow;
    if (m2 == 1) {
        // The root moves by at most one a pixel: follow it.
        for (int p = 0; p < count; ++p) {
            out[p] = d[i < last ? i : last];
            q += step;
            step += 2;
            while ((i + 1) * (i + 1) <= q) ++i;
            while (i * i > q) --i;
        }
        return;
    }
    // Anti-aliased, the root moves by up to m a pixel: take it afresh, exactly (q < 2^53).
    for (int p = 0; p < count; ++p) {
        out[p] = d[i < last ? i : last];
        q += step;
        step += 2 * m2;
        i = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
        if (i * i > q)
            --i;
        else if ((i + 1) * (i + 1) <= q)
            ++i;
    }
}

/* ---- rectangular ---------------------------------------------------------------------------- */

// Reaches of the fitted shape on one axis: towards the low and the high side.
void FittedReaches(int64_t centre, int64_t size, int64_t* low, int64_t* high)
{
    // Reaches divide in FittedRowStart and in the column and row tables, so a zero reach becomes
    // 1. With centre 3 in size 10 the reaches are 3 and 6.
    if (centre < 0) {
        *low = 0;
        *high = size - centre;
    } else if (centre >= size) {
        *low = centre;
        *high = 0;
    } else {
        *low = centre;
        *high = size - centre - 1;
    }
    if (*low == 0) *low = 1;
    if (*high == 0) *high = 1;
}

// Half extent of the similar shape on one axis: the distance to the farther side.
int64_t SimilarHalf(int64_t centre, int64_t size)
{
    // With size 10, centre 3 gives 6 and centre 7 gives 7; zero becomes 1 because the half extent
    // is a divisor.
    int64_t h;
    if (centre < 0)
        h = size - centre;
    else if (centre >= size)
        h = centre;
    else
        h = centre < size / 2 ? size - centre - 1 : centre;
    return h == 0 ? 1 : h;
}

// Outside the band between the row's two diagonals the column index applies, inside it the row
// index, and on a band edge the smaller of the two. column is offset from clip.left, so x must lie
// in the clip.
void RectSpan(FountainState* s, int x, int count)
{
    const int32_t* column = s->columns + (static_cast<int64_t>(x) - s->clip.left);
    const int32_t row = s->rowIndex;
    const int64_t x0 = s->bandLeft, x1 = s->bandRight;
    uint16_t* out = s->indexRow;
    for (int i = 0; i < count; ++i) {
        const int64_t p = static_cast<int64_t>(x) + i;
        const int32_t c = column[i];
        int32_t v;
        if (p < x0 || p > x1)
            v = c;
        else if (p == x0 || p == x1)
            v = c < row ? c : row;
        else
            v = row;
        out[i] = static_cast<uint16_t>(v);
    }
}

// The band edges are where this row meets the lines from the fill's corners to the centre. Above
// the centre, reach d scales the distance from the top; otherwise, reach c scales the distance
// from the bottom. The divisions truncate.
void FittedRowStart(FountainState* s, int y)
{
    const int64_t a = s->reach[0], b = s->reach[1], c = s->reach[2], d = s->reach[3];
    const int64_t yy = y;
    if (yy > s->centreY) {
        s->bandLeft = (s->fill.top - yy) * a / d + s->fill.left;
        s->bandRight = (yy - s->centreY) * b / d + s->centreX;
    } else {
        s->bandLeft = (yy - s->fill.bottom) * a / c + s->fill.left;
        s->bandRight = (s->centreY - yy) * b / c + s->centreX;
    }
    s->rowIndex = s->rows[yy - s->clip.bottom];
}

// The half width grows with distance from the centre by reach[0]/reach[1]. With 6 and 3, a row two
// away gives k = 4.
void SimilarRowStart(FountainState* s, int y)
{
    const int64_t k = Abs64(static_cast<int64_t>(y) - s->centreY) * s->reach[0] / s->reach[1];
    s->bandLeft = s->centreX - k;
    s->bandRight = s->centreX + k;
    s->rowIndex = s->rows[static_cast<int64_t>(y) - s->clip.bottom];
}

// Allocates one int32 per clip column and per clip row. It returns false if either allocation
// fails, and a successful one stays for FreeTables.
bool AllocRectTables(FountainState* s)
{
    const int64_t w = ClipWidth(s), h = ClipHeight(s);
    if (w > kMostTableEntries || h > kMostTableEntries) return false;
    s->columns = static_cast<int32_t*>(QHeapAlloc(static_cast<size_t>(w) * sizeof(int32_t), 0));
    s->rows = static_cast<int32_t*>(QHeapAlloc(static_cast<size_t>(h) * sizeof(int32_t), 0));
    return s->columns && s->rows;
}

/* ---- conical ------------------------------------------------------------------------------- */

void ConicalRowStart(FountainState* s, int y) { s->rowDy = y - s->centreY; }

void ConicalSpan(FountainState* s, int x, int count)
{
    const uint16_t* q = s->directions;
    const int64_t dy = s->rowDy;
    int64_t dx = static_cast<int64_t>(x) - s->centreX;
    uint16_t* out = s->indexRow;
    for (int i = 0; i < count; ++i, ++dx) out[i] = q[FountainDirection(dx, dy)];
}

// Anti-aliased: each pixel the mean ramp colour over the arc of directions it covers.
void ConicalSmoothSpan(FountainState* s, int x, int count)
{
    const uint16_t* q = s->directions;
    const uint8_t* ramp = s->ramp;
    const int bytes = s->rampBytes;
    const int64_t n = s->rampLength;
    const int64_t perStep = 4 * FOUNTAIN_CIRCLE / n;
    const int64_t dy = s->rowDy;
    int64_t dx = static_cast<int64_t>(x) - s->centreX;
    uint8_t* out = s->colourOut;
    for (int i = 0; i < count; ++i, ++dx, out += bytes) {
        int64_t start, delta;
        // The centre pixel covers every direction.
        if (dx == 0 && dy == 0) {
            start = 0;
            delta = FOUNTAIN_CIRCLE - 1;
        } else {
            int64_t d1, d2;
            // Doubled coordinates put the pixel's edge midpoints on integers. A mostly horizontal
            // offset spans the lower and upper edges; otherwise the arc spans the left and right
            // edges.
            if (Abs64(dx) >= Abs64(dy)) {
                d1 = FountainDirection(2 * dx, 2 * dy - 1);
                d2 = FountainDirection(2 * dx, 2 * dy + 1);
            } else {
                d1 = FountainDirection(2 * dx - 1, 2 * dy);
                d2 = FountainDirection(2 * dx + 1, 2 * dy);
            }
            if (d1 > d2) std::swap(d1, d2);
            if (d2 - d1 > FOUNTAIN_HALF_TURN) {
                // The arc runs through direction 0: from d2 round to d1.
                start = d2;
                delta = FOUNTAIN_CIRCLE - d2 + d1;
            } else {
                start = d1;
                delta = d2 - d1;
            }
        }
        // Ramp entries sit four bytes apart whatever rampBytes is, and the modulo wraps arcs
        // through direction 0.
        auto entry = [&](int64_t t) { return ramp + 4 * static_cast<size_t>(q[(start + t) % FOUNTAIN_CIRCLE]); };
        int sum[4] = {0, 0, 0, 0};
        int64_t samples = 0;
        auto add = [&](const uint8_t* e) {
            for (int b = 0; b < bytes; ++b) sum[b] += e[b];
            ++samples;
        };
        // Arcs under 32 sample every direction, or copy one entry when both ends share it. Arcs of
        // at least perStep take delta·n/FOUNTAIN_CIRCLE samples, and the rest take 16. With n =
        // 256, perStep is 4·23040/256 = 360, and an arc of 720 takes 8 samples.
        if (delta < 32) {
            const uint8_t* first = entry(0);
            if (first == entry(delta)) {
                std::memcpy(out, first, static_cast<size_t>(bytes));
                continue;
            }
            for (int64_t t = 0; t <= delta; ++t) add(entry(t));
        } else if (delta >= perStep) {
            const int64_t k = delta * n / FOUNTAIN_CIRCLE;
            for (int64_t j = 0; j < k; ++j) add(entry(j * delta / k));
        } else {
            for (int64_t j = 0; j < 16; ++j) add(entry(j * delta / 16));
        }
        // The mean truncates, and every branch adds at least one sample.
        for (int b = 0; b < bytes; ++b) out[b] = static_cast<uint8_t>(sum[b] / samples);
    }
}

}  // namespace

extern "C" {

// Holds atan(i/2048) in direction units. As a function-local static it is built on the first call,
// and C++ runs that initialisation once even under concurrent first calls.
const uint16_t* FountainArctangents(void)
{
    struct Table {
        uint16_t a[FOUNTAIN_ATAN_SIZE];
        Table()
        {
            for (int i = 0; i < FOUNTAIN_ATAN_SIZE; ++i)
                a[i] = static_cast<uint16_t>(std::atan(i / 2048.0) * kAtanUnits);
        }
    };
    static const Table table;   // built once, on first use
    return table.a;
}

// Gives the angle from +x towards +y, with FOUNTAIN_CIRCLE as a full turn. The smaller-over-larger
// ratio times 2048 indexes the table, steep vectors take a quarter minus the table value, and the
// signs pick the quadrant. (3000, −1) indexes entry 0 and returns FOUNTAIN_CIRCLE itself, and (0,
// 0) returns 3·kQuarter.
int FountainDirection(int64_t dx, int64_t dy)
{
    if (dx == 0) return dy > 0 ? kQuarter : 3 * kQuarter;
    const uint16_t* a = FountainArctangents();
    const int64_t adx = Abs64(dx), ady = Abs64(dy);
    const int e = adx >= ady ? a[ady * 2048 / adx] : kQuarter - a[adx * 2048 / ady];
    if (dx > 0) return dy >= 0 ? e : FOUNTAIN_CIRCLE - e;
    return dy >= 0 ? FOUNTAIN_HALF_TURN - e : e + FOUNTAIN_HALF_TURN;
}

int FountainLinearSetup(FountainState* s)
{
    const int theta = s->angle;
    const double W = s->width, H = s->height;
    const double rad = theta * kRadiansPerDegree;
    const int phi = theta % 90;
    const double phiRad = phi * kRadiansPerDegree;
    double signedLength;
    if (theta == 0 || theta == 180)
        signedLength = W;
    else if (theta == 90 || theta == 270)
        signedLength = H;
    else if (SineQuadrant(theta))
        signedLength = std::trunc(std::sin(rad) * (H + W * (std::cos(rad) / std::sin(rad))));
    else
        signedLength = std::trunc(std::cos(phiRad) * (H + W * std::tan(phiRad)));
    // Zero becomes 1 because the length divides the steps below.
    if (signedLength == 0) signedLength = 1;

    int m = 1;
    // t is the slope or its inverse, whichever is at least 1. m is 64 from t = 64, floor(t) from
    // 2, 1 at exactly 1, and otherwise 2/(t − 1) capped at 64, so t = 1.5 gives 4.
    if (s->antiAlias && phi != 0) {
        double t = SineQuadrant(theta) ? std::fabs(std::cos(rad) / std::sin(rad)) : std::fabs(std::tan(phiRad));
        t = std::max(t, 1 / t);
        if (std::fabs(t - 1) < 1e-9) t = 1;   // 45 degrees within the quadrant
        if (t >= 64)
            m = 64;
        else if (t >= 2)
            m = static_cast<int>(t);
        else if (t <= 1)
            m = 1;
        else
            m = std::min(64, static_cast<int>(std::min(64.0, 2 / (t - 1))));
    }
    s->length = static_cast<int32_t>(std::min(std::fabs(signedLength), double{INT32_MAX}));
    s->multiplier = m;
    if (!FountainBuildRamp(s)) return 0;
    // The multiplier is read back after the ramp build, and this value sets the anti-aliasing
    // offset.
    m = s->multiplier;

    const double n = s->rampLength, L = signedLength;
    double dx = 0, dy = 0, s0 = 0;
    // At 0 degrees with W 100 and n 256, dx is 2.56 and the offset 1.28, so column 0 gets index 1
    // and column 99 gets index 254.
    if (theta == 0) {
        dx = n / W;
    } else if (theta == 180) {
        dx = -n / W;
        s0 = n;
    } else if (theta == 90) {
        dy = n / H;
    } else if (theta == 270) {
        dy = -n / H;
        s0 = n;
    } else if (theta < 90) {
        dx = n * std::cos(rad) / L;
        dy = n * std::sin(rad) / L;
    } else if (theta > 180 && theta < 270) {
        dx = -n * std::cos(rad) / L;
        dy = -n * std::sin(rad) / L;
        s0 = n;
    } else if (theta > 90 && theta < 180) {
        dx = -n * std::sin(phiRad) / L;
        dy = -n * std::cos(phiRad) / L;
        s0 = n;
    } else {
        dx = n * std::sin(phiRad) / L;
        dy = n * std::cos(phiRad) / L;
    }
    // For 91..179 and above 270 degrees, rows count down from the top edge; otherwise they count
    // up from the bottom.
    s->yRef = (theta > 90 && theta < 180) || theta > 270 ? s->fill.top : s->fill.bottom;
    // Half a step on each axis is added. With anti-aliasing, m/2 (integer division) is added when
    // starting from 0 and subtracted when starting from n.
    double offset = s0 + (dx + dy) / 2;
    if (s->antiAlias) offset += s0 == 0 ? m / 2 : -(m / 2);
    s->dx = dx;
    s->dy = dy;
    s->offset = offset;
    s->rowStart = LinearRowStart;
    s->span = LinearSpan;
    s->finish = FreeTables;
    return 1;
}

int FountainRadialSetup(FountainState* s)
{
    const int64_t left = s->fill.left, right = s->fill.right, top = s->fill.top, bottom = s->fill.bottom;
    const int64_t cx = s->centreX, cy = s->centreY;
    // f and g are the inclusive distances from the centre to the farther side, so R, the ceiling
    // of their hypotenuse, reaches the farthest corner. With fill 0..99, width 100 and centreX 30,
    // f = 99 − 30 + 1 = 70.
    const int64_t f = cx < left + s->width / 2 ? right - cx + 1 : cx - left + 1;
    const int64_t g = cy < bottom + s->height / 2 ? top - cy + 1 : cy - bottom + 1;
    const int64_t q = f * f + g * g;
    int64_t R = ISqrt(q);
    if (R * R < q) ++R;   // the ceiling
    if (R > kMostTableEntries) return 0;
    int m = 1;
    if (s->antiAlias) {
        // The multiplier is the floor root of 2·max(f, g) − 1, capped at 64; a value below 1
        // switches anti-aliasing off.
        const int64_t root = ISqrt(2 * std::max(f, g) - 1);
        m = static_cast<int>(std::min<int64_t>(root, 64));
        if (m < 1) {
            m = 1;
            s->antiAlias = 0;
        }
    }
    s->length = static_cast<int32_t>(R);
    s->multiplier = m;
    if (!FountainBuildRamp(s)) return 0;
    const int64_t scaled = s->antiAlias ? R * s->multiplier : R;
    if (scaled > kMostTableEntries) return 0;
    s->scaledRadius = scaled;
    s->distances = static_cast<uint16_t*>(QHeapAlloc(static_cast<size_t>(scaled) * sizeof(uint16_t), 0));
    if (!s->distances) return 0;
    const uint64_t n = static_cast<uint64_t>(s->rampLength), r = static_cast<uint64_t>(scaled);
    // Entries fall from near n − 1 at the centre to 0 at the rim: r = 4 and n = 8 give 6, 4, 2, 0.
    for (uint64_t i = 0; i < r; ++i) s->distances[i] = static_cast<uint16_t>((r - 1 - i) * n / r);
    // The span needs m = 1 here so that it takes the incremental root path.
    if (!s->antiAlias) s->multiplier = 1;
    s->rowStart = RadialRowStart;
    s->span = RadialSpan;
    s->finish = FreeTables;
    return 1;
}

int FountainRectFittedSetup(FountainState* s)
{
    if (!FountainBuildRamp(s)) return 0;
    // finish is set before allocating, so tables made before a failure can be freed.
    s->finish = FreeTables;
    if (!AllocRectTables(s)) return 0;
    const int64_t W = s->width, H = s->height, n1 = s->rampLength - 1;
    const int64_t cu = static_cast<int64_t>(s->centreX) - s->fill.left, cv = static_cast<int64_t>(s->centreY) - s->fill.bottom;
    int64_t a, b, c, d;
    FittedReaches(cu, W, &a, &b);
    FittedReaches(cv, H, &c, &d);
    s->reach[0] = a;
    s->reach[1] = b;
    s->reach[2] = c;
    s->reach[3] = d;
    for (int64_t i = 0, w = ClipWidth(s); i < w; ++i) {
        const int64_t u = s->clip.left + i - s->fill.left;
        // The index rises from 0 at each side to n − 1 at the centre, each side scaled by its own
        // reach, and the clamp covers clip columns outside the fill. W 10, centre 3 and n − 1 =
        // 255 give columns 0, 3, 6 and 9 the indices 0, 255, 127 and 0.
        s->columns[i] = ClampInt(u <= cu ? u * n1 / a : (W - u - 1) * n1 / b, 0, n1);
    }
    for (int64_t i = 0, h = ClipHeight(s); i < h; ++i) {
        const int64_t v = s->clip.bottom + i - s->fill.bottom;
        s->rows[i] = ClampInt(v <= cv ? v * n1 / c : (H - v - 1) * n1 / d, 0, n1);
    }
    s->rowStart = FittedRowStart;
    s->span = RectSpan;
    return 1;
}

int FountainRectSimilarSetup(FountainState* s)
{
    if (!FountainBuildRamp(s)) return 0;
    s->finish = FreeTables;
    if (!AllocRectTables(s)) return 0;
    const int64_t W = s->width, H = s->height, n1 = s->rampLength - 1;
    const int64_t cu = static_cast<int64_t>(s->centreX) - s->fill.left, cv = static_cast<int64_t>(s->centreY) - s->fill.bottom;
    const int64_t h = SimilarHalf(cu, W), l = SimilarHalf(cv, H);
    s->reach[0] = h;
    s->reach[1] = l;
    for (int64_t i = 0, w = ClipWidth(s); i < w; ++i) {
        const int64_t u = s->clip.left + i - s->fill.left;
        // One half extent serves both sides, so the nearer side stays above 0. W 10 and centre 3
        // give h = 6, and columns 0, 3 and 9 get 127, 255 and 0.
        s->columns[i] = ClampInt(u <= cu ? n1 * (h + u - cu) / h : n1 * (cu + h - u) / h, 0, n1);
    }
    for (int64_t i = 0, rows = ClipHeight(s); i < rows; ++i) {
        const int64_t v = s->clip.bottom + i - s->fill.bottom;
        s->rows[i] = ClampInt(v <= cv ? n1 * (l + v - cv) / l : n1 * (cv + l - v) / l, 0, n1);
    }
    s->rowStart = SimilarRowStart;
    s->span = RectSpan;
    return 1;
}

int FountainConicalSetup(FountainState* s)
{
    s->multiplier = 1;
    if (!FountainBuildRamp(s)) return 0;
    s->finish = FreeTables;
    // FountainDirection can return FOUNTAIN_CIRCLE, so the table has one extra entry, which
    // becomes a copy of entry 0.
    s->directions = static_cast<uint16_t*>(QHeapAlloc((FOUNTAIN_CIRCLE + 1) * sizeof(uint16_t), 0));
    if (!s->directions) return 0;
    const int64_t n1 = s->rampLength - 1;
    // The start direction is 64 units per degree. a walks forward and b backward from it, so each
    // of the circle's entries is written once, and the two halves mirror each other.
    int a = 64 * s->angle;
    int b = a == 0 ? FOUNTAIN_CIRCLE - 1 : a - 1;
    for (int64_t i = 0; i < FOUNTAIN_HALF_TURN; ++i) {
        // Adding kQuarter, about half the divisor, rounds to nearest, so the last i gives exactly
        // n − 1.
        const uint16_t v = static_cast<uint16_t>((i * n1 + kQuarter) / (FOUNTAIN_HALF_TURN - 1));
        s->directions[a] = s->directions[b] = v;
        a = a + 1 == FOUNTAIN_CIRCLE ? 0 : a + 1;
        b = b == 0 ? FOUNTAIN_CIRCLE - 1 : b - 1;
    }
    s->directions[FOUNTAIN_CIRCLE] = s->directions[0];
    s->rowStart = ConicalRowStart;
    // With anti-aliasing the span writes averaged colours to colourOut rather than indices, and
    // indexMode is cleared.
    if (s->antiAlias) {
        s->indexMode = 0;
        s->span = ConicalSmoothSpan;
    } else {
        s->span = ConicalSpan;
    }
    return 1;
}

}  // extern "C"
