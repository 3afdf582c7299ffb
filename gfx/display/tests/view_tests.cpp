// View mapping: zoom ratios and chunk sizes, mapping between device and image space, snapping
// to the chunk grid, drawing plans, background bands and the chunk walk.
#include <gtest/gtest.h>

#include <cstring>

#include "display_support.h"
#include "gfx/core/context.h"
#include "gfx/core/engine.h"
#include "gfx/core/geometry.h"
#include "gfx/core/image.h"
#include "qheap.h"

using namespace displaytest;

namespace {

// Compares all four edges of a rectangle given in left, top, right, bottom order, the same order
// as the GfxRect literals in this file, and tags each failure with the label in what.
void ExpectRect(const GfxRect& r, int left, int top, int right, int bottom, const char* what)
{
    EXPECT_EQ(r.left, left) << what;
    EXPECT_EQ(r.top, top) << what;
    EXPECT_EQ(r.right, right) << what;
    EXPECT_EQ(r.bottom, bottom) << what;
}

// Fixture shared by every test here: the engine must start, and each test must free every heap
// block it allocates before it ends.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        // The count is taken after EngineInit, so blocks the engine itself holds stay out of the
        // leak check.
        blocks_ = QHeapLiveBlocks();
    }
    void TearDown() override
    {
        // Runs before EngineTerm, so the engine's own blocks are still live and are counted the
        // same way as in SetUp.
        EXPECT_EQ(QHeapLiveBlocks(), blocks_) << "blocks left behind";
        EngineTerm();
    }
    size_t blocks_ = 0;
};

TEST_F(ViewTest, ZoomRatiosAndChunkSizes)
{
    struct Case {
        const char* what;
        // Image terms are given positive; imageUnitsY comes back negated, as every case's iuY
        // shows.
        int dx, ix, dy, iy;           // device:image across and down
        int wide, tall;
        int dcw, dch, icw, ich;       // chunk sizes
        int duX, duY, iuX, iuY;       // reduced terms, signed
        int unit;
    };
    // Trace of "2:1": an image chunk of 40 x 40 four-byte pixels is 6400 bytes, and the device
    // chunk is twice as large, 80 x 80; only the 1:1 case sets unitZoom.
    const Case cases[] = {
        {"1:1", 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, -1, 1},
        {"2:1, budget 16383, root 127", 2, 1, 2, 1, 0, 0, 80, 80, 40, 40, 2, 2, 1, -1, 0},
        {"200:100 reduces to 2:1", 200, 100, 200, 100, 0, 0, 80, 80, 40, 40, 2, 2, 1, -1, 0},
        {"400%", 4, 1, 4, 1, 0, 0, 80, 80, 20, 20, 4, 4, 1, -1, 0},
        {"25%: budget 1023, root 31", 1, 4, 1, 4, 0, 0, 20, 20, 80, 80, 1, 1, 4, -4, 0},
        {"3:2: budget 4095, root 63", 3, 2, 3, 2, 0, 0, 78, 78, 52, 52, 3, 3, 2, -2, 0},
        {"2:1 across, 1:3 down", 2, 1, 1, 3, 0, 0, 80, 26, 40, 78, 2, 1, 1, -3, 0},
        {"1:100", 1, 100, 1, 100, 0, 0, 1, 1, 100, 100, 1, 1, 100, -100, 0},
        // Wide chunks: A = min((c + 79) / c, B) across, the rest of the budget down.
        {"wide 2:1", 2, 1, 2, 1, 1, 0, 80, 818, 40, 409, 2, 2, 1, -1, 0},
        {"tall 4:1", 4, 1, 4, 1, 0, 1, 3276, 80, 819, 20, 4, 4, 1, -1, 0},
        // m x 4 x b reckoned in 64 bits: 4 x (2^30 + 1) leaves a budget of 1, not 16383.
        {"1:1073741825 across", 1, 1073741825, 1, 1, 0, 0, 1, 1, 1073741825, 1, 1, 1, 1073741825, -1, 0},
    };
    // Each case builds a context with the given zoom, initialises a view over a 10 x 10 image
    // rectangle and checks the chunk sizes, the reduced zoom terms and the unit-zoom flag.
    for (const Case& c : cases) {
        GfxContext* gc = ViewContext(c.dx, c.ix, c.dy, c.iy);
        ASSERT_NE(gc, nullptr);
        ViewRecord v;
        // Rectangles are written left, top, right, bottom, with top holding the larger y, so this
        // covers x 0..9 and y 0..9.
        const GfxRect rect = {0, 9, 9, 0};
        ViewInit(gc, &v, &rect, c.wide, c.tall);
        EXPECT_EQ(v.deviceChunkWidth, c.dcw) << c.what;
        EXPECT_EQ(v.deviceChunkHeight, c.dch) << c.what;
        EXPECT_EQ(v.imageChunkWidth, c.icw) << c.what;
        EXPECT_EQ(v.imageChunkHeight, c.ich) << c.what;
        EXPECT_EQ(v.deviceUnitsX, c.duX) << c.what;
        EXPECT_EQ(v.deviceUnitsY, c.duY) << c.what;
        EXPECT_EQ(v.imageUnitsX, c.iuX) << c.what;
        EXPECT_EQ(v.imageUnitsY, c.iuY) << c.what;
        EXPECT_EQ(v.unitZoom, c.unit) << c.what;
        // An image chunk of four-byte pixels fits 64 KB unless one image pixel per device
        // pixel is already more.
        if (c.ix < 16384) {
            // Worked check for "wide 2:1": 40 x 409 x 4 = 65440 bytes, just under the limit. The
            // 1:1073741825 case skips this check because of the ix test.
            EXPECT_LE(int64_t(v.imageChunkWidth) * v.imageChunkHeight * 4, 65535) << c.what;
        }
        GcFree(gc);
    }
}

