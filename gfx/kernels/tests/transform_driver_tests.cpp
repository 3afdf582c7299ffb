/*
 * Transform drivers: quarter turns through the general path pixel for
 * pixel, the scale-and-mirror path's merge and flips, refusals that leave
 * the destination alone, progress counts and aborts, and arbitrary
 * rotations over tiled images checked against the inverse map.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "gfx/core/context.h"
#include "gfx/core/engine.h"
#include "transform_support.h"

using namespace tt;

namespace {

// Each test gets a freshly initialised engine and context, and TearDown clears any installed
// engine ops before freeing the context. A recorder that one test installs therefore cannot leak
// into the next test.
class TransformDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EngineInit());
        gc = GcCreate();
        ASSERT_NE(gc, nullptr);
    }
    void TearDown() override
    {
        TransformSetEngineOps(nullptr);
        GcFree(gc);
        EngineTerm();
    }
    GfxContext* gc = nullptr;
    // A fixed seed makes every random fill and every random trial shape reproducible from run to
    // run.
    std::mt19937 rng{99};
};

struct PixelType {
    const char* name;
    int type, bits;
};
// The six formats cover 32-, 24-, 8- and 1-bit pixels. Later tests give the 1-bit entry tile
// widths of 8 or 16 instead of the odd widths used for the others.
const PixelType kTypes[] = {
    {"cmyk", IMAGE_CMYK, 32}, {"rgb", IMAGE_RGB, 24}, {"lab", IMAGE_LAB, 24},
    {"grey", IMAGE_GREY, 8},  {"mask", IMAGE_MASK, 8}, {"bits", IMAGE_BITS, 1},
};

// 1-bit pixels share bytes, so they are compared bit by bit. Every other format compares
// pixelBytes() of a, which assumes both grids have the same format.
bool SamePixel(const TileGrid& a, int ax, int ay, const TileGrid& b, int bx, int by)
{
    if (a.image()->bitsPerPixel == 1) return a.Bit(ax, ay) == b.Bit(bx, by);
    return memcmp(a.Pixel(ax, ay), b.Pixel(bx, by), a.pixelBytes()) == 0;
}

TEST_F(TransformDriver, QuarterTurnsAreExactThroughTheGeneralPath)
{
    for (const PixelType& t : kTypes) {
        for (int angle : {90, 270}) {
            // Tiles of 7x9 in the source and 6x11 in the destination do not divide 100x50 or
            // 50x100, so partial edge tiles are crossed on both sides.
            TileGrid src(t.type, t.bits, 100, 50, t.bits == 1 ? 16 : 7, 9);
            src.FillRandom(rng);
            AffineMatrix m;
            int w, h;
            // Turning 100x50 by a quarter swaps the sides, giving 50x100.
            AffineRotateAboutCentre(&w, &h, &m, 100, 50, angle, 0);
            ASSERT_EQ(w, 50);
            ASSERT_EQ(h, 100);
            TileGrid dst(t.type, t.bits, w, h, t.bits == 1 ? 8 : 6, 11);
            ASSERT_EQ(TransformImage(gc, src.image(), dst.image(), nullptr, m.a, m.b, m.tx, m.c, m.d, m.ty), 1);
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 100; ++x) {
                    // Under 90 degrees, source (x, y) lands at (49 - y, x), so (0, 0) goes to (49,
                    // 0). Under 270 degrees it lands at (y, 99 - x), so (0, 0) goes to (0, 99).
                    const int X = angle == 90 ? 49 - y : y, Y = angle == 90 ? x : 99 - x;
                    ASSERT_TRUE(SamePixel(dst, X, Y, src, x, y)) << t.name << " @" << angle << " " << x << "," << y;
                }
        }
    }
}

TEST_F(TransformDriver, SmoothQuarterTurnStaysWithinOneOfTheSource)
{
    // The inverse steps carry one unit of 1/16384 of drift per column, so a
    // smooth quarter turn is off the exact pixel by at most one level.
    TileGrid src(IMAGE_RGB, 24, 100, 50, 100, 50);
    src.FillRandom(rng);
    AffineMatrix m;
    int w, h;
    AffineRotateAboutCentre(&w, &h, &m, 100, 50, 90, 0);
    TileGrid dst(IMAGE_RGB, 24, w, h, w, h);
    GcSetResampleMode(gc, 2);
    ASSERT_EQ(TransformImage(gc, src.image(), dst.image(), nullptr, m.a, m.b, m.tx, m.c, m.d, m.ty), 1);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            for (int k = 0; k < 3; ++k) {
                // The destination position is the 90-degree mapping from the exact test. Each of
                // the three channels may differ from the source by one level.
                const int d = dst.Pixel(49 - y, x)[k] - src.Pixel(x, y)[k];
                ASSERT_LE(abs(d), 1);
            }
}

/* Records the fast path's engine calls. */
struct Call {
    // 'm' is a merge, and 'h' and 'v' are flips.
    char what;  // 'm' merge, 'h' / 'v' flips
    // a is the destination rectangle and b is the source rectangle, both stored as left, top,
    // right, bottom with top as the larger row.
    GfxRect a, b;
    // This is the total of the progress span open when the call was made, or 0 when none was open.
    uint32_t spanTotal;
};
// All three recorders append to this one list, and each case clears it before calling the driver.
std::vector<Call> calls;
// This reports a span total only while a ProgressNode is pushed, which is detected by the
// context's callback being ProgressNodeCallback. A null context or any other callback yields 0.
uint32_t OpenSpanTotal(GfxContext* gc)
{
    return gc && gc->progress == ProgressNodeCallback ? static_cast<ProgressNode*>(gc->progressData)->total : 0;
}
int RecordMerge(GfxContext* gc, GfxImage*, int x, int y, int w, int h, const GfxRect*, GfxImage*, int sx, int sy,
                int sw, int sh, const GfxRect*, uint32_t)
{
    // The origin-and-size form is turned into an inclusive rectangle with top = y + h - 1. For
    // example, x 0, y 0, w 100, h 50 becomes {0, 49, 99, 0}, the form RectIs checks.
    calls.push_back({'m', {x, y + h - 1, x + w - 1, y}, {sx, sy + sh - 1, sx + sw - 1, sy}, OpenSpanTotal(gc)});
    return 1;
}
int RecordFlipH(GfxContext* gc, GfxImage*, const GfxRect* r)
{
    calls.push_back({'h', *r, *r, OpenSpanTotal(gc)});
    return 1;
}
int RecordFlipV(GfxContext* gc, GfxImage*, const GfxRect* r)
{
    calls.push_back({'v', *r, *r, OpenSpanTotal(gc)});
    return 1;
}
// This progress callback never asks to abort. Installing it makes the fast path run its engine
// calls under an open span, whose totals the cases check.
int Continue(int, int, void*) { return 1; }

