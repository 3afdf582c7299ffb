// The display renderer: the converter table, the chunk routine each screen and zoom takes,
// bitmap headers and colour tables, corrections, and the pixels drawn.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

#include "clrcms.h"
#include "display_support.h"
#include "gfx/core/context.h"
#include "gfx/core/dither.h"
#include "gfx/core/engine.h"
#include "gfx/core/image.h"
#include "gfx/core/palette.h"
#include "qheap.h"

using namespace displaytest;

namespace {

// Same fixture as the display tests, except that teardown also removes colour management row hooks
// that a test installed.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        blocks_ = QHeapLiveBlocks();
    }
    void TearDown() override
    {
        QHeapFailAfter(-1, 0);
        // Cleared before counting blocks because InstallRecordingHooks sets the hooks globally,
        // and a later test must not run through them.
        CmsSetRowHooks(nullptr);
        EXPECT_EQ(QHeapLiveBlocks(), blocks_) << "blocks left behind";
        EngineTerm();
    }
    size_t blocks_ = 0;
};

// A display whose dither table reports `kind` (the converter choice reads only the kind).
GfxDisplay* DisplayWithKind(int depth, int kind, bool otherPalette = false)
{
    GfxDisplay* d = MakeDisplay(depth);
    if (!d) return nullptr;
    if (otherPalette) {
        // Swaps the screen's palette for a 256-entry PALETTE_SIZED_A one, which is what the 'other
        // palette' row of kTable describes.
        GfxPaletteFree(d->palette);
        d->palette = GfxPaletteCreate(PALETTE_SIZED_A, 256);
    }
    DitherTableFree(d->dither);
    // A table built only to carry kind; the display's previous table is freed first so it is not
    // lost.
    d->dither = DitherTableCreate(kind, nullptr, DITHER_VARIANT_BITS);
    return d;
}

// ---- the converter table ------------------------------------------------------

struct Pick {
    DitherRowConverter fn;
    const char* name;
};
// Pairs a converter with its stringised name so a failed expectation can name the converter
// wanted.
#define P(f) {f, #f}
const Pick kNone = {nullptr, "none"};

// The working types the chooser is asked about; kGrey and kGreyWithPalette are the same image type
// and differ only in whether a palette is passed.
enum Working { kColour, kGrey, kMask, kGreyWithPalette, kIndex, kWorkingCount };
// Indexed by Working, so the order must match the enum.
const char* const kWorkingNames[] = {"colour", "grey", "mask", "grey with a palette", "palette"};

struct ScreenRow {
    const char* what;
    int depth;
    bool otherPalette;
    // Per working type: kind 2, kind 3, kind 6, kinds 1, 4 and 5.
    Pick picks[kWorkingCount][4];
};

// Expected converter for each screen, working type and kind column; kNone means the chooser must
// return null, and the 24- and 32-bit rows, left as {}, hold a null function and a null name in
// every cell, so deep screens get no converter at all.
const ScreenRow kTable[] = {
    {"1 bit", 1, false,
     {{P(RowBgrToBitsDiffused), P(RowBgrToBitsOrdered), P(RowBgrToBitsOrdered), kNone},
      {P(RowGreyToBitsDiffused), P(RowGreyToBitsOrdered), P(RowGreyToBitsOrdered), kNone},
      {P(RowGreyToBitsDiffused), P(RowGreyToBitsOrdered), P(RowGreyToBitsOrdered), kNone},
      {P(RowIndexToBitsDiffused), P(RowIndexToBitsOrdered), P(RowIndexToBitsOrdered), kNone},
      {P(RowIndexToBitsDiffused), P(RowIndexToBitsOrdered), P(RowIndexToBitsOrdered), kNone}}},
    {"4 bits", 4, false,
     {{P(RowBgrToStd4Diffused), P(RowBgrToStd4Ordered), P(RowBgrToStd4Ordered), P(RowBgrToStd4Nearest)},
      {P(RowGreyToStd4Diffused), P(RowGreyToStd4Ordered), P(RowGreyToStd4Ordered), P(RowGreyToStd4Nearest)},
      {P(RowGreyToStd4Diffused), P(RowGreyToStd4Ordered), P(RowGreyToStd4Ordered), P(RowGreyToStd4Nearest)},
      {P(RowIndexToStd4Diffused), P(RowIndexToStd4Ordered), P(RowIndexToStd4Ordered), P(RowIndexToStd4Nearest)},
      {P(RowIndexToStd4Diffused), P(RowIndexToStd4Ordered), P(RowIndexToStd4Ordered), P(RowIndexToStd4Nearest)}}},
    {"8 bits, cube", 8, false,
     {{P(RowBgrToCubeDiffused), P(RowBgrToCubeOrdered), P(RowBgrToStd8Ordered), P(RowBgrToCubeNearest)},
      {P(RowGreyToCubeDiffused), P(RowGreyToCubeOrdered), P(RowGreyToStd8Ordered), P(RowGreyToCubeNearest)},
      {P(RowGreyToCubeDiffused), P(RowGreyToCubeOrdered), P(RowGreyToStd8Ordered), P(RowGreyToCubeNearest)},
      {P(RowIndexToCubeDiffused), P(RowIndexToCubeOrdered), P(RowIndexToStd8Ordered), P(RowIndexToCubeNearest)},
      {P(RowIndexToCubeDiffused), P(RowIndexToCubeOrdered), P(RowIndexToStd8Ordered), P(RowIndexToCubeNearest)}}},
    {"8 bits, other palette", 8, true,
     {{P(RowBgrToPaletteDiffused), P(RowBgrToPaletteDiffused), P(RowBgrToStd8Ordered), P(RowBgrToPaletteDiffused)},
      {P(RowGreyToPaletteDiffused), P(RowGreyToPaletteDiffused), P(RowGreyToStd8Ordered), kNone},
      {P(RowGreyToPaletteDiffused), P(RowGreyToPaletteDiffused), P(RowGreyToStd8Ordered), kNone},
      {P(RowIndexToPaletteDiffused), P(RowIndexToPaletteDiffused), P(RowIndexToStd8Ordered), kNone},
      {P(RowIndexToPaletteDiffused), P(RowIndexToPaletteDiffused), P(RowIndexToStd8Ordered), kNone}}},
    {"15 bits", 15, false,
     {{P(RowBgrToRgb5Diffused), P(RowBgrToRgb5Ordered), kNone, kNone},
      {P(RowGreyToGrey5Diffused), P(RowGreyToGrey5Ordered), kNone, kNone},
      {kNone, kNone, kNone, kNone},
      {kNone, kNone, kNone, kNone},
      {kNone, kNone, kNone, kNone}}},
    {"16 bits", 16, false,
     {{P(RowBgrToRgb5Diffused), P(RowBgrToRgb5Ordered), kNone, kNone},
      {P(RowGreyToGrey5Diffused), P(RowGreyToGrey5Ordered), kNone, kNone},
      {kNone, kNone, kNone, kNone},
      {kNone, kNone, kNone, kNone},
      {kNone, kNone, kNone, kNone}}},
    {"24 bits", 24, false, {}},
    {"32 bits", 32, false, {}},
};
#undef P