// A zero in any of the four zoom terms must leave a view that cannot be drawn and an empty plan.
TEST_F(ViewTest, ZeroZoomTermsGiveAnEmptyView)
{
    const int terms[][4] = {{0, 1, 1, -1}, {1, 0, 1, -1}, {1, 1, 0, -1}, {1, 1, 1, 0}};
    for (const auto& t : terms) {
        GfxContext* gc = GcCreate();
        ASSERT_NE(gc, nullptr);
        GcSetZoom(gc, t[0], t[1], t[2], t[3]);
        ViewRecord v;
        // The record is filled with non-zero bytes first, so the zero fields below prove ViewInit
        // wrote them and did not merely find them.
        std::memset(&v, 0x5A, sizeof v);
        const GfxRect rect = {0, 9, 9, 0};
        ViewInit(gc, &v, &rect, 0, 0);
        EXPECT_EQ(v.deviceChunkWidth, 0);
        EXPECT_EQ(v.imageUnitsY, 0);
        EXPECT_FALSE(ViewIsDrawable(&v));
        EXPECT_TRUE(RectIsEmpty(&v.deviceRect));
        GfxImage* im = FilledImage(IMAGE_RGB, 10, 10, 1);
        ViewPlan plan;
        // Creating a plan on such a view returns 0 rather than failing later during drawing.
        EXPECT_EQ(ViewPlanCreate(&plan, &v, 0, 0, 10, 10, im, nullptr), 0);
        ImageFree(im);
        GcFree(gc);
    }
    ViewRecord v;
    const GfxRect rect = {0, 9, 9, 0};
    // A null context must also give a view that cannot be drawn.
    ViewInit(nullptr, &v, &rect, 0, 0);
    EXPECT_FALSE(ViewIsDrawable(&v));
    // With a null record ViewInit has nothing to write and must return without touching memory.
    ViewInit(nullptr, nullptr, &rect, 0, 0);  // nothing to fill
}

