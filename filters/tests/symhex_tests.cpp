// Tile building on the hexagonal lattice (types 13 to 17): the conversions and the bilinear
// sampler, worked tiles, and every type against a slow reference that maps each tile pixel back
// through the same turns and mirrors in doubles and samples bilinearly.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "filters/fixedpt.h"
#include "filters/symmetry.h"
#include "ornavel_reference.h"
#include "ornavel_support.h"

namespace {

TEST(HexConversions, WorkedValues) {
    struct ToFix {
        double x;
        Fix expected;
    };
    for (const ToFix& c : {ToFix{-1.5, -98304}, ToFix{1.5, 98304}, ToFix{0.25, 16384}, ToFix{-0.25, -16384},
                           ToFix{0.866025403784, 56755}, ToFix{100.999999, 6619135}, ToFix{0, 0}})
        EXPECT_EQ(Fix16FromDouble(c.x), c.expected) << c.x;
    struct ToDouble {
        Fix v;
        double expected;
    };
    for (const ToDouble& c : {ToDouble{-98304, -1.5}, ToDouble{98304, 1.5}, ToDouble{-16384, -0.25}, ToDouble{1, 1 / 65536.0},
                              ToDouble{-1, -1 / 65536.0}, ToDouble{INT32_MIN, -32768.0}, ToDouble{INT32_MAX, 32768.0 - 1 / 65536.0}})
        EXPECT_EQ(DoubleFromFix16(c.v), c.expected) << c.v;
}

// Checks the sampler at its ends over a grid of levels stepped by 3 and 5. At fractions 0, 0 it
// returns p00 exactly. At 65535, one step short of a whole pixel, it returns the far pixel or one
// level below it, and never above it.
TEST(HexSampler, FractionsAtTheirEnds) {
    // p00, p10 (right), p01 (below), p11 in a 2 x 2 grey block.
    int worstRight = 0;
    for (int a = 0; a < 256; a += 3)
        for (int b = 0; b < 256; b += 5) {
            const uint8_t block[4] = {uint8_t(a), uint8_t(b), uint8_t(255 - a), uint8_t(b / 2)};
            // The 1 and 2 are the pixel step and the row step in bytes, as 4 and 8 are for the
            // four-channel pixels in the next test, so p01 is block[2].
            ASSERT_EQ(SampleBilinear(block, 1, 2, 0, 0), a);
            const int right = SampleBilinear(block, 1, 2, 65535, 0);
            // p10 less at most one.
            ASSERT_LE(right, b);
            ASSERT_GE(right, b - 1);
            worstRight = std::max(worstRight, b - right);
            ASSERT_NEAR(SampleBilinear(block, 1, 2, 0, 65535), 255 - a, 1);
            ASSERT_NEAR(SampleBilinear(block, 1, 2, 65535, 65535), b / 2, 1);
        }
    // Across the whole grid, the result at fraction 65535 never falls more than one level short of
    // p10.
    EXPECT_LE(worstRight, 1);
    struct Mid {
        uint8_t p[4];
        Fix fx, fy;
        int expected;
    };
    // Worked midpoints: half way from 0 to 200 gives 100, and a quarter of the way down from 0 to
    // 100 gives 25. The centre of 10, 20, 30, 40 gives 25. The centre of 255, 0, 0, 255 is 127.5
    // and comes out 128, and 100.5 comes out 101, so exact halves round up.
    for (const Mid& m : {Mid{{0, 200, 0, 200}, 32768, 0, 100}, Mid{{0, 0, 100, 100}, 0, 16384, 25},
                         Mid{{10, 20, 30, 40}, 32768, 32768, 25}, Mid{{255, 0, 0, 255}, 32768, 32768, 128},
                         Mid{{100, 101, 100, 101}, 32768, 0, 101}})
        EXPECT_EQ(SampleBilinear(m.p, 1, 2, m.fx, m.fy), m.expected);
}

// Two four-channel pixels make a row of 8 bytes. 32768 in both directions averages the 2 x 2
// block, so channel 0 is (10 + 50 + 90 + 130) / 4 = 70.
TEST(HexSampler, KindsAndChannels) {
    // Two pixels in a row, two rows: four channels each.
    const uint8_t px[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    uint8_t out[4] = {};
    SampleBilinear4(px, 4, 8, 32768, 32768, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{70, 80, 90, 100}));
    memset(out, 0, 4);
    // kPixelSkipFirst leaves channel 0 out and writes the next three channels to out[0..2], so
    // out[3] keeps the 0 from the memset.
    SampleBilinearKind(kPixelSkipFirst, px, 4, 8, 32768, 32768, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{80, 90, 100, 0}));
    memset(out, 0, 4);
    // With 3 bytes per pixel and 6 per row, fx 0 and fy one half average (10, 20, 30) with the
    // pixel below it, (70, 80, 90), giving 40, 50, 60.
    SampleBilinearKind(kPixelThree, px, 3, 6, 0, 65536 / 2, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{40, 50, 60, 0}));
    memset(out, 0, 4);
    SampleBilinear1(px, 1, 4, 0, 0, out);
    EXPECT_EQ(out[0], 10);
    // Starting from px + 1 with a 4-byte row, p00 is 20 and p10 is 30, and a fraction of 65535
    // lands on 30.
    SampleBilinearKind(kPixelGrey, px + 1, 1, 4, 65535, 0, out);
    EXPECT_EQ(out[0], 30);
}

