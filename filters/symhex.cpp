// Tile building of types 13 to 17 on the hexagonal lattice. One part of the tile (a quarter or a
// half) is filled row by row: slanted boundary lines cut each row into spans; the span that is the
// cell itself is copied, every other span maps its pixels back into the cell through a turn or a
// mirror in 16.16 fixed point and samples the source bilinearly. Each computed pixel is then
// written at every place of the tile that repeats it.
#include <math.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>

#include "filters/ornavel.h"
#include "filters/symmetry.h"

// Samplers and conversions.

namespace {

template <typename Step>
inline uint8_t Bilinear(const uint8_t* p, Step right, Step down, Fix fx, Fix fy) {
    const int32_t p00 = p[0], p10 = p[right], p01 = p[down], p11 = p[right + down];
    const Fix across = FixMul(fx, (p10 - p00) * 65536);
    const Fix lower = FixMul(fx, (p11 - p01) * 65536);
    const Fix down16 = FixMul(fy, p01 * 65536 + lower - across - p00 * 65536);
    return uint8_t(p00 + ((across + down16 + 32768) >> 16));
}

}  // namespace

uint8_t SampleBilinear(const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy) {
    return Bilinear(p, right, down, fx, fy);
}

void SampleBilinear1(const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy, uint8_t* out) {
    out[0] = Bilinear(p, right, down, fx, fy);
}

void SampleBilinear3(const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy, uint8_t* out) {
    for (int k = 0; k < 3; ++k) out[k] = Bilinear(p + k, right, down, fx, fy);
}

void SampleBilinear4(const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy, uint8_t* out) {
    for (int k = 0; k < 4; ++k) out[k] = Bilinear(p + k, right, down, fx, fy);
}

void SampleBilinearKind(int16_t kind, const uint8_t* p, int32_t right, int32_t down, Fix fx, Fix fy, uint8_t* out) {
    switch (kind) {
    case kPixelGrey: SampleBilinear1(p, right, down, fx, fy, out); break;
    case kPixelThree: SampleBilinear3(p, right, down, fx, fy, out); break;
    case kPixelFour: SampleBilinear4(p, right, down, fx, fy, out); break;
    case kPixelSkipFirst: SampleBilinear3(p + 1, right, down, fx, fy, out); break;
    default: break;
    }
}

double DoubleFromFix16(Fix v) {
    double d = (v & 65535) / 65536.0 + double(uint32_t(v) >> 16);
    if (v < 0) d -= 65536.0;
    return d;
}

Fix Fix16FromDouble(double x) {
    const int32_t i = int32_t(x);
    return Fix(uint32_t(i) << 16) + int32_t((x - i) * 65536);
}

