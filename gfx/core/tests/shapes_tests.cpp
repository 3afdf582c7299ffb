// Rectangles, ellipses, fast rectangle fills and rotated images.
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "draw_support.h"
#include "gfx/kernels/kernels.h"
#include "fill.h"
#include "fillrender.h"
#include "gfxglobals.h"
#include "nib.h"
#include "palette.h"
#include "qheap.h"
#include "shape_test_support.h"
#include "shapes.h"

using namespace shapetest;

namespace {

class ShapesTest : public ShapeTest {};

// The smallest rectangle holding every pixel that is not 0; empty when there is none.
GfxRect Extent(GfxImage* im)
{
    GfxRect r = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    for (int y = 0; y < im->height; ++y)
        for (int x = 0; x < im->width; ++x)
            if (*At(im, x, y)) {
                r.left = std::min(r.left, x);
                r.right = std::max(r.right, x);
                r.bottom = std::min(r.bottom, y);
                r.top = std::max(r.top, y);
            }
    return r;
}

bool SameRect(const GfxRect& a, const GfxRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const GfxRect& r)
{
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "}";
}

TEST_F(ShapesTest, RectangleCornersAreMappedAndOrdered)
{
    struct Case {
        int zoomSource, zoomTarget, x, y, w, h;
        int result;
        GfxRect want;
    } cases[] = {
        {1, 1, 2, 3, 4, 5, 1, {2, 7, 5, 3}},      {1, 2, 2, 3, 4, 5, 1, {5, 15, 11, 7}},  // (x + 0.5) x 2 rounded down
        {1, -1, 2, 3, 4, 5, 1, {-5, -3, -2, -7}},  // mirrored, then ordered
        {1, 1, 2, 3, 0, 5, 0, {0, 0, 0, 0}},      {1, 1, 2, 3, 4, -2, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        GcSetZoom(gc, c.zoomSource, c.zoomSource, c.zoomTarget, c.zoomTarget);
        GfxRect r = {0, 0, 0, 0};
        EXPECT_EQ(GcMapRectCorners(&r, gc, c.x, c.y, c.w, c.h), c.result) << c.zoomTarget << " " << c.w << "x" << c.h;
        if (c.result) {
            EXPECT_TRUE(SameRect(r, c.want)) << Show(r);
        }
    }
}

TEST_F(ShapesTest, RectanglesByFillStyle)
{
    // Hollow: the outline, every pixel written once (added grey 10); uniform: the rectangle in the
    // first stop; fountains: what the fill renderer paints over the same rectangle.
    struct Case {
        int w, h;
    } sizes[] = {{7, 5}, {1, 6}, {6, 1}, {1, 1}, {2, 2}, {12, 9}};
    for (const Case& s : sizes) {
        GfxImage* im = GreyImage(16, 14);
        Style(ColorMakeGrey(255), FILL_HOLLOW);
        gc->penColor = ColorMakeGrey(10);
        GcSetMergeMode(gc, MergeAdd);
        const GfxPoint corner = {2, 3};
        ASSERT_EQ(DrawRectangle(gc, im, &corner, s.w, s.h), 1);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool in = x >= 2 && x < 2 + s.w && y >= 3 && y < 3 + s.h;
                const bool edge = in && (x == 2 || x == 1 + s.w || y == 3 || y == 2 + s.h);
                ASSERT_EQ(*At(im, x, y), edge ? 10 : 0) << s.w << "x" << s.h << " at " << x << "," << y << Picture(im);
            }
        GcSetMergeMode(gc, MergeNormal);
        Style(ColorMakeGrey(255));
        ImageFillValue(im, 0);
        ASSERT_EQ(DrawRectangle(gc, im, &corner, s.w, s.h), 1);
        EXPECT_TRUE(SameRect(Extent(im), GfxRect{2, 2 + s.h, 1 + s.w, 3})) << Show(Extent(im));
        ImageFree(im);
    }
    for (uint32_t type : {FILL_LINEAR, FILL_RADIAL, FILL_RECT_FITTED, FILL_CONICAL}) {
        Style(ColorMakeRGB(240, 30, 60), type);
        GfxImage* drawn = RgbImage(30, 20, 5, 5, 5);
        GfxImage* filled = RgbImage(30, 20, 5, 5, 5);
        const GfxPoint corner = {-4, 3};  // partly outside: the style keeps the whole rectangle's geometry
        ASSERT_EQ(DrawRectangle(gc, drawn, &corner, 25, 14), 1);
        ASSERT_EQ(FillArea(gc, filled, -4, 3, 25, 14), 1);
        EXPECT_EQ(Bytes(drawn), Bytes(filled)) << "type " << type;
        ImageFree(drawn);
        ImageFree(filled);
    }
    // An unknown style type, no context, an image without pixels.
    GfxImage* im = GreyImage(8, 8);
    const GfxPoint corner = {1, 1};
    Style(ColorMakeGrey(255), 12);
    EXPECT_EQ(DrawRectangle(gc, im, &corner, 3, 3), 0);
    EXPECT_EQ(DrawRectangle(nullptr, im, &corner, 3, 3), 0);
    GfxImage* bare = ImageCreate(IMAGE_GREY, 8, 8, 0, 0, nullptr);
    Style(ColorMakeGrey(255));
    EXPECT_EQ(DrawRectangle(gc, bare, &corner, 3, 3), 0);
    ImageFree(bare);
    ImageFree(im);
}

// A callback that paints the whole target grey 100 itself.
GfxImage* PaintTarget(int, GfxContext*, GfxImage* target, int, int)
{
    ImageFillValue(target, 100);
    return target;
}

TEST_F(ShapesTest, CallbackStylesPaintAScratchImageOfTheRectangle)
{
    // A callback that paints its target paints a scratch image of the rectangle, which is then added
    // in by the context's mode: the rest of the image stays.
    FillStyle* style = Style(ColorMakeGrey(0), FILL_CALLBACK);
    style->callback = PaintTarget;
    GcSetMergeMode(gc, MergeAdd);
    GfxImage* im = GreyImage(12, 12, 50);
    const GfxPoint corner = {2, 3};
    ASSERT_EQ(DrawRectangle(gc, im, &corner, 5, 4), 1);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool in = x >= 2 && x <= 6 && y >= 3 && y <= 6;
            ASSERT_EQ(*At(im, x, y), in ? 150 : 50) << x << "," << y << Picture(im);
        }
    ImageFree(im);
}