// The slow reference: the same spans, maps with exact constants in doubles, bilinear sampling.
const double kH3 = sqrt(3.0) / 2, kBig = (1 + sqrt(3.0)) / 4, kSmall = (sqrt(3.0) - 1) / 4;

// An affine map from a tile pixel centre to a source point: sx = a x + b y + e and sy = c x + d y
// + f. When direct is set, the map is skipped and the source pixel at the same position is read.
struct RMap {
    bool direct;
    double a, b, c, d, e, f;
};
RMap Direct() { return RMap{true, 0, 0, 0, 0, 0, 0}; }
RMap Rot(double a, double b, double c, double d, double e, double f) { return RMap{false, a, b, c, d, e, f}; }
// In the matrix sense [[cos, -sin], [sin, cos]], R1 and R2 turn by +120 and -120 degrees, Q60a and
// Q60b by +60 and -60, and Turn by a half turn. In each map, e and f are the translation.
RMap R1(double e, double f) { return Rot(-0.5, -kH3, kH3, -0.5, e, f); }
RMap R2(double e, double f) { return Rot(-0.5, kH3, -kH3, -0.5, e, f); }
RMap Q60a(double e, double f) { return Rot(0.5, -kH3, kH3, 0.5, e, f); }
RMap Q60b(double e, double f) { return Rot(0.5, kH3, -kH3, 0.5, e, f); }
// The M maps have determinant -1. Each reflects across a line through the origin at 30, 150, 60 or
// 120 degrees, which is half the angle whose cosine and sine fill the first column.
RMap M30(double e, double f) { return Rot(0.5, kH3, kH3, -0.5, e, f); }
RMap M150(double e, double f) { return Rot(0.5, -kH3, -kH3, -0.5, e, f); }
RMap M60(double e, double f) { return Rot(-0.5, kH3, kH3, 0.5, e, f); }
RMap M120(double e, double f) { return Rot(-0.5, -kH3, -kH3, 0.5, e, f); }
RMap Turn(double e, double f) { return Rot(-1, 0, 0, -1, e, f); }

// All rows up to last share one set of boundaries. lines[j](y) is the column where span j ends in
// row y, and spans holds one map per span. A final span with no line of its own runs to the last
// computed column.
struct RRegion {
    int last;
    std::vector<std::function<double(int)>> lines;
    std::vector<RMap> spans;
};

// Each computed pixel is written to row rowSign * y + rowAdd, wrapped into 0..rowMod - 1 when
// rowMod is non-zero, and to column colSign * x + colAdd.
struct RCopy {
    int rowSign, rowAdd, rowMod, colSign, colAdd;
};

// columns and rows bound the computed part of the tile. limitX and limitY are the last source
// column and row the sampler may read.
struct RPlan {
    int columns = 0, rows = 0, limitX = 0, limitY = 0;
    bool kite = false;
    std::vector<RRegion> regions;
    std::vector<RCopy> copies;
};

// kCentre is half of kSlope, so kCentre + kSlope * y equals kSlope * (y + 0.5), the line's value
// at the centre of row y.
const double kSlope = 0.5773503, kCentre = 0.28867515;

