// Pixel reads, PutPixel and the pixel plotter.
#include <gtest/gtest.h>

#include "context.h"
#include "engine.h"
#include "fill.h"
#include "gfxglobals.h"
#include "image.h"
#include "palette.h"
#include "pixel.h"
#include "runmask.h"

#include <cstring>
#include <vector>

namespace {

// Each test starts with a freshly initialised engine and terminates it afterwards.
class PixelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(EngineInit(), 1); }
    void TearDown() override { EngineTerm(); }
};

// Addresses a pixel in the first tile row, so it assumes strip storage. For sub-byte layouts it
// returns the byte that holds the pixel: x = 7 in a 1-bit image gives byte 0.
uint8_t* Px(GfxImage* im, int x, int y)
{
    return im->tileRows[0]->data + y * im->rowBytes + (x * im->bitsPerPixel) / 8;
}

// Builds a colour of model 9 and source 5 with its value in c[0].
ColorSpec Grey(int v)
{
    ColorSpec c{};
    c.model = 9;
    c.source = 5;
    c.c[0] = static_cast<uint8_t>(v);
    return c;
}

TEST_F(PixelTest, ReadsEveryLayoutAsAColour)
{
    // RGB, mask and grey pixels read as model 5, with a single grey value repeated into three
    // channels. Lab reads as model 18 and CMYK as model 3.
    struct Case { int type; std::initializer_list<uint8_t> bytes; int model; uint8_t want[4]; } cases[] = {
        {IMAGE_RGB, {1, 2, 3}, 5, {1, 2, 3, 0}},
        {IMAGE_LAB, {50, 60, 70}, 18, {50, 60, 70, 0}},
        {IMAGE_CMYK, {9, 8, 7, 6}, 3, {9, 8, 7, 6}},
        {IMAGE_MASK, {128}, 5, {128, 128, 128, 0}},
        {IMAGE_GREY, {17}, 5, {17, 17, 17, 0}},
    };
    for (const auto& c : cases) {
        GfxImage* im = ImageAlloc(c.type, 3, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_NE(im, nullptr);
        std::memcpy(Px(im, 2, 1), c.bytes.begin(), c.bytes.size());
        ColorSpec out;
        ASSERT_EQ(GetPixelColor(&out, im, 2, 1), 1) << c.type;
        EXPECT_EQ(out.model, c.model);
        EXPECT_EQ(out.source, 5);
        EXPECT_EQ(out.index, 0);
        EXPECT_EQ(std::memcmp(out.c, c.want, 4), 0) << c.type;
        // Outside: black and 0.
        out.c[0] = 99;
        // Column 3 is one past the width of 3. The read reports 0 and sets the colour to model 5
        // black; a row of -1 reports 0 in the same way.
        EXPECT_EQ(GetPixelColor(&out, im, 3, 0), 0);
        EXPECT_EQ(out.model, 5);
        EXPECT_EQ(out.c[0], 0);
        EXPECT_EQ(GetPixelColor(&out, im, 0, -1), 0);
        ImageFree(im);
    }
    // One-bit image and a one-bit palette image with entries black and red.
    GfxImage* bits = ImageAlloc(IMAGE_BITS, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(bits, 0, 0) = 0x20;
    ColorSpec out;
    // 0x20 sets the third bit from the top, which is pixel 2, so pixel 2 reads as 255. GetPixelBit
    // returns the masked bit 0x20 rather than 1.
    ASSERT_EQ(GetPixelColor(&out, bits, 2, 0), 1);
    EXPECT_EQ(out.c[0], 255);
    EXPECT_EQ(GetPixelBit(bits, 2, 0), 0x20);
    ASSERT_EQ(GetPixelColor(&out, bits, 3, 0), 1);
    EXPECT_EQ(out.c[2], 0);
    ImageFree(bits);
    // In blue, green, red order, entry 0 is black and entry 1 is red.
    GfxPalette* pal = GfxPaletteCreate(2, 2);
    ASSERT_NE(pal, nullptr);
    const uint8_t entries[6] = {0, 0, 0, 0, 0, 255};
    std::memcpy(pal->entries, entries, 6);
    GfxImage* p1 = ImageAllocPaletted(pal, 8, 1, 1, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(p1, nullptr);
    *Px(p1, 0, 0) = 0x01;
    ASSERT_EQ(GetPixelColor(&out, p1, 7, 0), 1);
    EXPECT_EQ(out.c[2], 255);
    EXPECT_EQ(out.c[0], 0);
    ImageFree(p1);
    GfxImage* p4 = ImageAlloc(IMAGE_PAL4, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // A 4-bit palette image cannot be read: the call reports 0 and leaves the colour untouched.
    out.model = 77;
    EXPECT_EQ(GetPixelColor(&out, p4, 0, 0), 0);
    EXPECT_EQ(out.model, 77);
    ImageFree(p4);
    GfxPaletteFree(pal);
}

TEST_F(PixelTest, ReadsThroughAContext)
{
    GfxImage* im = ImageAlloc(IMAGE_GREY, 4, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(im, 1, 1) = 42;
    GfxContext* gc = GcCreate();
    // A 2:1 zoom halves coordinates, so source point (2, 2) reads pixel (1, 1).
    GcSetZoom(gc, 2, 2, 1, 1);  // half size: source (2, 2) lands on pixel (1, 1)
    ColorSpec out;
    ASSERT_EQ(GetPixelAtPoint(&out, gc, im, 2, 2), 1);
    EXPECT_EQ(out.c[0], 42);
    ASSERT_EQ(GetPixelAtCurrent(&out, gc, im), 1);
    EXPECT_EQ(out.c[1], 42);
    // Without a context the read reports 0 and clears the colour to model 0.
    EXPECT_EQ(GetPixelAtCurrent(&out, nullptr, im), 0);
    EXPECT_EQ(out.model, 0);
    GcFree(gc);
    ImageFree(im);
}

TEST_F(PixelTest, PutPixelHonoursMasksAndCoverage)
{
    GfxImage* im = ImageAlloc(IMAGE_GREY, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    for (int x = 0; x < 4; ++x) *Px(im, x, 0) = 40;
    GfxImage* mask = ImageAlloc(IMAGE_MASK, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *Px(mask, 0, 0) = 0;
    *Px(mask, 1, 0) = 128;
    *Px(mask, 2, 0) = 255;
    *Px(mask, 3, 0) = 255;
    GfxRect r = im->bounds;
    ImageSetMask(nullptr, nullptr, im, mask, &r);
    ColorSpec c = Grey(240);
    const uint8_t* t = GfxMultiplyTable();
    // Mask value 0 blocks the write, so the pixel keeps 40.
    EXPECT_EQ(PutPixel(im, 0, 0, &c, 255, 0), 1);
    EXPECT_EQ(*Px(im, 0, 0), 40);
    EXPECT_EQ(PutPixel(im, 1, 0, &c, 255, 0), 1);
    // Mask 128 weighs the paint by 128 and the old value by 127 through the multiply table, and
    // the two products are added.
    EXPECT_EQ(*Px(im, 1, 0), t[128 * 256 + 240] + t[127 * 256 + 40]);
    EXPECT_EQ(PutPixel(im, 2, 0, &c, 255, 0), 1);
    EXPECT_EQ(*Px(im, 2, 0), 240);
    // With a full mask, coverage 100 mixes 100 parts of 240 with 155 parts of the old 40.
    EXPECT_EQ(PutPixel(im, 3, 0, &c, 100, 0), 1);
    EXPECT_EQ(*Px(im, 3, 0), t[100 * 256 + 240] + t[155 * 256 + 40]);
    // Column 4 lies outside the width of 4, so the write reports 0.
    EXPECT_EQ(PutPixel(im, 4, 0, &c, 255, 0), 0);
    // This flag skips the destination mask, so even the pixel under mask 0 takes the full colour.
    EXPECT_EQ(PutPixel(im, 0, 0, &c, 255, MERGE_IGNORE_DST_MASK), 1);
    EXPECT_EQ(*Px(im, 0, 0), 240);

    // A partial (state 2) run of the image's run mask is not written.
    GfxImage* g = ImageAlloc(IMAGE_GREY, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    RunMask* rm = RunMaskCreate(4, 1);
    RunList* l = &rm->rows->lists[0];
    // The row's runs are cleared before the two runs are appended.
    l->runCount = 0;
    RunListAppend(l, 1, 2);
    RunListAppend(l, 2, 2);
    ImageSetRunMask(g, rm);
    EXPECT_EQ(PutPixel(g, 1, 0, &c, 255, 0), 1);
    EXPECT_EQ(PutPixel(g, 2, 0, &c, 255, 0), 1);
    // Both calls report 1, but only pixel 1 changes: pixel 2 sits in the partial run and stays 0.
    EXPECT_EQ(*Px(g, 1, 0), 240);
    EXPECT_EQ(*Px(g, 2, 0), 0);
    // Mode 25 is not a merge mode, so the write reports 0.
    EXPECT_EQ(PutPixel(g, 0, 0, &c, 255, 25), 0);  // no such mode
    ImageFree(g);
    ImageFree(im);
}

TEST_F(PixelTest, PlotterPlotsThroughTheSameRules)
{
    GfxImage* im = ImageAlloc(IMAGE_RGB, 5, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ColorSpec red{};
    red.model = 5;
    red.source = 5;
    red.c[2] = 255;
    // Red goes in c[2] because colours keep blue, green, red order.
    PixelPlotter* p = PixelPlotterCreate(im, &red, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PixelPlot(p, 0, 0, nullptr, 255), 1);
    ImageTile* held = p->imageTile;
    EXPECT_EQ(PixelPlot(p, 1, 0, nullptr, 255), 1);
    // Both plots fall in the same strip tile, so the plotter keeps the tile it already holds.
    EXPECT_EQ(p->imageTile, held);  // one strip tile, kept
    ColorSpec blue{};
    blue.model = 5;
    blue.source = 5;
    blue.c[0] = 255;
    EXPECT_EQ(PixelPlot(p, 2, 1, &blue, 255), 1);  // this plot only
    EXPECT_EQ(PixelPlot(p, 3, 1, nullptr, 0), 1);  // coverage 0: nothing
    // A point outside the image still reports 1.
    EXPECT_EQ(PixelPlot(p, 9, 9, nullptr, 255), 1);
    EXPECT_EQ(PixelPlot(p, 4, 1, nullptr, 128), 1);
    EXPECT_EQ(Px(im, 0, 0)[2], 255);
    EXPECT_EQ(Px(im, 1, 0)[2], 255);
    EXPECT_EQ(Px(im, 2, 1)[0], 255);
    EXPECT_EQ(Px(im, 2, 1)[2], 0);
    EXPECT_EQ(Px(im, 3, 1)[2], 0);
    // Half coverage over black leaves 255 weighed by 128 through the multiply table.
    EXPECT_EQ(Px(im, 4, 1)[2], GfxMultiplyTable()[128 * 256 + 255]);
    PixelPlotterFree(p);
    PixelPlotterFree(nullptr);
    EXPECT_EQ(PixelPlot(nullptr, 0, 0, nullptr, 255), 0);
    EXPECT_EQ(PixelPlotterCreate(nullptr, &red, 0), nullptr);
    // The plotter refuses a missing image and refuses mode 25 when it is created.
    EXPECT_EQ(PixelPlotterCreate(im, &red, 25), nullptr);
    ImageFree(im);
}

// Layouts whose kernels lack a mode plot through the intermediate layout:
// PutPixel, the plotter (with its own colour and with one given per plot)
// and FillRect of the one pixel write the same bytes.
TEST_F(PixelTest, ConvertingLayoutsPlotWhatTheFillWrites)
{
    GfxPalette* cube = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    ASSERT_NE(cube, nullptr);
    struct Case { const char* name; int type; int mode; int coverage; int x; } cases[] = {
        {"8-bit palette, multiply", IMAGE_PALETTE, MergeMultiply, 255, 2},
        {"8-bit palette, multiply at 100", IMAGE_PALETTE, MergeMultiply, 100, 3},
        {"L*a*b*, hue", IMAGE_LAB, MergeHue, 255, 1},
        {"L*a*b*, hue at 128", IMAGE_LAB, MergeHue, 128, 4},
        {"L*a*b*, luminance multiply", IMAGE_LAB, MergeMultiplyLuminance, 255, 0},
        {"CMYK, saturation", IMAGE_CMYK, MergeSaturation, 255, 2},
        {"one bit, luminance multiply", IMAGE_BITS, MergeMultiplyLuminance, 255, 5},
        {"one bit, luminance multiply at 250", IMAGE_BITS, MergeMultiplyLuminance, 250, 3},
    };
    const ColorSpec paint = ColorMakeRGB(40, 200, 90), other = ColorMakeRGB(250, 30, 160);
    GfxContext* gc = GcCreate();
    ASSERT_NE(gc, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every image gets the same byte pattern, so the three start identical. Palette bytes stay
        // below 236 so that each one names an entry of the cube.
        auto make = [&]() {
            GfxImage* im = c.type == IMAGE_PALETTE
                               ? ImageAllocPaletted(cube, 8, 2, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr)
                               : ImageAlloc(c.type, 8, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
            for (int i = 0; i < im->byteSize; ++i)
                im->tileRows[0]->data[i] = static_cast<uint8_t>(c.type == IMAGE_PALETTE ? (i * 37 + 11) % 236 : i * 53 + 170);
            return im;
        };
        auto bytes = [](GfxImage* im) { return std::vector<uint8_t>(im->tileRows[0]->data, im->tileRows[0]->data + im->byteSize); };
        GfxImage* put = make();
        GfxImage* plotted = make();
        GfxImage* filled = make();
        const std::vector<uint8_t> before = bytes(put);
        GcSetOpacity(gc, static_cast<uint8_t>(c.coverage));
        // FillRect on single pixels, the second with another colour, gives the reference bytes.
        ASSERT_EQ(FillRect(gc, filled, c.x, 1, 1, 1, nullptr, nullptr, nullptr, nullptr, &paint, c.mode), 1);
        ASSERT_EQ(FillRect(gc, filled, c.x + 1, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, &other, c.mode), 1);
        // This check rules out a mode that leaves the pixels unchanged and would let all three
        // paths match trivially.
        ASSERT_NE(bytes(filled), before) << "the fill changes the pixels";
        EXPECT_EQ(PutPixel(put, c.x, 1, &paint, c.coverage, c.mode), 1);
        EXPECT_EQ(PutPixel(put, c.x + 1, 0, &other, c.coverage, c.mode), 1);
        EXPECT_EQ(bytes(put), bytes(filled));
        PixelPlotter* p = PixelPlotterCreate(plotted, &paint, c.mode);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(PixelPlot(p, c.x, 1, nullptr, c.coverage), 1);
        // The colour passed here overrides the plotter's own colour for this plot only.
        EXPECT_EQ(PixelPlot(p, c.x + 1, 0, &other, c.coverage), 1);
        PixelPlotterFree(p);
        EXPECT_EQ(bytes(plotted), bytes(filled));
        ImageFree(put);
        ImageFree(plotted);
        ImageFree(filled);
    }
    GcFree(gc);
    GfxPaletteFree(cube);
}

// A pixel that cannot be written is reported: a 4-bit palette image has no
// kernels and no intermediate layout the plotter or PutPixel could use.
TEST_F(PixelTest, UnwritablePixelsAreReported)
{
    GfxImage* p4 = ImageAlloc(IMAGE_PAL4, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(p4, nullptr);
    const ColorSpec c = ColorMakeRGB(255, 0, 0);
    p4->tileRows[0]->data[0] = 0x12;
    // The failed write, like the refused plotter, leaves the byte 0x12 in place.
    EXPECT_EQ(PutPixel(p4, 0, 0, &c, 255, 0), 0);
    EXPECT_EQ(PixelPlotterCreate(p4, &c, 0), nullptr);
    EXPECT_EQ(p4->tileRows[0]->data[0], 0x12);
    ImageFree(p4);
}

}  // namespace