TEST_F(RenderTest, ConverterTableOverDepthWorkingTypeAndKind)
{
    // A grey palette handed to the chooser for the two working types that come with a palette.
    GfxPalette* palette = GfxPaletteCreate(PALETTE_GREY, 0);
    const int kinds[] = {DITHER_KIND_DIFFUSION, DITHER_KIND_BAYER, DITHER_KIND_STANDARD16,
                         DITHER_KIND_NEAREST, DITHER_KIND_CLUSTER4, DITHER_KIND_CLUSTER8};
    // Maps each entry of kinds to its column of picks: DIFFUSION to 0, BAYER to 1, STANDARD16 to
    // 2, and NEAREST, CLUSTER4 and CLUSTER8 all to 3.
    const int column[] = {0, 1, 2, 3, 3, 3};
    for (const ScreenRow& row : kTable) {
        for (int k = 0; k < 6; ++k) {
            GfxDisplay* d = DisplayWithKind(row.depth, kinds[k], row.otherPalette);
            ASSERT_NE(d, nullptr);
            DisplayRenderer r = {};
            r.display = d;
            for (int w = 0; w < kWorkingCount; ++w) {
                // Turns the working type into an image type: colour is IMAGE_RGB, mask IMAGE_MASK,
                // palette IMAGE_PALETTE and both grey types IMAGE_GREY.
                const int t = w == kColour ? IMAGE_RGB : w == kMask ? IMAGE_MASK : w == kIndex ? IMAGE_PALETTE : IMAGE_GREY;
                const GfxPalette* p = (w == kGreyWithPalette || w == kIndex) ? palette : nullptr;
                const Pick& want = row.picks[w][column[k]];
                // Set to 7 before each call so the check below proves the chooser wrote it: 1 when
                // it picks a Diffused converter, 0 otherwise, including when it picks none.
                r.clearErrors = 7;
                const DitherRowConverter got = DisplayRendererChooseConverter(&r, t, p);
                EXPECT_EQ(got, want.fn) << row.what << ", " << kWorkingNames[w] << ", kind " << kinds[k] << ": want "
                                        << (want.name ? want.name : "none");
                // Decided from the expected converter's name, so a null name counts as not
                // diffused.
                const bool diffused = want.name && std::string(want.name).find("Diffused") != std::string::npos;
                EXPECT_EQ(r.clearErrors, diffused ? 1 : 0) << row.what << ", " << kWorkingNames[w] << ", kind "
                                                           << kinds[k];
            }
            DisplayFree(d);
        }
    }
    // No table, no converter.
    GfxDisplay* d = MakeDisplay(8);
    DitherTableFree(d->dither);
    d->dither = nullptr;
    DisplayRenderer r = {};
    r.display = d;
    EXPECT_EQ(DisplayRendererChooseConverter(&r, IMAGE_RGB, nullptr), nullptr);
    // Without a table even a CMYK image gets no converter.
    EXPECT_EQ(DisplayRendererChooseConverter(&r, IMAGE_CMYK, nullptr), nullptr);
    DisplayFree(d);
    GfxPaletteFree(palette);
}

// ---- set-ups -----------------------------------------------------------------------

struct Made {
    DisplayRenderer* r;
    ViewPlan plan;
};

// A renderer for the whole image at device:image = dz:iz.
Made RendererFor(GfxDisplay* d, GfxImage* im, int dz, int iz, GfxContext** keep = nullptr)
{
    // On any failure r stays null, which every caller tests; the plan comes back by value beside
    // it.
    Made m = {};
    GfxContext* gc = ViewContext(dz, iz, dz, iz, 0, 0, 0, im->height - 1);
    ViewRecord v;
    // Rectangles are left, top, right, bottom with top above bottom, so this one covers every
    // pixel of the bottom-up image.
    const GfxRect rect = {0, im->height - 1, im->width - 1, 0};
    ViewInit(gc, &v, &rect, 0, 0);
    // Device size is the image size times dz over iz, worked in 64 bits; 320 wide at 4:1 gives
    // 1280 device pixels.
    const int64_t w = int64_t(im->width) * dz / iz, h = int64_t(im->height) * dz / iz;
    // The renderer is only created when the plan was made.
    if (ViewPlanCreate(&m.plan, &v, 0, 0, static_cast<int>(w), static_cast<int>(h), im, nullptr))
        m.r = DisplayRendererCreate(d, &m.plan, im);
    // Hands the context back when asked and otherwise frees it here.
    if (keep) *keep = gc;
    else GcFree(gc);
    return m;
}

TEST_F(RenderTest, ChunkRoutineByZoomAndSwitches)
{
    struct Case {
        const char* what;
        int depth, kind, type;
        int dz, iz;
        int stretch, shrink;
        DisplayChunkRoutine routine;
        int workW, outputW;       // widths of the temporary images
        int converter;
    };
    // workW and outputW are the widths of the work and output images: enlarging 400% in the
    // engine, work holds 20 image pixels and output the 80 device pixels they become, while
    // reducing 25% in the system passes both at the 80-pixel image chunk for the system to shrink.
    // The 16-bit cases with a converter and the 8-bit case scale in the engine whatever the
    // switches say.
    const Case cases[] = {
        {"400%, engine enlarges", 24, 1, IMAGE_RGB, 4, 1, 1, 1, DrawChunkStretch, 20, 80, 0},
        {"400%, system enlarges", 24, 1, IMAGE_RGB, 4, 1, 0, 1, DrawChunkGdiStretch, 20, 20, 0},
        {"25%, engine reduces", 24, 1, IMAGE_RGB, 1, 4, 1, 1, DrawChunkShrink, 20, 20, 0},
        {"25%, system reduces", 24, 1, IMAGE_RGB, 1, 4, 1, 0, DrawChunkGdiStretch, 80, 80, 0},
        {"400% without either switch", 32, 1, IMAGE_GREY, 4, 1, 0, 0, DrawChunkGdiStretch, 20, 20, 0},
        {"25% with only the other switch", 32, 1, IMAGE_CMYK, 1, 4, 1, 0, DrawChunkGdiStretch, 80, 80, 0},
        {"1:1: bands of whole rows", 32, 1, IMAGE_RGB, 1, 1, 1, 1, DrawChunkGdiStretch, 320, 320, 0},
        {"16 bits, kind 2, 25%: a converter, the engine scales", 16, 2, IMAGE_RGB, 1, 4, 0, 0, DrawChunkStretch, 80,
         20, 1},
        {"16 bits, kind 3, 400%", 16, 3, IMAGE_GREY, 4, 1, 0, 0, DrawChunkStretch, 20, 80, 1},
        {"8 bits, 400%: the engine always scales", 8, 3, IMAGE_RGB, 4, 1, 0, 0, DrawChunkPaletteScreen, 80, 80, 1},
        {"4 bits, 25%", 4, 1, IMAGE_LAB, 1, 4, 1, 1, DrawChunkPaletteScreen, 20, 20, 1},
        {"1-bit image, 25%, 24 bits", 24, 1, IMAGE_BITS, 1, 4, 0, 0, DrawChunkBitmap, 20, 20, 0},
        {"1-bit image, 400%, 8 bits", 8, 3, IMAGE_BITS, 4, 1, 0, 0, DrawChunkBitmap, 80, 80, 0},
    };
    for (const Case& c : cases) {
        GfxDisplay* d = MakeDisplay(c.depth);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(DisplaySetDitherKind(d, c.kind), 1);
        DisplaySetCpuStretch(d, c.stretch);
        DisplaySetCpuShrink(d, c.shrink);
        GfxImage* im = FilledImage(c.type, 320, 240, 9);
        ASSERT_NE(im, nullptr);
        Made m = RendererFor(d, im, c.dz, c.iz);
        ASSERT_NE(m.r, nullptr) << c.what;
        EXPECT_EQ(m.r->drawChunk, c.routine) << c.what;
        EXPECT_EQ(m.r->work->width, c.workW) << c.what;
        EXPECT_EQ(m.r->output->width, c.outputW) << c.what;
        // A renderer has an error buffer exactly when it has a converter.
        EXPECT_EQ(m.r->converter != nullptr, c.converter != 0) << c.what;
        EXPECT_EQ(m.r->errors != nullptr, c.converter != 0) << c.what;
        if (m.r->errors) {
            // Sized as (output width × 3 + 12) × 2; for the 20-pixel output of the 16-bit 25% case
            // that is (60 + 12) × 2 = 144.
            EXPECT_EQ(m.r->errorsSize, (m.r->output->width * 3 + 12) * 2);
        }
        // The bitmap header describes the output image, the one that gets blitted.
        EXPECT_EQ(m.r->header->header.width, m.r->output->width);
        DisplayRendererFree(m.r);
        ImageFree(im);
        DisplayFree(d);
    }
}

