// Seam blending of the polygon cells (types 1, 2, 9, 11, 13, 15 and 16): every cell pixel near a
// seam is averaged with its partners, the pixels the neighbouring copies of the tiling would show
// at the same place if they went on across the seam, each weighted by the feather mask drawn
// around the cell's polygon. So a pixel well inside keeps its value, one on the outline mixes
// about evenly with its partner, and partners far outside the cell give nothing.
//
// Each type is a plan: the partner maps, the span of each row that is processed, and the zone
// tests, each of which keeps its partners only on its side of a line (or band of rows). A pixel
// blends with the partners no failing test has cleared.
#include <math.h>
#include <stddef.h>

#include <algorithm>

#include "filters/feathermask.h"
#include "filters/fixedpt.h"
#include "filters/symmetry.h"

namespace {

constexpr int kMaxPartners = 10;
constexpr double kRoot3Half = 0.8660254;

// x = c0 + c1 (y + 0.5) for row y.
struct Line {
    double c0, c1;
    double At(int32_t y) const { return c0 + c1 * (y + 0.5); }
};

enum TestKind { kLeftOf, kRightOf, kTopRows, kBottomRows };

// Keeps the partners of its set only on its side; for the row tests, c0 is the row r.
struct ZoneTest {
    TestKind kind;
    Line line;
    uint16_t partners;
};

// A partner position: column a x + b y + e, row c x + d y + f; integers, or 16.16 evaluated at
// the pixel centre.
struct Map {
    int32_t a, b, c, d, e, f;
};

enum PartnerReach {
    kReadWhereItLies,  // inside the source area by the cell's shape
    kClampToArea,      // held inside the source area
    kClampToBox,       // held inside the cell's bounding box, read bilinearly
};

struct Plan {
    int32_t width = 0, height = 0;  // the cell's bounding box
    Line start{}, end{};            // the processed span of each row
    Line end2{};                    // a second end, the nearer one counts
    bool hasEnd2 = false;
    double boundaryShift = 0.4999999;
    bool fixedMaps = false;
    PartnerReach reach = kReadWhereItLies;
    int mapCount = 0;
    Map maps[kMaxPartners] = {};
    int testCount = 0;
    ZoneTest tests[6] = {};
    // Type 9 finds its partners by the convex cells that hold the pixel, one per partner.
    bool byCells = false;
    ConvexEdge edges[2] = {};
    ConvexCell cells[2] = {};
    FeatherPolygon polygon{};
    int32_t seedX = 0, seedY = 0;  // inside the polygon

