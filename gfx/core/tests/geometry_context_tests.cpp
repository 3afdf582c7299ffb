// Rectangles, points, context defaults, setters and mapping.
#include <gtest/gtest.h>

#include "context.h"
#include "fillstyle.h"
#include "geometry.h"
#include "image.h"
#include "qheap.h"

namespace {

bool Same(const GfxRect& a, int l, int t, int r, int b)
{
    return a.left == l && a.top == t && a.right == r && a.bottom == b;
}

TEST(Geometry, RectangleOperations)
{
    GfxRect r;
    // Rectangles are stored as left, top, right, bottom, and every setter here keeps the arguments
    // in that order; the later cases treat top as the larger y, so {0, 10, 10, 0} spans y from 0
    // up to 10.
    RectSet(&r, 1, 5, 3, 2);
    EXPECT_TRUE(Same(r, 1, 5, 3, 2));
    RectSetLTRB(&r, -1, 0, 0, -1);
    EXPECT_TRUE(Same(r, -1, 0, 0, -1));

    GfxRect in = {7, 1, 2, 9}, n;
    // RectNormalize writes the rectangle with left <= right and top >= bottom: {7, 1, 2, 9} swaps
    // both pairs into {2, 9, 7, 1}.
    RectNormalize(&n, &in);
    EXPECT_TRUE(Same(n, 2, 9, 7, 1));

    // A rectangle is empty only when right < left or top < bottom; edges are inclusive, so the
    // single point {4, 4, 4, 4} is not empty.
    GfxRect empties[] = {{1, 5, 0, 2}, {0, 1, 5, 2}};
    for (auto& e : empties) EXPECT_TRUE(RectIsEmpty(&e));
    GfxRect one = {4, 4, 4, 4};
    EXPECT_FALSE(RectIsEmpty(&one));

    GfxRect a = {0, 10, 10, 0};
    // Offset adds dx to both x edges and dy to both y edges, giving {2, 7, 12, -3}; Inflate then
    // pushes each edge outward, with left - 1, right + 1, top + 2 and bottom - 2, giving {1, 9,
    // 13, -5}.
    RectOffset(&a, 2, -3);
    EXPECT_TRUE(Same(a, 2, 7, 12, -3));
    RectInflate(&a, 1, 2);
    EXPECT_TRUE(Same(a, 1, 9, 13, -5));
    GfxRect b = a;
    EXPECT_TRUE(RectEqual(&a, &b));
    b.bottom++;
    EXPECT_FALSE(RectEqual(&a, &b));
}

TEST(Geometry, IntersectCases)
{
    // Even when there is no overlap, out is still written as max left, min top, min right, max
    // bottom, so the first row yields the inverted {11, 10, 10, 0}. The second row returns 1
    // because shared edges at x = 10 count as overlap.
    struct Case {
        GfxRect a, b;
        int result;
        GfxRect out;
    } cases[] = {
        {{0, 10, 10, 0}, {11, 10, 20, 0}, 0, {11, 10, 10, 0}},
        {{0, 10, 10, 0}, {10, 10, 20, 0}, 1, {10, 10, 10, 0}},
        {{0, 10, 10, 0}, {-5, 4, 3, -2}, 1, {0, 4, 3, 0}},
        {{0, 10, 10, 0}, {2, 8, 4, 6}, 1, {2, 8, 4, 6}},
        {{0, 10, 10, 0}, {0, 20, 10, 11}, 0, {0, 10, 10, 11}},
    };
    for (auto& c : cases) {
        GfxRect out;
        EXPECT_EQ(RectIntersect(&out, &c.a, &c.b), c.result);
        EXPECT_TRUE(RectEqual(&out, &c.out));
        // A null output pointer is allowed and still gives the same overlap result.
        EXPECT_EQ(RectIntersect(nullptr, &c.a, &c.b), c.result);
    }
    GfxRect a = {0, 10, 10, 0}, b = {5, 20, 20, 5};
    EXPECT_EQ(RectIntersect(&a, &a, &b), 1);   // out may be an input
    EXPECT_TRUE(Same(a, 5, 10, 10, 5));
}

TEST(Geometry, PointsAndImages)
{
    GfxRect r = {0, 10, 10, 0};
    // Containment is inclusive on all four edges, so both corners (0, 0) and (10, 10) are inside.
    GfxPoint inside[] = {{0, 0}, {10, 10}, {5, 3}};
    GfxPoint outside[] = {{-1, 0}, {11, 5}, {5, 11}, {5, -1}};
    for (auto& p : inside) EXPECT_TRUE(RectContainsPoint(&r, &p));
    for (auto& p : outside) EXPECT_FALSE(RectContainsPoint(&r, &p));

    GfxPoint one = {3, -4};
    GfxRect out = {9, 9, 9, 9};
    // A single point gives a degenerate one-pixel rectangle. For several points the result is min
    // x, max y, max x, min y: -2, 8, 7, -1 here.
    ASSERT_EQ(RectFromPoints(&out, &one, 1), 1);
    EXPECT_TRUE(Same(out, 3, -4, 3, -4));
    GfxPoint many[] = {{3, 4}, {-2, 8}, {7, -1}};
    RectFromPoints(&out, many, 3);
    EXPECT_TRUE(Same(out, -2, 8, 7, -1));
    GfxRect untouched = {1, 2, 3, 4};
    // With zero points the function returns 0 and leaves the output rectangle exactly as it was.
    EXPECT_EQ(RectFromPoints(&untouched, many, 0), 0);
    EXPECT_TRUE(Same(untouched, 1, 2, 3, 4));

    GfxImage* im = ImageCreate(IMAGE_GREY, 7, 3, 72, 72, nullptr);
    ASSERT_NE(im, nullptr);
    // The image rectangle uses inclusive pixel coordinates, with right = width - 1 and top =
    // height - 1, so a 7 by 3 image gives {0, 2, 6, 0}.
    RectOfImage(&out, im);
    EXPECT_TRUE(Same(out, 0, 2, 6, 0));
    ImageFree(im);
}

// Each test gets a fresh context. A failed ASSERT in SetUp stops that test before its body runs,
// and TearDown frees the context afterwards.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override { gc = GcCreate(); ASSERT_NE(gc, nullptr); }
    void TearDown() override { GcFree(gc); }
    GfxContext* gc = nullptr;
};