// Per type, builds the regions and maps for the computed block, then the copies that fill the rest
// of the tile from it. A type outside 13..17 leaves every count at zero.
RPlan ReferencePlan(int type, int s, int tileWidth, int extentWidth, int extentHeight) {
    RPlan p;
    switch (type) {
    case 13: {
        const int a = tileWidth / 2;
        // Type 13 computes the left half, a columns by 2s rows. The second copy moves it right by
        // a and down by s, wrapping in 2s rows. With s = 60 and a = 104, row y reappears at column
        // 104 in row (y + 60) mod 120.
        p.columns = a, p.rows = 2 * s, p.limitX = a - 1, p.limitY = s - 1;
        const RMap left = R1(kH3 * 2 * s - kBig, s + kSmall);
        p.regions.push_back({s - 1,
                             {[](int y) { return kCentre + kSlope * y; },
                              [s](int y) { return 1.1547005 * s + kCentre + kSlope * y; }},
                             {left, Direct(), R1(kH3 * s - kBig + 0.5 * a, kSmall + 0.5 * s - kH3 * a)}});
        p.regions.push_back({2 * s - 1,
                             {[s](int y) { return kSlope * (s - 0.5 - (y - s)); },
                              [s](int y) { return kSlope * (3 * s - 0.5 - (y - s)); }},
                             {left, R2(kSmall, 2 * s - kBig), R1(3 * kH3 * s - kBig + 0.5 * a, kSmall + 1.5 * s - kH3 * a)}});
        p.copies = {{1, 0, 0, 1, 0}, {1, s, 2 * s, 1, a}};
        break;
    }
    case 14: {
        // f is the last computed row. For side 99, 99 x 0.8660254 - 0.5 = 85.24 truncates to 85,
        // so 86 rows are computed and the copies fill a tile 2(f + 1) = 172 high.
        const int f = int(s * 0.8660254 - 0.5), half = 3 * s / 2;
        p.columns = half, p.rows = f + 1, p.limitX = half - 1, p.limitY = f;
        p.regions.push_back({f,
                             {[](int y) { return kCentre + kSlope * y; }, [s](int y) { return s - kCentre - kSlope * y; },
                              [s](int y) { return s + kCentre + kSlope * y; }},
                             {M60(11805 / 65536.0, 43738 / 65536.0), Direct(), M120(1.5 * s - kBig, kH3 * s - kSmall),
                              R1(1.5 * s - kBig, kSmall - kH3 * s)}});
        // The copies place the block as it is and mirrored top to bottom below it (row 2f + 1 -
        // y). In the right half they place it upside down (row f - y) and moved down by f + 1.
        p.copies = {{1, 0, 0, 1, 0}, {-1, 2 * f + 1, 0, 1, 0}, {-1, f, 0, 1, half}, {1, f + 1, 0, 1, half}};
        break;
    }
    case 15:
    case 16: {
        const int f = int(s * 0.8660254 - 0.5), h2 = f + 1, half = 3 * s / 2;
        const double d = 1.5 * s / h2, l = -0.5 * s / h2;
        // g is the first row where the d and l lines have swapped order. d(y + 0.5) = s + l(y +
        // 0.5) holds when y + 0.5 = h2 / 2. For s = 100, h2 = 87 and 0.5 x 87 - 0.5 is exactly 43,
        // so the 1e-7 keeps that from flooring to 42 and g = 44.
        const int g = int(floor(0.5 * h2 - 0.5 + 1e-7)) + 1;
        p.columns = half, p.rows = type == 16 ? 2 * h2 : h2, p.limitX = half - 1, p.limitY = f, p.kite = true;
        // For s = 100, d = 150 / 87 and dl(43) = 75, so the first region's direct span ends in its
        // last row at floor(75 - 0.4999999) = 74.
        auto dl = [d](int y) { return d * (y + 0.5); };
        auto ll = [s, l](int y) { return s + l * (y + 0.5); };
        auto edge = [s](int) { return 1.5 * s; };
        const RMap r2 = R2(0.75 * s - kH3 * h2, 1.5 * kH3 * s + 0.5 * h2);
        if (type == 15) {
            const RMap m150 = M150(kH3 * h2 - 0.75 * s, 1.5 * kH3 * s + 0.5 * h2);
            p.regions.push_back({g - 1, {dl, ll, edge}, {Direct(), M30(0, 0), m150}});
            p.regions.push_back({f, {ll, dl, edge}, {Direct(), r2, m150}});
            // Type 15 fills a tile 3s wide. It places the block as it is, mirrored to column 3s -
            // 1 - x, moved right by half and down by h2, and that moved copy mirrored to column
            // half - 1 - x.
            p.copies = {{1, 0, 0, 1, 0}, {1, 0, 0, -1, 3 * s - 1}, {1, h2, 0, 1, half}, {1, h2, 0, -1, half - 1}};
        } else {
            const RMap turn = Turn(1.5 * s, h2);
            p.regions.push_back({g - 1, {dl, ll, edge}, {Direct(), Q60a(0, 0), turn}});
            p.regions.push_back({h2 - 1, {ll, dl, edge}, {Direct(), r2, turn}});
            const double r = 0.5 * s / h2, b = -1.5 * s / h2;
            // v is found the same way for the lower pair: rl and bl meet where y = 1.5 h2 - 0.5,
            // so the third region ends at row v - 1 and the fourth takes the rest.
            const int v = int(floor(1.5 * h2 - 0.5 + 1e-7)) + 1;
            auto rl = [s, r, h2](int y) { return 0.5 * s + r * (y - h2 + 0.5); };
            auto bl = [s, b, h2](int y) { return 1.5 * s + b * (y - h2 + 0.5); };
            const RMap r1 = R1(sqrt(3.0) * h2, h2), q60b = Q60b(-0.75 * s - kH3 * h2, 1.5 * kH3 * s - 0.5 * h2);
            p.regions.push_back({v - 1, {rl, bl, edge}, {r1, r2, q60b}});
            p.regions.push_back({2 * h2 - 1, {bl, rl, edge}, {r1, Q60a(sqrt(3.0) * h2, -h2), q60b}});
            // Type 16 computes all 2h2 rows of the left half and copies it right by half and down
            // by h2, wrapping within 2h2 rows.
            p.copies = {{1, 0, 0, 1, 0}, {1, h2, 2 * h2, 1, half}};
        }
        break;
    }
    case 17: {
        // For s = 100, u = trunc(172.7) = 172, so 173 rows are computed. The eight copies mirror
        // them across rows (2u + 1 - y) and columns (6s - 1 - x), giving a tile 600 x 346.
        const int u = int(s * 1.7320508 - 0.5), r = int(s * 0.8660254 - 0.5) + 1;
        p.columns = 3 * s / 2, p.rows = u + 1, p.limitX = extentWidth - 1, p.limitY = extentHeight - 1;
        const RMap m60 = M60(kSmall, kBig);
        auto first = [](int y) { return kCentre + kSlope * y; };
        p.regions.push_back({r - 1, {first, [](int y) { return 0.8660254 + 1.7320508 * y; }},
                             {Direct(), m60, Q60a(-kSmall, kBig)}});
        p.regions.push_back({u, {first, [s](int y) { return 1.5 * s - kSlope * (y - 0.8660254 * s + 0.5); }},
                             {Direct(), m60, R2(kSmall, 2 * sqrt(3.0) * s - kBig)}});
        p.copies = {{1, 0, 0, 1, 0},      {1, 0, 0, -1, 6 * s - 1},      {-1, u, 0, 1, 3 * s},
                    {-1, u, 0, -1, 3 * s - 1}, {1, u + 1, 0, 1, 3 * s},      {1, u + 1, 0, -1, 3 * s - 1},
                    {-1, 2 * u + 1, 0, 1, 0}, {-1, 2 * u + 1, 0, -1, 6 * s - 1}};
        break;
    }
    }
    // Every plan's limits end at the cropped area's last column and row, so no read goes past the
    // area.
    p.limitX = std::min(p.limitX, extentWidth - 1);
    p.limitY = std::min(p.limitY, extentHeight - 1);
    return p;
}