TEST_F(ViewTest, WholeViewRectangles)
{
    struct Case {
        const char* what;
        int dx, ix, ox, oy, ix0, iy0;
        GfxRect imageRect;
        GfxRect device, inner, innerImage;
    };
    // In "2:1 at (10, 20)", cells are 80 device pixels anchored at x = 10, so they start at 10,
    // 90, 170; only 90..169 lies wholly inside 10..209, and it maps back to image x (90 - 10) / 2
    // = 40 through 79. Down, device y 100..179 maps to image y 59..20, because image y falls as
    // device y rises.
    const Case cases[] = {
        // A 100 x 100 image at 2:1 placed at (10, 20): 200 x 200 device pixels.
        {"2:1 at (10, 20)", 2, 1, 10, 20, 0, 99, {0, 99, 99, 0}, {10, 219, 209, 20}, {90, 179, 169, 100},
         {40, 59, 79, 20}},
        // Unit zoom: cells of one pixel, the edge pixels outside the inner part.
        {"1:1", 1, 1, 0, 0, 0, 49, {0, 49, 49, 0}, {0, 49, 49, 0}, {1, 48, 48, 1}, {1, 48, 48, 1}},
        // 25% of a 320 x 240 image: 80 x 60 device pixels in 20-pixel cells.
        {"25%", 1, 4, 0, 0, 0, 239, {0, 239, 319, 0}, {0, 59, 79, 0}, {20, 39, 59, 20}, {80, 159, 239, 80}},
        // A part of the image: its own rectangle maps from the origin.
        {"2:1 part", 2, 1, 0, 0, 10, 89, {10, 89, 59, 40}, {0, 99, 99, 0}, {80, 79, 79, 80}, {50, 49, 49, 50}},
    };
    for (const Case& c : cases) {
        GfxContext* gc = ViewContext(c.dx, c.ix, c.dx, c.ix, c.ox, c.oy, c.ix0, c.iy0);
        ViewRecord v;
        // Only the zoom, the two origins and the image rectangle drive the result; no chunk-size
        // overrides are passed.
        ViewInit(gc, &v, &c.imageRect, 0, 0);
        EXPECT_EQ(v.deviceOriginX, c.ox);
        EXPECT_EQ(v.deviceOriginY, c.oy);
        EXPECT_EQ(v.imageOriginX, c.ix0);
        EXPECT_EQ(v.imageOriginY, c.iy0);
        ExpectRect(v.imageRect, c.imageRect.left, c.imageRect.top, c.imageRect.right, c.imageRect.bottom, c.what);
        ExpectRect(v.deviceRect, c.device.left, c.device.top, c.device.right, c.device.bottom, c.what);
        ExpectRect(v.innerDeviceRect, c.inner.left, c.inner.top, c.inner.right, c.inner.bottom, c.what);
        ExpectRect(v.innerImageRect, c.innerImage.left, c.innerImage.top, c.innerImage.right, c.innerImage.bottom,
                   c.what);
        GcFree(gc);
    }
}