TEST_F(ShapesTest, SizesThatAreNotPositiveDrawNothing)
{
    // A corner pair of a non-positive size would span |w| + 2 pixels: nothing is drawn instead.
    struct Case {
        int w, h;
    } cases[] = {{0, 5}, {-3, 5}, {4, 0}, {4, -1}, {-2, -2}};
    for (uint32_t type : {FILL_HOLLOW, FILL_UNIFORM, FILL_LINEAR})
        for (const Case& c : cases) {
            GfxImage* im = GreyImage(12, 12);
            Style(ColorMakeGrey(255), type);
            gc->penColor = ColorMakeGrey(255);
            const GfxPoint corner = {6, 6};
            EXPECT_EQ(DrawRectangle(gc, im, &corner, c.w, c.h), 1) << type << " " << c.w << "x" << c.h;
            const ColorSpec white = ColorMakeGrey(255);
            FillRectColor(gc, im, 6, 6, c.w, c.h, &white);
            EXPECT_EQ(Extent(im).left, INT32_MAX) << type << " " << c.w << "x" << c.h << Picture(im);
            ImageFree(im);
        }
}

TEST_F(ShapesTest, AnOutlineWhoseSideFailsFails)
{
    // The left and right sides cross a tile that cannot be locked; the rows do not.
    draw::TestImage im(IMAGE_GREY, 8, 8, 24, 8, 8);
    im.BreakTileAt(0, 12);
    Style(ColorMakeGrey(255), FILL_HOLLOW);
    gc->penColor = ColorMakeGrey(255);
    const GfxPoint corner = {0, 0};
    EXPECT_EQ(DrawRectangle(gc, im.image(), &corner, 8, 24), 0);
    EXPECT_EQ(im.Get(3, 0), 0xFFu);  // the rows were drawn
    EXPECT_EQ(im.Get(3, 23), 0xFFu);
}