bool RectIs(const GfxRect& r, int l, int t, int rt, int b)
{
    return r.left == l && r.top == t && r.right == rt && r.bottom == b;
}

TEST_F(TransformDriver, ScaleAndMirrorPathCallsMergeThenFlips)
{
    // The recorder replaces the engine's merge and flip calls for the rest of this test. TearDown
    // puts a null table back.
    const TransformEngineOps recorder = {RecordMerge, RecordFlipH, RecordFlipV};
    TransformSetEngineOps(&recorder);
    gc->progress = Continue;
    TileGrid src(IMAGE_RGB, 24, 100, 50, 100, 50);
    struct Case {
        int dw, dh;
        double a, tx, d, ty;
        const char* sequence;
        // Each engine call accounts for 128 units of the span. The 180-degree case makes three
        // calls and so expects 3 * 128 = 384. A negative a adds 'h', and a negative d adds 'v'.
        uint32_t span;
    } cases[] = {
        {100, 50, -1, 99, -1, 49, "mhv", 3 * 128},  // 180 degrees
        {200, 100, 2, 0, 2, 0, "m", 128},            // scale by 2
        {100, 50, -1, 99, 1, 0, "mh", 2 * 128},      // mirror left to right
        {100, 50, 1, 0, -1, 49, "mv", 2 * 128},      // mirror top to bottom
    };
    for (const Case& c : cases) {
        calls.clear();
        TileGrid dst(IMAGE_RGB, 24, c.dw, c.dh, c.dw, c.dh);
        // -0.0 skew terms count as zero.
        ASSERT_EQ(TransformImage(gc, src.image(), dst.image(), nullptr, c.a, -0.0, c.tx, -0.0, c.d, c.ty), 1);
        ASSERT_EQ(calls.size(), strlen(c.sequence)) << c.sequence;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].what, c.sequence[i]);
            // Every call covers the whole destination. For the scale-by-2 case that rectangle is
            // {0, 99, 199, 0}.
            EXPECT_TRUE(RectIs(calls[i].a, 0, c.dh - 1, c.dw - 1, 0)) << c.sequence << i;
            EXPECT_EQ(calls[i].spanTotal, c.span) << c.sequence << i;
        }
        // The merge always reads the full 100x50 source, whatever the scale or mirror.
        EXPECT_TRUE(RectIs(calls[0].b, 0, 49, 99, 0)) << c.sequence;
        // The driver restores the caller's progress callback once its span is popped.
        EXPECT_NE(gc->progress, ProgressNodeCallback);  // the span is closed again
    }
    // A zero scale is refused.
    TileGrid dst(IMAGE_RGB, 24, 10, 10, 10, 10);
    calls.clear();
    // The refusal must return 0 before any merge or flip is recorded.
    EXPECT_EQ(TransformScaleFlip(gc, src.image(), dst.image(), &src.image()->bounds, 0, 0, 0, 0, 1, 0), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TransformDriver, HalfTurnThroughTheEngineMergeIsExact)
{
    for (const PixelType& t : kTypes) {
        TileGrid src(t.type, t.bits, 37, 21, 37, 21);
        src.FillRandom(rng);
        TileGrid dst(t.type, t.bits, 37, 21, 37, 21);
        AffineMatrix m;
        int w, h;
        AffineRotateAboutCentre(&w, &h, &m, 37, 21, 180, 0);
        // No context and no recorder are used here, so the half turn goes through the engine's own
        // merge and flips.
        ASSERT_EQ(TransformImage(nullptr, src.image(), dst.image(), nullptr, m.a, m.b, m.tx, m.c, m.d, m.ty), 1)
            << t.name;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_TRUE(SamePixel(dst, 36 - x, 20 - y, src, x, y)) << t.name << " " << x << "," << y;
    }
}