TEST_F(RenderTest, TemporaryImagesOfEverySource)
{
    GfxPalette* sixteen = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    GfxPalette* two = GfxPaletteCreate(PALETTE_BW, 0);
    enum Source { kCmyk, kLab, kMaskImage, kFourBit, kOneBit, kRgb };
    struct Case {
        const char* what;
        int depth;
        Source source;
        int unpacked;        // 1: a 4-bit source unpacked
        int convertedType;   // 0: none
        int outputType, outputBits;
    };
    // unpacked marks a 4-bit source opened out to bytes, convertedType the image a CMYK, L*a*b*,
    // mask or 4-bit source becomes first, and outputType/outputBits the image blitted; CMYK on a
    // 4-bit screen becomes RGB and then a 4-bit palette image, while a 1-bit palette image goes
    // out as 1-bit IMAGE_BITS with no conversion.
    const Case cases[] = {
        {"CMYK, 24 bits", 24, kCmyk, 0, IMAGE_RGB, IMAGE_RGB, 24},
        {"L*a*b*, 32 bits", 32, kLab, 0, IMAGE_RGB, IMAGE_RGB, 24},
        {"mask, 24 bits", 24, kMaskImage, 0, IMAGE_GREY, IMAGE_GREY, 8},
        {"4-bit palette, 24 bits", 24, kFourBit, 1, IMAGE_PALETTE, IMAGE_PALETTE, 8},
        {"4-bit palette, 8 bits", 8, kFourBit, 1, IMAGE_PALETTE, IMAGE_PALETTE, 8},
        {"CMYK, 4 bits", 4, kCmyk, 0, IMAGE_RGB, IMAGE_PALETTE, 4},
        {"RGB, 1 bit", 1, kRgb, 0, IMAGE_RGB, IMAGE_PALETTE, 1},
        {"1-bit palette, 16 bits", 16, kOneBit, 0, 0, IMAGE_BITS, 1},
    };
    for (const Case& c : cases) {
        GfxImage* im = nullptr;
        switch (c.source) {
        case kCmyk: im = FilledImage(IMAGE_CMYK, 50, 40, 1); break;
        case kLab: im = FilledImage(IMAGE_LAB, 50, 40, 1); break;
        case kMaskImage: im = FilledImage(IMAGE_MASK, 50, 40, 1); break;
        case kFourBit: im = FilledPaletteImage(sixteen, 4, 50, 40, 2); break;
        // Left unfilled; only the temporary images are inspected here, never pixels.
        case kOneBit: im = ImageAllocPaletted(two, 50, 40, 1, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr); break;
        case kRgb: im = FilledImage(IMAGE_RGB, 50, 40, 1); break;
        }
        ASSERT_NE(im, nullptr) << c.what;
        GfxDisplay* d = MakeDisplay(c.depth);
        Made m = RendererFor(d, im, 1, 1);
        ASSERT_NE(m.r, nullptr) << c.what;
        EXPECT_EQ(m.r->unpacked != nullptr, c.unpacked != 0) << c.what;
        if (c.convertedType) {
            ASSERT_NE(m.r->converted, nullptr) << c.what;
            EXPECT_EQ(m.r->converted->type, c.convertedType) << c.what;
            // The converted image starts at the work image's first pixel, so the conversion writes
            // into the work image's own memory.
            EXPECT_EQ(ImagePixelAddress(m.r->converted, 0, 0), ImagePixelAddress(m.r->work, 0, 0)) << c.what;
        }
        EXPECT_EQ(m.r->output->type, c.outputType) << c.what;
        EXPECT_EQ(m.r->output->bitsPerPixel, c.outputBits) << c.what;
        // The header's bit count follows the output image.
        EXPECT_EQ(m.r->header->header.bitCount, c.outputBits) << c.what;
        DisplayRendererFree(m.r);
        ImageFree(im);
        DisplayFree(d);
    }
    GfxPaletteFree(sixteen);
    GfxPaletteFree(two);
}

TEST_F(RenderTest, FailedSetUpsMakeNoRenderer)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 64, 64, 3);
    const int depths[] = {1, 8, 16, 32};
    for (int depth : depths) {
        GfxDisplay* d = DisplayWithKind(depth, DITHER_KIND_DIFFUSION);
        int made = 0;
        // Fails allocation n for increasing n until a renderer is made; each failed attempt must
        // return what it took, which the fixture's block count checks, and one of the first 60
        // steps must succeed at each depth.
        for (long n = 0; n < 60 && !made; ++n) {
            QHeapFailAfter(n, 0);
            Made m = RendererFor(d, im, 3, 1);
            QHeapFailAfter(-1, 0);
            if (m.r) {
                made = 1;
                DisplayRendererFree(m.r);
            }
        }
        EXPECT_EQ(made, 1) << depth;
        DisplayFree(d);
    }
    // Types the display path cannot show.
    GfxDisplay* d = MakeDisplay(24);
    GfxImage* odd = FilledImage(IMAGE_RGB, 4, 4, 1);
    // An image type the display path has no route for; the plan's chunk sizes are filled in so
    // that only the type, and then the missing display, can cause the refusals.
    odd->type = 42;
    ViewPlan plan = {};
    plan.deviceChunkWidth = plan.deviceChunkHeight = plan.imageChunkWidth = plan.imageChunkHeight = 4;
    EXPECT_EQ(DisplayRendererCreate(d, &plan, odd), nullptr);
    odd->type = IMAGE_RGB;
    EXPECT_EQ(DisplayRendererCreate(nullptr, &plan, odd), nullptr);
    // A null renderer is accepted by DisplayRendererFree.
    DisplayRendererFree(nullptr);
    ImageFree(odd);
    DisplayFree(d);
    ImageFree(im);
}

// ---- bitmap headers ---------------------------------------------------------------------

