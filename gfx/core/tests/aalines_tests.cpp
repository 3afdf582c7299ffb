// Anti-aliased lines on whole-pixel and sub-pixel end points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "aalines.h"
#include "context.h"
#include "draw_support.h"
#include "engine.h"
#include "gfxglobals.h"
#include "qheap.h"

using namespace draw;

namespace {

// Each test gets a freshly initialised engine and its own context with merge mode 0, plus pointers
// to the engine's first coverage table and multiply table, so expectations can be computed from
// the same tables the drawing code reads.
class AaLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        gc = GcCreate();
        ASSERT_NE(gc, nullptr);
        GcSetMergeMode(gc, 0);
        table = GfxCoverageTable1();
        T = GfxMultiplyTable();
    }
    void TearDown() override
    {
        // The context is freed while the engine is still up, in the reverse order of SetUp.
        GcFree(gc);
        EngineTerm();
    }
    // Multiply table entry a x b / 255.
    int Mul(int a, int b) const { return T[a * 256 + b]; }
    // Owned by the fixture, created in SetUp and freed in TearDown; the two table pointers are
    // borrowed from the engine and never freed here.
    GfxContext* gc = nullptr;
    // Coverage by distance from the line: entry i is the weight for a distance of i / 256 pixel,
    // so index 0 is a pixel centre on the line.
    const uint8_t* table = nullptr;
    const uint8_t* T = nullptr;
};

const ColorSpec kWhite = ColorMakeGrey(255);

GfxPoint Sub(double x, double y)  // pixel units to 1/256 pixel
{
    return {static_cast<int32_t>(std::lround(x * 256)), static_cast<int32_t>(std::lround(y * 256))};
}

// Valid selectors 1 and 2 yield heap copies of 640 and 768 bytes equal to the engine's tables; any
// other selector returns 0 and stores null.
TEST_F(AaLinesTest, CoverageTableCopiesAreTheEnginesTables)
{
    struct Case {
        int which, result;
        size_t size;
        const uint8_t* source;
    } cases[] = {{1, 1, 640, GfxCoverageTable1()}, {2, 1, 768, GfxCoverageTable2()}, {0, 0, 0, nullptr},
                 {3, 0, 0, nullptr}, {-4, 0, 0, nullptr}};
    for (const Case& c : cases) {
        // Seeded with its own address, a non-null value, so a failing call is seen to overwrite it
        // with null rather than leave it alone.
        uint8_t* copy = reinterpret_cast<uint8_t*>(&copy);
        EXPECT_EQ(CoverageTableCopy(&copy, c.which), c.result) << c.which;
        if (c.result) {
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(QHeapSize(copy), c.size);
            EXPECT_EQ(std::memcmp(copy, c.source, c.size), 0) << c.which;
        } else {
            EXPECT_EQ(copy, nullptr) << c.which;
        }
        // Freed on both paths; the failing cases leave null here.
        QHeapFree(copy);
    }
    EXPECT_EQ(CoverageTableCopy(nullptr, 1), 0);
    // With heap allocation made to fail, the copy must report 0 and leave the pointer null; the
    // failure mode is switched off again before the check so later allocations work.
    QHeapFailAfter(0, 0);
    uint8_t* copy = nullptr;
    EXPECT_EQ(CoverageTableCopy(&copy, 1), 0);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(copy, nullptr);
}

// Pixels of a grey image that are not 0, with their values.
std::map<std::pair<int, int>, uint32_t> Written(const TestImage& im)
{
    std::map<std::pair<int, int>, uint32_t> out;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (im.Get(x, y)) out[{x, y}] = im.Get(x, y);
    return out;
}