// A scale whose source rectangle is clipped by the source: x 9 .. 13 of a
// 10-wide image under a = d = 2, tx = -18 becomes column 9 alone, which the
// merge spreads over destination columns 0 and 1 (rows 0 .. 8 from 0 .. 4).
TEST_F(TransformDriver, ScaleOfAClippedSourceDraws)
{
    for (const PixelType& t : kTypes) {
        TileGrid src(t.type, t.bits, 10, 10, t.bits == 1 ? 16 : 4, 3);
        src.FillRandom(rng);
        TileGrid dst(t.type, t.bits, 10, 10, t.bits == 1 ? 16 : 3, 4);
        dst.FillRandom(rng);
        // Starting from the random destination means any write outside columns 0..1 and rows 0..8
        // shows up in the storage comparison.
        TileGrid want(dst);
        for (int y = 0; y <= 8; ++y)
            for (int x = 0; x <= 1; ++x) {
                if (t.bits == 1)
                    want.SetBit(x, y, src.Bit(9, y * 5 / 9));
                else
                    memcpy(want.Pixel(x, y), src.Pixel(9, y * 5 / 9), want.pixelBytes());
            }
        ASSERT_EQ(TransformImage(nullptr, src.image(), dst.image(), nullptr, 2, 0, -18, 0, 2, 0), 1) << t.name;
        EXPECT_EQ(dst.Storage(), want.Storage()) << t.name;
    }
}