TEST_F(ShapesTest, FillRectColorWritesDirectlyOnlyWhenNothingElseCounts)
{
    // At opacity 255 in the normal mode the colour is written straight into the rows, at 128 it goes
    // through FillRect: either way the pixels FillRect itself writes, on every layout the direct
    // fill serves, strip and tiled, and nothing outside them.
    std::mt19937 rng(31);
    struct Target {
        int type, bits, tw, th;
        bool direct;
    } targets[] = {{IMAGE_RGB, 24, 0, 0, true},    {IMAGE_RGB, 24, 7, 5, true}, {IMAGE_CMYK, 32, 6, 4, true},
                   {IMAGE_GREY, 8, 0, 0, true},    {IMAGE_MASK, 8, 5, 5, true}, {IMAGE_LAB, 24, 0, 0, true},
                   {IMAGE_PALETTE, 8, 8, 3, true}, {IMAGE_BITS, 1, 0, 0, false}};
    const ColorSpec colour = ColorMakeRGB(200, 90, 30);
    for (const Target& t : targets)
        for (int opacity : {255, 128}) {
            draw::TestImage base(t.type, t.bits, 23, 17, t.tw, t.th);
            base.FillRandom(rng);
            draw::TestImage fast(base), forced(base);
            GcSetOpacity(gc, opacity);
            EXPECT_EQ(FastFillAllowed(gc, fast.image()), t.direct && opacity == 255 ? 1 : 0) << fast.Name();
            FillRectColor(gc, fast.image(), 3, 2, 15, 12, &colour);
            ASSERT_EQ(FillRect(gc, forced.image(), 3, 2, 15, 12, nullptr, nullptr, nullptr, nullptr, &colour, 0), 1);
            EXPECT_TRUE(draw::SamePixels(fast, forced)) << fast.Name() << " opacity " << opacity;
            EXPECT_NE(fast.Values(), base.Values()) << fast.Name();
            // Only pixels changed: no guard or row padding byte of a tile.
            draw::TestImage expected(base);
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 23; ++x) expected.Set(x, y, fast.Get(x, y));
            EXPECT_EQ(fast.Raw(), expected.Raw()) << fast.Name() << " opacity " << opacity;
        }
    // Modes other than normal and masks rule the direct fill out.
    GfxImage* im = GreyImage(8, 8);
    GcSetOpacity(gc, 255);
    EXPECT_EQ(FastFillAllowed(gc, im), 1);
    GcSetMergeMode(gc, MergeAdd);
    EXPECT_EQ(FastFillAllowed(gc, im), 0);
    GcSetMergeMode(gc, MergeNormal);
    GfxImage* mask = ImageAlloc(IMAGE_MASK, 8, 8, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ImageSetMask(nullptr, nullptr, im, mask, &im->bounds);
    EXPECT_EQ(FastFillAllowed(gc, im), 0);
    ImageFree(im);
    // A rectangle beside the image is nothing to fill.
    GfxImage* grey = GreyImage(8, 8);
    const GfxRect away = {20, 30, 25, 22};
    const ColorSpec white = ColorMakeGrey(255);
    EXPECT_EQ(DrawRectSolid(gc, grey, &away, &white), 1);
    EXPECT_EQ(FastFillRect(gc, grey, &away, &white), 0);
    // A tile that cannot be locked fails the direct fill.
    draw::TestImage tiled(IMAGE_GREY, 8, 16, 16, 8, 8);
    tiled.BreakTileAt(9, 9);
    const GfxRect all = {0, 15, 15, 0};
    EXPECT_EQ(FastFillRect(gc, tiled.image(), &all, &white), 0);
    ImageFree(grey);
}