TEST_F(ViewTest, MappingTruncatesTowardZeroAndSnappingFloors)
{
    // At 50% each device pixel covers two image pixels, and image y runs opposite to device y.
    GfxContext* gc = ViewContext(1, 2, 1, 2, 100, 100, 0, 0);  // 50%, device (100, 100) on image (0, 0)
    ViewRecord v;
    const GfxRect rect = {0, 399, 399, 0};
    ViewInit(gc, &v, &rect, 0, 0);
    struct Map {
        int x, y, ix, iy;
    };
    // Device (103, 97) is 3 right and 3 down in device y from the origin: 3 x 2 = 6 across, and -3
    // x -2 = 6 down, because the y term is negative.
    const Map toImage[] = {{100, 100, 0, 0}, {103, 97, 6, 6}, {97, 103, -6, -6}, {101, 101, 2, -2}};
    for (const Map& m : toImage) {
        int32_t ix = 0, iy = 0;
        ViewDeviceToImage(&v, m.x, m.y, &ix, &iy);
        EXPECT_EQ(ix, m.ix) << m.x;
        EXPECT_EQ(iy, m.iy) << m.y;
    }
    // Image to device divides by two and truncates toward zero: -5 / 2 gives -2, so x = 98, and -1
    // / 2 gives 0, so (-1, 1) lands on the origin itself.
    const Map toDevice[] = {{0, 0, 100, 100}, {5, 5, 102, 98}, {-5, -5, 98, 102}, {-1, 1, 100, 100}};
    for (const Map& m : toDevice) {
        int32_t x = 0, y = 0;
        ViewImageToDevice(&v, m.x, m.y, &x, &y);
        EXPECT_EQ(x, m.ix) << m.x;
        EXPECT_EQ(y, m.iy) << m.y;
    }
    int32_t w = 0, h = 0;
    // Sizes scale by the zoom without a sign, so 7 x 40 device pixels span 14 x 80 image pixels.
    ViewDeviceToImageSize(&v, 7, 40, &w, &h);
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 80);
    GcFree(gc);

    // Snapping to 80-pixel cells anchored at x = 10, y = -5.
    gc = ViewContext(2, 1, 2, 1, 10, -5, 0, 0);
    ViewInit(gc, &v, &rect, 0, 0);
    struct Snap {
        int x, w, sx, sw;
    };
    // Cells start at 10 + 80k. Span 5..14 crosses the boundary at 10, giving -70 with width 160.
    // -150 is itself a boundary, but -151 floors down to the cell at -230 and does not truncate
    // toward the anchor.
    const Snap snaps[] = {
        {15, 10, 10, 80}, {5, 10, -70, 160}, {90, 80, 90, 80}, {89, 2, 10, 160}, {-150, 1, -150, 80}, {-151, 1, -230, 80},
    };
    for (const Snap& s : snaps) {
        // y uses the same numbers shifted by 15, matching the y anchor of -5 = 10 - 15, so both
        // axes must snap alike.
        int32_t x = s.x, y = s.x - 15, sw = s.w, sh = s.w;
        ViewSnapToChunks(&v, &x, &y, &sw, &sh);
        EXPECT_EQ(x, s.sx) << s.x;
        EXPECT_EQ(sw, s.sw) << s.x;
        EXPECT_EQ(y, s.sx - 15) << s.x;  // the same cells, 15 pixels up
        EXPECT_EQ(sh, s.sw) << s.x;
    }
    // Rectangles across fewer than three cells have no inner part across.
    const GfxRect two = {20, 100, 160, 0};
    // x 20..160 touches the cells 10..89 and 90..169 but covers neither one whole, so right falls
    // below left.
    GfxRect inner = ViewInnerRect(&v, &two);
    EXPECT_LT(inner.right, inner.left);
    const GfxRect three = {20, 100, 240, 0};
    // x 20..240 holds the whole cell 90..169; the cell 170..249 runs past 240 and is left out.
    inner = ViewInnerRect(&v, &three);
    EXPECT_EQ(inner.left, 90);
    EXPECT_EQ(inner.right, 169);
    GcFree(gc);
}