TEST_F(RenderTest, BitmapHeadersAndColourTables)
{
    GfxPalette* sixteen = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    GfxPalette* own = GfxPaletteCreate(PALETTE_SIZED_A, 3);
    // Entries are stored blue, green, red, so entry 0 is red 30, green 20, blue 10, read back as
    // 0x1E140A.
    const uint8_t e[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};  // blue, green, red
    std::memcpy(own->entries, e, 9);
    GfxImage* rgb = ImageCreate(IMAGE_RGB, 7, 3, 0, 0, nullptr);
    GfxImage* grey = ImageCreate(IMAGE_GREY, 7, 3, 0, 0, nullptr);
    GfxImage* bits = ImageCreate(IMAGE_BITS, 7, 3, 0, 0, nullptr);
    GfxImage* pal8 = ImageCreatePaletted(own, 7, 3, 8, 1, 0, 0, nullptr);
    GfxImage* pal4 = ImageCreatePaletted(sixteen, 7, 3, 4, 1, 0, 0, nullptr);
    GfxImage* pal1 = ImageCreatePaletted(own, 7, 3, 1, 1, 0, 0, nullptr);
    GfxImage* cmyk = ImageCreate(IMAGE_CMYK, 7, 3, 0, 0, nullptr);
    ASSERT_TRUE(rgb && grey && bits && pal8 && pal4 && cmyk);
    // A 1-bit image has room for two entries, so the three-entry palette is refused and pal1 is
    // rebuilt below from two.
    EXPECT_EQ(pal1, nullptr);  // three entries do not fit one bit
    GfxPalette* two = GfxPaletteCreate(PALETTE_SIZED_A, 2);
    // Entries 1 and 2 of own, so pal1's table reads 0x3C3228 then 0x5A5046.
    std::memcpy(two->entries, e + 3, 6);
    pal1 = ImageCreatePaletted(two, 7, 3, 1, 1, 0, 0, nullptr);
    GfxDisplay* deep = MakeDisplay(24);
    GfxDisplay* cube = MakeDisplay(8);   // kind 3
    struct Case {
        const char* what;
        GfxDisplay* d;
        GfxImage* im;
        int bits, colours;
        uint32_t first, second, last;   // entries 0, 1 and colours - 1
    };
    // colours 0 means no colour table, as for RGB; a grey image gets a 256-step ramp, and an 8-bit
    // palette image takes the display's palette instead of its own only on the cube screen with
    // kind 3.
    const Case cases[] = {
        {"RGB", deep, rgb, 24, 0, 0, 0, 0},
        {"grey ramp", deep, grey, 8, 256, 0x000000, 0x010101, 0xFFFFFF},
        {"bits: black and white", cube, bits, 1, 2, 0x000000, 0xFFFFFF, 0xFFFFFF},
        {"8-bit palette on a deep screen: its own", deep, pal8, 8, 3, 0x1E140A, 0x3C3228, 0x5A5046},
        {"8-bit palette on the cube with kind 3: the display's", cube, pal8, 8, 3, 0x000000, 0x000033, 0x000066},
        {"4-bit palette: the sixteen standard colours", deep, pal4, 4, 16, 0x000000, 0x800000, 0xFFFFFF},
        {"1-bit palette: its two entries", deep, pal1, 1, 2, 0x3C3228, 0x5A5046, 0x5A5046},
    };
    for (const Case& c : cases) {
        DisplayBitmapInfo* info = BitmapInfoCreate(c.d, c.im);
        ASSERT_NE(info, nullptr) << c.what;
        const DisplayBitmapHeader& h = info->header;
        EXPECT_EQ(h.size, 40u);
        EXPECT_EQ(h.width, 7);
        EXPECT_EQ(h.height, 3);  // bottom-up
        EXPECT_EQ(h.planes, 1);
        EXPECT_EQ(h.bitCount, c.bits) << c.what;
        EXPECT_EQ(h.compression, 0u);
        // sizeImage is the image's byte size.
        EXPECT_EQ(h.sizeImage, static_cast<uint32_t>(c.im->byteSize));
        EXPECT_EQ(h.xPelsPerMeter, 0);
        EXPECT_EQ(h.coloursUsed, static_cast<uint32_t>(c.colours)) << c.what;
        EXPECT_EQ(h.coloursImportant, static_cast<uint32_t>(c.colours));
        // Rgb packs red highest, so at(i) reads entry i as 0xRRGGBB.
        auto at = [&](int i) { return Rgb(info->colours[i].red, info->colours[i].green, info->colours[i].blue); };
        if (c.colours) {
            EXPECT_EQ(at(0), c.first) << c.what;
            EXPECT_EQ(at(1), c.second) << c.what;
            EXPECT_EQ(at(c.colours - 1), c.last) << c.what;
        }
        // Header and colour table come in one heap block, freed at once.
        QHeapFree(info);
    }
    // The sixteen in the display palette's order: dark colours, light grey, bright colours.
    DisplayBitmapInfo* info = BitmapInfoCreate(deep, pal4);
    const uint32_t sixteenColours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Rgb(info->colours[i].red, info->colours[i].green, info->colours[i].blue), sixteenColours[i]) << i;
    QHeapFree(info);
    // Neither a CMYK image nor a null display gets bitmap info.
    EXPECT_EQ(BitmapInfoCreate(deep, cmyk), nullptr);
    EXPECT_EQ(BitmapInfoCreate(nullptr, rgb), nullptr);
    for (GfxImage* im : {rgb, grey, bits, pal8, pal4, pal1, cmyk}) ImageFree(im);
    DisplayFree(deep);
    DisplayFree(cube);
    GfxPaletteFree(sixteen);
    GfxPaletteFree(own);
    GfxPaletteFree(two);
}

// ---- corrections -------------------------------------------------------------------------

struct HookCall {
    CmsRowFn fn;
    const CmsSettings* settings;
    int width, height;
};
// Every call the hooks saw, in order; cleared before each case.
std::vector<HookCall> g_calls;
// What PrinterIsCmyk reports, set by each case.
int g_printerIsCmyk = 0;

// Colour management as the colour library runs it, in miniature: monitor corrections invert the
// bytes so that a corrected row can be told from a plain one; everything else takes its built-in
// path.
int RecordingRows(CmsRowFn fn, const CmsSettings* s, uint8_t* dst, int dstStride, const uint8_t* src, int srcStride,
                  int width, int height, int packed)
{
    g_calls.push_back({fn, s, width, height});
    CmsRowBuiltIn(fn, dst, dstStride, src, srcStride, width, height, packed);
    // Of the monitor rows only the RGB and L*a*b* ones are inverted, so 200 becomes 55; CMYK to
    // the monitor and both printer simulations keep the built-in result.
    if (fn == CMS_ROW_RGB_TO_MONITOR || fn == CMS_ROW_LAB_TO_MONITOR)
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * 3; ++i) dst[y * dstStride + i] = static_cast<uint8_t>(255 - dst[y * dstStride + i]);
    return 1;
}
int PrinterIsCmyk() { return g_printerIsCmyk; }

void InstallRecordingHooks()
{
    // The row runner and the printer query, installed together.
    const CmsRowHooks hooks = {RecordingRows, PrinterIsCmyk};
    CmsSetRowHooks(&hooks);
    g_calls.clear();
}