namespace {

// 16.16 constants of the turns and mirrors.
constexpr Fix kHalf = 32768;
constexpr Fix kRoot3Half = 56756;   // sqrt(3) / 2
constexpr Fix kRoot3 = 113512;      // sqrt(3)
constexpr Fix kTwoRoot3 = 227023;   // 2 sqrt(3)
constexpr Fix kBigHalf = 44762;     // (1 + sqrt(3)) / 4
constexpr Fix kSmallHalf = 11994;   // (sqrt(3) - 1) / 4
constexpr Fix kThreeHalvesRoot3Half = 3 * kRoot3Half / 2;  // 1.299

// An offset formed in 16.16 from integer multiples; kept to 32 bits as the arithmetic keeps it.
Fix Lin(int64_t v) { return Fix(uint32_t(uint64_t(v))); }

struct Matrix {
    Fix a, b, c, d;
};
constexpr Matrix kR1 = {-kHalf, -kRoot3Half, kRoot3Half, -kHalf};
constexpr Matrix kR2 = {-kHalf, kRoot3Half, -kRoot3Half, -kHalf};
constexpr Matrix kQ60a = {kHalf, -kRoot3Half, kRoot3Half, kHalf};
constexpr Matrix kQ60b = {kHalf, kRoot3Half, -kRoot3Half, kHalf};
constexpr Matrix kM30 = {kHalf, kRoot3Half, kRoot3Half, -kHalf};
constexpr Matrix kM150 = {kHalf, -kRoot3Half, -kRoot3Half, -kHalf};
constexpr Matrix kM60 = {-kHalf, kRoot3Half, kRoot3Half, kHalf};
constexpr Matrix kM120 = {-kHalf, -kRoot3Half, -kRoot3Half, kHalf};
constexpr Matrix kTurn = {-kFixOne, 0, 0, -kFixOne};

// A span's source: the cell itself, or a map X' = a X + b Y + e, Y' = c X + d Y + f.
struct SpanMap {
    bool direct;
    Matrix m;
    Fix e, f;
};
constexpr SpanMap kDirect = {true, {0, 0, 0, 0}, 0, 0};
SpanMap Map(const Matrix& m, int64_t e, int64_t f) { return SpanMap{false, m, Lin(e), Lin(f)}; }

// Rows up to lastRow: boundary lines at x (their values at the region's first row) moving by dx
// per row, and the spans they close; the last span ends at the computed part's last column.
struct Region {
    int32_t lastRow;
    int lineCount;
    double x[3], dx[3];
    int spanCount;
    SpanMap span[4];
};

// Tile pixel T(rowSign y + rowAdd [mod rowMod], colSign x + colAdd) repeats computed pixel (y, x).
struct Copy {
    int32_t rowSign, rowAdd, rowMod, colSign, colAdd;
};

struct Plan {
    int32_t columns, rows;  // of the computed part
    int32_t progressN;      // the progress loop's last row index
    int32_t limitX, limitY;
    bool kiteParts;         // integer parts: 0 below 1.0 (types 15, 16)
    int regionCount;
    Region region[4];
    int copyCount;
    Copy copy[8];
};

void AddRegion(Plan* p, int32_t lastRow, std::initializer_list<double> x, std::initializer_list<double> dx,
               std::initializer_list<SpanMap> spans) {
    Region& r = p->region[p->regionCount++];
    r.lastRow = lastRow;
    r.lineCount = int(x.size());
    std::copy(x.begin(), x.end(), r.x);
    std::copy(dx.begin(), dx.end(), r.dx);
    r.spanCount = int(spans.size());
    std::copy(spans.begin(), spans.end(), r.span);
}

void AddCopies(Plan* p, std::initializer_list<Copy> copies) {
    p->copyCount = int(copies.size());
    std::copy(copies.begin(), copies.end(), p->copy);
}

constexpr double kSlope = 0.5773503;   // tan 30 degrees
constexpr double kCentre = 0.28867515;  // half of it: the boundary at the pixel centre

// Type 13: the rhombus and its turns by 120 degrees either way.
void PlanRhombus(Plan* p, int32_t s, int32_t tileWidth) {
    const int32_t a = tileWidth / 2;
    p->columns = a;
    p->rows = 2 * s;
    p->progressN = 2 * s - 1;
    p->limitX = a - 1;
    p->limitY = s - 1;
    const SpanMap left = Map(kR1, int64_t(kRoot3Half) * 2 * s - kBigHalf, int64_t(s) * 65536 + kSmallHalf);
    AddRegion(p, s - 1, {kCentre, 1.1547005 * s + kCentre}, {kSlope, kSlope},
              {left, kDirect,
               Map(kR1, int64_t(kRoot3Half) * s - kBigHalf + int64_t(kHalf) * a,
                   kSmallHalf + int64_t(kHalf) * s - int64_t(kRoot3Half) * a)});
    AddRegion(p, 2 * s - 1, {kSlope * (s - 0.5), kSlope * (3 * s - 0.5)}, {-kSlope, -kSlope},
              {left, Map(kR2, kSmallHalf, int64_t(2 * s) * 65536 - kBigHalf),
               Map(kR1, int64_t(kRoot3Half) * 3 * s - kBigHalf + int64_t(kHalf) * a,
                   kSmallHalf + int64_t(98304) * s - int64_t(kRoot3Half) * a)});
    AddCopies(p, {{1, 0, 0, 1, 0}, {1, s, 2 * s, 1, a}});
}

// Type 14: the triangle mirrored across its sides.
void PlanTriangle(Plan* p, int32_t s) {
    const int32_t f = int32_t(s * 0.8660254 - 0.5), half = 3 * s / 2;
    p->columns = half;
    p->rows = f + 1;
    p->progressN = f;
    p->limitX = half - 1;
    p->limitY = f;
    AddRegion(p, f, {kCentre, s - kCentre, s + kCentre}, {kSlope, -kSlope, kSlope},
              {Map(kM60, 11805, 43738), kDirect,
               Map(kM120, int64_t(98304) * s - kBigHalf, int64_t(kRoot3Half) * s - kSmallHalf),
               Map(kR1, int64_t(98304) * s - kBigHalf, kSmallHalf - int64_t(kRoot3Half) * s)});
    AddCopies(p, {{1, 0, 0, 1, 0}, {-1, 2 * f + 1, 0, 1, 0}, {-1, f, 0, 1, half}, {1, f + 1, 0, 1, half}});
}

// Types 15 and 16: the kite and its mirror images (15) or its turns about the hexagon's centre (16).
void PlanKite(Plan* p, int32_t s, bool rotation) {
    const int32_t f = int32_t(s * 0.8660254 - 0.5), h2 = f + 1, half = 3 * s / 2;
    const double d = 1.5 * s / h2, l = -0.5 * s / h2;
    const int32_t g = int32_t(floor(0.5 * h2 - 0.5 + 1e-7)) + 1;
    p->columns = half;
    p->rows = rotation ? 2 * h2 : h2;
    p->progressN = rotation ? 2 * f + 1 : f;
    p->limitX = half - 1;
    p->limitY = f;
    p->kiteParts = true;
    const SpanMap r2 = Map(kR2, int64_t(49152) * s - int64_t(kRoot3Half) * h2,
                           int64_t(kThreeHalvesRoot3Half) * s + int64_t(kHalf) * h2);
    const int32_t g0 = std::min(g, h2);
    if (!rotation) {
        const SpanMap m150 = Map(kM150, int64_t(kRoot3Half) * h2 - int64_t(49152) * s,
                                 int64_t(kThreeHalvesRoot3Half) * s + int64_t(kHalf) * h2);
        AddRegion(p, g0 - 1, {d * 0.5, s + l * 0.5, 1.5 * s}, {d, l, 0}, {kDirect, Map(kM30, 0, 0), m150});
        AddRegion(p, f, {s + l * (g0 + 0.5), d * (g0 + 0.5), 1.5 * s}, {l, d, 0}, {kDirect, r2, m150});
        AddCopies(p, {{1, 0, 0, 1, 0}, {1, 0, 0, -1, 3 * s - 1}, {1, h2, 0, 1, half}, {1, h2, 0, -1, half - 1}});
        return;
    }
    const SpanMap turn = Map(kTurn, int64_t(98304) * s, int64_t(h2) * 65536);
    AddRegion(p, g0 - 1, {d * 0.5, s + l * 0.5, 1.5 * s}, {d, l, 0}, {kDirect, Map(kQ60a, 0, 0), turn});
    AddRegion(p, h2 - 1, {s + l * (g0 + 0.5), d * (g0 + 0.5), 1.5 * s}, {l, d, 0}, {kDirect, r2, turn});
    const double r = 0.5 * s / h2, b = -1.5 * s / h2;
    const int32_t v = std::min(int32_t(floor(1.5 * h2 - 0.5 + 1e-7)) + 1, 2 * h2);
    const SpanMap r1 = Map(kR1, int64_t(kRoot3) * h2, int64_t(h2) * 65536);
    const SpanMap q60b = Map(kQ60b, -int64_t(49152) * s - int64_t(kRoot3Half) * h2,
                             int64_t(kThreeHalvesRoot3Half) * s - int64_t(kHalf) * h2);
    AddRegion(p, v - 1, {0.5 * s + r * 0.5, 1.5 * s + b * 0.5, 1.5 * s}, {r, b, 0}, {r1, r2, q60b});
    const double t = v - h2 + 0.5;
    AddRegion(p, 2 * h2 - 1, {1.5 * s + b * t, 0.5 * s + r * t, 1.5 * s}, {b, r, 0},
              {r1, Map(kQ60a, int64_t(kRoot3) * h2, -int64_t(h2) * 65536), q60b});
    AddCopies(p, {{1, 0, 0, 1, 0}, {1, h2, 2 * h2, 1, half}});
}

// Type 17: the half triangle mirrored across its sides.
void PlanHalfTriangle(Plan* p, int32_t s, int32_t extentWidth, int32_t extentHeight) {
    const int32_t u = int32_t(s * 1.7320508 - 0.5), r = std::min(int32_t(s * 0.8660254 - 0.5) + 1, u + 1);
    p->columns = 3 * s / 2;
    p->rows = u + 1;
    p->progressN = u;
    // Samples stay inside the area handed to the build (the cell's bounding box).
    p->limitX = extentWidth - 1;
    p->limitY = extentHeight - 1;
    const SpanMap m60 = Map(kM60, kSmallHalf, kBigHalf);
    AddRegion(p, r - 1, {kCentre, 0.8660254}, {kSlope, 1.7320508}, {kDirect, m60, Map(kQ60a, -kSmallHalf, kBigHalf)});
    AddRegion(p, u, {kCentre + kSlope * r, 1.5 * s - kSlope * (r - 0.8660254 * s + 0.5)}, {kSlope, -kSlope},
              {kDirect, m60, Map(kR2, kSmallHalf, int64_t(kTwoRoot3) * s - kBigHalf)});
    AddCopies(p, {{1, 0, 0, 1, 0},
                  {1, 0, 0, -1, 6 * s - 1},
                  {-1, u, 0, 1, 3 * s},
                  {-1, u, 0, -1, 3 * s - 1},
                  {1, u + 1, 0, 1, 3 * s},
                  {1, u + 1, 0, -1, 3 * s - 1},
                  {-1, 2 * u + 1, 0, 1, 0},
                  {-1, 2 * u + 1, 0, -1, 6 * s - 1}});
}

// The fill: computes the part row by row and writes every copy; false when the user stopped the
// build.
template <int Bytes>
bool Fill(const Plan& plan, const uint8_t* cell, ptrdiff_t cellRow, int cellPixel, uint8_t* tile, ptrdiff_t tileRow,
          int tilePixel, bool (*rowGoesOn)(int16_t), int16_t progressMode) {
    int regionIndex = 0;
    double x[3] = {};
    uint8_t* rowBase[8];
    ptrdiff_t colStep[8];
    for (int32_t y = 0; y < plan.rows; ++y) {
        if (!rowGoesOn(progressMode)) return false;
        bool fresh = y == 0;
        while (regionIndex < plan.regionCount && y > plan.region[regionIndex].lastRow) {
            ++regionIndex;
            fresh = true;
        }
        if (regionIndex >= plan.regionCount) break;
        const Region& region = plan.region[regionIndex];
        for (int i = 0; i < region.lineCount; ++i) x[i] = fresh ? region.x[i] : x[i] + region.dx[i];
        for (int k = 0; k < plan.copyCount; ++k) {
            const Copy& c = plan.copy[k];
            int32_t row = c.rowSign * y + c.rowAdd;
            if (c.rowMod) row = ((row % c.rowMod) + c.rowMod) % c.rowMod;
            rowBase[k] = tile + row * tileRow + ptrdiff_t(c.colAdd) * tilePixel;
            colStep[k] = ptrdiff_t(c.colSign) * tilePixel;
        }
        auto put = [&](int32_t column, const uint8_t* value) {
            for (int k = 0; k < plan.copyCount; ++k) memcpy(rowBase[k] + column * colStep[k], value, Bytes);
        };
        const Fix cy = FixFromInt(y) + kHalf;
        int32_t previous = -1;
        for (int j = 0; j < region.spanCount; ++j) {
            double end = j < region.lineCount ? floor(x[j] - 0.4999999) : plan.columns - 1;
            end = std::min(end, double(plan.columns - 1));
            const int32_t last = int32_t(std::max(end, -1.0));
            const int32_t first = previous + 1;
            if (last < first) continue;
            previous = last;
            const SpanMap& map = region.span[j];
            if (map.direct) {
                // The kite's tip can reach one column past its area: the edge repeats there.
                const uint8_t* row = cell + std::min(y, plan.limitY) * cellRow;
                for (int32_t c = first; c <= last; ++c) put(c, row + ptrdiff_t(std::min(c, plan.limitX)) * cellPixel);
                continue;
            }
            auto at = [&](int32_t column, Fix* sx, Fix* sy) {
                const Fix cx = FixFromInt(column) + kHalf;
                *sx = FixMul(map.m.a, cx) + FixMul(map.m.b, cy) + map.e;
                *sy = FixMul(map.m.c, cx) + FixMul(map.m.d, cy) + map.f;
            };
            Fix sx, sy, ex, ey;
            at(first, &sx, &sy);
            at(last, &ex, &ey);
            const int32_t count = last - first + 1;
            Fix stepX = 0, stepY = 0;
            if (count > 1) {
                // FixDiv(end - start, (count - 1) x 1.0): the reciprocal 2^30 / ((count - 1) x 2^14)
                // taken first, as FixDiv takes it.
                const Fix reciprocal = Fix((int64_t(1) << 30) / (int64_t(count - 1) << 14));
                stepX = FixMul(ex - sx, reciprocal);
                stepY = FixMul(ey - sy, reciprocal);
            }
            for (int32_t c = first; c <= last; ++c, sx += stepX, sy += stepY) {
                int32_t ix, iy;
                Fix fx, fy;
                if (plan.kiteParts) {
                    ix = sx < kFixOne ? 0 : std::min(sx >> 16, plan.limitX);
                    iy = sy < kFixOne ? 0 : std::min(sy >> 16, plan.limitY);
                    fx = sx - ix * 65536;
                    fy = sy - iy * 65536;
                } else {
                    ix = std::min(sx >> 16, plan.limitX);
                    iy = std::min(sy >> 16, plan.limitY);
                    fx = sx & 65535;
                    fy = sy & 65535;
                }
                // A position before the cell's first column or row repeats that column or row.
                if (sx < 0) ix = 0, fx = 0;
                if (sy < 0) iy = 0, fy = 0;
                const uint8_t* p = cell + iy * cellRow + ptrdiff_t(ix) * cellPixel;
                if (ix == plan.limitX || iy == plan.limitY) {
                    put(c, p);
                    continue;
                }
                uint8_t value[Bytes];
                for (int k = 0; k < Bytes; ++k) value[k] = Bilinear(p + k, ptrdiff_t(cellPixel), cellRow, fx, fy);
                put(c, value);
            }
        }
    }
    return true;
}

}  // namespace