TEST_F(ShapesTest, RotatedImages)
{
    GfxImage* im = GreyImage(20, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) *At(im, x, y) = static_cast<uint8_t>(1 + x + 20 * y);
    // A quarter turn swaps the size; four of them give the image back.
    GfxImage* turned = ImageRotate(gc, im, 90, 0);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->width, 12);
    EXPECT_EQ(turned->height, 20);
    GfxImage* back = turned;
    for (int i = 0; i < 3; ++i) {
        GfxImage* next = ImageRotate(gc, back, 90, 0);
        ImageFree(back);
        back = next;
        ASSERT_NE(back, nullptr);
    }
    EXPECT_EQ(Bytes(back), Bytes(im));
    ImageFree(back);
    // A half turn about the middle pixel of an odd size keeps the size and turns the pixels end for end.
    GfxImage* odd = GreyImage(21, 13);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 21; ++x) *At(odd, x, y) = static_cast<uint8_t>(1 + x + 20 * y);
    GfxImage* half = ImageRotate(gc, odd, 180, 1);
    ASSERT_NE(half, nullptr);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 21; ++x) ASSERT_EQ(*At(half, x, y), *At(odd, 20 - x, 12 - y)) << x << "," << y;
    ImageFree(half);
    ImageFree(odd);
    // An eighth turn enlarges the image; the corners it does not reach are 0.
    GfxImage* eighth = ImageRotate(gc, im, 45, 0);
    ASSERT_NE(eighth, nullptr);
    EXPECT_GT(eighth->width, 20);
    EXPECT_GT(eighth->height, 20);
    EXPECT_EQ(*At(eighth, 0, 0), 0);
    EXPECT_EQ(*At(eighth, eighth->width - 1, eighth->height - 1), 0);
    EXPECT_EQ(*At(eighth, 0, eighth->height - 1), 0);
    EXPECT_NE(*At(eighth, eighth->width / 2, eighth->height / 2), 0);
    GfxImage* kept = ImageRotate(gc, im, 45, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->width, 20);
    EXPECT_EQ(kept->height, 12);
    EXPECT_EQ(*At(kept, 0, 0), 0);
    ImageFree(eighth);
    ImageFree(kept);
    // A palette image gets a palette of its own with the same entries.
    GfxPalette* palette = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    GfxImage* pal = ImageAllocPaletted(palette, 10, 6, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(pal, nullptr);
    pal->flags &= ~IMAGE_PALETTE_BORROWED;  // the image owns it
    GfxImage* palTurned = ImageRotate(gc, pal, 90, 0);
    ASSERT_NE(palTurned, nullptr);
    EXPECT_EQ(palTurned->type, IMAGE_PALETTE);
    ASSERT_NE(palTurned->palette, nullptr);
    EXPECT_NE(palTurned->palette, pal->palette);
    EXPECT_EQ(palTurned->flags & IMAGE_PALETTE_BORROWED, 0);
    EXPECT_EQ(std::memcmp(palTurned->palette->entries, pal->palette->entries, 3 * 236), 0);
    ImageFree(palTurned);
    ImageFree(pal);
    EXPECT_EQ(ImageRotate(gc, nullptr, 90, 0), nullptr);
    // A failed allocation gives null and leaves nothing behind.
    const size_t blocks = QHeapLiveBlocks();
    QHeapFailAfter(0, 1);
    EXPECT_EQ(ImageRotate(gc, im, 30, 0), nullptr);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(QHeapLiveBlocks(), blocks);
    ImageFree(im);
}