TEST_F(TransformDriver, RefusalsLeaveTheDestinationAlone)
{
    TileGrid src(IMAGE_RGB, 24, 10, 8, 10, 8);
    src.FillRandom(rng);
    TileGrid dst(IMAGE_RGB, 24, 12, 12, 5, 5);
    TileGrid grey(IMAGE_GREY, 8, 12, 12, 12, 12);
    TileGrid pal4(IMAGE_PALETTE, 4, 10, 8, 10, 8);
    TileGrid pal4dst(IMAGE_PALETTE, 4, 12, 12, 12, 12);
    const auto before = dst.Storage();
    const auto beforePal = pal4dst.Storage();
    const double s = sin(0.3), c = cos(0.3);
    // Each rectangle steps one pixel past the 12x12 destination on a single side: left -1, top 12,
    // right 12, bottom -1.
    const GfxRect bad[] = {{-1, 5, 5, 0}, {0, 12, 5, 0}, {0, 5, 12, 0}, {0, 5, 5, -1}};
    for (const GfxRect& r : bad)
        EXPECT_EQ(TransformImage(gc, src.image(), dst.image(), &r, c, -s, 2, s, c, 1), 0);
    EXPECT_EQ(TransformImage(gc, nullptr, dst.image(), nullptr, c, -s, 2, s, c, 1), 0);
    EXPECT_EQ(TransformImage(gc, src.image(), nullptr, nullptr, c, -s, 2, s, c, 1), 0);
    // An RGB source cannot be drawn into a grey destination.
    EXPECT_EQ(TransformImage(gc, src.image(), grey.image(), nullptr, c, -s, 2, s, c, 1), 0);
    // A singular matrix with skew has no inverse.
    EXPECT_EQ(TransformImage(gc, src.image(), dst.image(), nullptr, 1, 2, 0, 2, 4, 0), 0);
    // All the refusals above share one snapshot, so none of them may have written a pixel.
    EXPECT_EQ(dst.Storage(), before);
    // 4-bit palette images have no transform kernel.
    EXPECT_EQ(TransformImage(gc, pal4.image(), pal4dst.image(), nullptr, c, -s, 2, s, c, 1), 0);
    EXPECT_EQ(pal4dst.Storage(), beforePal);
}

TEST_F(TransformDriver, DestinationRectangleBoundsTheWrittenPixels)
{
    TileGrid src(IMAGE_GREY, 8, 40, 40, 8, 8);
    src.FillRandom(rng);
    TileGrid dst(IMAGE_GREY, 8, 40, 40, 8, 8);
    const TileGrid before(dst);
    // The rectangle is inclusive, with top the larger row: columns 5..33 and rows 12..30.
    const GfxRect r = {5, 30, 33, 12};
    const double s = sin(0.4), c = cos(0.4);
    ASSERT_EQ(TransformImage(gc, src.image(), dst.image(), &r, c, -s, 10, s, c, -5), 1);
    int written = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= r.left && x <= r.right && y >= r.bottom && y <= r.top;
            const bool changed = dst.Pixel(x, y)[0] != before.Pixel(x, y)[0];
            if (!inside) {
                ASSERT_FALSE(changed) << x << "," << y;
            }
            written += changed;
        }
    // This requires a substantial number of changed pixels, so an untouched destination cannot
    // pass the bounds check.
    EXPECT_GT(written, 200);
}

// done and totals record each report in order. answer is returned to the driver, and 0 aborts the
// transform.
struct ProgressLog {
    std::vector<int> done;
    std::vector<int> totals;
    int answer = 1;
};
int LogProgress(int done, int total, void* data)
{
    auto* log = static_cast<ProgressLog*>(data);
    log->done.push_back(done);
    log->totals.push_back(total);
    return log->answer;
}