    void AddMap(const Map& m) { maps[mapCount++] = m; }
    void AddTest(TestKind kind, double c0, double c1, std::initializer_list<int> partners) {
        uint16_t set = 0;
        for (int p : partners) set = uint16_t(set | (1 << p));
        tests[testCount++] = ZoneTest{kind, Line{c0, c1}, set};
    }
    void SetPolygon(std::initializer_list<FeatherPoint> points) {
        polygon.count = 0;
        for (const FeatherPoint& p : points) polygon.points[polygon.count++] = p;
    }
};

// 16.16 map from doubles: the matrix {a, b, c, d} and the offset (e, f).
struct Turn {
    double a, b, c, d;
};
constexpr Turn kR1 = {-0.5, -kRoot3Half, kRoot3Half, -0.5};
constexpr Turn kR2 = {-0.5, kRoot3Half, -kRoot3Half, -0.5};
constexpr Turn kQ60a = {0.5, -kRoot3Half, kRoot3Half, 0.5};
constexpr Turn kQ60b = {0.5, kRoot3Half, -kRoot3Half, 0.5};
constexpr Turn kHalfTurn = {-1, 0, 0, -1};
constexpr Turn kIdentity = {1, 0, 0, 1};

Map Fixed(const Turn& t, double e, double f) {
    return Map{Fix16FromDouble(t.a), Fix16FromDouble(t.b), Fix16FromDouble(t.c), Fix16FromDouble(t.d),
               Fix16FromDouble(e),   Fix16FromDouble(f)};
}
Map FixedRaw(const Turn& t, Fix e, Fix f) {
    return Map{Fix16FromDouble(t.a), Fix16FromDouble(t.b), Fix16FromDouble(t.c), Fix16FromDouble(t.d), e, f};
}

void PlanRightTriangle(const SymmetryPattern& p, int32_t s, int32_t f, Plan* plan) {
    plan->seedX = int32_t(0.2928932 * s);
    plan->seedY = int32_t(0.7071134 * s);
    // Rows 0 .. s - 1, columns 0 .. y: the boundary is the diagonal x = y + 0.5.
    plan->start = Line{0, 0};
    plan->end = Line{0, 1};
    switch (p.Type()) {
    case kDiagonalMirror:
        plan->SetPolygon({{0, 0}, {0, s}, {s, s}});
        plan->AddMap({1, 0, 0, 1, s, s});    // 0: (x + s, y + s), across the top corner
        plan->AddMap({0, 1, 1, 0, 0, s});    // 1: (y, x + s), across the left edge
        plan->AddMap({0, 1, 1, 0, -s, 0});   // 2: (y - s, x), across the bottom edge
        plan->AddMap({1, 0, 0, 1, -s, -s});  // 3: (x - s, y - s), across the lower-right corner
        plan->AddTest(kTopRows, f, 0, {0});
        plan->AddTest(kLeftOf, f, 0, {1});
        plan->AddTest(kBottomRows, s - f, 0, {2});
        plan->AddTest(kRightOf, s - f, 0, {3});
        break;
    case kDiagonalTurnQuad: {
        // The diagonal only: its half turn, over a band g wide along it.
        plan->SetPolygon({{0, 0}, {0, s}, {s, s}});
        const int32_t g = int32_t(floor(1.414 * f - 0.4999999));
        plan->AddMap({-1, 0, 0, -1, s - 1, s - 1});
        plan->AddTest(kRightOf, -g, 1, {0});
        break;
    }
    case kDiagonalFlipQuad:
        plan->SetPolygon({{0, 0}, {0, s - 1}, {s - 1, s - 1}});
        plan->boundaryShift = 0.5;
        plan->reach = kClampToArea;
        plan->AddMap({0, 1, -1, 0, -s, s - 1});  // 0: (y - s, s - 1 - x), near the bottom edge
        plan->AddMap({0, -1, 1, 0, s - 1, s});   // 1: (s - 1 - y, x + s), near the left edge
        // y > s - f - 2, that is -y + (s - f - 2) < 0; x < f + 2.
        plan->byCells = true;
        plan->edges[0] = ConvexEdge{0, -1, s - f - 2, nullptr};
        plan->edges[1] = ConvexEdge{1, 0, -(f + 2), nullptr};
        break;
    default: break;
    }
}

void PlanParallelogram(const ParallelogramCell& p, int32_t f, Plan* plan) {
    const int32_t w = p.cellWidth, h = p.cellHeight, k = p.cellShear, ak = k < 0 ? -k : k;
    plan->seedX = int32_t(0.5 * (ak + w));
    plan->seedY = int32_t(0.5 * h);
    if (k >= 0) plan->SetPolygon({{0, 0}, {k, h}, {w + k, h}, {w, 0}});
    else plan->SetPolygon({{-k, 0}, {0, h}, {w, h}, {w - k, 0}});
    // Translations by the lattice vectors (w, 0) and (k, h).
    const int32_t moves[8][2] = {{w + k, h}, {k, h}, {k - w, h}, {-w, 0}, {-w - k, -h}, {-k, -h}, {w - k, -h}, {w, 0}};
    for (const auto& m : moves) plan->AddMap({1, 0, 0, 1, m[0], m[1]});
    const double slope = double(k) / h, xl0 = k < 0 ? ak : 0;
    const double t = double(ak) / h, mh = f * sqrt(1 + t * t);
    plan->start = Line{xl0, slope};
    plan->end = Line{xl0 + w, slope};
    plan->AddTest(kTopRows, f, 0, {0, 1, 2});
    plan->AddTest(kBottomRows, h - f, 0, {4, 5, 6});
    plan->AddTest(kLeftOf, xl0 + mh, slope, {6, 7, 0});
    plan->AddTest(kRightOf, xl0 + w - mh, slope, {2, 3, 4});
}

void PlanRhombus(int32_t s, int32_t f, Plan* plan) {
    const double a1 = 1.1547005 * s, r = 0.5773503, c = 1.1547005 * f;
    plan->seedX = int32_t(0.75 * a1);
    plan->seedY = int32_t(0.5 * s);
    plan->SetPolygon({{0, 0}, {int32_t(a1), 0}, {int32_t(1.5 * a1), s}, {int32_t(0.5 * a1), s}});
    plan->fixedMaps = true;
    plan->reach = kClampToBox;
    const double k866 = kRoot3Half, k1299 = 1.5 * kRoot3Half, k2598 = 3 * kRoot3Half, k1732 = 2 * kRoot3Half;
    plan->AddMap(Fixed(kIdentity, 1.5 * a1, s));
    plan->AddMap(Fixed(kR1, 0, 0));
    plan->AddMap(Fixed(kR2, k866 * s + 0.75 * a1, k1299 * a1 - 0.5 * s));
    plan->AddMap(Fixed(kR1, k866 * s + 0.75 * a1, 0.5 * s - k1299 * a1));
    plan->AddMap(Fixed(kR2, 1.5 * a1, k2598 * a1));
    plan->AddMap(Fixed(kIdentity, -1.5 * a1, -s));
    plan->AddMap(Fixed(kR1, k2598 * s + 0.75 * a1, 1.5 * s - k1299 * a1));
    plan->AddMap(Fixed(kR2, 0.75 * a1 - k866 * s, k1299 * a1 + 0.5 * s));
    plan->AddMap(Fixed(kR1, k1732 * s, s));
    plan->AddMap(Fixed(kR2, 0, 0));
    // The slanted sides xL = 0.5773503 (y + 0.5) and xR = a' + xL, the span 2 pixels wider.
    plan->start = Line{-2, r};
    plan->end = Line{a1 + 2, r};
    plan->AddTest(kLeftOf, c, r, {0, 9, 8});
    plan->AddTest(kRightOf, a1 - c, r, {3, 4, 5});
    plan->AddTest(kTopRows, f, 0, {0, 1, 2});
    plan->AddTest(kBottomRows, s - f, 0, {5, 6, 7});
    plan->AddTest(kLeftOf, c, -r, {0, 1, 9});
    plan->AddTest(kRightOf, 1.5 * a1 - c + r * s, -r, {4, 5, 6});
}

void PlanKite(int type, int32_t s, int32_t f, Plan* plan) {
    const double r = 0.5773503, root3 = 1.7320508;
    const int32_t h2 = int32_t(kRoot3Half * s - 0.5) + 1;
    const double e = 0.5 * kRoot3Half * s;
    const int32_t b = int32_t(kRoot3Half * s - 0.5) - 1;
    plan->seedX = int32_t(0.3169873 * s);
    plan->seedY = int32_t(0.5490381 * s);
    plan->SetPolygon({{0, 0}, {0, b}, {s / 2, b}, {int32_t(0.75 * s) - 1, int32_t(0.5 * kRoot3Half * s)}});
    plan->fixedMaps = true;
    plan->reach = kClampToBox;
    // The kite's two outer sides pushed outwards: 4.8660254 + 1.7320508 y and
    // 0.75 s + 1.7320508 + 0.5773503 (e + 0.5 - y).
    plan->start = Line{0, 0};
    plan->end = Line{4, root3};
    plan->end2 = Line{0.75 * s + root3 + r * (e + 1), -r};
    plan->hasEnd2 = true;
    // 0.75 s from the integer 3s/2 halved, in 16.16.
    const Fix threeQuarters = Fix(uint32_t(3 * s / 2) << 15);
    const Map mirrorUp = FixedRaw(kR2, threeQuarters - Fix16FromDouble(kRoot3Half * h2),
                                  Fix16FromDouble(1.5 * kRoot3Half * s + 0.5 * h2));
    const Map turnDown = Fixed(kR1, 2 * kRoot3Half * h2, h2);
    const double slanted = 0.75 * s - kRoot3Half * f + r * (e - 0.5 * f);
    const int32_t bottom = int32_t(kRoot3Half * s - f);
    if (type == kKiteMirror) {
        plan->AddMap(mirrorUp);
        plan->AddMap(turnDown);
        plan->AddTest(kRightOf, slanted, -r, {0});
        plan->AddTest(kBottomRows, bottom, 0, {1});
    } else {
        plan->AddMap(Fixed(kQ60b, 0, 0));
        // The hexagon's centre: the kite turned by 120, 180 and 240 degrees about it.
        plan->AddMap(Fixed(kR1, 0, 0));
        plan->AddMap(Fixed(kHalfTurn, 0, 0));
        plan->AddMap(Fixed(kR2, 0, 0));
        plan->AddMap(Fixed(kQ60a, 0, 0));
        plan->AddMap(Fixed(kHalfTurn, 1.5 * s, h2));
        plan->AddMap(mirrorUp);
        plan->AddMap(turnDown);
        plan->AddMap(Fixed(kHalfTurn, 0, 2 * h2));
        plan->AddTest(kLeftOf, f, 0, {0, 1, 2, 8});
        plan->AddTest(kRightOf, -root3 * 1.1547005 * f, root3, {2, 3, 4, 5});
        plan->AddTest(kRightOf, slanted, -r, {5, 6});
        plan->AddTest(kLeftOf, 2 * f, -root3, {1, 2, 3});
        plan->AddTest(kBottomRows, bottom, 0, {7, 8});
    }
}

// The plan of the pattern's type; false for a type without a polygon blend or a cell of no size.
bool MakePlan(const SymmetryPattern& p, Plan* plan) {
    const int32_t f = p.feather;
    plan->width = p.extentWidth;
    plan->height = p.extentHeight;
    if (plan->width <= 0 || plan->height <= 0) return false;
    switch (p.Type()) {
    case kShearedRepeat: {
        const auto& q = static_cast<const ParallelogramCell&>(p);
        if (q.cellHeight <= 0 || q.cellWidth <= 0) return false;
        PlanParallelogram(q, f, plan);
        return true;
    }
    case kDiagonalMirror:
    case kDiagonalFlipQuad:
    case kDiagonalTurnQuad: {
        const int32_t s = static_cast<const SizedCell&>(p).cellSize;
        if (s <= 0) return false;
        PlanRightTriangle(p, s, f, plan);
        return true;
    }
    case kRhombusTriRotation: {
        const int32_t s = static_cast<const SizedCell&>(p).cellSize;
        if (s <= 0) return false;
        PlanRhombus(s, f, plan);
        return true;
    }
    case kKiteMirror:
    case kKiteRotation: {
        const int32_t s = static_cast<const SizedCell&>(p).cellSize;
        if (s <= 0) return false;
        PlanKite(p.Type(), s, f, plan);
        return true;
    }
    default: return false;
    }
}

}  // namespace
namespace {

// The processed columns first .. last of row y (none when last < first).
void RowSpan(const Plan& plan, int32_t y, int32_t* first, int32_t* last) {
    double x1 = plan.end.At(y);
    if (plan.hasEnd2) x1 = std::min(x1, plan.end2.At(y));
    const double lo = floor(plan.start.At(y) - plan.boundaryShift) + 1, hi = floor(x1 - plan.boundaryShift);
    *first = int32_t(std::max(lo, 0.0));
    *last = int32_t(std::min(hi, double(plan.width - 1)));
}

// The lines of the row's tests, so that each pixel only compares.
struct RowTests {
    double at[6];
    bool rowKeeps[6];
};

void PrepareRow(const Plan& plan, int32_t y, RowTests* r) {
    for (int i = 0; i < plan.testCount; ++i) {
        const ZoneTest& t = plan.tests[i];
        r->at[i] = t.line.At(y) - 1e-7;
        r->rowKeeps[i] = t.kind == kTopRows ? y + 0.5 <= t.line.c0 : t.kind == kBottomRows ? y + 0.5 >= t.line.c0 : true;
    }
}

// The set of partners pixel (x, y) blends with.
uint32_t Partners(const Plan& plan, const RowTests& r, int32_t x, int32_t y) {
    if (plan.byCells) {
        uint32_t set = 0;
        for (const ConvexCell* c = CellsContainingPoint(x, y, &plan.cells[0]); c; c = c->result)
            set |= 1u << (c - plan.cells);
        return set;
    }
    uint32_t set = (1u << plan.mapCount) - 1;
    const double centre = x + 0.5;
    for (int i = 0; i < plan.testCount && set; ++i) {
        const ZoneTest& t = plan.tests[i];
        bool keeps = r.rowKeeps[i];
        if (t.kind == kLeftOf) keeps = centre < r.at[i];
        else if (t.kind == kRightOf) keeps = !(centre < r.at[i]);
        if (!keeps) set &= ~uint32_t(t.partners);
    }
    return set;
}

// Partner i's position for pixel (x, y) in 16.16.
void PartnerAt(const Plan& plan, int i, int32_t x, int32_t y, Fix* px, Fix* py) {
    const Map& m = plan.maps[i];
    if (plan.fixedMaps) {
        const Fix cx = FixFromInt(x) + 32768, cy = FixFromInt(y) + 32768;
        *px = FixMul(m.a, cx) + FixMul(m.b, cy) + m.e;
        *py = FixMul(m.c, cx) + FixMul(m.d, cy) + m.f;
    } else {
        *px = FixFromInt(m.a * x + m.b * y + m.e);
        *py = FixFromInt(m.c * x + m.d * y + m.f);
    }
}

void LinkCells(Plan* plan) {
    if (!plan->byCells) return;
    for (int i = 0; i < 2; ++i) plan->cells[i] = ConvexCell{&plan->edges[i], i == 0 ? &plan->cells[1] : nullptr, nullptr};
}

}  // namespace

