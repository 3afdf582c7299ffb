// The display object: screens of every depth through the capability reader, dither kinds,
// background and switches.
#include <gtest/gtest.h>

#include <cstring>

#include "display_support.h"
#include "gfx/core/dither.h"
#include "gfx/core/engine.h"
#include "gfx/core/palette.h"
#include "qheap.h"

using namespace displaytest;

namespace {

// Each test runs between EngineInit and EngineTerm, and the fixture checks that the test leaves
// the heap's live block count where it found it.
class DisplayObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        // Counted after EngineInit so that the engine's own blocks are not taken for leaks.
        blocks_ = QHeapLiveBlocks();
    }
    void TearDown() override
    {
        // Switches off any allocation failure a test left armed, so the count and EngineTerm run
        // with a working heap.
        QHeapFailAfter(-1, 0);
        EXPECT_EQ(QHeapLiveBlocks(), blocks_) << "blocks left behind";
        EngineTerm();
    }
    size_t blocks_ = 0;
};

// A capability reader that reports failure, so DisplayCreate has no screen to describe.
int NoScreen(DisplayCaps*) { return 0; }

TEST_F(DisplayObject, ScreensOfEveryDepth)
{
    struct Case {
        int depth;
        int paletteKind, paletteCount;
        int ditherKind;
        int colours;
    };
    // One row per screen depth: the palette a MakeDisplay screen gets, its starting dither kind
    // and its colour count, which is 2 to the depth (2, 16, 256, 32768, 65536) and stays at
    // 16777216 for both 24 and 32 bits.
    const Case cases[] = {
        {1, PALETTE_UNIFORM, 236, DITHER_KIND_BAYER, 2},
        {4, PALETTE_SIXTEEN, 16, DITHER_KIND_BAYER, 16},
        {8, PALETTE_UNIFORM, 236, DITHER_KIND_BAYER, 256},
        {15, PALETTE_UNIFORM, 236, DITHER_KIND_NEAREST, 32768},
        {16, PALETTE_UNIFORM, 236, DITHER_KIND_NEAREST, 65536},
        {24, PALETTE_UNIFORM, 236, DITHER_KIND_NEAREST, 16777216},
        {32, PALETTE_UNIFORM, 236, DITHER_KIND_NEAREST, 16777216},
    };
    for (const Case& c : cases) {
        GfxDisplay* d = MakeDisplay(c.depth);
        ASSERT_NE(d, nullptr) << c.depth;
        EXPECT_EQ(d->width, 1280);
        EXPECT_EQ(d->height, 1024);
        EXPECT_EQ(d->dpiX, 96);
        EXPECT_EQ(d->depth, c.depth);
        EXPECT_EQ(d->colours, c.colours) << c.depth;
        ASSERT_NE(d->palette, nullptr);
        EXPECT_EQ(d->palette->kind, c.paletteKind) << c.depth;
        EXPECT_EQ(d->palette->count, c.paletteCount) << c.depth;
        EXPECT_EQ(DisplayGetDitherKind(d), c.ditherKind) << c.depth;
        // Both switches start on for every depth.
        EXPECT_EQ(DisplayGetCpuStretch(d), 1);
        EXPECT_EQ(DisplayGetCpuShrink(d), 1);
        EXPECT_EQ(d->cms, nullptr);
        EXPECT_EQ(d->systemPalette, nullptr);
        // The background is the button face colour.
        EXPECT_EQ(d->background[0], 0xC0);
        EXPECT_EQ(d->background[1], 0xC8);
        EXPECT_EQ(d->background[2], 0xD4);
        // Returns 1 here because each of these displays carries a dither table; the last test
        // shows 0 for a display without one.
        EXPECT_EQ(DisplayFree(d), 1);  // it had a dither table
    }
}