// Axis-aligned segments are written at full value with no soft neighbours; a skip flag drops that
// end point, e.g. (2,5)-(8,5) with skip1 fills columns 2..7, and (-30,3)-(30,3) is clipped to
// columns 0..11.
TEST_F(AaLinesTest, HorizontalAndVerticalSegmentsAreFilledSolid)
{
    struct Case {
        GfxPoint p0, p1;
        int skip0, skip1;
        int x0, y0, x1, y1;  // the rectangle filled
    } cases[] = {
        {{2, 5}, {8, 5}, 0, 1, 2, 5, 7, 5},
        {{8, 5}, {2, 5}, 1, 0, 2, 5, 7, 5},
        {{4, 1}, {4, 6}, 1, 0, 4, 2, 4, 6},
        {{4, 6}, {4, 1}, 0, 0, 4, 1, 4, 6},
        {{-30, 3}, {30, 3}, 0, 0, 0, 3, 11, 3},
    };
    for (const Case& c : cases) {
        TestImage im(IMAGE_GREY, 8, 12, 8);
        ASSERT_EQ(DrawLineSmooth(gc, im.image(), &c.p0, &c.p1, c.skip0, c.skip1, &kWhite, nullptr), 1);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                // Every pixel outside the rectangle must stay 0, so any soft edge or overrun fails
                // here.
                const bool in = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                ASSERT_EQ(im.Get(x, y), in ? 255u : 0u) << c.p0.x << "," << c.p0.y << " at " << x << "," << y;
            }
    }
}

// A 45-degree segment puts full coverage on each diagonal pixel and a weaker value on the two
// pixels that fill each step's corner; those sit 1/sqrt(2) pixel from the line, which is coverage
// index 256 / sqrt(2), about 181.
TEST_F(AaLinesTest, FortyFiveDegreeSegmentsWeightTheLineAndItsCorners)
{
    struct Case {
        GfxPoint p0, p1;
        int skip0, skip1;
    } cases[] = {
        {{2, 2}, {8, 8}, 0, 0},
        {{8, 8}, {2, 2}, 0, 0},
        {{9, 1}, {3, 7}, 0, 0},
        {{2, 2}, {8, 8}, 1, 1},
    };
    for (int opacity : {255, 200}) {
        GcSetOpacity(gc, opacity);
        // Opacity scales coverage through the multiply table, so at opacity 200 the centre is 200
        // x table[0] / 255.
        const uint32_t centre = static_cast<uint32_t>(Mul(opacity, table[0]));
        const uint32_t side = static_cast<uint32_t>(Mul(opacity, table[181]));
        for (const Case& c : cases) {
            TestImage im(IMAGE_GREY, 8, 12, 12);
            ASSERT_EQ(DrawLineSmooth(gc, im.image(), &c.p0, &c.p1, c.skip0, c.skip1, &kWhite, nullptr), 1);
            // From the lower end: k = 0 .. 6 along the diagonal.
            const GfxPoint lo = c.p0.y < c.p1.y ? c.p0 : c.p1;
            // The direction in x is taken from the lower end towards the upper one, so the same
            // walk covers segments given in either order.
            const int sx = (c.p0.y < c.p1.y ? c.p1.x - c.p0.x : c.p0.x - c.p1.x) > 0 ? 1 : -1;
            // Skip flags belong to the given end points, so they are swapped along with the ends
            // when the upper point comes first.
            const int s0 = c.p0.y < c.p1.y ? c.skip0 : c.skip1, s1 = c.p0.y < c.p1.y ? c.skip1 : c.skip0;
            std::map<std::pair<int, int>, uint32_t> want;
            // Skipped ends remove their diagonal pixel and, for the first end, its corner pair
            // too.
            for (int k = s0; k <= 6 - s1; ++k) {
                want[{lo.x + sx * k, lo.y + k}] = centre;
                if (k == 6) continue;  // no corner after the last step
                want[{lo.x + sx * (k + 1), lo.y + k}] = side;
                want[{lo.x + sx * k, lo.y + k + 1}] = side;
            }
            EXPECT_EQ(Written(im), want) << c.p0.x << "," << c.p0.y << " - " << c.p1.x << "," << c.p1.y
                                         << " opacity " << opacity;
        }
    }
}

// True when `got` is one of the table entries next to the exact index.
bool NearEntry(const uint8_t* table, double distance, uint32_t got)
{
    // The index is truncated from the exact distance, and one entry either side is accepted
    // because the drawing code reaches the distance by fixed-point steps; indices outside 0..639
    // stand for a weight of 0.
    const int64_t index = static_cast<int64_t>(256.0 * distance);
    for (int64_t j = index - 1; j <= index + 1; ++j) {
        const uint32_t want = j >= 0 && j < 640 ? table[j] : 0;
        if (got == want) return true;
    }
    return false;
}