void HexCell::BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode, uint8_t* dst,
                        int32_t dstStride, int16_t dstKind) {
    const int bytes = std::min(PixelKindCopyBytes(srcKind), PixelKindCopyBytes(dstKind));
    if (!src || !dst || bytes == 0 || !CellUsable() || extentWidth <= 0 || extentHeight <= 0) return;
    Plan plan = {};
    switch (Type()) {
    case kRhombusTriRotation: PlanRhombus(&plan, cellSize, tileWidth); break;
    case kTriangleKaleidoscope: PlanTriangle(&plan, cellSize); break;
    case kKiteMirror: PlanKite(&plan, cellSize, false); break;
    case kKiteRotation: PlanKite(&plan, cellSize, true); break;
    case kHalfTriangleKaleidoscope: PlanHalfTriangle(&plan, cellSize, extentWidth, extentHeight); break;
    default: return;
    }
    // Samples stay inside the area handed to the build, the cell's bounding box: the kite's column
    // limit of 1.5 s - 1 lies beyond its 0.75 s columns.
    plan.limitX = std::min(plan.limitX, extentWidth - 1);
    plan.limitY = std::min(plan.limitY, extentHeight - 1);
    if (plan.columns <= 0 || plan.limitX < 0 || plan.limitY < 0) return;
    const int cellPixel = PixelKindBytes(srcKind), tilePixel = PixelKindBytes(dstKind);
    // Stored bottom row first, source row r is the area's row (last row - r).
    const uint8_t* cell = src + (srcKind == kPixelSkipFirst) + (bottomUp ? ptrdiff_t(extentHeight - 1) * srcStride : 0);
    const ptrdiff_t cellRow = bottomUp ? -ptrdiff_t(srcStride) : ptrdiff_t(srcStride);
    uint8_t* tile = dst + (dstKind == kPixelSkipFirst);
    ProgressBegin(progressMode, plan.progressN);
    bool done;
    switch (bytes) {
    case 1: done = Fill<1>(plan, cell, cellRow, cellPixel, tile, dstStride, tilePixel, RowGoesOn, progressMode); break;
    case 3: done = Fill<3>(plan, cell, cellRow, cellPixel, tile, dstStride, tilePixel, RowGoesOn, progressMode); break;
    default: done = Fill<4>(plan, cell, cellRow, cellPixel, tile, dstStride, tilePixel, RowGoesOn, progressMode); break;
    }
    if (!done) return;
    if (bottomUp) FlipTile(dst, dstStride, dstKind);
}