TEST_F(RenderTest, CorrectionHooksChooseTheirRows)
{
    InstallRecordingHooks();
    CmsSettings settings = {};
    GfxDisplay* d = MakeDisplay(24);
    struct Case {
        const char* what;
        int rows;           // 0 RGB, 1 CMYK, 2 L*a*b*
        bool cms;
        int simulate, printerCmyk, plain;
        int calls;
        CmsRowFn fn;
        bool withSettings;
    };
    // calls is how many hook calls a case expects and fn the first one: RGB without settings makes
    // none, CMYK and L*a*b* are always converted, plainly when there are no settings or plain is
    // set, and with printerSim the printer's CMYK answer picks between the two simulations for RGB
    // and L*a*b*.
    const Case cases[] = {
        {"RGB, no settings: untouched", 0, false, 0, 0, 0, 0, CMS_ROW_RGB_TO_MONITOR, false},
        {"RGB to the monitor", 0, true, 0, 0, 0, 1, CMS_ROW_RGB_TO_MONITOR, true},
        {"RGB simulating a CMYK printer", 0, true, 1, 1, 0, 1, CMS_ROW_RGB_TO_MONITOR_CMYK_PRINTER, true},
        {"RGB simulating an RGB printer", 0, true, 1, 0, 0, 1, CMS_ROW_RGB_TO_MONITOR_RGB_PRINTER, true},
        {"CMYK, no settings: plain conversion", 1, false, 0, 0, 0, 1, CMS_ROW_CMYK_TO_RGB, false},
        {"CMYK, no settings, plain", 1, false, 0, 0, 1, 1, CMS_ROW_CMYK_TO_RGB, false},
        {"CMYK to the monitor", 1, true, 1, 1, 0, 1, CMS_ROW_CMYK_TO_MONITOR, true},
        {"CMYK plain", 1, true, 0, 0, 1, 1, CMS_ROW_CMYK_TO_RGB, true},
        {"L*a*b*, no settings: plain conversion", 2, false, 0, 0, 0, 1, CMS_ROW_LAB_TO_RGB, false},
        {"L*a*b* plain", 2, true, 1, 0, 1, 1, CMS_ROW_LAB_TO_RGB, true},
        {"L*a*b* to the monitor", 2, true, 0, 0, 0, 1, CMS_ROW_LAB_TO_MONITOR, true},
        {"L*a*b* simulating a CMYK printer", 2, true, 1, 1, 0, 1, CMS_ROW_LAB_TO_MONITOR_CMYK_PRINTER, true},
        {"L*a*b* simulating an RGB printer", 2, true, 1, 0, 0, 1, CMS_ROW_LAB_TO_MONITOR_RGB_PRINTER, true},
    };
    // Four bytes per pixel for 5 by 2 pixels, room for CMYK sources and the RGB rows.
    uint8_t src[4 * 5 * 2] = {}, dst[4 * 5 * 2] = {};
    for (const Case& c : cases) {
        g_calls.clear();
        settings.printerSim = c.simulate;
        g_printerIsCmyk = c.printerCmyk;
        d->cms = c.cms ? &settings : nullptr;
        int result = 0;
        switch (c.rows) {
        // RGB rows are corrected in place in dst, with no separate source.
        case 0: result = DisplayCorrectRgbRows(d, 5, 2, dst); break;
        case 1: result = DisplayCorrectCmykRows(d, 5, 2, dst, src, c.plain); break;
        default: result = DisplayCorrectLabRows(d, 5, 2, dst, src, c.plain); break;
        }
        EXPECT_EQ(result, 1) << c.what;
        ASSERT_EQ(g_calls.size(), size_t(c.calls)) << c.what;
        if (!c.calls) continue;
        EXPECT_EQ(g_calls[0].fn, c.fn) << c.what;
        // Settings are passed only when the display has them attached.
        EXPECT_EQ(g_calls[0].settings, c.withSettings ? &settings : nullptr) << c.what;
        EXPECT_EQ(g_calls[0].width, 5);
        EXPECT_EQ(g_calls[0].height, 2);
    }
    // A colour table is corrected as one row.
    DisplayRgbQuad table[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    d->cms = nullptr;
    g_calls.clear();
    // Quads hold blue, green, red, reserved; without settings no hook runs and the table stays as
    // it was.
    EXPECT_EQ(DisplayCorrectColours(d, 3, table), 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(table[1].green, 5);
    settings.printerSim = 0;
    d->cms = &settings;
    EXPECT_EQ(DisplayCorrectColours(d, 3, table), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].width, 3);
    EXPECT_EQ(g_calls[0].height, 1);
    // Inverted by the recording hook: blue 1 becomes 254 and table[2]'s red 9 becomes 246, while
    // reserved stays 0.
    EXPECT_EQ(table[0].blue, 254);
    EXPECT_EQ(table[2].red, 246);
    EXPECT_EQ(table[2].reserved, 0);
    QHeapFailAfter(0, 0);
    // With the first allocation failing the correction returns 0 and the table keeps the values of
    // the previous call.
    EXPECT_EQ(DisplayCorrectColours(d, 3, table), 0);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(table[0].blue, 254);  // unchanged
    d->cms = nullptr;
    DisplayFree(d);
}

// ---- pixels ------------------------------------------------------------------------------

// The whole image drawn at device:image = dz:iz onto a canvas of the device size.
struct Drawn {
    int result;
    Canvas canvas;
};
// Draws through DrawViewOnCanvas onto a canvas the device size of the whole image; a caller's
// context, when given, takes own's mapping and origins and is drawn with instead.
Drawn DrawWhole(GfxDisplay* d, GfxImage* im, int dz, int iz, GfxContext* gc = nullptr)
{
    const int w = static_cast<int>(int64_t(im->width) * dz / iz), h = static_cast<int>(int64_t(im->height) * dz / iz);
    Drawn out = {0, Canvas(w, h)};
    GfxContext* own = ViewContext(dz, iz, dz, iz, 0, 0, 0, im->height - 1);
    if (gc) {
        GcCopyMapping(gc, own);
        GfxPoint o = {0, 0}, io = {0, im->height - 1};
        // The same points own was made with: (0, 0) and column 0 of the image's top row.
        GcSetSourceOrigin(nullptr, gc, &o);
        GcSetTargetOrigin(nullptr, gc, &io);
    }
    GfxContext* use = gc ? gc : own;
    ViewRecord v;
    const GfxRect rect = {0, im->height - 1, im->width - 1, 0};
    ViewInit(use, &v, &rect, 0, 0);
    // The view is drawn from 0,0 at the canvas's full width and height.
    out.result = DrawViewOnCanvas(out.canvas, d, use, im, v, 0, 0, w, h);
    // Only own is freed; a caller's context stays the caller's to free.
    GcFree(own);
    return out;
}

uint32_t SourceRgb(const GfxImage* im, int x, int y)
{
    // Pixels are stored blue, green, red.
    const uint8_t* p = At(im, x, y);
    return Rgb(p[2], p[1], p[0]);
}

TEST_F(RenderTest, OneToOneRgbOnDeepScreensIsTheSource)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 333, 97, 11);
    for (int depth : {24, 32}) {
        GfxDisplay* d = MakeDisplay(depth);
        Drawn out = DrawWhole(d, im, 1, 1);
        EXPECT_EQ(out.result, 1);
        int wrong = 0;
        // Canvas row 0 is the top while image row 0 is the bottom, so canvas row y shows image row
        // height - 1 - y.
        for (int y = 0; y < im->height; ++y)
            for (int x = 0; x < im->width; ++x)
                if (out.canvas.at(x, y) != SourceRgb(im, x, im->height - 1 - y)) ++wrong;
        EXPECT_EQ(wrong, 0) << depth;
        DisplayFree(d);
    }
    ImageFree(im);
}

