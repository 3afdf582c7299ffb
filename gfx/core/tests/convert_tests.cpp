// Area conversion between pixel types by dither mode.
#include <gtest/gtest.h>

#include "clrmain.h"
#include "context.h"
#include "convert.h"
#include "engine.h"
#include "image.h"
#include "palette.h"
#include "qheap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// SetUp counts live heap blocks after EngineInit and before GcCreate, so the context must be freed
// in TearDown for the count to match; any block a test leaves behind fails it.
class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        blocks_ = QHeapLiveBlocks();
        gc = GcCreate();
        ASSERT_NE(gc, nullptr);
    }
    void TearDown() override
    {
        GcFree(gc);
        EXPECT_EQ(QHeapLiveBlocks(), blocks_) << "blocks left behind";
        EngineTerm();
    }
    size_t blocks_ = 0;
    GfxContext* gc = nullptr;
};

// Byte holding pixel x of row y in the first tile row, which holds every row only for strip
// images; for one-bit images x / 8 picks the byte.
uint8_t* At(GfxImage* im, int x, int y)
{
    return im->tileRows[0]->data + y * im->rowBytes + (x * im->bitsPerPixel) / 8;
}

// Fills every byte of each row, padding included; returns null if allocation fails.
GfxImage* Solid(int type, int w, int h, uint8_t v)
{
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (im)
        for (int y = 0; y < h; ++y) std::memset(At(im, 0, y), v, static_cast<size_t>(im->rowBytes));
    return im;
}

TEST_F(ConvertTest, ClassesAndDirectPairs)
{
    // The class numbers match the reference's Class enum; 2-bit palettes and other types have no
    // class.
    const struct { int type, bits, cls; } classes[] = {
        {IMAGE_RGB, 24, 0}, {IMAGE_CMYK, 32, 1}, {IMAGE_GREY, 8, 2}, {IMAGE_MASK, 8, 2}, {IMAGE_BITS, 1, 3},
        {IMAGE_PALETTE, 8, 4}, {IMAGE_LAB, 24, 5}, {IMAGE_PALETTE, 4, 6}, {IMAGE_PALETTE, 1, 6},
        {IMAGE_PALETTE, 2, -1}, {IMAGE_PAL8, 8, -1}, {0, 8, -1},
    };
    for (const auto& c : classes) EXPECT_EQ(ImageConvertClass(c.type, c.bits), c.cls) << c.type << "/" << c.bits;
    const struct { int from; std::vector<int> to; } direct[] = {
        {0, {0, 2}}, {1, {1}}, {2, {0, 2}}, {3, {0, 2, 3, 5}}, {4, {5}}, {5, {3, 5}}, {6, {}},
    };
    for (const auto& d : direct)
        for (int to = 0; to < CONVERT_CLASS_COUNT; ++to) {
            const bool want = std::find(d.to.begin(), d.to.end(), to) != d.to.end();
            EXPECT_EQ(ConvertIsDirect(d.from, to), want ? 1 : 0) << d.from << " -> " << to;
            // The area-converter pairs are colour, grey or 8-bit palette into bits or 8-bit
            // palette, the same set the reference's Area sends whole to mode 2.
            const bool area = (d.from == 0 || d.from == 2 || d.from == 4) && (to == 3 || to == 4);
            EXPECT_EQ(ConvertHasAreaConverter(d.from, to), area ? 1 : 0) << d.from << " -> " << to;
        }
    // Classes outside 0 to 6 are never direct.
    EXPECT_EQ(ConvertIsDirect(-1, 0), 0);
    EXPECT_EQ(ConvertIsDirect(0, 7), 0);
}

