// Flips of rectangles in place, and the area copy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "context.h"
#include "draw_support.h"
#include "engine.h"
#include "flip.h"
#include "gfx/kernels/transform.h"
#include "merge.h"
#include "qheap.h"

using namespace draw;

namespace {

// Each test starts the engine and gets its own context. TearDown clears any allocation-failure
// setting first, so freeing the context and stopping the engine cannot be made to fail by a test
// that left it armed.
class FlipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        gc = GcCreate();
        ASSERT_NE(gc, nullptr);
    }
    void TearDown() override
    {
        QHeapFailAfter(-1, 0);
        GcFree(gc);
        EngineTerm();
    }
    GfxContext* gc = nullptr;
};

// Runs the vertical or horizontal engine flip on the test image.
int Flip(GfxContext* gc, TestImage& im, const GfxRect* r, bool vertical)
{
    return vertical ? FlipVertical(gc, im.image(), r) : FlipHorizontal(gc, im.image(), r);
}

// The mirror written pixel by pixel into `want` from `from`.
void ModelFlip(TestImage& want, const TestImage& from, const GfxRect* rect, bool vertical)
{
    // A null rectangle means the whole image. Rectangles are {left, top, right, bottom} with
    // inclusive bounds and top >= bottom.
    GfxRect r = rect ? *rect : GfxRect{0, from.height() - 1, from.width() - 1, 0};
    r.left = std::max(r.left, 0);
    r.bottom = std::max(r.bottom, 0);
    r.right = std::min(r.right, from.width() - 1);
    r.top = std::min(r.top, from.height() - 1);
    // Each pixel of the clipped rectangle takes its mirror partner from the untouched copy.
    // Horizontally, sx = left + right - x, so with left 2 and right 7, x 2 reads 7 and x 3 reads
    // 6.
    for (int y = r.bottom; y <= r.top; ++y)
        for (int x = r.left; x <= r.right; ++x) {
            const int sx = vertical ? x : r.left + r.right - x;
            const int sy = vertical ? r.bottom + r.top - y : y;
            want.Set(x, y, from.Get(sx, sy));
        }
}

// Prints the fields in struct order: left, top, right, bottom.
std::string RectText(const GfxRect* r)
{
    if (!r) return "whole image";
    return "{" + std::to_string(r->left) + ", " + std::to_string(r->top) + ", " + std::to_string(r->right) + ", " +
           std::to_string(r->bottom) + "}";
}

// Compares both flips against ModelFlip for every layout, in strips ({0, 0}) and in several tile
// sizes. Fixed and random rectangles are used, plus a null one for the whole image. It also checks
// that the heap block count is unchanged afterwards.
TEST_F(FlipTest, BothFlipsMatchAPixelModelOnEveryLayoutStripAndTiled)
{
    std::mt19937 rng(2024);
    struct Storage {
        int tw, th;
    } storages[] = {{0, 0}, {5, 4}, {16, 7}, {3, 11}};
    const int W = 37, H = 23;
    for (int li = 0; li < kLayoutCount; ++li) {
        const Layout& layout = kLayouts[li];
        for (const Storage& s : storages) {
            // Tiled storage is skipped for 4-bit layouts.
            if (layout.bits == 4 && s.tw) continue;  // 4-bit pixels only in strips
            TestImage base(layout.type, layout.bits, W, H, s.tw, s.th);
            ASSERT_NE(base.image(), nullptr) << layout.name;
            base.FillRandom(rng);
            std::vector<GfxRect> rects = {
                {0, H - 1, W - 1, 0},    // whole
                {3, 9, 30, 9},           // one row
                {6, 20, 6, 2},           // one column
                {1, 12, 34, 10},         // three rows: the middle one stays
                {2, 13, 7, 4},           // even left and right
                {1, 14, 8, 3},           // odd left, even right
                {-4, 30, 40, -2},        // overhangs every side
                {35, 22, 36, 21},        // the top right corner, 2 x 2
            };
            for (int i = 0; i < 10; ++i) {
                // Coordinates range from -3 to W + 2 (or H + 2), so random rectangles can overhang
                // the image.
                const int a = static_cast<int>(rng() % (W + 6)) - 3, b = static_cast<int>(rng() % (W + 6)) - 3;
                const int c = static_cast<int>(rng() % (H + 6)) - 3, d = static_cast<int>(rng() % (H + 6)) - 3;
                // Taking min and max orders each pair, so left <= right and top >= bottom.
                rects.push_back({std::min(a, b), std::max(c, d), std::max(a, b), std::min(c, d)});
            }
            // The extra pass, with i equal to the count, uses a null rectangle.
            for (size_t i = 0; i <= rects.size(); ++i) {
                const GfxRect* r = i < rects.size() ? &rects[i] : nullptr;
                for (bool vertical : {true, false}) {
                    TestImage got(base), want(base);
                    ModelFlip(want, base, r, vertical);
                    const size_t blocks = QHeapLiveBlocks();
                    ASSERT_EQ(Flip(gc, got, r, vertical), 1) << base.Name() << " " << RectText(r);
                    EXPECT_EQ(QHeapLiveBlocks(), blocks);
                    // Every byte the image owns: pixels, row padding and tile guards.
                    ASSERT_EQ(got.Raw(), want.Raw())
                        << base.Name() << " " << RectText(r) << (vertical ? " vertical" : " horizontal");
                }
            }
        }
    }
}