TEST_F(ShapesTest, EllipsesCoverExactlyTheirWidthAndHeight)
{
    // Every size from 3 x 3 to 28 x 21, outlined, filled and filled anti-aliased: the pixels span
    // exactly c columns and d rows about the centre (an even size puts its extra column left of and
    // its extra row below the centre), the picture is symmetric, and every filled row is one run.
    for (int c = 3; c <= 28; ++c)
        for (int d = 3; d <= 21; ++d)
            for (int kind = 0; kind < 3; ++kind) {
                GfxImage* im = GreyImage(40, 32);
                const GfxPoint centre = {20, 16};
                GcMoveTo(gc, &centre);
                gc->antiAlias = kind == 2 ? 1 : 0;
                gc->penColor = ColorMakeGrey(255);
                Style(ColorMakeGrey(255), kind == 0 ? FILL_HOLLOW : FILL_UNIFORM);
                ASSERT_EQ(DrawEllipse(gc, im, c, d), 1);
                const GfxRect want = {20 - c / 2, 16 - d / 2 + d - 1, 20 - c / 2 + c - 1, 16 - d / 2};
                GfxRect full = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 40; ++x)
                        if (*At(im, x, y) == 255) {
                            full.left = std::min(full.left, x);
                            full.right = std::max(full.right, x);
                            full.bottom = std::min(full.bottom, y);
                            full.top = std::max(full.top, y);
                        }
                ASSERT_TRUE(SameRect(full, want))
                    << c << "x" << d << " kind " << kind << ": " << Show(full) << Picture(im);
                // Anti-aliased edges stay within the same box.
                ASSERT_TRUE(SameRect(Extent(im), want)) << c << "x" << d << " kind " << kind << Picture(im);
                for (int y = want.bottom; y <= want.top; ++y)
                    for (int x = want.left; x <= want.right; ++x) {
                        const int mx = want.left + want.right - x, my = want.bottom + want.top - y;
                        ASSERT_EQ(*At(im, x, y), *At(im, mx, y)) << c << "x" << d << " kind " << kind << Picture(im);
                        ASSERT_EQ(*At(im, x, y), *At(im, x, my)) << c << "x" << d << " kind " << kind << Picture(im);
                    }
                if (kind == 1)
                    for (int y = want.bottom; y <= want.top; ++y) {
                        int runs = 0;
                        for (int x = want.left; x <= want.right; ++x)
                            runs += *At(im, x, y) && (x == want.left || !*At(im, x - 1, y));
                        ASSERT_EQ(runs, 1) << c << "x" << d << " row " << y << Picture(im);
                    }
                ImageFree(im);
            }
}

TEST_F(ShapesTest, WorkedEllipses)
{
    // 10 x 6 and 9 x 5 pixels, and below 3 pixels a rectangle (in image space, also under a zoom).
    struct Case {
        int zoom, w, h;
        GfxRect want;
        int count;  // filled pixels
    } cases[] = {
        {1, 10, 6, {15, 14, 24, 9}, -1}, {1, 9, 5, {16, 14, 24, 10}, -1}, {1, 2, 5, {19, 14, 20, 10}, 10},
        {1, 7, 1, {17, 12, 23, 12}, 7},  {2, 1, 3, {19, 14, 20, 9}, 12},  // 2 x 6 pixels about the centre
    };
    for (const Case& c : cases) {
        GfxImage* im = GreyImage(40, 24);
        GcSetZoom(gc, 1, 1, c.zoom, c.zoom);
        gc->current = GfxPoint{20, 12};
        Style(ColorMakeGrey(255));
        ASSERT_EQ(DrawEllipse(gc, im, c.w, c.h), 1);
        EXPECT_TRUE(SameRect(Extent(im), c.want)) << c.w << "x" << c.h << ": " << Show(Extent(im)) << Picture(im);
        if (c.count >= 0) {
            int n = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 40; ++x) n += *At(im, x, y) != 0;
            EXPECT_EQ(n, c.count) << c.w << "x" << c.h;
        }
        ImageFree(im);
    }
    EXPECT_EQ(DrawEllipse(nullptr, nullptr, 5, 5), 0);
}

TEST_F(ShapesTest, EllipseOutlinesWriteEachPixelOnce)
{
    for (int aa = 0; aa <= 1; ++aa) {
        GfxImage* im = GreyImage(40, 30);
        gc->current = GfxPoint{20, 15};
        gc->antiAlias = aa;
        gc->penColor = ColorMakeGrey(10);
        GcSetMergeMode(gc, MergeAdd);
        Style(ColorMakeGrey(255), FILL_HOLLOW);
        ASSERT_EQ(DrawEllipse(gc, im, 31, 22), 1);
        int most = 0, count = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                most = std::max<int>(most, *At(im, x, y));
                count += *At(im, x, y) != 0;
            }
        if (aa == 0) {
            EXPECT_EQ(most, 10) << Picture(im);
        }
        EXPECT_GT(count, 60);
        EXPECT_EQ(*At(im, 20, 15), 0);  // hollow
        ImageFree(im);
    }
}