TEST_F(TransformDriver, ProgressCountsRowsInTwentyReports)
{
    struct Case {
        int n, firstReport, calls;
    } cases[] = {{105, 5, 21}, {119, 19, 21}, {100, 5, 20}, {10, 1, 10}};
    for (const Case& c : cases) {
        // A quarter turn of an n x 3 source reaches n destination rows.
        TileGrid src(IMAGE_GREY, 8, c.n, 3, c.n, 3);
        TileGrid dst(IMAGE_GREY, 8, 3, c.n, 3, c.n);
        ProgressLog log;
        gc->progress = LogProgress;
        gc->progressData = &log;
        // This matrix maps source (x, y) to (2 - y, x), so an n x 3 source fills 3 columns by n
        // rows.
        ASSERT_EQ(TransformImage(gc, src.image(), dst.image(), nullptr, 0, -1, 2, 1, 0, 0), 1);
        ASSERT_EQ(static_cast<int>(log.done.size()), c.calls) << c.n;
        const int chunk = c.n / 20 > 0 ? c.n / 20 : 1;
        for (size_t i = 0; i < log.done.size(); ++i) {
            EXPECT_EQ(log.done[i], c.firstReport + static_cast<int>(i) * chunk) << c.n;
            EXPECT_EQ(log.totals[i], c.n);
        }
        EXPECT_EQ(log.done.back(), c.n);
    }
}

TEST_F(TransformDriver, ProgressAbortKeepsTheRowsBeforeIt)
{
    TileGrid src(IMAGE_GREY, 8, 105, 3, 105, 3);
    src.FillRandom(rng);
    TileGrid dst(IMAGE_GREY, 8, 3, 105, 3, 105);
    const TileGrid before(dst);
    ProgressLog log;
    log.answer = 0;
    gc->progress = LogProgress;
    gc->progressData = &log;
    EXPECT_EQ(TransformImage(gc, src.image(), dst.image(), nullptr, 0, -1, 2, 1, 0, 0), 0);
    // Returning 0 from the single report stops the transform, and TransformImage then returns 0.
    ASSERT_EQ(log.done.size(), 1u);
    // The first report falls due on row 4: rows 0-3 are written, no later one.
    for (int y = 0; y < 105; ++y)
        for (int x = 0; x < 3; ++x) {
            // Destination (x, y) reads source (y, 2 - x). For example, (0, 0) reads (0, 2).
            const uint8_t want = y < 4 ? src.Pixel(y, 2 - x)[0] : before.Pixel(x, y)[0];
            ASSERT_EQ(dst.Pixel(x, y)[0], want) << x << "," << y;
        }
}

TEST_F(TransformDriver, ProgressInsideAnOpenSpanUsesItsShare)
{
    TileGrid src(IMAGE_GREY, 8, 100, 3, 100, 3);
    TileGrid dst(IMAGE_GREY, 8, 3, 100, 3, 100);
    ProgressLog log;
    gc->progress = LogProgress;
    gc->progressData = &log;
    ProgressNode node;
    ProgressPush(&node, gc, 1, 4);  // a quarter of 20 reports: 5
    ASSERT_EQ(TransformImage(gc, src.image(), dst.image(), nullptr, 0, -1, 2, 1, 0, 0), 1);
    ProgressPop(&node, gc);
    // The same 100 rows give 20 reports with no span open, but only the pushed share of 5 inside
    // it.
    EXPECT_EQ(log.done.size(), 5u);
}

/* Arbitrary rotations over tiled images: every destination pixel whose
   exact inverse position lies inside the source, clear of cell edges, holds
   the source pixel of that cell. */