// Worked case, horizontal 1..4: row 0 pixels 1 2 3 4 5 6 become 1 5 4 3 2 6, giving bytes 0x15
// 0x43 0x26. Worked case, vertical 1..4: pixels 1..4 trade places between rows, so row 0 becomes 1
// B C D E 6.
TEST_F(FlipTest, NibbleFlipsMoveOnlyTheRectanglesNibbles)
{
    // Pixels 1..6 in one row: bytes 0x12 0x34 0x56 (first pixel in the high nibble).
    struct Case {
        bool vertical;
        int left, right;
        uint8_t row0[3], row1[3];
    } cases[] = {
        {false, 1, 4, {0x15, 0x43, 0x26}, {0xAE, 0xDC, 0xBF}},  // pixels 0 and 5 keep their nibbles
        {false, 0, 5, {0x65, 0x43, 0x21}, {0xFE, 0xDC, 0xBA}},
        {false, 1, 3, {0x14, 0x32, 0x56}, {0xAD, 0xCB, 0xEF}},
        {false, 2, 5, {0x12, 0x65, 0x43}, {0xAB, 0xFE, 0xDC}},
        {false, 1, 2, {0x13, 0x24, 0x56}, {0xAC, 0xBD, 0xEF}},
        {true, 1, 4, {0x1B, 0xCD, 0xE6}, {0xA2, 0x34, 0x5F}},
        {true, 3, 3, {0x12, 0x3D, 0x56}, {0xAB, 0xC4, 0xEF}},
        {true, 2, 2, {0x12, 0xC4, 0x56}, {0xAB, 0x3D, 0xEF}},
    };
    for (const Case& c : cases) {
        TestImage im(IMAGE_PALETTE, 4, 6, 2);
        ASSERT_NE(im.image(), nullptr);
        // The image is a single strip, so the second row starts rowBytes after the first.
        uint8_t* row0 = im.image()->tileRows[0]->data;
        uint8_t* row1 = row0 + im.image()->rowBytes;
        const uint8_t a[3] = {0x12, 0x34, 0x56}, b[3] = {0xAB, 0xCD, 0xEF};
        std::memcpy(row0, a, 3);
        std::memcpy(row1, b, 3);
        // Both rows; the second holds pixels A..F.
        const GfxRect r = {c.left, 1, c.right, 0};
        ASSERT_EQ(Flip(gc, im, &r, c.vertical), 1);
        EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 3), std::vector<uint8_t>(c.row0, c.row0 + 3))
            << (c.vertical ? "vertical " : "horizontal ") << c.left << ".." << c.right;
        EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 3), std::vector<uint8_t>(c.row1, c.row1 + 3))
            << (c.vertical ? "vertical " : "horizontal ") << c.left << ".." << c.right;
    }
}

