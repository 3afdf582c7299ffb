// The colour fill operation over strip images.
#include <gtest/gtest.h>

// The Windows API declares a FillRect of its own: both must live together.
#ifdef _WIN32
#include <windows.h>
#endif

#include "context.h"
#include "engine.h"
#include "fill.h"
#include "gfxglobals.h"
#include "image.h"
#include "qheap.h"
#include "runmask.h"

#include <vector>

namespace {

ColorSpec Grey(int v)
{
    // Builds a grey colour spec by hand, with the level in the first component and the rest left
    // zero.
    ColorSpec c{};
    c.model = 9;
    c.source = 5;
    c.c[0] = static_cast<uint8_t>(v);
    return c;
}

ColorSpec Rgb(int r, int g, int b)
{
    // Components are stored blue, green, red, the same order RGB image pixels hold, as the {30,
    // 20, 10} expected for Rgb(10, 20, 30) shows.
    ColorSpec c{};
    c.model = 5;
    c.source = 5;
    c.c[0] = static_cast<uint8_t>(b);
    c.c[1] = static_cast<uint8_t>(g);
    c.c[2] = static_cast<uint8_t>(r);
    return c;
}

uint8_t* Px(GfxImage* im, int x, int y)
{
    // Byte address of pixel (x, y) in strip storage; one-bit images step 0 bytes per x.
    return im->tileRows[0]->data + y * im->rowBytes + x * (im->bitsPerPixel / 8);
}

GfxImage* GreyImage(int w, int h, int v)
{
    // Only the w pixels of each row are set to v; row padding is left as allocated.
    GfxImage* im = ImageAlloc(IMAGE_GREY, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (im)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *Px(im, x, y) = static_cast<uint8_t>(v);
    return im;
}

// The expected blend at weight w adds table row w at the new value to row 255 - w at the old. So
// Mix(128, 240, 40) sums t[128 * 256 + 240] and t[127 * 256 + 40].
int Mix(int w, int now, int old)
{
    const uint8_t* t = GfxMultiplyTable();
    return t[w * 256 + now] + t[(255 - w) * 256 + old];
}

class FillTest : public ::testing::Test {
protected:
    // Each test runs between EngineInit, which must return 1, and EngineTerm.
    void SetUp() override { ASSERT_EQ(EngineInit(), 1); }
    void TearDown() override { EngineTerm(); }
};

TEST_F(FillTest, NothingToDoAndRefusals)
{
    GfxImage* im = GreyImage(6, 4, 7);
    ColorSpec c = Grey(200);
    // Every case must leave all 24 pixels at 7. Only the unknown mode 25 is reported as a failure;
    // the rest return 1.
    struct Case { int x, y, w, h; uint32_t flags; int result; } cases[] = {
        {0, 0, 0, 4, 0, 1},         // zero width
        {-10, 0, 5, 4, 0, 1},       // entirely left of the image
        {0, 4, 6, 2, 0, 1},         // above it
        {0, 0, 6, 4, 25, 0},        // no such mode
        {0, 0, 6, 4, MergeHue, 1},  // a mode without effect on grey
    };
    for (const auto& k : cases) {
        EXPECT_EQ(FillRect(nullptr, im, k.x, k.y, k.w, k.h, nullptr, nullptr, nullptr, nullptr, &c, k.flags), k.result);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) ASSERT_EQ(*Px(im, x, y), 7);
    }
    // A null image or a null colour is also accepted as nothing to do.
    EXPECT_EQ(FillRect(nullptr, nullptr, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, &c, 0), 1);
    EXPECT_EQ(FillRect(nullptr, im, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
    // An external mask without its rectangle: nothing.
    RunMask* rm = RunMaskCreate(6, 4);
    // MERGE_USE_SRC_RUNMASK with a mask but no rectangle returns 1 and paints nothing.
    EXPECT_EQ(FillRect(nullptr, im, 0, 0, 6, 4, rm, nullptr, nullptr, nullptr, &c, MERGE_USE_SRC_RUNMASK), 1);
    EXPECT_EQ(*Px(im, 0, 0), 7);
    RunMaskFree(rm);
    ImageFree(im);

    GfxImage* pal4 = ImageAlloc(IMAGE_PAL4, 8, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(pal4, nullptr);
    // A four-bit palette target returns 1 and leaves its first byte at 0.
    EXPECT_EQ(FillRect(nullptr, pal4, 0, 0, 8, 2, nullptr, nullptr, nullptr, nullptr, &c, 0), 1);
    EXPECT_EQ(pal4->tileRows[0]->data[0], 0);
    ImageFree(pal4);
}

TEST_F(FillTest, RectanglesOfEachLayout)
{
    struct Case { int type; ColorSpec colour; std::vector<uint8_t> pixel; } cases[] = {
        {IMAGE_RGB, Rgb(10, 20, 30), {30, 20, 10}},
        {IMAGE_GREY, Grey(99), {99}},
        {IMAGE_MASK, Grey(77), {77}},
    };
    for (const auto& c : cases) {
        GfxImage* im = ImageAlloc(c.type, 9, 5, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_NE(im, nullptr);
        // Whole width (one block) and an inner rectangle clipped on the right.
        ASSERT_EQ(FillRect(nullptr, im, 0, 0, 9, 2, nullptr, nullptr, nullptr, nullptr, &c.colour, 0), 1);
        // The inner fill starts at column 6 with width 10 and is cut at column 8, so only columns
        // 6 to 8 of row 3 change.
        ASSERT_EQ(FillRect(nullptr, im, 6, 3, 10, 1, nullptr, nullptr, nullptr, nullptr, &c.colour, 0), 1);
        int n = static_cast<int>(c.pixel.size());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) {
                // Rows 0 and 1 come from the first fill; every other pixel must stay 0.
                bool in = y < 2 || (y == 3 && x >= 6);
                for (int b = 0; b < n; ++b)
                    ASSERT_EQ(im->tileRows[0]->data[y * im->rowBytes + x * n + b], in ? c.pixel[b] : 0)
                        << c.type << " " << x << "," << y;
            }
        ImageFree(im);
    }
}

TEST_F(FillTest, OpacityAndMasksWeightThePixels)
{
    // Opacity 128 through the constant-weight kernels.
    GfxImage* im = GreyImage(4, 1, 40);
    GfxContext* gc = GcCreate();
    // No mask is set here, so all four pixels take the same weight of 128.
    GcSetOpacity(gc, 128);
    ColorSpec c = Grey(240);
    ASSERT_EQ(FillRect(gc, im, 0, 0, 4, 1, nullptr, nullptr, nullptr, nullptr, &c, 0), 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(*Px(im, x, 0), Mix(128, 240, 40));
    ImageFree(im);

    // The image's mask image: 0 keeps, 255 replaces, 100 mixes; bit 19 ignores it.
    im = GreyImage(4, 1, 40);
    GfxImage* mask = GreyImage(4, 1, 0);
    // The mask is made as a grey image and then retyped, which keeps its bytes.
    mask->type = IMAGE_MASK;
    *Px(mask, 1, 0) = 255;
    *Px(mask, 2, 0) = 100;
    GfxRect mr = im->bounds;
    ImageSetMask(nullptr, nullptr, im, mask, &mr);
    // A null context means full opacity, so the mask weight alone decides each pixel.
    ASSERT_EQ(FillRect(nullptr, im, 0, 0, 4, 1, nullptr, nullptr, nullptr, nullptr, &c, 0), 1);
    EXPECT_EQ(*Px(im, 0, 0), 40);
    EXPECT_EQ(*Px(im, 1, 0), 240);
    EXPECT_EQ(*Px(im, 2, 0), Mix(100, 240, 40));
    EXPECT_EQ(*Px(im, 3, 0), 40);
    // Mask and opacity together: two weights (the constant and the row).
    GcSetOpacity(gc, 128);
    ColorSpec black = Grey(0);
    ASSERT_EQ(FillRect(gc, im, 0, 0, 4, 1, nullptr, nullptr, nullptr, nullptr, &black, 0), 1);
    EXPECT_EQ(*Px(im, 0, 0), 40);
    // Mask 255 combined with opacity 128 is about half, moving 240 towards black to roughly 120,
    // within 2.
    EXPECT_NEAR(*Px(im, 1, 0), 240 / 2, 2);
    ASSERT_EQ(FillRect(nullptr, im, 0, 0, 4, 1, nullptr, nullptr, nullptr, nullptr, &c, MERGE_IGNORE_DST_MASK), 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(*Px(im, x, 0), 240);
    ImageFree(im);
    GcFree(gc);
}

TEST_F(FillTest, RunMasksOwnAndExternal)
{
    GfxImage* im = GreyImage(8, 2, 0);
    RunMask* own = RunMaskCreate(8, 2);
    RunList* l = &own->rows->lists[0];
    l->runCount = 0;
    RunListAppend(l, 0, 3);
    RunListAppend(l, 1, 5);
    ImageSetRunMask(im, own);
    // External run mask placed at column 4, 4 wide: inside only its first two.
    RunMask* ext = RunMaskCreate(4, 2);
    l = &ext->rows->lists[0];
    l->runCount = 0;
    RunListAppend(l, 1, 2);
    RunListAppend(l, 0, 2);
    // Left 4, top 1, right 7, bottom 0: columns 4 to 7 over both rows.
    GfxRect extRect = {4, 1, 7, 0};
    ColorSpec c = Grey(9);
    // Columns 0 to 3 lie outside the external mask's rectangle and keep 0 in both rows.
    ASSERT_EQ(FillRect(nullptr, im, 0, 0, 8, 2, ext, &extRect, nullptr, nullptr, &c, MERGE_USE_SRC_RUNMASK), 1);
    std::vector<int> row0, row1;
    for (int x = 0; x < 8; ++x) {
        row0.push_back(*Px(im, x, 0));
        row1.push_back(*Px(im, x, 1));
    }
    EXPECT_EQ(row0, (std::vector<int>{0, 0, 0, 0, 9, 9, 0, 0}));
    EXPECT_EQ(row1, (std::vector<int>{0, 0, 0, 0, 9, 9, 9, 9}));
    // Without bit 16 the external mask is not used.
    ColorSpec d = Grey(5);
    // Only row 1 is filled. Pixel (0, 1), outside the external rectangle, is expected to be
    // painted.
    ASSERT_EQ(FillRect(nullptr, im, 0, 1, 8, 1, ext, &extRect, nullptr, nullptr, &d, 0), 1);
    EXPECT_EQ(*Px(im, 0, 1), 5);
    RunMaskFree(ext);
    ImageFree(im);
}

TEST_F(FillTest, OneBitFillsSpanBySpan)
{
    GfxImage* im = ImageAlloc(IMAGE_BITS, 20, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(im, nullptr);
    ColorSpec white = Rgb(255, 255, 255);
    ASSERT_EQ(FillRect(nullptr, im, 3, 1, 10, 1, nullptr, nullptr, nullptr, nullptr, &white, 0), 1);
    const uint8_t* r1 = im->tileRows[0]->data + im->rowBytes;
    // Columns 3 to 12 of row 1, high bit first. Columns 3 to 7 give 0x1F in byte 0, columns 8 to
    // 12 fill the top five bits of byte 1 (0xF8), and byte 2 is untouched.
    EXPECT_EQ(r1[0], 0x1F);
    EXPECT_EQ(r1[1], 0xF8);
    EXPECT_EQ(r1[2], 0x00);
    EXPECT_EQ(im->tileRows[0]->data[0], 0x00);
    ImageFree(im);
}

TEST_F(FillTest, CreatedOperationsFillRuns)
{
    GfxImage* im = GreyImage(10, 3, 1);
    ColorSpec c = Grey(50);
    RenderOps* ops = FillOpCreate(nullptr, im, 10, &c, 0);
    ASSERT_NE(ops, nullptr);
    // Runs are given as x, y and length: (2, 1, 3) paints indices 12 to 14 of the row-major list
    // below.
    EXPECT_EQ(FillOpFillRun(ops, nullptr, 2, 1, 3), 1);
    // Columns 8 and 9 of row 2 are painted, and the three beyond the width are dropped.
    EXPECT_EQ(FillOpFillRun(ops, nullptr, 8, 2, 5), 1);   // clipped at the right
    EXPECT_EQ(FillOpFillRun(ops, nullptr, -9, 0, 3), 1);  // outside
    EXPECT_EQ(FillOpFillRun(ops, nullptr, 0, 0, 0), 1);
    std::vector<int> got;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) got.push_back(*Px(im, x, y));
    std::vector<int> want(30, 1);
    want[12] = want[13] = want[14] = 50;
    want[28] = want[29] = 50;
    EXPECT_EQ(got, want);
    FillOpFree(ops);
    // A mode without effect: the operation exists and changes nothing.
    ops = FillOpCreate(nullptr, im, 10, &c, MergeHue);
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(FillOpFillRun(ops, nullptr, 0, 0, 10), 1);
    EXPECT_EQ(*Px(im, 0, 0), 1);
    FillOpFree(ops);
    // Mode 25 yields no operation at all, while FillOpFree accepts null.
    EXPECT_EQ(FillOpCreate(nullptr, im, 10, &c, 25), nullptr);
    FillOpFree(nullptr);
    ImageFree(im);
}

TEST_F(FillTest, KernelChoiceFollowsTheProcessor)
{
    // Forcing a 686 class with CMOV must select the kernel-row entry whose last argument is 1; the
    // 586 class selects the one with 0.
    GfxForceCpuClass(GFX_CPU_686, GFX_CPUF_CMOV);
    const FillKernel* p6 = SelectFillKernels(IMAGE_RGB, 24, 0);
    GfxForceCpuClass(GFX_CPU_586, 0x1);
    const FillKernel* plain = SelectFillKernels(IMAGE_RGB, 24, 0);
    // Set back to (0, 0) before the selections below, which therefore do not run under the 586
    // class.
    GfxForceCpuClass(0, 0);
    EXPECT_EQ(p6, KernelFillRow(IMAGE_RGB, 24, 0, 1));
    EXPECT_EQ(plain, KernelFillRow(IMAGE_RGB, 24, 0, 0));
    // Palette targets get a kernel only at 8 bits; type 4 and mode 25 get none.
    EXPECT_EQ(SelectFillKernels(IMAGE_PALETTE, 4, 0), nullptr);
    EXPECT_EQ(SelectFillKernels(IMAGE_PALETTE, 8, 0), KernelFillRow(IMAGE_PALETTE, 8, 0, 0));
    EXPECT_EQ(SelectFillKernels(4, 24, 0), nullptr);
    EXPECT_EQ(SelectFillKernels(IMAGE_GREY, 8, 25), nullptr);
}

}  // namespace