TEST_F(TransformDriver, RotationsMatchTheInverseMapOverTiledImages)
{
    // The trials cycle through the six formats, so each format is used four times.
    for (int trial = 0; trial < 24; ++trial) {
        const PixelType& t = kTypes[trial % 6];
        const int sw = 5 + static_cast<int>(rng() % 40), sh = 5 + static_cast<int>(rng() % 40);
        const int angle = static_cast<int>(rng() % 720) - 360;
        TileGrid src(t.type, t.bits, sw, sh, t.bits == 1 ? 8 : 1 + static_cast<int>(rng() % 9), 1 + static_cast<int>(rng() % 9));
        src.FillRandom(rng);
        AffineMatrix m;
        int w, h;
        AffineRotateAboutCentre(&w, &h, &m, sw, sh, angle, trial % 5 == 0);
        TileGrid dst(t.type, t.bits, w, h, t.bits == 1 ? 8 : 1 + static_cast<int>(rng() % 9), 1 + static_cast<int>(rng() % 9));
        dst.FillRandom(rng);
        const TileGrid before(dst);
        const int ok = TransformImage(gc, src.image(), dst.image(), nullptr, m.a, m.b, m.tx, m.c, m.d, m.ty);
        ASSERT_EQ(ok, 1);
        // The check inverts X = a x + b y + tx, Y = c x + d y + ty by Cramer's rule, giving each
        // destination pixel's exact source position.
        const double det = m.a * m.d - m.b * m.c;
        for (int Y = 0; Y < h; ++Y)
            for (int X = 0; X < w; ++X) {
                const double x = (m.d * (X - m.tx) - m.b * (Y - m.ty)) / det;
                const double y = (-m.c * (X - m.tx) + m.a * (Y - m.ty)) / det;
                // Within the source's own pixel rectangle, which the outline
                // grown by 0.9 pixel always reaches, and off any cell edge.
                const bool clearlyInside = x > 0.01 && x < sw - 1.01 && y > 0.01 && y < sh - 1.01 &&
                                           fabs(x - round(x)) > 0.01 && fabs(y - round(y)) > 0.01;
                // Truncation picks the containing cell, since inside positions are positive.
                const int cx = static_cast<int>(x), cy = static_cast<int>(y);
                if (clearlyInside) {
                    ASSERT_TRUE(SamePixel(dst, X, Y, src, cx, cy))
                        << t.name << " @" << angle << " dst " << X << "," << Y;
                }
            }
        EXPECT_EQ(dst.Storage().size(), before.Storage().size());
    }
}

// A divisor of 16384 picks the Q14 kernels, and 4096 picks the generic ones. A zero divisor or a
// null image yields none. 1-bit formats get a nearest kernel even when smooth is asked for, and
// 4-bit palette and IMAGE_PAL8 images get no kernel at all.
TEST_F(TransformDriver, SelectorFollowsTypeDepthAndResampleMode)
{
    struct Case {
        int type, bits;
        TransformKernel smooth16384, nearest16384, smoothOther;
    } cases[] = {
        {IMAGE_CMYK, 32, TransformBilinear32Q14, TransformNearest32Q14, TransformBilinear32},
        {IMAGE_RGB, 24, TransformBilinear24Q14, TransformNearest24Q14, TransformBilinear24},
        {IMAGE_LAB, 24, TransformBilinear24Q14, TransformNearest24Q14, TransformBilinear24},
        {IMAGE_GREY, 8, TransformBilinear8Q14, TransformNearest8Q14, TransformBilinear8},
        {IMAGE_MASK, 8, TransformBilinear8Q14, TransformNearest8Q14, TransformBilinear8},
        {IMAGE_PALETTE, 8, TransformBilinearPal8Q14, TransformNearest8Q14, TransformBilinearPal8},
        {IMAGE_PALETTE, 1, TransformNearest1Q14, TransformNearest1Q14, TransformNearest1},
        {IMAGE_BITS, 1, TransformNearest1Q14, TransformNearest1Q14, TransformNearest1},
        {IMAGE_PALETTE, 4, nullptr, nullptr, nullptr},
        {IMAGE_PAL8, 8, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        GfxImage im{};
        im.type = c.type;
        im.bitsPerPixel = c.bits;
        EXPECT_EQ(SelectTransformKernel(&im, 16384, 1), c.smooth16384) << c.type << "/" << c.bits;
        EXPECT_EQ(SelectTransformKernel(&im, 16384, 0), c.nearest16384) << c.type << "/" << c.bits;
        EXPECT_EQ(SelectTransformKernel(&im, 4096, 1), c.smoothOther) << c.type << "/" << c.bits;
        EXPECT_EQ(SelectTransformKernel(&im, 0, 1), nullptr);
    }
    EXPECT_EQ(SelectTransformKernel(nullptr, 16384, 0), nullptr);
}

}  // namespace