// The reference tile in doubles (one value per tile pixel and channel), and whether every tile
// pixel was reached.
struct Reference {
    std::vector<double> value;
    bool covered = true;
};

// Walks every computed row and span. Each pixel's value is either copied from the area or found by
// mapping the pixel centre and sampling bilinearly, and the value is written through every copy.
// Values never written stay at -1000, so a gap shows as a large difference as well as in covered.
Reference ReferenceTile(const SymmetryPattern& pat, int s, const Picture& area) {
    const RPlan plan = ReferencePlan(pat.Type(), s, pat.tileWidth, pat.extentWidth, pat.extentHeight);
    const int bytes = area.bytes, w = pat.tileWidth, h = pat.tileHeight;
    Reference ref;
    ref.value.assign(size_t(w) * h * bytes, -1000);
    std::vector<char> reached(size_t(w) * h, 0);
    size_t region = 0;
    for (int y = 0; y < plan.rows; ++y) {
        while (y > plan.regions[region].last) ++region;
        const RRegion& rg = plan.regions[region];
        int previous = -1;
        for (size_t j = 0; j < rg.spans.size(); ++j) {
            // floor(L - 0.4999999) is the last column whose centre x + 0.5 lies at or before line
            // L. A line at 75 ends the span at column 74.
            int last = j < rg.lines.size() ? int(floor(rg.lines[j](y) - 0.4999999)) : plan.columns - 1;
            last = std::min(last, plan.columns - 1);
            // An empty span is skipped without moving previous, so the next span starts where this
            // one would have.
            if (last < previous + 1) continue;
            for (int x = previous + 1; x <= last; ++x) {
                double v[4];
                const RMap& m = rg.spans[j];
                if (m.direct) {
                    for (int k = 0; k < bytes; ++k) v[k] = area.At(std::min(x, plan.limitX), std::min(y, plan.limitY))[k];
                } else {
                    const double sx = m.a * (x + 0.5) + m.b * (y + 0.5) + m.e;
                    const double sy = m.c * (x + 0.5) + m.d * (y + 0.5) + m.f;
                    int ix, iy;
                    double fx, fy;
                    // Clamped to the area: before its first column or row the edge repeats.
                    ix = std::clamp(int(floor(sx)), 0, plan.limitX);
                    iy = std::clamp(int(floor(sy)), 0, plan.limitY);
                    // The max with 0 gives a zero weight when the point lay before column or row 0
                    // and was clamped there.
                    fx = std::max(sx - ix, 0.0), fy = std::max(sy - iy, 0.0);
                    for (int k = 0; k < bytes; ++k) {
                        // On the last readable column or row there is no neighbour to blend with,
                        // so the edge pixel is taken as it is.
                        if (ix == plan.limitX || iy == plan.limitY) {
                            v[k] = area.At(ix, iy)[k];
                            continue;
                        }
                        const double p00 = area.At(ix, iy)[k], p10 = area.At(ix + 1, iy)[k];
                        const double p01 = area.At(ix, iy + 1)[k], p11 = area.At(ix + 1, iy + 1)[k];
                        v[k] = p00 * (1 - fx) * (1 - fy) + p10 * fx * (1 - fy) + p01 * (1 - fx) * fy + p11 * fx * fy;
                    }
                }
                // Where two computed pixels land on one tile pixel, the later write wins.
                for (const RCopy& c : plan.copies) {
                    int row = c.rowSign * y + c.rowAdd;
                    // Taking the modulo twice keeps a negative row inside 0..rowMod - 1.
                    if (c.rowMod) row = ((row % c.rowMod) + c.rowMod) % c.rowMod;
                    const int col = c.colSign * x + c.colAdd;
                    reached[size_t(row) * w + col] = 1;
                    for (int k = 0; k < bytes; ++k) ref.value[(size_t(row) * w + col) * bytes + k] = v[k];
                }
            }
            previous = last;
        }
    }
    for (char r : reached) ref.covered = ref.covered && r;
    return ref;
}