// Unsupported depths, tiled 4-bit images and unknown types return 0 for both a whole-image flip
// and a rectangle flip, and leave every byte as it was. A null image also returns 0.
TEST_F(FlipTest, LayoutsWithoutAFlipAreRefusedUntouched)
{
    std::mt19937 rng(5);
    struct Case {
        const char* what;
        int type, bits, tw, th;
    } cases[] = {
        {"2-bit palette", IMAGE_PALETTE, 2, 0, 0},
        {"tiled 4-bit palette", IMAGE_PALETTE, 4, 8, 4},
        {"one tile of a 4-bit grid", IMAGE_PALETTE, 4, 16, 8},
        {"RGB of 32 bits", IMAGE_RGB, 32, 5, 5},
        {"grey of 16 bits", IMAGE_GREY, 16, 5, 5},
        {"unknown type 7", 7, 8, 5, 5},
    };
    for (const Case& c : cases) {
        TestImage im(c.type, c.bits, 16, 8, c.tw, c.th);
        ASSERT_NE(im.image(), nullptr) << c.what;
        im.FillRandom(rng);
        const auto before = im.Raw();
        for (bool vertical : {true, false}) {
            EXPECT_EQ(Flip(gc, im, nullptr, vertical), 0) << c.what;
            const GfxRect r = {1, 6, 9, 1};
            EXPECT_EQ(Flip(gc, im, &r, vertical), 0) << c.what;
        }
        EXPECT_EQ(im.Raw(), before) << c.what;
    }
    EXPECT_EQ(FlipVertical(gc, nullptr, nullptr), 0);
    EXPECT_EQ(FlipHorizontal(gc, nullptr, nullptr), 0);
}

// A rectangle off the image, an empty one, or a single row or column along the flip axis returns 1
// and changes no byte.
TEST_F(FlipTest, NothingToExchangeLeavesTheImageAndSucceeds)
{
    std::mt19937 rng(6);
    TestImage im(IMAGE_RGB, 24, 20, 10, 6, 4);
    im.FillRandom(rng);
    const auto before = im.Raw();
    struct Case {
        GfxRect r;
        bool vertical;
    } cases[] = {
        {{25, 5, 30, 2}, true},   // right of the image
        {{2, -1, 8, -6}, false},  // below it
        {{8, 5, 2, 2}, true},     // left > right: empty
        {{2, 7, 15, 7}, true},    // one row under the vertical flip
        {{11, 9, 11, 0}, false},  // one column under the horizontal flip
    };
    for (const Case& c : cases) EXPECT_EQ(Flip(gc, im, &c.r, c.vertical), 1) << RectText(&c.r);
    EXPECT_EQ(im.Raw(), before);
    // An image without pixels has nothing to lock.
    GfxImage* bare = ImageCreate(IMAGE_GREY, 10, 10, 0, 0, nullptr);
    ASSERT_NE(bare, nullptr);
    const GfxRect outside = {20, 5, 30, 0};
    // A rectangle off the image succeeds without pixels. A whole-image flip of this image returns
    // 0.
    EXPECT_EQ(FlipVertical(gc, bare, &outside), 1);
    EXPECT_EQ(FlipVertical(gc, bare, nullptr), 0);
    EXPECT_EQ(FlipHorizontal(gc, bare, nullptr), 0);
    ImageFree(bare);
}

// With the low 16 bits of the flags at 26, ImageCopyArea flips the destination rectangle
// vertically. At 27 it flips it horizontally, and no source is needed. The rectangle {4, 14, 20,
// 4} covers the 17 x 11 area starting at 4,4.
TEST_F(FlipTest, AreaCopyFlipsForModes26And27AndMergesOtherwise)
{
    std::mt19937 rng(8);
    TestImage base(IMAGE_GREY, 8, 30, 20, 7, 6);
    base.FillRandom(rng);
    struct Case {
        uint32_t flags;
        bool vertical;
    } cases[] = {
        {26, true},
        {27, false},
        {0xF00C0000u | 26, true},  // channel and ignore bits: only the low 16 bits choose
        {0x00030000u | 27, false},
    };
    for (const Case& c : cases) {
        TestImage got(base), want(base);
        const GfxRect r = {4, 4 + 11 - 1, 4 + 17 - 1, 4};
        // The expected image is built by the engine flip itself, here with no context.
        ASSERT_EQ(Flip(nullptr, want, &r, c.vertical), 1);
        EXPECT_EQ(ImageCopyArea(gc, got.image(), 4, 4, 17, 11, nullptr, 0, 0, 0, 0, c.flags), 1) << c.flags;
        EXPECT_EQ(got.Raw(), want.Raw()) << c.flags;
    }
    // Empty destination rectangles flip nothing.
    TestImage same(base);
    // A width of 0 or a height of -3 leaves nothing to flip.
    EXPECT_EQ(ImageCopyArea(gc, same.image(), 4, 4, 0, 11, nullptr, 0, 0, 0, 0, 26), 1);
    EXPECT_EQ(ImageCopyArea(gc, same.image(), 4, 4, 5, -3, nullptr, 0, 0, 0, 0, 27), 1);
    EXPECT_EQ(same.Raw(), base.Raw());
    // Mode 0 copies the source rectangle.
    TestImage src(IMAGE_GREY, 8, 10, 10);
    src.FillRandom(rng);
    TestImage dst(base);
    GcSetMergeMode(gc, 0);
    // Copies the 6 x 5 source area at 2,1 to 12,3, so destination x, y read source x - 10, y - 2.
    // For example, 12,3 takes source 2,1.
    ASSERT_EQ(ImageCopyArea(gc, dst.image(), 12, 3, 6, 5, src.image(), 2, 1, 6, 5, 0), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 12 && x < 18 && y >= 3 && y < 8;
            ASSERT_EQ(dst.Get(x, y), inside ? src.Get(x - 10, y - 2) : base.Get(x, y)) << x << "," << y;
        }
}