TEST_F(ContextTest, Defaults)
{
    EXPECT_EQ(gc->nib, nullptr);
    EXPECT_EQ(gc->nibMask, nullptr);
    EXPECT_EQ(gc->altColor.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(gc->altColor.source, 5);
    EXPECT_EQ(gc->altColor.index, 0);
    EXPECT_EQ(gc->altColor.c[0], 200);   // blue
    EXPECT_EQ(gc->altColor.c[1], 0);
    EXPECT_EQ(gc->altColor.c[2], 0);
    ColorSpec pen;
    GcGetPenColor(&pen, gc);
    EXPECT_EQ(pen.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(pen.c[0], 0);
    EXPECT_EQ(pen.c[1], 255);
    EXPECT_EQ(pen.c[2], 255);
    EXPECT_EQ(gc->ditherMode, 3);
    EXPECT_EQ(GcGetResampleMode(gc), 1);
    EXPECT_EQ(GcGetMergeMode(gc), 0);
    EXPECT_EQ(gc->antiAlias, 0);
    EXPECT_EQ(GcGetOpacity(gc), 255);
    int sx, sy, tx, ty;
    GcGetZoom(gc, &sx, &sy, &tx, &ty);
    // Only the sum of the four zoom terms is checked here; the identity cases on both axes below
    // pin down the 1:1 mapping.
    EXPECT_EQ(sx + sy + tx + ty, 4);
    EXPECT_EQ(gc->caseX, MAP_IDENTITY);
    EXPECT_EQ(gc->caseY, MAP_IDENTITY);
    EXPECT_EQ(gc->srcPerTgtX, 1.0);
    EXPECT_EQ(gc->tgtPerSrcY, 1.0);
    EXPECT_EQ(gc->progress, nullptr);

    // The default fill style is hollow, with one step and a single stop whose middle component is
    // 255 and whose other two are 0.
    FillStyle* fs = GcGetFillStyle(gc);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->type, (uint32_t)FILL_HOLLOW);
    EXPECT_EQ(fs->steps, 1);
    EXPECT_EQ(fs->stopCount, 1u);
    EXPECT_EQ(fs->stops[0].model, COLOR_MODEL_RGB255);
    EXPECT_EQ(fs->stops[0].c[1], 255);
    EXPECT_EQ(fs->stops[0].c[0] + fs->stops[0].c[2], 0);
    EXPECT_EQ(fs->fromColor.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(fs->toColor.c[0] + fs->toColor.c[1] + fs->toColor.c[2], 0);
}

TEST_F(ContextTest, SettersReturnPreviousAndNullContextsAreNeutral)
{
    // Each setter returns the value it replaces. The merge mode keeps only its low 16 bits, so
    // 0x12345 is read back as 0x2345.
    EXPECT_EQ(GcSetOpacity(gc, 40), 255);
    EXPECT_EQ(GcGetOpacity(gc), 40);
    EXPECT_EQ(GcSetMergeMode(gc, 0x12345), 0);
    EXPECT_EQ(GcGetMergeMode(gc), 0x2345);
    EXPECT_EQ(GcSetResampleMode(gc, 2), 1);
    EXPECT_EQ(GcGetResampleMode(gc), 2);

    // The nib pointer is only stored and handed back here, and it is set back to null before
    // TearDown so the context does not end up holding it.
    BrushNib* fakeNib = reinterpret_cast<BrushNib*>(0x1000);
    EXPECT_EQ(GcSetNib(gc, fakeNib), nullptr);
    EXPECT_EQ(GcGetNib(gc), fakeNib);
    EXPECT_EQ(GcSetNib(gc, nullptr), fakeNib);

    FillStyle* mine = FillStyleCreate(FILL_UNIFORM, 1, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                                      0, nullptr, nullptr, 0);
    FillStyle* old = GcSetFillStyle(gc, mine);
    EXPECT_EQ(GcGetFillStyle(gc), mine);
    FillStyleFree(old);   // the caller owns the one handed back

    // With a null context the getters return fixed values and the setters return those same
    // values. These differ from a fresh context's defaults: merge mode is 25 rather than 0, and
    // resample mode is 0 rather than 1.
    EXPECT_EQ(GcGetOpacity(nullptr), 255);
    EXPECT_EQ(GcSetOpacity(nullptr, 3), 255);
    EXPECT_EQ(GcGetMergeMode(nullptr), 25);
    EXPECT_EQ(GcSetMergeMode(nullptr, 3), 25);
    EXPECT_EQ(GcGetResampleMode(nullptr), 0);
    EXPECT_EQ(GcSetResampleMode(nullptr, 2), 0);
    EXPECT_EQ(GcGetNib(nullptr), nullptr);
    EXPECT_EQ(GcSetNib(nullptr, fakeNib), nullptr);
    EXPECT_EQ(GcGetFillStyle(nullptr), nullptr);
    EXPECT_EQ(GcSetZoom(nullptr, 1, 1, 1, 1), 0);
    EXPECT_EQ(GcCopyMapping(nullptr, gc), 0);
    EXPECT_EQ(GcMoveTo(nullptr, nullptr), 0);
    EXPECT_EQ(GcFree(nullptr), 1);

    // The previous origin is written through the first argument when it is non-null; a new context
    // starts at (0, 0). The target origin is still (3, 4) after the call with a null new point.
    GfxPoint prev = {9, 9}, o = {3, 4};
    GcSetSourceOrigin(&prev, gc, &o);
    EXPECT_EQ(prev.x, 0);
    GfxPoint got;
    GcGetSourceOrigin(&got, gc);
    EXPECT_EQ(got.y, 4);
    GcSetTargetOrigin(nullptr, gc, &o);
    GcSetTargetOrigin(&prev, gc, nullptr);   // nothing for a null point
    EXPECT_EQ(prev.x, 0);
    GcGetTargetOrigin(&got, gc);
    EXPECT_EQ(got.x, 3);
}

TEST(Mapping, CaseTable)
{
    // For nonzero s and t, srcPerTgt is |s| / |t| and tgtPerSrc is |t| / |s|. For example, -3 and
    // 1 give 3 and 1/3. Zero on either side, equal values, and s == -t all get their own cases,
    // with both ratios left at 1.
    struct Case { int s, t, kase; double srcPerTgt, tgtPerSrc; } cases[] = {
        {0, 3, MAP_ZERO, 1.0, 1.0},     {3, 0, MAP_ZERO, 1.0, 1.0},
        {4, 4, MAP_IDENTITY, 1.0, 1.0}, {-4, -4, MAP_IDENTITY, 1.0, 1.0},
        {-1, 1, MAP_MIRROR, 1.0, 1.0},  {2, -2, MAP_MIRROR, 1.0, 1.0},
        {2, 1, MAP_POS_POS, 2.0, 0.5},  {1, -2, MAP_POS_NEG, 0.5, 2.0},
        {-3, 1, MAP_NEG_POS, 3.0, 1.0 / 3.0}, {-1, -4, MAP_NEG_NEG, 0.25, 4.0},
    };
    for (auto& c : cases) {
        double a = 0, b = 0;
        EXPECT_EQ(MappingCaseFor(c.s, c.t, &a, &b), c.kase) << c.s << "/" << c.t;
        EXPECT_DOUBLE_EQ(a, c.srcPerTgt);
        EXPECT_DOUBLE_EQ(b, c.tgtPerSrc);
    }
}

// Mapping samples pixel centres: mapped = floor((in + 0.5) x tgtPerSrc) and unmapped = floor((in +
// 0.5) x srcPerTgt). For s = 2 and t = 1 with in = 3, this gives floor(1.75) = 1 and floor(7) = 7.
TEST_F(ContextTest, MapAndUnmapPoints)
{
    struct Case {
        int s, t;
        int in;
        int mapped;
        int unmapped;   // GcUnmapPoint of `in`
    } cases[] = {
        {1, 1, 5, 5, 5},
        {2, 1, 0, 0, 1}, {2, 1, 1, 0, 3}, {2, 1, 2, 1, 5}, {2, 1, 3, 1, 7},
        {-1, 1, 4, -4, -4},
        {1, -2, 1, -3, 0},                 // -floor(1.5 x 2); back: -floor(1.5 x 0.5)
        {-1, 2, 1, -1, -1},                // floor((0.5 - 1) x 2); back: floor(-0.5 x 0.5)
        {-1, -2, 1, 1, 1},                 // -floor((0.5 - 1) x 2); back: -floor(-0.25)
        {1, 3, -2, -5, -1},                // floor(-1.5 x 3); back: floor(-1.5 / 3)
    };
    for (auto& c : cases) {
        ASSERT_EQ(GcSetZoom(gc, c.s, c.s, c.t, c.t), 1);
        GfxPoint in = {c.in, c.in}, out;
        GcMapPoint(&out, gc, &in);
        EXPECT_EQ(out.x, c.mapped) << c.s << "/" << c.t << " map " << c.in;
        EXPECT_EQ(out.y, c.mapped);
        GcUnmapPoint(&out, gc, &in);
        EXPECT_EQ(out.x, c.unmapped) << c.s << "/" << c.t << " unmap " << c.in;
    }
}

TEST_F(ContextTest, OriginsAndZeroAxis)
{
    // Under identity scale a point maps to targetOrigin + (p - sourceOrigin), so 100 + 13 - 10 =
    // 103 and 200 + 27 - 20 = 207. Unmapping inverts this and accepts the same point as both input
    // and output.
    GfxPoint so = {10, 20}, to = {100, 200};
    GcSetSourceOrigin(nullptr, gc, &so);
    GcSetTargetOrigin(nullptr, gc, &to);
    GfxPoint p = {13, 27}, out;
    GcMapPoint(&out, gc, &p);
    EXPECT_EQ(out.x, 103);
    EXPECT_EQ(out.y, 207);
    GcUnmapPoint(&out, gc, &out);
    EXPECT_EQ(out.x, 13);
    EXPECT_EQ(out.y, 27);
    EXPECT_EQ(GcMapWidth(gc, 17), 17);
    EXPECT_EQ(GcMapHeight(gc, 5), 5);

    // GcSetZoom returns 0 when one axis has a zero term, yet y still switches to MAP_ZERO while x
    // keeps its 1:1 mapping.
    EXPECT_EQ(GcSetZoom(gc, 1, 0, 1, 1), 0);   // one axis of zero
    GcMapPoint(&out, gc, &p);
    EXPECT_EQ(out.x, 103);
    EXPECT_EQ(out.y, 200);                     // every y maps to the target origin
    EXPECT_EQ(GcMapHeight(gc, 50), 0);
    EXPECT_EQ(gc->caseY, MAP_ZERO);
}

TEST_F(ContextTest, MapRectsWidthsAndMoveTo)
{
    GcSetZoom(gc, 1, 1, 2, 2);   // double size
    GfxRect r;
    // The arguments are x, y, w, h, and the far corner is (x + w - 1, y + h - 1). At double size,
    // (2, 1) maps to floor(2.5 x 2) = 5 and floor(1.5 x 2) = 3.
    GcMapRect(&r, gc, 0, 0, 3, 2);
    // corners (0,0) -> (1,1) and (2,1) -> (5,3)
    EXPECT_TRUE(Same(r, 1, 3, 5, 1));
    int x, y, w, h;
    GcUnmapRect(gc, &x, &y, &w, &h, &r);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Unmapping a width halves it with flooring, so 7 becomes 3 and a height of 1 becomes 0.
    EXPECT_EQ(GcMapWidth(gc, 3), 6);
    EXPECT_EQ(GcUnmapWidth(gc, 7), 3);
    EXPECT_EQ(GcUnmapHeight(gc, 1), 0);

    GcSetZoom(gc, 1, 1, -1, 1);   // mirrored x: the rect is normalised
    // Columns 2..4 mirror to -2..-4, and the result is normalised to left -4, right -2.
    GcMapRect(&r, gc, 2, 0, 3, 1);
    EXPECT_TRUE(Same(r, -4, 0, -2, 0));

    GfxPoint p = {4, 4};
    // GcMoveTo stores the mapped point as current, so x = 4 becomes -4 under the mirror.
    EXPECT_EQ(GcMoveTo(gc, &p), 1);
    EXPECT_EQ(gc->current.x, -4);
    EXPECT_EQ(gc->current.y, 4);

    GfxPoint pts[3] = {{1, 1}, {2, 2}, {3, 3}}, outs[3];
    // GcMapPoints returns 1 for a non-empty array and 0 when the count is zero.
    EXPECT_EQ(GcMapPoints(outs, gc, pts, 3), 1);
    EXPECT_EQ(outs[2].x, -3);
    EXPECT_EQ(GcMapPoints(outs, gc, pts, 0), 0);

    GfxContext* other = GcCreate();
    ASSERT_NE(other, nullptr);
    GfxPoint o = {5, 6};
    GcSetTargetOrigin(nullptr, gc, &o);
    // After copying, the other context maps p exactly as gc does, including the mirrored x and the
    // target origin (5, 6).
    EXPECT_EQ(GcCopyMapping(other, gc), 1);
    GfxPoint a, b;
    GcMapPoint(&a, gc, &p);
    GcMapPoint(&b, other, &p);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    GcFree(other);
}

TEST_F(ContextTest, ExtremeCoordinatesSaturate)
{
    // 2e9 x 1000 does not fit in 32 bits, so results clamp to INT32_MAX or INT32_MIN rather than
    // wrapping, and widths clamp the same way.
    GcSetZoom(gc, 1, 1, 1000, 1000);
    GfxPoint p = {2000000000, -2000000000}, out;
    GcMapPoint(&out, gc, &p);
    EXPECT_EQ(out.x, INT32_MAX);
    EXPECT_EQ(out.y, INT32_MIN);
    EXPECT_EQ(GcMapWidth(gc, 2000000000), INT32_MAX);
}

TEST(ContextLeaks, CreateFreeReleasesEverything)
{
    // Creating and then freeing a context must bring the live block count back to its starting
    // value.
    size_t before = QHeapLiveBlocks();
    GfxContext* gc = GcCreate();
    ASSERT_NE(gc, nullptr);
    GcFree(gc);
    EXPECT_EQ(QHeapLiveBlocks(), before);
    // With an allocation made to fail, GcCreate must return null and leave the live count
    // unchanged, so anything it allocated before the failure is released.
    QHeapFailAfter(1, 0);   // the fill style's allocation fails
    EXPECT_EQ(GcCreate(), nullptr);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(QHeapLiveBlocks(), before);
}

}  // namespace