// The largest difference between the 16.16 build and the reference, over every tile pixel.
double WorstDifference(int type, int size, const Picture& picture, int16_t kind, bool* covered) {
    // Sets up the pattern over a selection 2 x size square and then forces the size.
    // ComputeTileSize may still change it (the kite takes 101 to 100), so the reference reads
    // cellSize back afterwards.
    SymmetryPattern* p = SetUpPattern(type, picture.width, picture.height,
                                      CellSelection{30, 20, 30.0 + 2 * size, 20.0 + 2 * size, 0});
    auto* sized = dynamic_cast<SizedCell*>(p);
    sized->cellSize = size;
    p->ComputeTileSize();
    p->ComputeCellExtent();
    const Picture tile = BuildFrom(picture, kind);
    ShortRect r;
    p->GetSourceRect(&r);
    // The build and the reference both sample the same cropped area, starting from its pixel 0, 0.
    const Picture area = Crop(picture, r.left, r.top, r.right - r.left, r.bottom - r.top);
    const Reference ref = ReferenceTile(*p, sized->cellSize, area);
    *covered = ref.covered;
    double worst = 0;
    // The tile and the reference share one layout: rows of pixels with their channels side by
    // side.
    for (size_t i = 0; i < tile.pixels.size(); ++i) worst = std::max(worst, fabs(tile.pixels[i] - ref.value[i]));
    return worst;
}