TEST_F(DisplayObject, DepthIsPlanesTimesBitsAndPaletteDevicesCountTheirPalette)
{
    struct Case {
        int bits, planes, rasterCaps, sizePalette;
        int depth, colours;
    };
    // Depth is bits per pixel times planes, so 1 bit by 4 planes gives 4; colours is sizePalette
    // when DISPLAY_RC_PALETTE is set and otherwise 2 to the depth, so 8 bits without it gives 256.
    const Case cases[] = {
        {1, 4, DISPLAY_RC_PALETTE, 16, 4, 16},  // planar 16-colour screen
        {8, 1, DISPLAY_RC_PALETTE, 236, 8, 236},
        {8, 1, 0, 0, 8, 256},
        {24, 1, 0, 0, 24, 16777216},
    };
    for (const Case& c : cases) {
        DisplayCaps caps = ScreenCaps(c.bits);
        caps.planes = c.planes;
        caps.rasterCaps = c.rasterCaps;
        caps.sizePalette = c.sizePalette;
        // The reader must be a plain function pointer, so the lambda cannot capture; each case's
        // caps reach it through this static.
        static DisplayCaps s_caps;
        s_caps = caps;
        DisplayCapsReader previous = DisplaySetCapsReader([](DisplayCaps* out) {
            *out = s_caps;
            return 1;
        });
        GfxDisplay* d = DisplayCreate();
        // Restored straight after creation so that displays made later in the run use the reader
        // installed before.
        DisplaySetCapsReader(previous);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->bitsPerPixel, c.bits);
        EXPECT_EQ(d->planes, c.planes);
        EXPECT_EQ(d->depth, c.depth);
        EXPECT_EQ(d->colours, c.colours);
        DisplayFree(d);
    }
}

TEST_F(DisplayObject, NoScreenOrNoMemoryGivesNoDisplay)
{
    DisplayCapsReader previous = DisplaySetCapsReader(NoScreen);
    EXPECT_EQ(DisplayCreate(), nullptr);
    DisplaySetCapsReader(previous);
    // Every allocation of a creation failing in turn: no display and nothing left behind.
    for (long n = 0; n < 6; ++n) {
        // Steps the failing allocation through a creation; a display may only come back once n
        // reaches 3, and the fixture's block count catches anything a failed attempt left
        // allocated.
        QHeapFailAfter(n, 0);
        GfxDisplay* d = MakeDisplay(8);
        QHeapFailAfter(-1, 0);
        if (d) {
            EXPECT_GE(n, 3) << "a display from a failed allocation";
            DisplayFree(d);
        }
    }
}

TEST_F(DisplayObject, DitherKinds)
{
    struct Case {
        int depth, kind;
        int result, after;
    };
    // Each case sets a kind on a fresh display: result is what DisplaySetDitherKind returns and
    // after is the kind reported next; STANDARD16 on a 24-bit screen is accepted yet reported as
    // NEAREST.
    const Case cases[] = {
        {24, DITHER_KIND_STANDARD16, 1, DITHER_KIND_NEAREST},  // no sixteen colours on deep screens
        {24, DITHER_KIND_BAYER, 1, DITHER_KIND_BAYER},
        {16, DITHER_KIND_DIFFUSION, 1, DITHER_KIND_DIFFUSION},
        {8, DITHER_KIND_STANDARD16, 1, DITHER_KIND_STANDARD16},
        {8, DITHER_KIND_NEAREST, 1, DITHER_KIND_NEAREST},
        {1, DITHER_KIND_CLUSTER4, 1, DITHER_KIND_CLUSTER4},
        {1, DITHER_KIND_CLUSTER8, 1, DITHER_KIND_CLUSTER8},
        // Kinds without a table for the screen are refused and the current table stays.
        {8, DITHER_KIND_CLUSTER4, 0, DITHER_KIND_BAYER},
        {24, DITHER_KIND_CLUSTER8, 0, DITHER_KIND_NEAREST},
        {8, 7, 0, DITHER_KIND_BAYER},
        {4, 0, 0, DITHER_KIND_BAYER},
    };
    for (const Case& c : cases) {
        GfxDisplay* d = MakeDisplay(c.depth);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(DisplaySetDitherKind(d, c.kind), c.result) << c.depth << " " << c.kind;
        EXPECT_EQ(DisplayGetDitherKind(d), c.after) << c.depth << " " << c.kind;
        // Even after a refused kind the display still has a table.
        EXPECT_NE(d->dither, nullptr);
        DisplayFree(d);
    }
}