int PolygonSeamPartners(const SymmetryPattern& pattern, int32_t x, int32_t y, SeamPartner* out) {
    Plan plan;
    if (pattern.feather < 1 || !MakePlan(pattern, &plan) || y < 0 || y >= plan.height) return 0;
    LinkCells(&plan);
    int32_t first, last;
    RowSpan(plan, y, &first, &last);
    if (x < first || x > last) return 0;
    RowTests row;
    PrepareRow(plan, y, &row);
    const uint32_t set = Partners(plan, row, x, y);
    int n = 0;
    for (int i = 0; i < plan.mapCount; ++i) {
        if (!(set & (1u << i))) continue;
        out[n].index = i;
        PartnerAt(plan, i, x, y, &out[n].x, &out[n].y);
        ++n;
    }
    return n;
}

void BlendPolygonSeams(SymmetryPattern& pattern, const uint8_t* src, int32_t srcStride, int16_t srcKind, uint8_t* dst,
                       int32_t dstStride, int16_t dstKind) {
    const int channels = std::min(PixelKindCopyBytes(srcKind), PixelKindCopyBytes(dstKind));
    if (!src || !dst || channels == 0 || pattern.feather < 1) return;
    Plan plan;
    if (!MakePlan(pattern, &plan)) return;
    LinkCells(&plan);

    // The seam mask over the bounding box grown by the seam margins.
    pattern.seamMargins = ShortRect{};
    pattern.ComputeSeamMargins();
    const ShortRect fm = pattern.featherMargins, sm = pattern.seamMargins;
    pattern.ComputeMaskBounds();
    int32_t maskRow = 0;
    const uint8_t* mask = FeatherMaskBuild(&pattern.maskBounds, &maskRow, &plan.polygon, pattern.feather,
                                           plan.seedX + sm.left, plan.seedY + sm.bottom);
    if (!mask) return;
    const int32_t w = plan.width, h = plan.height;
    auto maskAt = [&](int32_t x, int32_t y) -> int32_t {
        if (x < -sm.left || y < -sm.bottom || x >= w + sm.right || y >= h + sm.top) return -1;
        return mask[ptrdiff_t(y + sm.bottom) * maskRow + (x + sm.left)];
    };

    const int srcPixel = PixelKindBytes(srcKind), dstPixel = PixelKindBytes(dstKind);
    const int skip = srcKind == kPixelSkipFirst ? 1 : 0;
    // The source area: the bounding box grown by the feather margins.
    const int32_t areaLeft = -fm.left, areaTop = -fm.top, areaRight = w + fm.right - 1, areaBottom = h + fm.bottom - 1;
    auto pixel = [&](int32_t x, int32_t y) {
        return src + ptrdiff_t(y - areaTop) * srcStride + ptrdiff_t(x - areaLeft) * srcPixel;
    };

    RowTests row;
    for (int32_t y = 0; y < h; ++y) {
        int32_t first, last;
        RowSpan(plan, y, &first, &last);
        PrepareRow(plan, y, &row);
        for (int32_t x = first; x <= last; ++x) {
            const uint32_t set = Partners(plan, row, x, y);
            if (!set) continue;
            const int32_t own = maskAt(x, y);
            const uint8_t* self = pixel(x, y) + skip;
            int32_t total = std::max(own, 0);
            int32_t sum[4];
            for (int ch = 0; ch < channels; ++ch) sum[ch] = self[ch] * total;
            for (int i = 0; i < plan.mapCount; ++i) {
                if (!(set & (1u << i))) continue;
                Fix px, py;
                PartnerAt(plan, i, x, y, &px, &py);
                int32_t ix = px >> 16, iy = py >> 16;
                uint8_t value[4];
                const uint8_t* at = nullptr;
                if (plan.reach == kClampToBox) {
                    Fix fx = px & 65535, fy = py & 65535;
                    if (ix < 0) ix = 0, fx = 0;
                    if (iy < 0) iy = 0, fy = 0;
                    if (ix >= w - 1) ix = w - 1, fx = 0;
                    if (iy >= h - 1) iy = h - 1, fy = 0;
                    if (ix == w - 1 || iy == h - 1) {
                        at = pixel(ix, iy) + skip;
                    } else {
                        SampleBilinearKind(srcKind, pixel(ix, iy), srcPixel, srcStride, fx, fy, value);
                        at = value;
                    }
                } else {
                    if (plan.reach == kClampToArea) {
                        ix = std::clamp(ix, areaLeft, areaRight);
                        iy = std::clamp(iy, areaTop, areaBottom);
                    }
                    // Beyond the source area there is nothing to read: the partner is left out.
                    if (ix < areaLeft || ix > areaRight || iy < areaTop || iy > areaBottom) continue;
                    at = pixel(ix, iy) + skip;
                }
                const int32_t weight = maskAt(ix, iy);
                if (weight <= 0) continue;
                total += weight;
                for (int ch = 0; ch < channels; ++ch) sum[ch] += at[ch] * weight;
            }
            // Nothing weighs anything here: the pixel keeps its value.
            if (total == 0) continue;
            uint8_t* o = dst + ptrdiff_t(y) * dstStride + ptrdiff_t(x) * dstPixel + (dstKind == kPixelSkipFirst);
            for (int ch = 0; ch < channels; ++ch) o[ch] = uint8_t(sum[ch] / total);
        }
    }
    FeatherMaskFree();
}