// Every type, several sizes, grey and colour: the build is the 16.16 arithmetic of the rules, bit
// for bit (ornavel_reference.h).
TEST(HexTile, EveryTypeIsTheFixedPointArithmeticExactly) {
    const Picture grey = SmoothPicture(256, 256, 1), rgb = SmoothPicture(256, 256, 3);
    const Picture noise = RandomPicture(256, 256, 3, 77);
    // Each type is run at five sides on smooth grey, smooth colour and colour noise. The pixel
    // kind passed to BuildFrom is the picture's byte count.
    for (int type = 13; type <= 17; ++type)
        for (int size : {12, 20, 37, 60, 100}) {
            for (const Picture* pic : {&grey, &rgb, &noise}) {
                SymmetryPattern* p = SetUpPattern(type, pic->width, pic->height,
                                                  CellSelection{30, 20, 30.0 + 2 * size, 20.0 + 2 * size, 0});
                auto* sized = dynamic_cast<SizedCell*>(p);
                sized->cellSize = size;
                p->ComputeTileSize();
                p->ComputeCellExtent();
                const Picture tile = BuildFrom(*pic, int16_t(pic->bytes));
                ShortRect r;
                p->GetSourceRect(&r);
                const Picture area = Crop(*pic, r.left, r.top, r.right - r.left, r.bottom - r.top);
                bool covered = false;
                const Picture want = ReferenceHexTile(*p, area, &covered);
                EXPECT_TRUE(covered) << "type " << type << " size " << size;
                size_t differ = 0;
                // Counts every differing byte over the whole tile.
                for (size_t i = 0; i < tile.pixels.size(); ++i) differ += tile.pixels[i] != want.pixels[i];
                EXPECT_EQ(differ, 0u) << "type " << type << " size " << size << " bytes " << pic->bytes;
            }
        }
}

// The same tiles against the geometry in exact trigonometry (doubles): the 16.16 constants and the
// stepped positions keep every value within two levels of it.
TEST(HexTile, EveryTypeStaysCloseToTheReference) {
    const Picture grey = SmoothPicture(256, 256, 1), rgb = SmoothPicture(256, 256, 3);
    for (int type = 13; type <= 17; ++type)
        for (int size : {12, 20, 37, 60, 100}) {
            for (const Picture* pic : {&grey, &rgb}) {
                bool covered = false;
                const double worst = WorstDifference(type, size, *pic, int16_t(pic->bytes), &covered);
                EXPECT_TRUE(covered) << "type " << type << " size " << size;
                // Fixed-point positions stepped along each span drift by a small part of a pixel.
                EXPECT_LE(worst, 2.0) << "type " << type << " size " << size << " bytes " << pic->bytes;
            }
        }
}