TEST_F(ShapesTest, AntiAliasedEllipsesApplyTheOpacityOnce)
{
    for (int opacity : {255, 128}) {
        GfxImage* im = GreyImage(40, 30);
        gc->current = GfxPoint{20, 15};
        gc->antiAlias = 1;
        GcSetOpacity(gc, opacity);
        Style(ColorMakeGrey(255));
        ASSERT_EQ(DrawEllipse(gc, im, 31, 23), 1);
        EXPECT_EQ(*At(im, 20, 15), opacity);
        EXPECT_EQ(*At(im, 10, 15), opacity);
        EXPECT_EQ(*At(im, 0, 0), 0);
        int partial = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int v = *At(im, x, y);
                ASSERT_LE(v, opacity);
                partial += v != 0 && v != opacity;
            }
        EXPECT_GT(partial, 20) << Picture(im);
        EXPECT_EQ(GcGetOpacity(gc), opacity);
        EXPECT_EQ(gc->antiAlias, 1);
        ImageFree(im);
    }
}

TEST_F(ShapesTest, StyledEllipsesPaintTheStyleWhereTheSolidEllipseLies)
{
    for (int aa = 0; aa <= 1; ++aa)
        for (uint32_t type : {FILL_LINEAR, FILL_RADIAL}) {
            gc->current = GfxPoint{17, 12};
            gc->antiAlias = 0;
            Style(ColorMakeGrey(255));
            GfxImage* where = GreyImage(36, 26);
            ASSERT_EQ(DrawEllipse(gc, where, 27, 19), 1);
            gc->antiAlias = aa;
            Style(ColorMakeRGB(250, 210, 20), type);
            GfxImage* fountain = RgbImage(aa ? 28 : 27, aa ? 20 : 19);
            ASSERT_EQ(FillImage(gc, fountain), 1);
            GfxImage* im = RgbImage(36, 26);
            ASSERT_EQ(DrawEllipse(gc, im, 27, 19), 1);
            for (int y = 0; y < 26; ++y)
                for (int x = 0; x < 36; ++x) {
                    const uint8_t* got = At(im, x, y);
                    if (*At(where, x, y)) {
                        const uint8_t* want = At(fountain, x - 4, y - 3);
                        ASSERT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(want, want + 3))
                            << "aa " << aa << " type " << type << " at " << x << "," << y;
                    } else if (!aa) {
                        ASSERT_EQ(got[0] + got[1] + got[2], 0) << "type " << type << " at " << x << "," << y;
                    }
                }
            ImageFree(where);
            ImageFree(fountain);
            ImageFree(im);
        }
}

TEST_F(ShapesTest, AntiAliasedStyledEllipsesHangingOffAnEdgeKeepTheirPlaceInTheStyle)
{
    // An ellipse hanging off any edge of the image, or larger than the image, paints its visible
    // part as the whole ellipse drawn inside a larger image has it there: the style is laid over
    // the ellipse's box, wherever the box lies.
    // The ellipse's box is 28 x 20; the smaller image is narrower and lower than that.
    struct Case {
        const char* where;
        int w, h, cx, cy;
    } cases[] = {
        {"inside", 30, 24, 15, 12},
        {"off the left edge", 30, 24, -5, 12},
        {"off the right edge", 30, 24, 34, 12},
        {"off the bottom edge", 30, 24, 15, -4},
        {"off the top edge", 30, 24, 15, 27},
        {"off the bottom-left corner", 30, 24, -3, -2},
        {"off the top-right corner", 30, 24, 31, 25},
        {"larger than the image", 20, 14, 10, 7},
        {"off the left edge of a smaller image", 16, 12, -4, 6},
        {"off the right edge of a smaller image", 16, 12, 20, 6},
        {"off the bottom edge of a smaller image", 16, 12, 8, -5},
        {"off the top edge of a smaller image", 16, 12, 8, 17},
    };
    for (int p = kPatternLinear; p <= kPatternCallback; ++p) {
        PatternStyle(static_cast<Pattern>(p));
        gc->antiAlias = 1;
        GfxImage* ref = RgbImage(100, 100, 9, 9, 9);
        gc->current = GfxPoint{50, 50};
        ASSERT_EQ(DrawEllipse(gc, ref, 27, 19), 1) << kPatternNames[p];
        for (const Case& c : cases) {
            GfxImage* im = RgbImage(c.w, c.h, 9, 9, 9);
            gc->current = GfxPoint{c.cx, c.cy};
            EXPECT_EQ(DrawEllipse(gc, im, 27, 19), 1) << kPatternNames[p] << ", " << c.where;
            EXPECT_TRUE(SamePlaced(ref, 50, 50, im, c.cx, c.cy)) << kPatternNames[p] << ", " << c.where;
            const uint8_t* middle = At(im, std::max(0, std::min(c.w - 1, c.cx)), std::max(0, std::min(c.h - 1, c.cy)));
            EXPECT_NE(std::vector<uint8_t>(middle, middle + 3), std::vector<uint8_t>(3, 9))
                << kPatternNames[p] << ", " << c.where << ": nothing painted";
            ImageFree(im);
        }
        ImageFree(ref);
    }
}