// For each step along the major axis the expectation is three pixels, the nearest one on the minor
// axis and one on each side of it, each weighted by its perpendicular distance to the line; any
// other written pixel is reported as stray.
TEST_F(AaLinesTest, GeneralSlopesTakeCoverageFromTheDistanceToTheLine)
{
    struct Case {
        GfxPoint p0, p1;
        int skip0, skip1;
    } cases[] = {
        {{1, 1}, {17, 6}, 0, 0}, {{17, 6}, {1, 1}, 1, 0}, {{18, 2}, {3, 9}, 0, 1},
        {{4, 1}, {9, 16}, 0, 0}, {{12, 2}, {2, 17}, 1, 1}, {{1, 1}, {19, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        TestImage im(IMAGE_GREY, 8, 21, 19);
        ASSERT_EQ(DrawLineSmooth(gc, im.image(), &c.p0, &c.p1, c.skip0, c.skip1, &kWhite, nullptr), 1);
        const bool up = c.p0.y <= c.p1.y;
        const GfxPoint lo = up ? c.p0 : c.p1, hi = up ? c.p1 : c.p0;
        const int s0 = up ? c.skip0 : c.skip1, s1 = up ? c.skip1 : c.skip0;
        const int dx = std::abs(hi.x - lo.x), dy = hi.y - lo.y, sx = hi.x >= lo.x ? 1 : -1;
        const bool shallow = dx > dy;
        const int major = shallow ? dx : dy, minor = shallow ? dy : dx;
        const double len = std::sqrt(double(dx) * dx + double(dy) * dy);
        std::set<std::pair<int, int>> expected;
        for (int n = s0; n <= major - s1; ++n) {
            // The line pixel: the minor offset rounded half up.
            const int m = (2 * n * minor + major) / (2 * major);
            // Signed perpendicular distance from the pixel centre to the line; with the numbers
            // above, (15 - 16) / 16.76, about -0.06, so the line passes just below it.
            const double D = (double(n) * minor - double(m) * major) / len;  // line above the pixel: positive
            // Neighbouring pixels across the minor axis are this far apart measured perpendicular
            // to the line, so the one at m + 1 is toNext - D away and the one at m - 1 is toNext +
            // D.
            const double toNext = major / len;
            const double distances[3] = {std::fabs(D), toNext - D, toNext + D};
            const int offsets[3] = {0, 1, -1};
            for (int i = 0; i < 3; ++i) {
                const int mm = m + offsets[i];
                const int x = shallow ? lo.x + sx * n : lo.x + sx * mm, y = shallow ? lo.y + mm : lo.y + n;
                ASSERT_TRUE(NearEntry(table, distances[i], im.Get(x, y)))
                    << c.p0.x << "," << c.p0.y << " step " << n << " pixel " << x << "," << y << " got "
                    << im.Get(x, y) << " distance " << distances[i];
                expected.insert({x, y});
            }
        }
        for (const auto& w : Written(im))
            EXPECT_TRUE(expected.count(w.first)) << c.p0.x << "," << c.p0.y << " stray " << w.first.first << ","
                                                 << w.first.second;
    }
}

// Mirroring both end points across the diagonal must mirror the picture exactly, so a steep
// segment is drawn just as its shallow twin; only shallow segments rising to the right are kept so
// both versions start from the same end.
TEST_F(AaLinesTest, SteepSegmentsAreShallowOnesWithTheAxesExchanged)
{
    std::mt19937 rng(21);
    for (int trial = 0; trial < 60; ++trial) {
        const int x0 = static_cast<int>(rng() % 20), x1 = static_cast<int>(rng() % 20);
        const int y0 = static_cast<int>(rng() % 20), y1 = static_cast<int>(rng() % 20);
        // Shallow, and rising to the right so that both run from the same end.
        if (std::abs(x1 - x0) <= std::abs(y1 - y0) || (x1 - x0) * (y1 - y0) < 0) continue;
        const int s0 = static_cast<int>(rng() & 1), s1 = static_cast<int>(rng() & 1);
        TestImage a(IMAGE_GREY, 8, 20, 20), b(IMAGE_GREY, 8, 20, 20);
        const GfxPoint p0 = {x0, y0}, p1 = {x1, y1}, q0 = {y0, x0}, q1 = {y1, x1};
        ASSERT_EQ(DrawLineSmooth(gc, a.image(), &p0, &p1, s0, s1, &kWhite, nullptr), 1);
        ASSERT_EQ(DrawLineSmooth(gc, b.image(), &q0, &q1, s0, s1, &kWhite, nullptr), 1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(a.Get(x, y), b.Get(y, x)) << x0 << "," << y0 << " - " << x1 << "," << y1;
    }
}

// A segment drawn into a 17 x 23 image whose origin is at (20, 15) of a 60 x 60 image must match
// that part of the large picture pixel for pixel, so clipping does not shift the rasterisation.
TEST_F(AaLinesTest, SegmentsCrossingTheImageEdgeDrawTheirVisiblePart)
{
    // The same segments drawn into a large image and into a window of it.
    std::mt19937 rng(22);
    for (int trial = 0; trial < 80; ++trial) {
        const GfxPoint p0 = {static_cast<int32_t>(rng() % 60), static_cast<int32_t>(rng() % 60)};
        const GfxPoint p1 = {static_cast<int32_t>(rng() % 60), static_cast<int32_t>(rng() % 60)};
        const bool subpixel = trial % 2;
        TestImage big(IMAGE_GREY, 8, 60, 60), window(IMAGE_GREY, 8, 17, 23);
        const int ox = 20, oy = 15;
        if (subpixel) {
            // A random fraction of a pixel is added to each end, and the window's points are moved
            // by the same offset in 1/256 units.
            const GfxPoint a = {p0.x * 256 + static_cast<int32_t>(rng() % 256), p0.y * 256 + static_cast<int32_t>(rng() % 256)};
            const GfxPoint b = {p1.x * 256 + static_cast<int32_t>(rng() % 256), p1.y * 256 + static_cast<int32_t>(rng() % 256)};
            const GfxPoint wa = {a.x - ox * 256, a.y - oy * 256}, wb = {b.x - ox * 256, b.y - oy * 256};
            ASSERT_EQ(DrawLineSubpixel(gc, big.image(), &a, &b, 0, 1, &kWhite, nullptr), 1);
            ASSERT_EQ(DrawLineSubpixel(gc, window.image(), &wa, &wb, 0, 1, &kWhite, nullptr), 1);
        } else {
            const GfxPoint w0 = {p0.x - ox, p0.y - oy}, w1 = {p1.x - ox, p1.y - oy};
            ASSERT_EQ(DrawLineSmooth(gc, big.image(), &p0, &p1, 1, 0, &kWhite, nullptr), 1);
            ASSERT_EQ(DrawLineSmooth(gc, window.image(), &w0, &w1, 1, 0, &kWhite, nullptr), 1);
        }
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 17; ++x)
                ASSERT_EQ(window.Get(x, y), big.Get(x + ox, y + oy))
                    << (subpixel ? "sub-pixel " : "smooth ") << p0.x << "," << p0.y << " - " << p1.x << "," << p1.y;
    }
    // Far outside coordinates cost nothing and draw only what is visible.
    TestImage im(IMAGE_GREY, 8, 10, 10);
    // The slope is (2e9 + 2) / 4e9, just over 1/2, and at x = 0 the line is at y = -1e9 + 1e9 + 1
    // = 1, so it crosses pixel centres (0, 1) and (4, 3), which must be at full value.
    const GfxPoint a = {-2000000000, -1000000000}, b = {2000000000, 1000000002};
    ASSERT_EQ(DrawLineSmooth(gc, im.image(), &a, &b, 0, 0, &kWhite, nullptr), 1);
    EXPECT_EQ(im.Get(0, 1), 255u);  // the line passes (0, 1) and (4, 3) at a slope of 1/2
    EXPECT_EQ(im.Get(4, 3), 255u);
    const GfxPoint c = {INT32_MIN, INT32_MIN + 7}, d = {INT32_MAX, INT32_MAX - 3};
    // End points at the limits of 32-bit range must still return 1; only the return value is
    // checked.
    ASSERT_EQ(DrawLineSubpixel(gc, im.image(), &c, &d, 0, 0, &kWhite, nullptr), 1);
}

// The image's columns run 0..11 and rows 0..9, so segments ending one column left or one step past
// the top right corner lie outside it, and neither their line pixels nor their soft neighbours may
// reach the image.
TEST_F(AaLinesTest, SegmentsOnTheBorderWriteNothing)
{
    struct Case {
        GfxPoint p0, p1;
    } cases[] = {
        {{-5, 2}, {-1, 6}},   // diagonal ending on the left border column
        {{-7, 2}, {-1, 5}},   // general slope ending on it
        {{12, 10}, {18, 13}}, // from the top right border corner outwards
        {{-9, -9}, {-2, -4}}, // outside
    };
    for (const Case& c : cases) {
        TestImage im(IMAGE_GREY, 8, 12, 10);
        EXPECT_EQ(DrawLineSmooth(gc, im.image(), &c.p0, &c.p1, 0, 0, &kWhite, nullptr), 1);
        EXPECT_TRUE(Written(im).empty()) << c.p0.x << "," << c.p0.y;
    }
}

TEST_F(AaLinesTest, AFailedPlotFailsTheSegment)
{
    // The plotter cannot be set up for a mode past the last one, or for
    // 4-bit pixels: every slope reports it.
    const GfxPoint general[2] = {{1, 1}, {9, 4}}, diagonal[2] = {{1, 1}, {6, 6}};
    TestImage grey(IMAGE_GREY, 8, 12, 8), pal4(IMAGE_PALETTE, 4, 12, 8);
    uint8_t* copy = nullptr;
    ASSERT_EQ(CoverageTableCopy(&copy, 1), 1);
    GcSetMergeMode(gc, 30);
    // DrawLineSmoothGeneral takes the table copy as an argument, so the test passes one it took
    // itself; DrawLineSmooth with a null table gets by without it, and fails below when the heap
    // cannot supply memory.
    EXPECT_EQ(DrawLineSmoothGeneral(gc, grey.image(), &general[0], &general[1], 0, 0, &kWhite, copy), 0);
    EXPECT_EQ(DrawLineSmooth(gc, grey.image(), &general[0], &general[1], 0, 0, &kWhite, nullptr), 0);
    EXPECT_EQ(DrawLineSmooth(gc, grey.image(), &diagonal[0], &diagonal[1], 0, 0, &kWhite, nullptr), 0);
    GcSetMergeMode(gc, 0);
    EXPECT_EQ(DrawLineSmoothGeneral(gc, pal4.image(), &general[0], &general[1], 0, 0, &kWhite, copy), 0);
    EXPECT_EQ(DrawLineSubpixel(gc, pal4.image(), &general[0], &general[1], 0, 0, &kWhite, copy), 0);
    // None of the failed calls may leave pixels behind in the grey image.
    EXPECT_TRUE(Written(grey).empty());
    // Missing arguments.
    EXPECT_EQ(DrawLineSmoothGeneral(gc, grey.image(), &general[0], &general[1], 0, 0, &kWhite, nullptr), 0);
    EXPECT_EQ(DrawLineSmoothGeneral(nullptr, grey.image(), &general[0], &general[1], 0, 0, &kWhite, copy), 0);
    EXPECT_EQ(DrawLineSmooth(gc, nullptr, &general[0], &general[1], 0, 0, &kWhite, nullptr), 0);
    EXPECT_EQ(DrawLineSmooth(nullptr, grey.image(), &general[0], &general[1], 0, 0, &kWhite, nullptr), 0);
    EXPECT_EQ(DrawLineSubpixel(nullptr, grey.image(), &general[0], &general[1], 0, 0, &kWhite, nullptr), 0);
    EXPECT_EQ(DrawLineSubpixel(gc, grey.image(), &general[0], &general[1], 0, 0, nullptr, nullptr), 0);
    QHeapFree(copy);
    // A table copy that cannot be taken.
    QHeapFailAfter(0, 0);
    EXPECT_EQ(DrawLineSmooth(gc, grey.image(), &general[0], &general[1], 0, 0, &kWhite, nullptr), 0);
    QHeapFailAfter(-1, 0);
}

// Sub-pixel segments weight each end pixel by how far along it the segment reaches, and a
// degenerate segment draws nothing.
TEST_F(AaLinesTest, SubpixelSegmentsWeightTheirEndsAndAddUp)
{
    const ColorSpec colour = ColorMakeGrey(200);
    // Equal points: nothing.
    {
        TestImage im(IMAGE_GREY, 8, 12, 10);
        const GfxPoint p = Sub(3.5, 3.5);
        EXPECT_EQ(DrawLineSubpixel(gc, im.image(), &p, &p, 0, 0, &colour, nullptr), 1);
        EXPECT_TRUE(Written(im).empty());
    }
    // From the centre of pixel (2, 5) to the centre of pixel (8, 5): the end
    // columns are reached halfway (128 / 256 and 129 / 256 of 200 = 100).
    struct Case {
        int skip0, skip1, firstColumn, lastColumn;
    } cases[] = {{0, 0, 2, 8}, {1, 0, 3, 8}, {0, 1, 2, 7}};
    for (const Case& c : cases) {
        TestImage im(IMAGE_GREY, 8, 12, 10);
        const GfxPoint a = Sub(2.5, 5.5), b = Sub(8.5, 5.5);
        ASSERT_EQ(DrawLineSubpixel(gc, im.image(), &a, &b, c.skip0, c.skip1, &colour, nullptr), 1);
        std::map<std::pair<int, int>, uint32_t> want;
        for (int x = c.firstColumn; x <= c.lastColumn; ++x) {
            // The end columns get 128 / 256 and 129 / 256 of 200, both 100 after the shift, and
            // the columns between them get the full 200.
            const int D = x == 2 ? (200 * 128) >> 8 : x == 8 ? (200 * 129) >> 8 : 200;
            want[{x, 5}] = static_cast<uint32_t>(Mul(D, table[0]));
            // Rows above and below lie one pixel from the line, which is coverage index 256; they
            // are expected only where that weight is not zero.
            if (Mul(D, table[256])) want[{x, 4}] = want[{x, 6}] = static_cast<uint32_t>(Mul(D, table[256]));
        }
        EXPECT_EQ(Written(im), want) << c.skip0 << c.skip1;
    }
    // Two segments meeting at a vertex both add to it.
    const GfxPoint p0 = Sub(1.5, 1.5), vertex = Sub(5.5, 3.25), p2 = Sub(7.2, 8.9);
    TestImage first(IMAGE_GREY, 8, 12, 10), second(IMAGE_GREY, 8, 12, 10), both(IMAGE_GREY, 8, 12, 10);
    const ColorSpec dim = ColorMakeGrey(100);
    ASSERT_EQ(DrawLineSubpixel(gc, first.image(), &p0, &vertex, 0, 0, &dim, nullptr), 1);
    ASSERT_EQ(DrawLineSubpixel(gc, second.image(), &vertex, &p2, 0, 0, &dim, nullptr), 1);
    ASSERT_EQ(DrawLineSubpixel(gc, both.image(), &p0, &vertex, 0, 0, &dim, nullptr), 1);
    ASSERT_EQ(DrawLineSubpixel(gc, both.image(), &vertex, &p2, 0, 0, &dim, nullptr), 1);
    // Both separate drawings must touch the vertex pixel, or the sum check would not prove that
    // the vertex gets both contributions.
    EXPECT_GT(first.Get(5, 3), 0u);
    EXPECT_GT(second.Get(5, 3), 0u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(both.Get(x, y), std::min(255u, first.Get(x, y) + second.Get(x, y))) << x << "," << y;
}

// The sub-pixel counterpart of the mirror test: coordinates below 5120 = 20 x 256 keep the
// segments inside the 20 x 20 images, and only rightward, shallow, rising segments are kept so the
// mirrored one runs upwards.
TEST_F(AaLinesTest, SubpixelSteepSegmentsAreShallowOnesWithTheAxesExchanged)
{
    std::mt19937 rng(23);
    int drawn = 0;
    while (drawn < 60) {
        const GfxPoint p0 = {static_cast<int32_t>(rng() % 5120), static_cast<int32_t>(rng() % 5120)};
        const GfxPoint p1 = {static_cast<int32_t>(rng() % 5120), static_cast<int32_t>(rng() % 5120)};
        // Rightward and shallow, so that the exchanged segment runs upwards.
        if (p1.x <= p0.x || p1.x - p0.x <= std::abs(p1.y - p0.y) || p1.y < p0.y) continue;
        ++drawn;
        const int s0 = static_cast<int>(rng() & 1), s1 = static_cast<int>(rng() & 1);
        TestImage a(IMAGE_GREY, 8, 20, 20), b(IMAGE_GREY, 8, 20, 20);
        const GfxPoint q0 = {p0.y, p0.x}, q1 = {p1.y, p1.x};
        ASSERT_EQ(DrawLineSubpixel(gc, a.image(), &p0, &p1, s0, s1, &kWhite, nullptr), 1);
        ASSERT_EQ(DrawLineSubpixel(gc, b.image(), &q0, &q1, s0, s1, &kWhite, nullptr), 1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(a.Get(x, y), b.Get(y, x)) << p0.x << "," << p0.y << " - " << p1.x << "," << p1.y;
    }
}

}  // namespace