TEST(HexTile, KiteMirrorOfSide100) {
    const Picture noise = RandomPicture(256, 256, 1, 15);
    // A selection 100 wide and 75 high gives side 100 and a tile of 3s by 2(f + 1) = 300 x 174.
    SymmetryPattern* p = SetUpPattern(kKiteMirror, 256, 256, CellSelection{20, 30, 120, 105, 0});
    ASSERT_EQ(dynamic_cast<SizedCell*>(p)->cellSize, 100);
    EXPECT_EQ(p->tileWidth, 300);
    EXPECT_EQ(p->tileHeight, 174);
    const Picture tile = BuildFrom(noise, kPixelGrey);
    // The kite is copied straight from the source: each row's run of source pixels from column 0.
    int widest = -1, widestRow = -1;
    // For each of the 87 computed rows, run counts pixels that match the source from column 0,
    // offset by the selection's left 30 and top 20, and run - 1 is the last match. The widest is
    // 74, at row 43, where the first region's direct span ends.
    for (int y = 0; y <= 86; ++y) {
        int run = 0;
        while (run < 150 && *tile.At(run, y) == *noise.At(30 + run, 20 + y)) ++run;
        if (run - 1 > widest) widest = run - 1, widestRow = y;
    }
    EXPECT_EQ(widest, 74);
    EXPECT_EQ(widestRow, 43);
    // The quarter is mirrored across the tile's middle column and repeated below, shifted.
    int wrong = 0;
    for (int y = 0; y < 87; ++y)
        for (int x = 0; x < 150; ++x) {
            // Checks the three copies from type 15's plan: the mirror at 299 - x, the block moved
            // to (150 + x, 87 + y), and that copy's mirror at 149 - x.
            wrong += *tile.At(x, y) != *tile.At(299 - x, y);
            wrong += *tile.At(150 + x, 87 + y) != *tile.At(x, y);
            wrong += *tile.At(149 - x, 87 + y) != *tile.At(x, y);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(HexTile, RhombusHalvesAreOneAnotherMovedDown) {
    const Picture rgb = SmoothPicture(256, 256, 3);
    // Side 60 gives a = 104, so the tile is 208 x 120. Its right half is the left half moved down
    // 60 rows with wrapping, and memcmp compares 104 three-byte pixels per row.
    SymmetryPattern* p = SetUpPattern(kRhombusTriRotation, 256, 256, CellSelection{40, 30, 100, 150, 0});
    ASSERT_EQ(dynamic_cast<SizedCell*>(p)->cellSize, 60);
    ASSERT_EQ(p->tileWidth, 208);
    ASSERT_EQ(p->tileHeight, 120);
    const Picture tile = BuildFrom(rgb, kPixelThree);
    int wrong = 0;
    for (int y = 0; y < 120; ++y) wrong += memcmp(tile.At(104, (y + 60) % 120), tile.At(0, y), 104 * 3) != 0;
    EXPECT_EQ(wrong, 0);
    // The rhombus rows themselves are the source's.
    for (int y = 0; y < 60; y += 7) {
        // first is the column just after the first line, where the direct span begins. Forty
        // pixels from there stay inside that span in the rows sampled.
        const int first = int(floor(kCentre + kSlope * y - 0.4999999)) + 1;
        EXPECT_EQ(memcmp(tile.At(first, y), rgb.At(30 + first, 40 + y), 3 * 40), 0) << y;
    }
}

TEST(HexTile, MirrorsOfTheTriangleTypes) {
    const Picture grey = SmoothPicture(256, 256, 1);
    // Type 14: rows mirrored about the tile's middle; the right half the left half upside down.
    SymmetryPattern* p = SetUpPattern(kTriangleKaleidoscope, 256, 256, CellSelection{40, 30, 140, 131, 0});
    // tileHeight is 2(f + 1), so f is the last computed row and half is the computed width.
    const int f = p->tileHeight / 2 - 1, half = p->tileWidth / 2;
    Picture tile = BuildFrom(grey, kPixelGrey);
    int wrong = 0;
    for (int y = 0; y <= f; ++y)
        for (int x = 0; x < half; ++x) {
            wrong += *tile.At(x, 2 * f + 1 - y) != *tile.At(x, y);
            wrong += *tile.At(half + x, f - y) != *tile.At(x, y);
            wrong += *tile.At(half + x, f + 1 + y) != *tile.At(x, y);
        }
    EXPECT_EQ(wrong, 0);
    // Type 17: mirrored left to right and top to bottom.
    p = SetUpPattern(kHalfTriangleKaleidoscope, 256, 256, CellSelection{20, 30, 200, 90, 0});
    tile = BuildFrom(grey, kPixelGrey);
    wrong = 0;
    // Type 17's copies make the whole tile symmetric both ways, so each pixel is compared with
    // both of its mirror images.
    for (int y = 0; y < p->tileHeight; ++y)
        for (int x = 0; x < p->tileWidth; ++x) {
            wrong += *tile.At(x, y) != *tile.At(p->tileWidth - 1 - x, y);
            wrong += *tile.At(x, y) != *tile.At(x, p->tileHeight - 1 - y);
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