TEST_F(ShapesTest, AStoppedEllipseReturnsZero)
{
    // Outline, solid and anti-aliased fills alike: a stop from the progress callback is a 0.
    struct Case {
        uint32_t type;
        int antiAlias;
    } cases[] = {{FILL_HOLLOW, 0},  {FILL_HOLLOW, 1},  {FILL_UNIFORM, 0},
                 {FILL_UNIFORM, 1}, {FILL_UNIFORM, 2}, {FILL_LINEAR, 1}};
    for (const Case& c : cases) {
        GfxImage* im = GreyImage(120, 90);
        gc->current = GfxPoint{60, 45};
        gc->antiAlias = c.antiAlias;
        Style(ColorMakeGrey(255), c.type);
        Stopper stop;
        stop.stopAt = 3;
        gc->progress = StopProgress;
        gc->progressData = &stop;
        EXPECT_EQ(DrawEllipse(gc, im, 101, 81), 0) << "type " << c.type << " anti-alias " << c.antiAlias;
        EXPECT_GE(stop.calls, 3);
        gc->progress = nullptr;
        ImageFree(im);
    }
}

TEST_F(ShapesTest, EdgeProfile)
{
    struct Case {
        int i, e;
    } cases[] = {{0, 255}, {128, 223}, {255, 127}, {256, 126}, {384, 31}, {511, 0}, {512, 0}, {767, 0}};
    for (const Case& c : cases) EXPECT_EQ(EllipseEdgeProfile(c.i), c.e) << c.i;
    for (int i = 1; i < 768; ++i) EXPECT_LE(EllipseEdgeProfile(i), EllipseEdgeProfile(i - 1)) << i;
}

TEST_F(ShapesTest, EllipseAllocationFailuresFreeEverything)
{
    for (int aa = 0; aa <= 1; ++aa)
        for (uint32_t type : {FILL_UNIFORM, FILL_RADIAL}) {
            FillStyle* style = Style(ColorMakeRGB(10, 200, 90), type);
            gc->antiAlias = aa;
            GcSetMergeMode(gc, MergeMultiply);
            bool succeeded = false;
            for (long countdown = 0; countdown < 200 && !succeeded; ++countdown) {
                GfxImage* im = RgbImage(30, 24, 100, 100, 100);
                gc->current = GfxPoint{15, 12};
                const size_t blocks = QHeapLiveBlocks();
                QHeapFailAfter(countdown, 0);
                succeeded = DrawEllipse(gc, im, 21, 17) == 1;
                QHeapFailAfter(-1, 0);
                EXPECT_EQ(QHeapLiveBlocks(), blocks) << countdown;
                EXPECT_EQ(GcGetFillStyle(gc), style);
                EXPECT_EQ(gc->antiAlias, aa);
                EXPECT_EQ(GcGetMergeMode(gc), MergeMultiply);
                ImageFree(im);
            }
            EXPECT_TRUE(succeeded);
        }
}

}  // namespace