TEST_F(ViewTest, UnitZoomDrawsBandsOfWholeRows)
{
    struct Case {
        int type, width, height;
        int band, rows, partial;
    };
    // In each case full bands plus the partial band add up to the height. For the first RGB case
    // that is 2 x 21 + 8 = 50, and for the bit image 64 + 36 = 100.
    const Case cases[] = {
        {IMAGE_RGB, 1000, 50, 21, 2, 8},      // floor(floor(64000 / 1000) / 3) = 21
        {IMAGE_RGB, 1000, 42, 21, 2, 0},
        {IMAGE_GREY, 1000, 200, 64, 3, 8},
        {IMAGE_CMYK, 1000, 40, 16, 2, 8},
        {IMAGE_BITS, 1000, 100, 64, 1, 36},
        {IMAGE_RGB, 30000, 5, 1, 5, 0},       // less than two rows fit: bands of one
        {IMAGE_GREY, 100, 7, 7, 1, 0},        // at most the clip height
    };
    for (const Case& c : cases) {
        GfxImage* im = FilledImage(c.type, c.width, c.height, 3);
        ASSERT_NE(im, nullptr);
        // Image origin y is height - 1, so device row 0 shows the image's top row, and the partial
        // band at the bottom of the device holds image rows 0..partial - 1.
        GfxContext* gc = ViewContext(1, 1, 1, 1, 0, 0, 0, c.height - 1);
        ViewRecord v;
        const GfxRect rect = {0, c.height - 1, c.width - 1, 0};
        ViewInit(gc, &v, &rect, 0, 0);
        ViewPlan plan;
        ASSERT_EQ(ViewPlanCreate(&plan, &v, 0, 0, c.width, c.height, im, nullptr), 1);
        EXPECT_EQ(plan.deviceChunkWidth, c.width);
        EXPECT_EQ(plan.imageChunkWidth, c.width);
        EXPECT_EQ(plan.deviceChunkHeight, c.band) << c.type << " " << c.width;
        EXPECT_EQ(plan.columns, 1);
        EXPECT_EQ(plan.rows, c.rows) << c.type << " " << c.width;
        // At unit zoom a band spans the full width, so no side or upper strips are cut.
        EXPECT_FALSE(plan.hasLeft || plan.hasRight || plan.hasTop);
        EXPECT_EQ(plan.hasBottom, c.partial ? 1 : 0);
        if (c.partial) {
            ExpectRect(plan.bottomDevice, 0, c.height - 1, c.width - 1, c.height - c.partial, "lower strip");
            ExpectRect(plan.bottomImage, 0, c.partial - 1, c.width - 1, 0, "lower strip's image");
        }
        // The walk: full bands from the top, then the partial one.
        GfxDisplay* d = MakeDisplay(32);
        // The canvas records each chunk drawn, so the checks below see the order of the walk as
        // well as the sizes.
        Canvas canvas(c.width, c.height);
        EXPECT_EQ(DrawViewOnCanvas(canvas, d, gc, im, v, 0, 0, c.width, c.height), 1);
        // A partial band adds one chunk after the full ones.
        ASSERT_EQ(canvas.chunks.size(), size_t(c.rows + (c.partial ? 1 : 0)));
        for (int r = 0; r < c.rows; ++r) {
            EXPECT_EQ(canvas.chunks[r].y, r * c.band);
            EXPECT_EQ(canvas.chunks[r].h, c.band);
            EXPECT_EQ(canvas.chunks[r].w, c.width);
        }
        if (c.partial) {
            EXPECT_EQ(canvas.chunks.back().h, c.partial);
        }
        DisplayFree(d);
        GcFree(gc);
        ImageFree(im);
    }
}