TEST_F(ConvertTest, BlockAreaValidity)
{
    GfxImage* dst = Solid(IMAGE_GREY, 10, 6, 0);
    GfxImage* src = Solid(IMAGE_GREY, 8, 4, 0);
    // Areas must fit both images rather than being clipped: at dx 2 the 8-wide source ends exactly
    // at the destination's width 10, at dx 3 it would pass it by one. An empty area is valid, a
    // negative width is not.
    const struct { int dx, dy, sx, sy, w, h, valid; } cases[] = {
        {0, 0, 0, 0, 8, 4, 1}, {2, 2, 0, 0, 8, 4, 1}, {3, 0, 0, 0, 8, 4, 0}, {0, 3, 0, 0, 8, 4, 0},
        {0, 0, 1, 0, 8, 4, 0}, {0, 0, 0, 1, 8, 4, 0}, {-1, 0, 0, 0, 1, 1, 0}, {0, 0, 0, -1, 1, 1, 0},
        {0, 0, 0, 0, -1, 1, 0}, {0, 0, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlockAreaValid(dst, c.dx, c.dy, src, c.sx, c.sy, c.w, c.h), c.valid)
            << c.dx << "," << c.dy << " " << c.sx << "," << c.sy << " " << c.w << "x" << c.h;
    EXPECT_EQ(BlockAreaValid(nullptr, 0, 0, src, 0, 0, 1, 1), 0);
    ImageFree(dst);
    ImageFree(src);
}

TEST_F(ConvertTest, ConvertsOrRefusesByDitherMode)
{
    GfxPalette* cube = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    ASSERT_NE(cube, nullptr);
    const struct { int srcType; uint8_t srcValue; int dstType; int mode; bool withGc; int result; uint8_t want; } cases[] = {
        {IMAGE_GREY, 90, IMAGE_RGB, 0, false, 1, 90},          // direct: no context needed
        {IMAGE_RGB, 128, IMAGE_BITS, 1, true, 1, 0xFF},         // nearest: threshold at grey 128
        {IMAGE_RGB, 127, IMAGE_BITS, 1, true, 1, 0x00},
        {IMAGE_RGB, 128, IMAGE_BITS, 2, true, 1, 0x55},         // error diffusion: the second row 01010101
        {IMAGE_GREY, 128, IMAGE_BITS, 3, true, 1, 0x55},        // ordered: Bayer row 1 against 128
        {IMAGE_CMYK, 0, IMAGE_BITS, 4, true, 1, 0xFF},          // clustered: no ink is white
        {IMAGE_CMYK, 0, IMAGE_BITS, 1, true, 1, 0xFF},          // no ink: white, through grey
        {IMAGE_CMYK, 255, IMAGE_BITS, 1, true, 1, 0x00},        // full ink: black
        {IMAGE_RGB, 100, IMAGE_CMYK, 3, true, 1, 0},            // no dither involved
        {IMAGE_RGB, 100, IMAGE_CMYK, 0, false, 0, 0x5A},        // not direct: needs a context
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcType << " -> " << c.dstType << " mode " << c.mode);
        GfxImage* src = Solid(c.srcType, 9, 3, c.srcValue);
        // The destination is 16 wide but 8 pixels are converted, one byte of a one-bit row; its
        // bytes start at 0x5A so an untouched area shows.
        GfxImage* dst = Solid(c.dstType, 16, 3, 0x5A);
        gc->ditherMode = c.mode;
        EXPECT_EQ(ConvertArea(c.withGc ? gc : nullptr, dst, 0, 0, src, 0, 0, 8, 3), c.result);
        // CMYK results are compared with ColorConvert's CMYK for grey 100, the others by the first
        // byte of row 1.
        if (c.dstType != IMAGE_CMYK || !c.result) {
            EXPECT_EQ(At(dst, 0, 1)[0], c.want);
        }
        if (c.dstType == IMAGE_CMYK && c.result) {
            ColorSpec rgb = ColorMakeRGB(100, 100, 100), k;
            ColorConvert(&k, COLOR_MODEL_CMYK255, &rgb);
            EXPECT_EQ(Bytes(At(dst, 2, 1), At(dst, 2, 1) + 4), Bytes(k.c, k.c + 4));
        }
        ImageFree(src);
        ImageFree(dst);
    }
    // Colour to an 8-bit palette: white is the cube's white by diffusion and
    // ordered dither, the sixteen colours' white (15) by mode 6.
    GfxImage* rgb = Solid(IMAGE_RGB, 4, 2, 255);
    // The palette image is refilled with index 7 before each run so each mode's own writes show.
    GfxImage* pal = ImageAllocPaletted(cube, 4, 2, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    std::memset(At(pal, 0, 0), 7, static_cast<size_t>(pal->rowBytes) * 2);
    const struct { int mode; uint8_t want; } modes[] = {{2, 215}, {3, 215}, {6, 15}};
    for (const auto& m : modes) {
        std::memset(At(pal, 0, 0), 7, static_cast<size_t>(pal->rowBytes) * 2);
        gc->ditherMode = m.mode;
        EXPECT_EQ(ConvertArea(gc, pal, 0, 0, rgb, 0, 0, 4, 2), 1) << "mode " << m.mode;
        EXPECT_EQ(At(pal, 1, 1)[0], m.want) << "mode " << m.mode;
    }
    gc->ditherMode = 1;
    EXPECT_EQ(ConvertArea(gc, pal, 0, 0, rgb, 0, 0, 4, 2), 1);
    // Mode 1 uses the uniform palette's index formula for white.
    EXPECT_EQ(At(pal, 1, 1)[0], UniformPaletteIndex(255, 255, 255));
    ImageFree(rgb);
    ImageFree(pal);
    GfxPaletteFree(cube);
}

TEST_F(ConvertTest, PaletteToPaletteMapsNearestAndGivesTheModeBack)
{
    GfxPalette* a = GfxPaletteCreate(PALETTE_SIZED_A, 3);
    GfxPalette* b = GfxPaletteCreate(PALETTE_SIZED_A, 2);
    ASSERT_TRUE(a && b);
    const uint8_t ea[9] = {0, 0, 250, 10, 10, 10, 240, 240, 240};  // near red, near black, near white
    const uint8_t eb[6] = {255, 255, 255, 0, 0, 0};                 // white, black
    std::memcpy(a->entries, ea, 9);
    std::memcpy(b->entries, eb, 6);
    GfxImage* src = ImageAllocPaletted(a, 3, 1, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* dst = ImageAllocPaletted(b, 3, 1, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    const uint8_t row[3] = {0, 1, 2};
    std::memcpy(At(src, 0, 0), row, 3);
    // Mode 3 over two palettes still maps by nearest: near red and near black both go to black
    // (1), near white to white (0).
    gc->ditherMode = 3;
    ASSERT_EQ(ConvertArea(gc, dst, 0, 0, src, 0, 0, 3, 1), 1);
    EXPECT_EQ(Bytes(At(dst, 0, 0), At(dst, 0, 0) + 3), (Bytes{1, 1, 0}));
    EXPECT_EQ(gc->ditherMode, 3);   // converted at nearest colour, the caller's mode given back
    // A 4-bit source to one bit with error diffusion fails.
    GfxImage* p4 = ImageAlloc(IMAGE_PAL4, 4, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* bits = Solid(IMAGE_BITS, 8, 1, 0x5A);
    gc->ditherMode = 2;
    EXPECT_EQ(ConvertArea(gc, bits, 0, 0, p4, 0, 0, 4, 1), 0);
    // Refusal leaves the destination byte as it was.
    EXPECT_EQ(At(bits, 0, 0)[0], 0x5A);
    ImageFree(p4);
    ImageFree(bits);
    ImageFree(src);
    ImageFree(dst);
    GfxPaletteFree(a);
    GfxPaletteFree(b);
}

// Palette images of 1 and 4 bits convert through the block converters: the
// merge cannot read or write their pixels. (Every pair and mode is checked
// against a slow reference in gfx_convert_tests; these are the plain cases.)
TEST_F(ConvertTest, LowDepthPaletteImagesConvertThroughTheBlocks)
{
    GfxPalette* bw = GfxPaletteCreate(PALETTE_BW, 0);
    ASSERT_NE(bw, nullptr);
    GfxImage* p4 = ImageAlloc(IMAGE_PAL4, 8, 2, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* p1 = ImageAllocPaletted(bw, 8, 2, 1, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* rgb = Solid(IMAGE_RGB, 8, 2, 0x5A);
    GfxImage* grey = Solid(IMAGE_GREY, 8, 2, 0x5A);
    ASSERT_TRUE(p4 && p1 && rgb && grey && p4->palette);
    // Each byte 0x3C holds nibble 3 then nibble 12, high nibble first, so even pixels read entry 3
    // and odd ones entry 12.
    std::memset(At(p4, 0, 0), 0x3C, static_cast<size_t>(p4->byteSize));
    // 0xC3 is bits 1100 0011, the first pixel in the top bit.
    std::memset(At(p1, 0, 0), 0xC3, static_cast<size_t>(p1->byteSize));
    gc->ditherMode = DITHER_NEAREST;

    // Nibbles 3 and 12 become those palette entries' colours.
    ASSERT_EQ(ConvertArea(gc, rgb, 0, 0, p4, 0, 0, 8, 2), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* want = p4->palette->entries + 3 * (x % 2 == 0 ? 3 : 12);
            EXPECT_EQ(std::vector<uint8_t>(At(rgb, x, y), At(rgb, x, y) + 3), std::vector<uint8_t>(want, want + 3))
                << x << "," << y;
        }
    // Bits 1100 0011 through the black-and-white palette (entry 1 white).
    ASSERT_EQ(ConvertArea(gc, grey, 0, 0, p1, 0, 0, 8, 2), 1);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::vector<uint8_t>(At(grey, 0, y), At(grey, 0, y) + 8),
                  (std::vector<uint8_t>{255, 255, 0, 0, 0, 0, 255, 255}));
    // And back: the grey row gives the same bits.
    std::memset(At(p1, 0, 0), 0x00, static_cast<size_t>(p1->byteSize));
    ASSERT_EQ(ConvertArea(gc, p1, 0, 0, grey, 0, 0, 8, 2), 1);
    EXPECT_EQ(At(p1, 0, 0)[0], 0xC3);
    EXPECT_EQ(At(p1, 0, 1)[0], 0xC3);
    ImageFree(p4);
    ImageFree(p1);
    ImageFree(rgb);
    ImageFree(grey);
    GfxPaletteFree(bw);
}

}  // namespace