TEST_F(DisplayObject, TheCurrentKindAgainKeepsItsTable)
{
    GfxDisplay* d = MakeDisplay(8);
    ASSERT_NE(d, nullptr);
    // Kept to compare pointers: setting the kind already in use must not replace the table.
    DitherTable* table = d->dither;
    EXPECT_EQ(DisplaySetDitherKind(d, DITHER_KIND_BAYER), 1);
    EXPECT_EQ(d->dither, table);
    // A table that cannot be allocated: the old one stays in use.
    QHeapFailAfter(0, 0);
    EXPECT_EQ(DisplaySetDitherKind(d, DITHER_KIND_DIFFUSION), 0);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(d->dither, table);
    EXPECT_EQ(DisplayGetDitherKind(d), DITHER_KIND_BAYER);
    DisplayFree(d);
}

TEST_F(DisplayObject, BackgroundIsKeptAsRgb)
{
    GfxDisplay* d = MakeDisplay(24);
    ASSERT_NE(d, nullptr);
    struct Case {
        ColorSpec in;
        uint8_t red, green, blue;
    };
    const Case cases[] = {
        {ColorMakeRGB(10, 20, 30), 10, 20, 30},
        {ColorMakeCMYK(255, 0, 0, 0), 0, 255, 255},  // cyan ink
        {ColorMakeCMYK(0, 0, 0, 255), 0, 0, 0},
        {ColorMakeGrey(128), 128, 128, 128},
    };
    for (const Case& c : cases) {
        DisplaySetBackground(d, &c.in);
        ColorSpec out;
        // Filled with 0x77 first so that each checked field must have been written by
        // DisplayGetBackground.
        std::memset(&out, 0x77, sizeof out);
        DisplayGetBackground(d, &out);
        EXPECT_EQ(out.model, COLOR_MODEL_RGB255);
        EXPECT_EQ(out.source, 5);
        EXPECT_EQ(out.index, 0);
        // Channels are stored blue first: c[0] blue, c[1] green, c[2] red; cyan ink CMYK(255, 0,
        // 0, 0) comes back as red 0, green 255, blue 255.
        EXPECT_EQ(out.c[2], c.red);
        EXPECT_EQ(out.c[1], c.green);
        EXPECT_EQ(out.c[0], c.blue);
    }
    DisplayFree(d);
}

TEST_F(DisplayObject, NullDisplaysAreTolerated)
{
    ColorSpec c = ColorMakeRGB(1, 2, 3);
    EXPECT_EQ(DisplayFree(nullptr), 0);
    EXPECT_EQ(DisplaySetDitherKind(nullptr, 1), 0);
    EXPECT_EQ(DisplayGetDitherKind(nullptr), 0);
    EXPECT_EQ(DisplaySetCpuStretch(nullptr, 1), nullptr);
    EXPECT_EQ(DisplaySetCpuShrink(nullptr, 1), nullptr);
    EXPECT_EQ(DisplayGetCpuStretch(nullptr), 0);
    EXPECT_EQ(DisplayGetCpuShrink(nullptr), 0);
    DisplaySetBackground(nullptr, &c);
    DisplayGetBackground(nullptr, &c);
    // c[0] still holds blue 3 from ColorMakeRGB(1, 2, 3), so reading a null display's background
    // left c untouched.
    EXPECT_EQ(c.c[0], 3);
    GfxDisplay* d = MakeDisplay(32);
    ASSERT_NE(d, nullptr);
    DisplaySetBackground(d, nullptr);
    DisplayGetBackground(d, nullptr);
    // Both switch setters hand back the display they were given, and a switch set to 0 reads back
    // as 0.
    EXPECT_EQ(DisplaySetCpuStretch(d, 0), d);
    EXPECT_EQ(DisplaySetCpuShrink(d, 0), d);
    EXPECT_EQ(DisplayGetCpuStretch(d), 0);
    EXPECT_EQ(DisplayGetCpuShrink(d), 0);
    // A display without a table reports kind 0 and that it had none.
    DitherTableFree(d->dither);
    d->dither = nullptr;
    EXPECT_EQ(DisplayGetDitherKind(d), 0);
    EXPECT_EQ(DisplayFree(d), 0);
}

}  // namespace