TEST_F(ViewTest, ZoomedPlansCutStripsAtTheImageEdges)
{
    // A 100 x 100 image at 2:1 from (0, 0): a grid of one whole cell inside, eight strip cells.
    GfxImage* im = FilledImage(IMAGE_RGB, 100, 100, 4);
    GfxContext* gc = ViewContext(2, 1, 2, 1, 0, 0, 0, 99);
    ViewRecord v;
    const GfxRect rect = {0, 99, 99, 0};
    ViewInit(gc, &v, &rect, 0, 0);
    ViewPlan plan;
    // The device area is 200 x 200 and cells are 80 wide, with boundaries at 0, 80, 160 and 240.
    // Only 80..159 is whole on both axes, so the strips are 80 pixels on the left and top and 40
    // pixels on the right and bottom.
    ASSERT_EQ(ViewPlanCreate(&plan, &v, 0, 0, 200, 200, im, nullptr), 1);
    ExpectRect(plan.deviceGrid, 80, 159, 159, 80, "device grid");
    // The grid's image side is half the device side; its y range 20..59 is flipped, because image
    // y 99 sits at device y 0.
    ExpectRect(plan.imageGrid, 40, 59, 79, 20, "image grid");
    EXPECT_EQ(plan.columns, 1);
    EXPECT_EQ(plan.rows, 1);
    EXPECT_TRUE(plan.hasLeft && plan.hasRight && plan.hasTop && plan.hasBottom);
    ExpectRect(plan.leftDevice, 0, 199, 79, 0, "left strip");
    ExpectRect(plan.leftImage, 0, 99, 39, 0, "left strip's image");
    ExpectRect(plan.rightImage, 80, 99, 99, 0, "right strip's image");
    ExpectRect(plan.topDevice, 0, 79, 199, 0, "upper strip");
    ExpectRect(plan.topImage, 0, 99, 99, 60, "upper strip's image");
    ExpectRect(plan.bottomImage, 0, 19, 99, 0, "lower strip's image");
    Canvas canvas(200, 200);
    GfxDisplay* d = MakeDisplay(24);
    EXPECT_EQ(DrawViewOnCanvas(canvas, d, gc, im, v, 0, 0, 200, 200), 1);
    // Row by row from the top, each left to right.
    const int expected[9][4] = {{0, 0, 80, 80},   {80, 0, 80, 80},   {160, 0, 40, 80},
                                {0, 80, 80, 80},  {80, 80, 80, 80},  {160, 80, 40, 80},
                                {0, 160, 80, 40}, {80, 160, 80, 40}, {160, 160, 40, 40}};
    // Three rows of three chunks, with the last column and last row 40 pixels wide or tall where
    // the image ends.
    ASSERT_EQ(canvas.chunks.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(canvas.chunks[i].x, expected[i][0]) << i;
        EXPECT_EQ(canvas.chunks[i].y, expected[i][1]) << i;
        EXPECT_EQ(canvas.chunks[i].w, expected[i][2]) << i;
        EXPECT_EQ(canvas.chunks[i].h, expected[i][3]) << i;
    }
    // A small repaint touches only the cells under it, on the same grid.
    Canvas part(200, 200);
    // The area x 85..94 lies in the column at 80; y 70..89 crosses the boundary at 80, so exactly
    // two chunks are drawn.
    EXPECT_EQ(DrawViewOnCanvas(part, d, gc, im, v, 85, 70, 10, 20), 1);
    ASSERT_EQ(part.chunks.size(), 2u);
    EXPECT_EQ(part.chunks[0].x, 80);
    EXPECT_EQ(part.chunks[0].y, 0);
    EXPECT_EQ(part.chunks[1].y, 80);
    DisplayFree(d);
    GcFree(gc);
    ImageFree(im);
}

TEST_F(ViewTest, AnImageOffsetMovesTheImageSide)
{
    // The image's pixel (0, 0) stands at (30, 20) of the view's image space.
    GfxImage* im = FilledImage(IMAGE_RGB, 40, 40, 6);
    // Image origin 30, 59 and rect 30..69 by 20..59 place the view's image space over the 40 x 40
    // image.
    GfxContext* gc = ViewContext(2, 1, 2, 1, 0, 0, 30, 59);
    ViewRecord v;
    const GfxRect rect = {30, 59, 69, 20};
    ViewInit(gc, &v, &rect, 0, 0);
    const GfxPoint offset = {30, 20};
    ViewPlan plain, moved;
    ASSERT_EQ(ViewPlanCreate(&plain, &v, 0, 0, 80, 80, im, nullptr), 1);
    // The offset leaves the device side untouched and subtracts (30, 20) from every image-side
    // rectangle, so those rectangles address the image's own pixels 0..39.
    ASSERT_EQ(ViewPlanCreate(&moved, &v, 0, 0, 80, 80, im, &offset), 1);
    EXPECT_TRUE(RectEqual(&plain.deviceClip, &moved.deviceClip));
    GfxRect shifted = plain.imageClip;
    RectOffset(&shifted, -30, -20);
    EXPECT_TRUE(RectEqual(&shifted, &moved.imageClip));
    ExpectRect(moved.imageClip, 0, 39, 39, 0, "image clip");
    ExpectRect(moved.leftImage, 0, 39, 39, 0, "left strip's image");
    GcFree(gc);
    ImageFree(im);
}