TEST_F(RenderTest, TheEngineScalesByNearestPixels)
{
    struct Case {
        const char* what;
        int dz, iz, type;
    };
    const Case cases[] = {
        {"400% RGB", 4, 1, IMAGE_RGB}, {"300% grey", 3, 1, IMAGE_GREY}, {"25% RGB", 1, 4, IMAGE_RGB},
        {"50% grey", 1, 2, IMAGE_GREY}, {"200% bits", 2, 1, IMAGE_BITS}, {"25% bits", 1, 4, IMAGE_BITS},
    };
    for (const Case& c : cases) {
        GfxImage* im = FilledImage(c.type, 160, 80, 21);
        GfxDisplay* d = MakeDisplay(32);
        Drawn out = DrawWhole(d, im, c.dz, c.iz);
        EXPECT_EQ(out.result, 1) << c.what;
        auto shown = [&](int sx, int sy) -> uint32_t {
            if (c.type == IMAGE_RGB) return SourceRgb(im, sx, sy);
            if (c.type == IMAGE_GREY) {
                const uint8_t g = *At(im, sx, sy);
                return Rgb(g, g, g);
            }
            // Bit 7 of each byte is the leftmost pixel and a set bit shows white; sx 10 reads bit
            // 5 of byte 1.
            return (*At(im, sx, sy) >> (7 - sx % 8)) & 1 ? 0xFFFFFF : 0;
        };
        int wrong = 0;
        for (int y = 0; y < out.canvas.h; ++y)
            for (int x = 0; x < out.canvas.w; ++x) {
                const uint32_t got = out.canvas.at(x, y);
                // Enlarging repeats each pixel dz times, so at 400% canvas column 7 shows image
                // column 1.
                if (c.dz > 1) {
                    // Enlarging repeats each pixel.
                    if (got != shown(x / c.dz, im->height - 1 - y / c.dz)) ++wrong;
                    continue;
                }
                // Reducing shows one pixel of the block the device pixel covers.
                bool found = false;
                // Reducing 25%, canvas column 2 may show any of image columns 8 to 11 within the
                // matching four rows.
                for (int j = 0; j < c.iz && !found; ++j)
                    for (int i = 0; i < c.iz && !found; ++i)
                        found = got == shown(x * c.iz + i, im->height - 1 - (y * c.iz + j));
                if (!found) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.what;
        DisplayFree(d);
        ImageFree(im);
    }
}

TEST_F(RenderTest, OneBitPaletteImagesShowBlackAndWhite)
{
    GfxPalette* two = GfxPaletteCreate(PALETTE_SIZED_A, 2);
    // Entry 0 is red and entry 1 blue, yet the screen shows set bits white and clear bits black.
    const uint8_t e[6] = {0, 0, 255, 255, 0, 0};  // red, blue
    std::memcpy(two->entries, e, 6);
    GfxImage* im = ImageAllocPaletted(two, 40, 16, 1, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    for (int y = 0; y < 16; ++y) *At(im, 0, y) = 0xF0;  // pixels 0-3 set
    GfxDisplay* d = MakeDisplay(24);
    Drawn out = DrawWhole(d, im, 2, 1);
    EXPECT_EQ(out.result, 1);
    // At 200% image pixels 0-3 cover canvas columns 0-7, so column 7 is white and column 8 black,
    // down to the bottom row 31.
    EXPECT_EQ(out.canvas.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(out.canvas.at(7, 31), 0xFFFFFFu);
    EXPECT_EQ(out.canvas.at(8, 31), 0x000000u);
    // Drawn as a bitmap, the image has its palette type back once drawing ends.
    EXPECT_EQ(im->type, IMAGE_PALETTE);  // its type is given back
    DisplayFree(d);
    ImageFree(im);
    GfxPaletteFree(two);
}

TEST_F(RenderTest, CubeScreensShowTheConvertersIndicesThroughTheTable)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 150, 90, 31);
    const int kinds[] = {DITHER_KIND_BAYER, DITHER_KIND_NEAREST, DITHER_KIND_DIFFUSION};
    const DitherRowConverter converters[] = {RowBgrToCubeOrdered, RowBgrToCubeNearest, RowBgrToCubeDiffused};
    for (int k = 0; k < 3; ++k) {
        GfxDisplay* d = MakeDisplay(8);
        ASSERT_EQ(DisplaySetDitherKind(d, kinds[k]), 1);
        Drawn out = DrawWhole(d, im, 1, 1);
        EXPECT_EQ(out.result, 1);
        // One band holds the whole image (150 x 3 bytes a row): one conversion from the bottom
        // row up, the dither phase that of the lowest screen row.
        std::vector<uint8_t> indices(150 * 90);
        // One row of error terms wide enough for 150 pixels, freed right after the conversion.
        int16_t* errors = ErrorBufferCreate(150);
        ASSERT_EQ(converters[k](nullptr, d->dither, errors, 150, 90, indices.data(), 150, d->palette, 0, At(im, 0, 0),
                                im->rowBytes, nullptr, 0, 89),
                  1);
        QHeapFree(errors);
        int wrong = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 150; ++x) {
                // Index row 0 is image row 0, the bottom, so canvas row y reads index row 89 - y
                // through the display palette.
                const uint8_t* e = d->palette->entries + 3 * indices[(89 - y) * 150 + x];
                if (out.canvas.at(x, y) != Rgb(e[2], e[1], e[0])) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << kinds[k];
        DisplayFree(d);
    }
    ImageFree(im);
}

TEST_F(RenderTest, PartialRepaintsEqualAFullPaint)
{
    struct Case {
        const char* what;
        int depth, kind, type;
        int dz, iz;
    };
    const Case cases[] = {
        {"ordered to the cube at 300%", 8, DITHER_KIND_BAYER, IMAGE_RGB, 3, 1},
        {"ordered to the cube at 1:1", 8, DITHER_KIND_BAYER, IMAGE_RGB, 1, 1},
        {"diffused to 5 bits at 300%", 16, DITHER_KIND_DIFFUSION, IMAGE_RGB, 3, 1},
        {"ordered to 16 colours at 50%", 4, DITHER_KIND_BAYER, IMAGE_GREY, 1, 2},
        {"ordered to bits at 200%", 1, DITHER_KIND_BAYER, IMAGE_RGB, 2, 1},
        {"engine-enlarged RGB", 24, DITHER_KIND_NEAREST, IMAGE_RGB, 5, 2},
    };
    for (const Case& c : cases) {
        GfxImage* im = FilledImage(c.type, 90, 70, 41);
        GfxDisplay* d = MakeDisplay(c.depth);
        ASSERT_EQ(DisplaySetDitherKind(d, c.kind), 1);
        // Device size at dz:iz; 90 wide at 3:1 gives 270.
        const int w = 90 * c.dz / c.iz, h = 70 * c.dz / c.iz;
        // The view starts off the window's corner: its grid is anchored there, not at the areas.
        GfxContext* gc = ViewContext(c.dz, c.iz, c.dz, c.iz, 7, 5, 0, 69);
        ViewRecord v;
        const GfxRect rect = {0, 69, 89, 0};
        ViewInit(gc, &v, &rect, 0, 0);
        Canvas full(w + 20, h + 20);
        EXPECT_EQ(DrawViewOnCanvas(full, d, gc, im, v, 0, 0, w + 20, h + 20), 1);
        // Pre-filled with 0x123456 so that a pixel no area drew would differ from the full paint.
        Canvas parts(w + 20, h + 20, 0x123456);
        // Areas are x, y, width, height and tile the canvas: rows 0-32 split at column 61 and the
        // rows below split at column 17, since 33 + (h - 13) = h + 20 and 17 + (w + 3) = w + 20.
        const int areas[][4] = {{0, 0, 61, 33}, {61, 0, w + 20 - 61, 33}, {0, 33, 17, h - 13}, {17, 33, w + 3, h - 13}};
        for (const auto& a : areas) EXPECT_EQ(DrawViewOnCanvas(parts, d, gc, im, v, a[0], a[1], a[2], a[3]), 1);
        // Equal only if each area's dither pattern and scaling grid line up with those of the
        // single paint.
        EXPECT_TRUE(full.px == parts.px) << c.what;
        // A small repaint inside: its pixels are the full paint's.
        Canvas small(w + 20, h + 20, 0x123456);
        // A 4 by 3 area near the centre, starting away from any chunk edge the full paint used.
        EXPECT_EQ(DrawViewOnCanvas(small, d, gc, im, v, w / 2 + 3, h / 2 - 1, 4, 3), 1);
        int wrong = 0;
        for (int y = h / 2 - 1; y < h / 2 + 2; ++y)
            for (int x = w / 2 + 3; x < w / 2 + 7; ++x)
                if (small.at(x, y) != full.at(x, y)) ++wrong;
        EXPECT_EQ(wrong, 0) << c.what;
        GcFree(gc);
        DisplayFree(d);
        ImageFree(im);
    }
}

TEST_F(RenderTest, MonochromeScreensShowWhiteAsWhite)
{
    GfxImage* im = ImageAlloc(IMAGE_RGB, 64, 16, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // Left half white, right half black.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) std::memset(At(im, x, y), x < 32 ? 255 : 0, 3);
    for (int kind : {DITHER_KIND_BAYER, DITHER_KIND_DIFFUSION, DITHER_KIND_CLUSTER4}) {
        GfxDisplay* d = MakeDisplay(1);
        ASSERT_EQ(DisplaySetDitherKind(d, kind), 1);
        Drawn out = DrawWhole(d, im, 1, 1);
        ASSERT_EQ(out.result, 1) << kind;
        for (int y = 0; y < 16; ++y) {
            // Column 5 lies in the white half and column 40 in the black half.
            EXPECT_EQ(out.canvas.at(5, y), 0xFFFFFFu) << kind;
            EXPECT_EQ(out.canvas.at(40, y), 0x000000u) << kind;
        }
        DisplayFree(d);
    }
    ImageFree(im);
}

TEST_F(RenderTest, CmykAndLabBecomeRgbWithoutSettings)
{
    GfxImage* cmyk = FilledImage(IMAGE_CMYK, 41, 23, 51);
    GfxImage* lab = FilledImage(IMAGE_LAB, 41, 23, 52);
    for (int depth : {24, 8}) {
        GfxDisplay* d = MakeDisplay(depth);
        ASSERT_EQ(DisplaySetDitherKind(d, DITHER_KIND_NEAREST), 1);
        // Without colour management: drawn as its plain conversion to RGB is drawn.
        GfxImage* rgb = ImageAlloc(IMAGE_RGB, 41, 23, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        // The reference: the plain conversion to RGB, drawn as an RGB image.
        CmsBasicCmykToRgb(At(cmyk, 0, 0), cmyk->rowBytes, At(rgb, 0, 0), rgb->rowBytes, 41, 23);
        Drawn out = DrawWhole(d, cmyk, 1, 1);
        Drawn want = DrawWhole(d, rgb, 1, 1);
        EXPECT_EQ(out.result, 1);
        // Compares every pixel of the two canvases at once.
        EXPECT_TRUE(out.canvas.px == want.canvas.px) << depth;
        ImageFree(rgb);
        // While colour management runs, both go through its plain conversions.
        InstallRecordingHooks();
        for (GfxImage* im : {cmyk, lab}) {
            g_calls.clear();
            EXPECT_EQ(DrawWhole(d, im, 1, 1).result, 1);
            ASSERT_FALSE(g_calls.empty()) << depth;
            // Even without settings the hooks see the plain conversions, with null settings.
            EXPECT_EQ(g_calls[0].fn, im == cmyk ? CMS_ROW_CMYK_TO_RGB : CMS_ROW_LAB_TO_RGB) << depth;
            EXPECT_EQ(g_calls[0].settings, nullptr);
        }
        // With settings: to the monitor on deep screens, plain and then dithered on palette screens.
        CmsSettings settings = {};
        d->cms = &settings;
        g_calls.clear();
        EXPECT_EQ(DrawWhole(d, cmyk, 1, 1).result, 1);
        ASSERT_FALSE(g_calls.empty());
        // A 24-bit screen corrects CMYK to the monitor; an 8-bit screen converts plainly and then
        // dithers.
        EXPECT_EQ(g_calls[0].fn, depth == 24 ? CMS_ROW_CMYK_TO_MONITOR : CMS_ROW_CMYK_TO_RGB);
        EXPECT_EQ(g_calls[0].settings, &settings);
        d->cms = nullptr;
        // Removed here so the next depth's first comparison runs without recording hooks.
        CmsSetRowHooks(nullptr);
        DisplayFree(d);
    }
    ImageFree(cmyk);
    ImageFree(lab);
}

TEST_F(RenderTest, GreyRampsAreCorrectedOnDeepScreensOnly)
{
    InstallRecordingHooks();
    CmsSettings settings = {};
    GfxImage* grey = FilledImage(IMAGE_GREY, 30, 20, 61);
    for (int depth : {24, 8}) {
        GfxDisplay* d = MakeDisplay(depth);
        d->cms = &settings;
        Drawn out = DrawWhole(d, grey, 1, 1);
        EXPECT_EQ(out.result, 1);
        // Image row 19 is the top, shown on canvas row 0.
        const uint8_t g = *At(grey, 3, 19);
        const bool corrected = std::any_of(g_calls.begin(), g_calls.end(),
                                           [](const HookCall& h) { return h.fn == CMS_ROW_RGB_TO_MONITOR; });
        EXPECT_EQ(corrected, depth == 24);
        g_calls.clear();
        if (depth == 24) {
            // The recording hook inverted the ramp, so grey g shows as 255 - g.
            EXPECT_EQ(out.canvas.at(3, 0), Rgb(255 - g, 255 - g, 255 - g));  // the corrected ramp
        } else {
            // Dithered to the cube: a colour of the cube near the grey, not corrected.
            const uint32_t c = out.canvas.at(3, 0);
            // Only the low byte, blue, is compared with g.
            EXPECT_LE(std::abs(int(c & 0xFF) - g), 51);
        }
        d->cms = nullptr;
        DisplayFree(d);
    }
    ImageFree(grey);
}

TEST_F(RenderTest, FourBitImagesShowTheirPalette)
{
    GfxPalette* sixteen = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    // One row of the sixteen indices from an odd start (a low nibble first), several rows.
    GfxImage* im = ImageAllocPaletted(sixteen, 17, 6, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 17; ++x) {
            uint8_t* b = At(im, 0, y) + x / 2;
            // Even columns take the high nibble and odd ones the low; (x + 15) % 16 puts 15 in
            // column 0 and x - 1 in column x, so from column 1 on canvas x shows index x.
            const int v = (x + 15) % 16;
            *b = x % 2 ? static_cast<uint8_t>((*b & 0xF0) | v) : static_cast<uint8_t>((*b & 0x0F) | (v << 4));
        }
    // Deep screens show its own palette; palette screens convert to the sixteen colours, whose
    // converters leave light grey to white.
    const int screens[][2] = {{32, DITHER_KIND_NEAREST}, {24, DITHER_KIND_BAYER}, {8, DITHER_KIND_STANDARD16}, {4, DITHER_KIND_NEAREST},
                              {4, DITHER_KIND_STANDARD16}};
    for (const auto& s : screens) {
        const int depth = s[0];
        GfxDisplay* d = MakeDisplay(depth);
        ASSERT_EQ(DisplaySetDitherKind(d, s[1]), 1);
        GfxContext* gc = ViewContext(1, 1, 1, 1, 0, 0, 1, 5);  // from image column 1
        ViewRecord v;
        // Image columns 1 to 16, all six rows.
        const GfxRect rect = {1, 5, 16, 0};
        ViewInit(gc, &v, &rect, 0, 0);
        Canvas canvas(16, 6);
        EXPECT_EQ(DrawViewOnCanvas(canvas, d, gc, im, v, 0, 0, 16, 6), 1);
        for (int x = 0; x < 16; ++x) {
            // Index 8 is light grey; on screens of 8 bits or fewer it shows as entry 15 instead.
            const uint8_t* e = sixteen->entries + 3 * (depth <= 8 && x == 8 ? 15 : x);
            EXPECT_EQ(canvas.at(x, 2), Rgb(e[2], e[1], e[0])) << depth << ", kind " << s[1] << ", " << x;
        }
        GcFree(gc);
        DisplayFree(d);
    }
    ImageFree(im);
    GfxPaletteFree(sixteen);
}

TEST_F(RenderTest, UnpackingNibbles)
{
    GfxPalette* sixteen = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    GfxImage* src = ImageAllocPaletted(sixteen, 9, 3, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // Byte i of row y packs 2i + y high and (2i + 1 + y) % 16 low, so each pixel holds its column
    // plus its row; row 1 byte 1 is 0x34.
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 5; ++i) At(src, 0, y)[i] = static_cast<uint8_t>(0x10 * (2 * i + y) + (2 * i + 1 + y) % 16);
    GfxImage* dst = ImageAllocPaletted(sixteen, 6, 3, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    struct Case {
        const char* what;
        GfxRect to, from;
        int writes;
        int firstX, firstY, firstValue;
    };
    // Worked values: to {1,0,3,0} from {3,1,5,1} puts source column 3 row 1, value 4, at (1,0);
    // the source is 9 wide so the right-clipped case copies only columns 6-8, first value 7; the
    // top-left case keeps only destination row 2 columns 0-2, whose (0,2) comes from source (2,0),
    // value 2.
    const Case cases[] = {
        {"from an even column", {0, 2, 3, 0}, {2, 2, 5, 0}, 12, 0, 0, 2},
        {"from an odd column", {1, 0, 3, 0}, {3, 1, 5, 1}, 3, 1, 0, 4},
        {"clipped at the source's right", {0, 1, 5, 1}, {6, 1, 11, 1}, 3, 0, 1, 7},
        {"clipped at the destination's top and left", {-2, 4, 2, 2}, {0, 2, 4, 0}, 3, 0, 2, 2},
        {"outside", {0, 0, 1, 0}, {20, 0, 21, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // 0xEE marks untouched bytes; unpacked values are below 16 so can never equal it.
        std::memset(At(dst, 0, 0), 0xEE, static_cast<size_t>(dst->byteSize));
        EXPECT_EQ(ImageUnpackNibbles(dst, &c.to, src, &c.from), 1) << c.what;
        int writes = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) writes += *At(dst, x, y) != 0xEE;
        EXPECT_EQ(writes, c.writes) << c.what;
        if (c.writes) {
            EXPECT_EQ(*At(dst, c.firstX, c.firstY), c.firstValue) << c.what;
        }
        // Every written byte is its source pixel.
        const int dx = c.to.left - c.from.left, dy = c.to.bottom - c.from.bottom;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                if (*At(dst, x, y) == 0xEE) continue;
                // Undoes the offset between to and from, which is dx -2, dy 2 in the top-left
                // case.
                const int sx = x - dx, sy = y - dy;
                const uint8_t b = At(src, 0, sy)[sx / 2];
                // Odd source columns are the low nibble of their byte.
                EXPECT_EQ(*At(dst, x, y), sx % 2 ? (b & 0x0F) : (b >> 4)) << c.what << " " << x << "," << y;
            }
    }
    EXPECT_EQ(ImageUnpackNibbles(src, &cases[0].to, dst, &cases[0].from), 0);  // the depths the other way round
    ImageFree(src);
    ImageFree(dst);
    GfxPaletteFree(sixteen);
}

// ---- failures --------------------------------------------------------------------------------

int g_progressCalls = 0;
// A progress callback that counts its calls and returns 0; the drawing must then end with result
// 0.
int StopAtOnce(int, int, void*)
{
    ++g_progressCalls;
    return 0;
}

TEST_F(RenderTest, AFailedFetchEndsTheDrawingBeforeItsBlit)
{
    struct Case {
        const char* what;
        int depth, type, dz, iz, stretch;
        DisplayChunkRoutine routine;
    };
    const Case cases[] = {
        {"system stretch", 24, IMAGE_RGB, 1, 1, 1, DrawChunkGdiStretch},
        {"engine shrink", 24, IMAGE_RGB, 1, 4, 1, DrawChunkShrink},
        {"engine stretch", 24, IMAGE_GREY, 4, 1, 1, DrawChunkStretch},
        {"palette screen", 8, IMAGE_RGB, 2, 1, 1, DrawChunkPaletteScreen},
        {"bits", 24, IMAGE_BITS, 2, 1, 1, DrawChunkBitmap},
    };
    for (const Case& c : cases) {
        GfxImage* im = FilledImage(c.type, 120, 100, 71);
        GfxDisplay* d = MakeDisplay(c.depth);
        DisplaySetCpuStretch(d, c.stretch);
        Made m = RendererFor(d, im, c.dz, c.iz);
        ASSERT_NE(m.r, nullptr);
        // Checked on a throwaway renderer so that each case is known to exercise the chunk routine
        // it names.
        EXPECT_EQ(m.r->drawChunk, c.routine) << c.what;
        DisplayRendererFree(m.r);
        GfxContext* gc = GcCreate();
        gc->progress = StopAtOnce;
        g_progressCalls = 0;
        Drawn out = DrawWhole(d, im, c.dz, c.iz, gc);
        EXPECT_EQ(out.result, 0) << c.what;
        EXPECT_GT(g_progressCalls, 0) << c.what;
        // No chunk reached the canvas, so nothing was blitted from a chunk whose fetch stopped.
        EXPECT_TRUE(out.canvas.chunks.empty()) << c.what << ": stale pixels blitted";
        GcFree(gc);
        DisplayFree(d);
        ImageFree(im);
    }
}

TEST_F(RenderTest, AFailedBlitEndsTheDrawing)
{
    GfxImage* im = FilledImage(IMAGE_RGB, 200, 200, 81);
    GfxDisplay* d = MakeDisplay(24);
    GfxContext* gc = ViewContext(2, 1, 2, 1, 0, 0, 0, 199);
    ViewRecord v;
    const GfxRect rect = {0, 199, 199, 0};
    ViewInit(gc, &v, &rect, 0, 0);
    ViewPlan plan;
    // The plan covers 400 by 400 device pixels, twice the image each way.
    ASSERT_EQ(ViewPlanCreate(&plan, &v, 0, 0, 400, 400, im, nullptr), 1);
    // Static because the blit routine must be a captureless lambda to convert to a function
    // pointer.
    static int s_blits;
    s_blits = 0;
    // The first call makes s_blits 1 and succeeds; the second makes it 2 and fails.
    auto failSecond = [](const ViewChunk*, int, int, const void*, const DisplayBitmapInfo*) { return ++s_blits < 2 ? 1 : 0; };
    EXPECT_EQ(ViewDrawChunks(d, gc, nullptr, im, &v, &plan, failSecond), 0);
    // The drawing stopped at the failed blit and never tried a third.
    EXPECT_EQ(s_blits, 2);
    // Without a blit routine the drawing also fails.
    EXPECT_EQ(ViewDrawChunks(d, gc, nullptr, im, &v, &plan, nullptr), 0);
    GcFree(gc);
    DisplayFree(d);
    ImageFree(im);
}

}  // namespace