// Records each report. stopAt is the zero-based index of the report to answer with 0.
struct ProgressLog {
    std::vector<int> done, total;
    int stopAt = -1;  // answer 0 on this report
};
// Answers 1 to continue and 0 only on the report numbered stopAt.
int LogProgress(int done, int total, void* data)
{
    auto* log = static_cast<ProgressLog*>(data);
    log->done.push_back(done);
    log->total.push_back(total);
    return static_cast<int>(log->done.size()) - 1 == log->stopAt ? 0 : 1;
}

// Vertical flips count row pairs, times the tile columns when tiled; 1-bit pixels count row pairs
// only. Horizontal flips count rows. The test expects reports from first to units in steps of
// step. For example, 90 rows give 45 pairs, reported at 5, 7, ..., 45. Every report carries the
// unit count as its total.
TEST_F(FlipTest, ProgressReportsTwentyStepsOverItsUnits)
{
    struct Case {
        int type, bits, width, height, tw, th;
        bool vertical;
        int units, first, step;
    } cases[] = {
        {IMAGE_GREY, 8, 10, 90, 0, 0, true, 45, 5, 2},      // row pairs
        {IMAGE_GREY, 8, 10, 40, 0, 0, true, 20, 1, 1},
        {IMAGE_GREY, 8, 10, 10, 0, 0, true, 5, 1, 1},       // fewer units than reports: every unit
        {IMAGE_RGB, 24, 30, 90, 10, 16, true, 135, 15, 6},  // row pairs times three tile columns
        {IMAGE_BITS, 1, 30, 90, 10, 16, true, 45, 5, 2},    // one-bit pixels: row pairs only
        {IMAGE_CMYK, 32, 30, 87, 10, 16, false, 87, 7, 4},  // rows
        {IMAGE_PALETTE, 4, 9, 61, 0, 0, false, 61, 1, 3},
    };
    for (const Case& c : cases) {
        TestImage im(c.type, c.bits, c.width, c.height, c.tw, c.th);
        ProgressLog log;
        gc->progress = LogProgress;
        gc->progressData = &log;
        ASSERT_EQ(Flip(gc, im, nullptr, c.vertical), 1) << im.Name();
        std::vector<int> want;
        for (int at = c.first; at <= c.units; at += c.step) want.push_back(at);
        EXPECT_EQ(log.done, want) << im.Name();
        for (int t : log.total) EXPECT_EQ(t, c.units) << im.Name();
    }
    // Inside an open span of a quarter of the work: 5 reports.
    TestImage im(IMAGE_GREY, 8, 10, 200, 0, 0);
    ProgressLog log;
    gc->progress = LogProgress;
    gc->progressData = &log;
    ProgressNode node;
    // Opens a nested span, which ProgressPop closes after the flip. Only the number of reports is
    // checked.
    ProgressPush(&node, gc, 1, 4);
    ASSERT_EQ(FlipVertical(gc, im.image(), nullptr), 1);
    ProgressPop(&node, gc);
    EXPECT_EQ(log.done.size(), 5u);
}