TEST_F(ViewTest, BackgroundBandsSurroundTheClip)
{
    GfxImage* im = FilledImage(IMAGE_GREY, 10, 10, 5);
    // Device clip of the image is x 20..29 and y 30..39.
    GfxContext* gc = ViewContext(1, 1, 1, 1, 20, 30, 0, 9);  // the image at (20, 30), 10 x 10
    ViewRecord v;
    const GfxRect rect = {0, 9, 9, 0};
    ViewInit(gc, &v, &rect, 0, 0);
    struct Case {
        const char* what;
        int x, y, w, h;
        int planned;
        int bands;
    };
    // "over its left edge" spans x 15..24, so the clip is 20..24 and a single band 15..19 covers
    // the rest. Areas that miss the image produce no plan, and the whole area becomes one band.
    const Case cases[] = {
        {"around the image", 0, 0, 50, 60, 1, 4},
        {"inside it", 22, 32, 4, 4, 1, 0},
        {"over its left edge", 15, 32, 10, 4, 1, 1},
        {"wholly outside", 100, 100, 5, 5, 0, 1},
        {"above it", 0, 0, 50, 30, 0, 1},
    };
    for (const Case& c : cases) {
        ViewPlan plan;
        const int planned = ViewPlanCreate(&plan, &v, c.x, c.y, c.w, c.h, im, nullptr);
        EXPECT_EQ(planned, c.planned) << c.what;
        const GfxRect area = {c.x, c.y + c.h - 1, c.x + c.w - 1, c.y};
        GfxRect bands[4];
        // With no plan, a null plan is passed, and the bands alone must cover the area.
        const int n = ViewBackgroundBands(&area, planned ? &plan : nullptr, bands);
        EXPECT_EQ(n, c.bands) << c.what;
        // Bands and clip tile the area exactly.
        int64_t covered = planned ? int64_t(plan.deviceClip.right - plan.deviceClip.left + 1) *
                                        (plan.deviceClip.top - plan.deviceClip.bottom + 1)
                                  : 0;
        for (int i = 0; i < n; ++i) {
            GfxRect in;
            // Each band must lie within the area and, when there is a plan, must miss the device
            // clip.
            EXPECT_TRUE(RectIntersect(&in, &bands[i], &area)) << c.what;
            EXPECT_TRUE(RectEqual(&in, &bands[i])) << c.what;
            if (planned) {
                EXPECT_FALSE(RectIntersect(nullptr, &bands[i], &plan.deviceClip)) << c.what;
            }
            covered += int64_t(bands[i].right - bands[i].left + 1) * (bands[i].top - bands[i].bottom + 1);
        }
        // The clip's pixel count plus the band pixel counts must equal the area's pixel count
        // exactly.
        EXPECT_EQ(covered, int64_t(c.w) * c.h) << c.what;
    }
    GcFree(gc);
    ImageFree(im);
}

TEST_F(ViewTest, RasterOperationOfTheMergeMode)
{
    struct Case {
        int mode;
        uint32_t rop;
    };
    const Case cases[] = {
        {0, 0xCC0020}, {1, 0x8800C6}, {2, 0xEE0086}, {3, 0x660046}, {4, 0x220326}, {5, 0xCC0020}, {24, 0xCC0020},
    };
    GfxContext* gc = GcCreate();
    for (const Case& c : cases) {
        GcSetMergeMode(gc, c.mode);
        EXPECT_EQ(RopOfMergeMode(gc), c.rop) << c.mode;
    }
    // The expected value with a null context equals mode 0's value.
    EXPECT_EQ(RopOfMergeMode(nullptr), 0xCC0020u);  // no context reads as mode 25
    GcFree(gc);
}

}  // namespace