// Answering 0 to the first report makes the flip return 0 at once. Exchanges made before that
// report stay: in the vertical flip rows 0..4 trade with rows 85..89, and in the horizontal flip
// rows 0..9 are mirrored.
TEST_F(FlipTest, ACancelStopsAtOnceAndKeepsWhatWasExchanged)
{
    std::mt19937 rng(9);
    TestImage base(IMAGE_GREY, 8, 10, 90);
    base.FillRandom(rng);
    for (bool vertical : {true, false}) {
        TestImage im(base);
        ProgressLog log;
        log.stopAt = 0;
        gc->progress = LogProgress;
        gc->progressData = &log;
        EXPECT_EQ(Flip(gc, im, nullptr, vertical), 0);
        ASSERT_EQ(log.done.size(), 1u);
        // The first report falls after 45 - 20 x 2 = 5 row pairs, or after
        // 90 - 20 x 4 = 10 rows.
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 10; ++x) {
                uint32_t want = base.Get(x, y);
                if (vertical && (y < 5 || y >= 85)) want = base.Get(x, 89 - y);
                if (!vertical && y < 10) want = base.Get(9 - x, y);
                ASSERT_EQ(im.Get(x, y), want) << (vertical ? "vertical " : "horizontal ") << x << "," << y;
            }
    }
}

// The broken tile holds pixel 17,13. A whole-image flip returns 0 without leaking heap blocks.
// Rows 0..5 do not reach row 13, so a flip of those rows still succeeds. 4-bit layouts are
// skipped.
TEST_F(FlipTest, ATileThatCannotBeLockedFailsTheFlip)
{
    for (int li = 0; li < kLayoutCount; ++li) {
        const Layout& layout = kLayouts[li];
        if (layout.bits == 4) continue;
        for (bool vertical : {true, false}) {
            TestImage im(layout.type, layout.bits, 30, 20, 8, 6);
            im.BreakTileAt(17, 13);
            const size_t blocks = QHeapLiveBlocks();
            EXPECT_EQ(Flip(gc, im, nullptr, vertical), 0) << layout.name;
            EXPECT_EQ(QHeapLiveBlocks(), blocks) << layout.name;
            // A rectangle clear of the broken tile flips.
            const GfxRect clear = {0, 5, 29, 0};
            EXPECT_EQ(Flip(gc, im, &clear, vertical), 1) << layout.name;
        }
    }
}

TEST_F(FlipTest, AFailedBufferAllocationChangesNothing)
{
    std::mt19937 rng(10);
    for (const Layout& layout : {kLayouts[0], kLayouts[6], kLayouts[8]}) {
        TestImage im(layout.type, layout.bits, 21, 12);
        im.FillRandom(rng);
        const auto before = im.Raw();
        // Makes the next allocation fail during the flip. The flip then returns 0, and the raw
        // bytes show the image untouched.
        QHeapFailAfter(0, 1);
        const int result = FlipVertical(gc, im.image(), nullptr);
        QHeapFailAfter(-1, 0);
        EXPECT_EQ(result, 0) << layout.name;
        EXPECT_EQ(im.Raw(), before) << layout.name;
    }
}

// a and d of -1 mirror x and y. The offsets 22 and 16 are the last column and row, which bring
// mirrored coordinates back inside the 23 x 17 image, so source x 0 lands at 22. Tile sizes that
// do not divide the image put seams inside the flipped area.
TEST_F(FlipTest, TransformMirrorsGoThroughTheEngineFlips)
{
    // Mirror and half-turn matrices take the scale-and-mirror path: a merge,
    // then the default flips, which span tile seams.
    std::mt19937 rng(11);
    struct Case {
        int type, bits, tw, th;
        double a, d;
    } cases[] = {
        {IMAGE_RGB, 24, 7, 5, -1, 1}, {IMAGE_BITS, 1, 9, 4, 1, -1}, {IMAGE_CMYK, 32, 6, 6, -1, -1},
        {IMAGE_GREY, 8, 4, 9, -1, 1},
    };
    for (const Case& c : cases) {
        TestImage src(c.type, c.bits, 23, 17, c.tw, c.th), dst(c.type, c.bits, 23, 17, c.tw, c.th);
        src.FillRandom(rng);
        ASSERT_EQ(TransformImage(nullptr, src.image(), dst.image(), nullptr, c.a, 0, c.a < 0 ? 22 : 0, 0, c.d,
                                 c.d < 0 ? 16 : 0),
                  1)
            << src.Name();
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                ASSERT_EQ(dst.Get(c.a < 0 ? 22 - x : x, c.d < 0 ? 16 - y : y), src.Get(x, y))
                    << src.Name() << " " << x << "," << y;
    }
}

}  // namespace
