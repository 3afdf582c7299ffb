// Image records of every type: creation over the heap or a caller's buffer,
// aliasing, duplication, fills and release without leaks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine.h"
#include "geometry.h"
#include "image.h"
#include "palette.h"
#include "qheap.h"
#include "runmask.h"
#include "strip.h"

namespace {

// Each test starts the engine and records the live heap block count; TearDown checks the count is
// back to that value, so any block a test leaves behind fails the test.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        baseline = QHeapLiveBlocks();
    }
    void TearDown() override
    {
        // Fault injection is switched off first, since an ASSERT that ends a test inside a failure
        // loop would otherwise leave it on for the leak check and engine shutdown.
        QHeapFailAfter(-1, 0);
        EXPECT_EQ(QHeapLiveBlocks(), baseline) << "leaked blocks";
        EngineTerm();
    }
    size_t baseline = 0;
};

// Address of pixel (0, 0), which for strip and caller storage is where the tests below count
// byteSize from.
uint8_t* Pixels(const GfxImage* im) { return ImagePixelAddress(im, 0, 0); }

// Every byte of the pixel part of each row.
std::vector<uint8_t> RowPixels(const GfxImage* im, int y)
{
    // Only the bytes that hold pixels, width * bitsPerPixel rounded up to whole bytes, so
    // comparisons ignore row padding: a 13-pixel 4-bit row gives (52 + 7) / 8 = 7 bytes.
    const uint8_t* p = ImagePixelAddress(im, 0, y);
    size_t n = (static_cast<size_t>(im->width) * im->bitsPerPixel + 7) / 8;
    return std::vector<uint8_t>(p, p + n);
}

// Expected rowBytes are the pixel bytes rounded up to a multiple of four: 3 RGB pixels need 9 and
// get 12, 33 one-bit pixels need 5 and get 8; byteSize is rowBytes times height.
TEST_F(ImageTest, RowBytesAndSizes)
{
    struct Case { int type, width, height, bits, rowBytes, byteSize; } cases[] = {
        {IMAGE_RGB, 3, 2, 24, 12, 24},  {IMAGE_LAB, 5, 1, 24, 16, 16},   {IMAGE_CMYK, 3, 3, 32, 12, 36},
        {IMAGE_GREY, 5, 2, 8, 8, 16},   {IMAGE_MASK, 4, 4, 8, 4, 16},    {IMAGE_BITS, 10, 3, 1, 4, 12},
        {IMAGE_BITS, 33, 1, 1, 8, 8},   {IMAGE_RGB, 1, 1, 24, 4, 4},     {IMAGE_PAL8, 6, 2, 8, 8, 16},
        {IMAGE_PAL4, 5, 2, 4, 4, 8},    {IMAGE_PAL4, 9, 1, 4, 8, 8},
    };
    for (auto& c : cases) {
        // With no buffer ImageCreate still records caller storage and no tile rows: a header
        // without pixels.
        GfxImage* im = ImageCreate(c.type, c.width, c.height, 72, 96, nullptr);
        ASSERT_NE(im, nullptr) << c.type;
        EXPECT_EQ(im->bitsPerPixel, c.bits) << c.type;
        EXPECT_EQ(im->rowBytes, c.rowBytes) << c.type << " w " << c.width;
        EXPECT_EQ(im->byteSize, c.byteSize) << c.type << " w " << c.width;
        EXPECT_EQ(im->planes, 1);
        EXPECT_EQ(im->xResolution, 72);
        EXPECT_EQ(im->yResolution, 96);
        EXPECT_EQ(im->storageKind, STORAGE_CALLER);
        EXPECT_EQ(im->tileRows, nullptr);
        EXPECT_EQ(im->bounds.left, 0);
        // Bounds put row 0 at the bottom: top is height - 1 and bottom 0.
        EXPECT_EQ(im->bounds.top, c.height - 1);
        EXPECT_EQ(im->bounds.right, c.width - 1);
        EXPECT_EQ(im->bounds.bottom, 0);
        ImageFree(im);
    }
}

TEST_F(ImageTest, PaletteShorthands)
{
    // PAL8 and PAL4 are shorthands: the image's type becomes IMAGE_PALETTE with an owned palette,
    // the uniform 236 entries at 8 bits or sixteen colours at 4 bits.
    GfxImage* a = ImageCreate(IMAGE_PAL8, 4, 4, 0, 0, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, IMAGE_PALETTE);
    EXPECT_EQ(a->bitsPerPixel, 8);
    ASSERT_NE(a->palette, nullptr);
    EXPECT_EQ(a->palette->kind, PALETTE_UNIFORM);
    EXPECT_EQ(a->palette->count, 236);
    EXPECT_EQ(a->flags & IMAGE_PALETTE_BORROWED, 0);   // owned: freed with the image
    ImageFree(a);

    GfxImage* b = ImageAlloc(IMAGE_PAL4, 4, 4, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bitsPerPixel, 4);
    EXPECT_EQ(b->palette->kind, PALETTE_SIXTEEN);
    EXPECT_EQ(b->flags & IMAGE_PALETTE_BORROWED, 0);
    ImageFree(b);

    uint8_t buf[16] = {};
    GfxImage* over = ImageCreate(IMAGE_PAL4, 6, 4, 0, 0, buf);   // 4-bit rows of 4 bytes
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->storageKind, STORAGE_CALLER);
    // A 6-pixel 4-bit row needs 3 bytes and gets 4; pixel (5, 3) lies in row 3 at byte 12, and x =
    // 5 at half a byte each adds 2.
    EXPECT_EQ(ImagePixelAddress(over, 5, 3), buf + 12 + 2);
    EXPECT_EQ(over->flags & IMAGE_PALETTE_BORROWED, 0);
    ImageFree(over);

    // IMAGE_PALETTE itself comes with no palette, so both creation paths refuse it.
    EXPECT_EQ(ImageCreate(IMAGE_PALETTE, 4, 4, 0, 0, nullptr), nullptr);
    EXPECT_EQ(ImageAlloc(IMAGE_PALETTE, 4, 4, 0, 0, 1, nullptr, nullptr), nullptr);
    // Type 42 is refused where pixels would be allocated, yet ImageCreate still returns a header
    // for it.
    EXPECT_EQ(ImageAlloc(42, 4, 4, 0, 0, 1, nullptr, nullptr), nullptr);
    GfxImage* odd = ImageCreate(42, 4, 4, 0, 0, nullptr);   // a bare header of depth 0
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->bitsPerPixel, 0);
    ImageFree(odd);
}

// A palette the caller passes in is borrowed: freeing the image leaves it usable, and the caller
// frees it last.
TEST_F(ImageTest, CallerPalettesAreBorrowed)
{
    GfxPalette* pal = GfxPaletteCreate(PALETTE_GREY, 0);
    GfxImage* im = ImageCreatePaletted(pal, 3, 3, 8, 1, 0, 0, nullptr);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->palette, pal);
    EXPECT_EQ(im->flags & IMAGE_PALETTE_BORROWED, IMAGE_PALETTE_BORROWED);
    ImageFree(im);
    EXPECT_EQ(pal->count, 256);   // still alive
    // 256 entries do not fit in 4 bits (16 values), 2 planes are refused, and so is a null
    // palette.
    EXPECT_EQ(ImageCreatePaletted(pal, 3, 3, 4, 1, 0, 0, nullptr), nullptr);   // 256 entries, 4 bits
    EXPECT_EQ(ImageCreatePaletted(pal, 3, 3, 8, 2, 0, 0, nullptr), nullptr);   // planes 2
    EXPECT_EQ(ImageAllocPaletted(pal, 3, 3, 4, 1, 0, 0, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(ImageCreatePaletted(nullptr, 3, 3, 8, 1, 0, 0, nullptr), nullptr);
    GfxPaletteFree(pal);
}

// Flag values 1 and 2 are accepted with or without a fill colour, 0 and 3 are refused, and any
// generator is refused; every accepted image is a single 4 by 4 strip tile with the image's row
// length.
TEST_F(ImageTest, StorageFlagCombinations)
{
    ColorSpec grey = ColorMakeGrey(9);
    auto gen = [](uint8_t*, int, int, int*, uintptr_t) { return 1; };
    struct Case { int flags; bool colour; bool generator; bool ok; } cases[] = {
        {1, false, false, true}, {2, false, false, true}, {1, true, false, true}, {2, true, false, true},
        {3, false, false, false}, {0, false, false, false}, {2, true, true, false},
        {2, false, true, false}, {1, true, true, false},
        {1, false, true, false},   // a generator needs the tile cache, which this module never makes
    };
    for (auto& c : cases) {
        GfxImage* im = ImageAlloc(IMAGE_GREY, 4, 4, 0, 0, c.flags, c.colour ? &grey : nullptr,
                                  c.generator ? +gen : nullptr);
        EXPECT_EQ(im != nullptr, c.ok) << c.flags << " " << c.colour << " " << c.generator;
        if (im) {
            EXPECT_EQ(im->storageKind, STORAGE_STRIP);
            EXPECT_EQ(im->tilesAcross, 1);
            EXPECT_EQ(im->tilesDown, 1);
            EXPECT_EQ(im->tileWidth, 4);
            EXPECT_EQ(im->tileHeight, 4);
            ImageTile* t = im->tileRows[0];
            EXPECT_EQ(t->rowBytes, im->rowBytes);
            EXPECT_EQ(t->type, IMAGE_GREY);
            EXPECT_EQ(t->cacheRecord, nullptr);
            EXPECT_EQ(t->bounds.top, 3);
            ImageFree(im);
        }
    }
}

// Zero fill is checked across the whole byteSize, padding included, for each type at a width of 37
// that leaves padding at most depths.
TEST_F(ImageTest, NewStripsAreZeroFilled)
{
    const int types[] = {IMAGE_RGB, IMAGE_LAB, IMAGE_CMYK, IMAGE_GREY, IMAGE_MASK, IMAGE_BITS, IMAGE_PAL8, IMAGE_PAL4};
    for (int type : types) {
        GfxImage* im = ImageAlloc(type, 37, 11, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_NE(im, nullptr);
        const uint8_t* p = Pixels(im);
        for (int i = 0; i < im->byteSize; ++i) ASSERT_EQ(p[i], 0) << type << " byte " << i;
        ImageFree(im);
    }
    // StripAlloc(0) gives null, while StripFree(nullptr) reports success.
    EXPECT_EQ(StripAlloc(0), nullptr);
    EXPECT_EQ(StripFree(nullptr), 1);
}

TEST_F(ImageTest, FillColourEveryType)
{
    // RGB and LAB store blue first; CMYK follows k = 255 - max = 55, c = 255 - 200 - 55 = 0, m =
    // 255 - 100 - 55 = 100, y = 255 - 50 - 55 = 150.
    ColorSpec rgb = ColorMakeRGB(200, 100, 50);   // grey (299*200+587*100+114*50)/1000 = 124
    ColorSpec white = ColorMakeRGB(255, 255, 255);
    struct Case {
        int type;
        const ColorSpec* colour;
        std::vector<uint8_t> firstBytes;   // of every row
    } cases[] = {
        {IMAGE_RGB, &rgb, {50, 100, 200, 50, 100, 200}},
        {IMAGE_LAB, &rgb, {50, 100, 200, 50, 100, 200}},      // rows copied without colour management
        {IMAGE_CMYK, &rgb, {0, 100, 150, 55, 0, 100, 150, 55}},
        {IMAGE_GREY, &rgb, {124, 124}},
        {IMAGE_MASK, &rgb, {124, 124}},
        {IMAGE_BITS, &rgb, {0}},                             // grey 124: black
        {IMAGE_BITS, &white, {0xFF}},
        {IMAGE_PAL8, &rgb, {157, 157}},                       // cube entry (204, 102, 51)
        {IMAGE_PAL4, &white, {0xFF}},                        // index 15 twice
        {IMAGE_PAL4, &rgb, {0x33}},                          // nearest of the 16 colours: olive (index 3)
    };
    for (auto& c : cases) {
        GfxImage* im = ImageAlloc(c.type, 9, 3, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_NE(im, nullptr);
        ASSERT_EQ(ImageFillColor(im, c.colour), 1) << c.type;
        for (int y = 0; y < 3; ++y) {
            auto row = RowPixels(im, y);
            for (size_t i = 0; i < c.firstBytes.size(); ++i) EXPECT_EQ(row[i], c.firstBytes[i]) << c.type << " byte " << i;
            // every pixel of the row equals the first one
            size_t px = im->bitsPerPixel >= 8 ? im->bitsPerPixel / 8 : 1;
            // Below 8 bits each step is one byte and the last byte is left out, since it may hold
            // padding bits: a 9-pixel 4-bit row has 5 bytes and bytes 1 to 3 are compared with
            // byte 0; a 9-pixel 1-bit row has 2 bytes and none is compared.
            for (size_t i = px; i + px <= row.size() - (im->bitsPerPixel < 8 ? 1 : 0); i += px)
                ASSERT_EQ(std::memcmp(&row[i], &row[0], px), 0) << c.type << " at " << i;
        }
        ImageFree(im);
    }
}

// Each palette and depth is filled with one colour both at allocation over the heap and afterwards
// over a caller buffer; the expected byte repeats the pixel index in every slot: blue is index 12
// of the sixteen colours, so two 4-bit pixels make 0xCC.
TEST_F(ImageTest, PalettedDepthsOverHeapAndCallerBuffers)
{
    struct Case { int kind, bits; ColorSpec colour; uint8_t byte; } cases[] = {
        {PALETTE_BW, 1, ColorMakeRGB(250, 250, 250), 0xFF},
        {PALETTE_BW, 1, ColorMakeRGB(20, 20, 20), 0x00},
        {PALETTE_SIXTEEN, 4, ColorMakeRGB(0, 0, 255), 0xCC},
        {PALETTE_SIXTEEN, 4, ColorMakeRGB(0, 0, 0), 0x00},
        {PALETTE_GREY, 8, ColorMakeRGB(10, 10, 10), 10},
        {PALETTE_GREY, 1, ColorMakeRGB(10, 10, 10), 0},   // refused: 256 entries in 1 bit
    };
    for (auto& c : cases) {
        GfxPalette* pal = GfxPaletteCreate(c.kind, 0);
        GfxImage* heap = ImageAllocPaletted(pal, 11, 3, c.bits, 1, 0, 0, 2, &c.colour, nullptr);
        // The caller's rows are as long as the image's (8-bit: 12 bytes), with guard bytes behind.
        const size_t bytes = static_cast<size_t>(ImageRowBytesFor(11, c.bits)) * 3;
        // The 0x5A guard bytes past the image show the fill writes nothing beyond byteSize.
        std::vector<uint8_t> buf(bytes + 8, 0x5A);
        GfxImage* caller = ImageCreatePaletted(pal, 11, 3, c.bits, 1, 0, 0, buf.data());
        // 1 bit cannot index 256 grey entries, so both creations must fail and the palette is
        // freed before the next case.
        if (c.kind == PALETTE_GREY && c.bits == 1) {
            EXPECT_EQ(heap, nullptr);
            EXPECT_EQ(caller, nullptr);
            GfxPaletteFree(pal);
            continue;
        }
        ASSERT_NE(heap, nullptr);
        ASSERT_NE(caller, nullptr);
        EXPECT_EQ(heap->type, IMAGE_PALETTE);
        EXPECT_EQ(heap->bitsPerPixel, c.bits);
        ASSERT_EQ(ImageFillColor(caller, &c.colour), 1);
        // Here every byte up to byteSize, row padding included, must hold the fill byte.
        for (int i = 0; i < heap->byteSize; ++i) ASSERT_EQ(Pixels(heap)[i], c.byte) << c.bits << " at " << i;
        ASSERT_EQ(static_cast<size_t>(caller->byteSize), bytes);
        for (int i = 0; i < caller->byteSize; ++i) ASSERT_EQ(buf[i], c.byte) << c.bits << " at " << i;
        for (size_t i = bytes; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x5A) << c.bits << " guard " << i;
        // The caller's palette is borrowed, so the duplicate points at that same palette.
        GfxImage* d = ImageDuplicate(caller);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->palette, pal);
        EXPECT_EQ(RowPixels(d, 2), RowPixels(caller, 2));
        ImageFree(d);
        ImageFree(caller);
        ImageFree(heap);
        GfxPaletteFree(pal);
    }
}

TEST_F(ImageTest, AllocWithFillAndPadding)
{
    ColorSpec rgb = ColorMakeRGB(1, 2, 3);
    GfxImage* im = ImageAlloc(IMAGE_RGB, 5, 4, 0, 0, STORAGE_ALLOW_TILES, &rgb, nullptr);
    ASSERT_NE(im, nullptr);
    // Five RGB pixels take 15 bytes and the row 16; the fill writes blue at 3x and red at 3x + 2
    // and leaves byte 15 at 0.
    EXPECT_EQ(im->rowBytes, 16);
    for (int y = 0; y < 4; ++y) {
        const uint8_t* row = ImagePixelAddress(im, 0, y);
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(row[3 * x], 3);
            EXPECT_EQ(row[3 * x + 2], 1);
        }
        EXPECT_EQ(row[15], 0);   // padding after the last pixel stays clear
    }
    ImageFree(im);

    GfxPalette* pal = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    ColorSpec blue = ColorMakeRGB(0, 0, 250);
    GfxImage* p = ImageAllocPaletted(pal, 3, 2, 1, 1, 0, 0, 2, &blue, nullptr);
    EXPECT_EQ(p, nullptr);   // 16 entries do not fit 1 bit
    p = ImageAllocPaletted(pal, 3, 2, 8, 1, 0, 0, 2, &blue, nullptr);
    ASSERT_NE(p, nullptr);
    // Blue 250 lands on index 12, as pure blue does in the sixteen-colour palette above.
    EXPECT_EQ(Pixels(p)[0], 12);
    EXPECT_EQ(Pixels(p)[2], 12);
    ImageFree(p);
    GfxPaletteFree(pal);
}

TEST_F(ImageTest, FillValueAndFillGrey)
{
    GfxImage* cmyk = ImageAlloc(IMAGE_CMYK, 4, 2, 0, 0, 2, nullptr, nullptr);
    // ImageFillValue stores the raw value in every byte, so the fourth CMYK byte holds 77, while
    // ImageFillGrey goes through colour: grey 0 becomes CMYK 0, 0, 0, 255.
    ASSERT_EQ(ImageFillValue(cmyk, 77), 1);
    EXPECT_EQ(Pixels(cmyk)[3], 77);
    ASSERT_EQ(ImageFillValue(cmyk, 0), 1);
    for (int i = 0; i < cmyk->byteSize; ++i) ASSERT_EQ(Pixels(cmyk)[i], 0);
    ASSERT_EQ(ImageFillGrey(cmyk, 0), 1);   // the colour library's black
    const uint8_t black[4] = {0, 0, 0, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(std::memcmp(Pixels(cmyk) + 4 * x, black, 4), 0);
    ImageFree(cmyk);

    // For 1-bit images a value of 1 sets every bit (0xFF) and 0 clears them; for PAL8 the value is
    // taken as a grey level and stored as its uniform palette index.
    struct { int type; int v; uint8_t first; } cases[] = {
        {IMAGE_RGB, 90, 90}, {IMAGE_LAB, 90, 90}, {IMAGE_GREY, 90, 90}, {IMAGE_MASK, 3, 3},
        {IMAGE_BITS, 1, 0xFF}, {IMAGE_BITS, 0, 0}, {IMAGE_PAL8, 90, (uint8_t)UniformPaletteIndex(90, 90, 90)},
    };
    for (auto& c : cases) {
        GfxImage* im = ImageAlloc(c.type, 8, 2, 0, 0, 2, nullptr, nullptr);
        ASSERT_EQ(ImageFillValue(im, c.v), 1);
        EXPECT_EQ(Pixels(im)[0], c.first) << c.type;
        ASSERT_EQ(ImageFillGrey(im, c.v), 1);
        ImageFree(im);
    }
}

TEST_F(ImageTest, FillRefusals)
{
    ColorSpec grey = ColorMakeGrey(1);
    GfxImage* header = ImageCreate(IMAGE_GREY, 4, 4, 0, 0, nullptr);
    // A header with no pixel storage makes all three fills return 0 rather than report success; a
    // null image is refused too.
    EXPECT_EQ(ImageFillColor(header, &grey), 0);   // no pixel storage
    EXPECT_EQ(ImageFillValue(header, 3), 0);        // reported, not claimed as done
    EXPECT_EQ(ImageFillGrey(header, 3), 0);
    ImageFree(header);
    EXPECT_EQ(ImageFillColor(nullptr, &grey), 0);

    GfxImage* im = ImageAlloc(IMAGE_GREY, 4, 4, 0, 0, 2, nullptr, nullptr);
    // Once the engine stops, fills and fill-at-allocation are refused and the pixel stays 0; the
    // engine is restarted so the image can be filled and freed and TearDown's EngineTerm has an
    // engine to stop.
    EngineTerm();                                  // tables gone: nothing may draw
    EXPECT_EQ(ImageFillColor(im, &grey), 0);
    EXPECT_EQ(Pixels(im)[0], 0);
    EXPECT_EQ(ImageAlloc(IMAGE_GREY, 4, 4, 0, 0, 2, &grey, nullptr), nullptr);
    ASSERT_EQ(EngineInit(), 1);
    EXPECT_EQ(ImageFillColor(im, &grey), 1);
    ImageFree(im);
}

TEST_F(ImageTest, CallerBuffers)
{
    std::vector<uint8_t> buf(12 * 2, 0xAB);
    GfxImage* im = ImageCreate(IMAGE_RGB, 3, 2, 0, 0, buf.data());
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->storageKind, STORAGE_CALLER);
    EXPECT_EQ(ImagePixelAddress(im, 0, 0), buf.data());
    // Three RGB pixels take 9 bytes and the row 12, so pixel (2, 1) is 12 + 2 * 3 bytes in.
    EXPECT_EQ(ImagePixelAddress(im, 2, 1), buf.data() + 12 + 6);
    EXPECT_EQ(ImageAttachPixels(im, buf.data()), 0);   // already has storage
    ColorSpec c = ColorMakeRGB(9, 8, 7);
    ASSERT_EQ(ImageFillColor(im, &c), 1);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(buf[9], 0xAB);   // padding of a three-byte row is not written
    ImageFree(im);             // the caller's buffer is not freed
    EXPECT_EQ(buf[0], 7);

    // A bare header takes a caller buffer later: 20 bits need 3 bytes and rows are 4, so (17, 1)
    // is row 1 at 4 plus 17 / 8 = 2.
    GfxImage* h = ImageCreate(IMAGE_BITS, 20, 2, 0, 0, nullptr);
    std::vector<uint8_t> bits(8);
    ASSERT_EQ(ImageAttachPixels(h, bits.data()), 1);
    EXPECT_EQ(ImagePixelAddress(h, 17, 1), bits.data() + 4 + 2);
    ImageFree(h);
}

TEST_F(ImageTest, RowBytesSetter)
{
    std::vector<uint8_t> buf(64);
    GfxImage* im = ImageCreate(IMAGE_GREY, 5, 3, 0, 0, buf.data());
    // ImageSetRowBytes returns the previous row length (8 for 5 grey pixels) and sets the stride
    // in the image and its tile row alike, leaving byteSize as it was; pixel (1, 2) is then 2 * 20
    // + 1 = 41 bytes in.
    EXPECT_EQ(ImageSetRowBytes(im, 20), 8);
    EXPECT_EQ(im->rowBytes, 20);
    EXPECT_EQ(im->tileRows[0]->rowBytes, 20);
    EXPECT_EQ(im->byteSize, 24);   // unchanged
    EXPECT_EQ(ImagePixelAddress(im, 1, 2), buf.data() + 41);
    ImageFree(im);

    GfxImage* own = ImageAlloc(IMAGE_GREY, 5, 3, 0, 0, 2, nullptr, nullptr);
    // On the image's own 24-byte strip a stride is accepted only when 3 rows of it fit and it
    // covers the 5 pixel bytes: 5 and 8 pass, 9 * 3 = 27 and 4 do not; a refused call returns 0
    // and keeps the old stride.
    EXPECT_EQ(ImageSetRowBytes(own, 5), 8);
    EXPECT_EQ(ImageSetRowBytes(own, 8), 5);
    // A stride whose rows would run past the image's own strip is refused.
    EXPECT_EQ(ImageSetRowBytes(own, 9), 0);
    EXPECT_EQ(ImageSetRowBytes(own, 4), 0);
    EXPECT_EQ(own->rowBytes, 8);
    EXPECT_EQ(ImageSetRowBytes(own, -8), 0);
    GfxImage* alias = ImageAlias(own);
    EXPECT_EQ(ImageSetRowBytes(alias, 8), 0);   // aliases: not changed
    ImageFree(alias);
    ImageFree(own);
}

TEST_F(ImageTest, TiledImagesHaveNoPixelAddress)
{
    GfxImage* im = ImageCreate(IMAGE_GREY, 4, 4, 0, 0, nullptr);
    // storageKind is forced to tiled on a header so both calls can be seen to refuse tiled
    // storage.
    im->storageKind = STORAGE_TILED;
    EXPECT_EQ(ImagePixelAddress(im, 0, 0), nullptr);
    EXPECT_EQ(ImageSetRowBytes(im, 8), 0);
    ImageFree(im);
}

TEST_F(ImageTest, SizesThatDoNotFitAreRefused)
{
    // A size of 2^31 bytes or more is refused: 65536 by 32768 grey is exactly 2^31; negative
    // widths or heights are refused as well.
    struct { int type, w, h; } cases[] = {
        {IMAGE_RGB, 100000, 100000}, {IMAGE_CMYK, 40000, 20000}, {IMAGE_RGB, 0x7FFFFFFF, 1},
        {IMAGE_GREY, 65536, 32768}, {IMAGE_GREY, -1, 5}, {IMAGE_GREY, 5, -1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ImageCreate(c.type, c.w, c.h, 0, 0, nullptr), nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(ImageAlloc(c.type, c.w, c.h, 0, 0, 2, nullptr, nullptr), nullptr) << c.w << "x" << c.h;
    }
    // 65535 grey pixels round up to a 65536-byte row, so 32767 rows give 2,147,418,112 bytes, just
    // below 2^31.
    GfxImage* big = ImageCreate(IMAGE_GREY, 65535, 32767, 0, 0, nullptr);   // just under 2 GB
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->byteSize, 65536 * 32767);
    ImageFree(big);
}

TEST_F(ImageTest, AliasSharesStorage)
{
    GfxPalette* pal = GfxPaletteCreate(PALETTE_GREY, 0);
    GfxImage* grey = ImageAlloc(IMAGE_GREY, 6, 2, 1, 2, 2, nullptr, nullptr);
    grey->palette = pal;
    grey->flags |= IMAGE_PALETTE_BORROWED;
    // An alias shares the tile rows and pixels of its source, copies stride, size and resolution,
    // and keeps a borrowed palette on a grey image; freeing it leaves the source's storage alone.
    GfxImage* a = ImageAlias(grey);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->storageKind, STORAGE_ALIAS_STRIP);
    EXPECT_EQ(a->tileRows, grey->tileRows);
    EXPECT_EQ(Pixels(a), Pixels(grey));
    EXPECT_EQ(a->rowBytes, grey->rowBytes);
    EXPECT_EQ(a->byteSize, grey->byteSize);
    EXPECT_EQ(a->palette, pal);
    EXPECT_TRUE(a->flags & IMAGE_PALETTE_BORROWED);
    EXPECT_EQ(a->yResolution, 2);
    ImageFree(a);                 // frees nothing of the storage
    GfxImage* rgb = ImageAlloc(IMAGE_RGB, 2, 2, 0, 0, 2, nullptr, nullptr);
    rgb->palette = pal;
    rgb->flags |= IMAGE_PALETTE_BORROWED;
    GfxImage* b = ImageAlias(rgb);
    EXPECT_EQ(b->palette, nullptr);   // other types get no palette
    ImageFree(b);
    ImageFree(rgb);
    ImageFree(grey);
    GfxPaletteFree(pal);

    GfxImage* tiledLike = ImageCreate(IMAGE_GREY, 2, 2, 0, 0, nullptr);
    // The tiled kind is forced on a header and set back to caller before freeing, so ImageFree
    // treats it as a header with no tiles of its own.
    tiledLike->storageKind = STORAGE_TILED;
    GfxImage* t = ImageAlias(tiledLike);
    EXPECT_EQ(t->storageKind, STORAGE_ALIAS_TILED);
    ImageFree(t);
    tiledLike->storageKind = STORAGE_CALLER;
    ImageFree(tiledLike);
    EXPECT_EQ(ImageAlias(nullptr), nullptr);
}

// Fills only the pixel bytes with i * 7 + y * 13 + 1, so rows and bytes differ while padding stays
// zero from allocation; resolution 3 by 4 lets duplicates be checked for it.
GfxImage* PatternImage(int type, int w, int h)
{
    GfxImage* im = ImageAlloc(type, w, h, 3, 4, 2, nullptr, nullptr);
    if (!im) return nullptr;
    size_t used = (static_cast<size_t>(w) * im->bitsPerPixel + 7) / 8;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = ImagePixelAddress(im, 0, y);
        for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(i * 7 + y * 13 + 1);
    }
    return im;
}

// For every type the duplicate is a new strip with the same pixel bytes and resolution; an owned
// palette is copied entry by entry, three bytes each, and changing the duplicate or freeing the
// source leaves the other intact.
TEST_F(ImageTest, DuplicateEveryTypeIsIndependent)
{
    const int types[] = {IMAGE_RGB, IMAGE_LAB, IMAGE_CMYK, IMAGE_GREY, IMAGE_MASK, IMAGE_BITS, IMAGE_PAL8, IMAGE_PAL4};
    for (int type : types) {
        GfxImage* src = PatternImage(type, 13, 5);
        ASSERT_NE(src, nullptr);
        GfxImage* d = ImageDuplicate(src);
        ASSERT_NE(d, nullptr) << type;
        EXPECT_EQ(d->type, src->type);
        EXPECT_EQ(d->storageKind, STORAGE_STRIP);
        EXPECT_NE(Pixels(d), Pixels(src));
        EXPECT_EQ(d->xResolution, 3);
        for (int y = 0; y < 5; ++y) EXPECT_EQ(RowPixels(d, y), RowPixels(src, y)) << type << " row " << y;
        if (src->palette) {
            EXPECT_NE(d->palette, src->palette);   // owned palette: copied
            EXPECT_EQ(d->flags & IMAGE_PALETTE_BORROWED, 0);
            EXPECT_EQ(std::memcmp(d->palette->entries, src->palette->entries, 3 * src->palette->count), 0);
        }
        uint8_t before = Pixels(src)[0];
        Pixels(d)[0] ^= 0xFF;
        EXPECT_EQ(Pixels(src)[0], before);
        ImageFree(src);
        EXPECT_EQ(RowPixels(d, 4).size(), (13u * d->bitsPerPixel + 7) / 8);   // still alive
        ImageFree(d);
    }
}

TEST_F(ImageTest, DuplicateKeepsBorrowedPaletteShared)
{
    // The image was given the caller's palette, so its duplicate must share that palette instead
    // of copying it.
    GfxPalette* pal = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    GfxImage* src = ImageAllocPaletted(pal, 4, 4, 4, 1, 0, 0, 2, nullptr, nullptr);
    GfxImage* d = ImageDuplicate(src);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->palette, pal);
    EXPECT_TRUE(d->flags & IMAGE_PALETTE_BORROWED);
    ImageFree(d);
    ImageFree(src);
    GfxPaletteFree(pal);
}

TEST_F(ImageTest, DuplicateCopiesMasks)
{
    GfxImage* src = PatternImage(IMAGE_RGB, 8, 6);
    GfxImage* mask = PatternImage(IMAGE_MASK, 4, 3);
    GfxRect mr = {2, 4, 5, 2};
    // prev starts non-null so the check shows ImageSetMask overwrote it with the previous mask,
    // here none.
    GfxImage* prev = reinterpret_cast<GfxImage*>(1);
    GfxRect prevRect;
    ImageSetMask(&prev, &prevRect, src, mask, &mr);
    EXPECT_EQ(prev, nullptr);
    // With no previous mask the returned rectangle is the image bounds, top 6 - 1 = 5.
    EXPECT_EQ(prevRect.top, 5);   // the image bounds
    RunMask* rm = RunMaskCreate(8, 6);
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(ImageSetRunMask(src, rm), nullptr);
    src->runMaskRect.left = 1;

    GfxImage* d = ImageDuplicate(src);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->maskImage, nullptr);
    EXPECT_NE(d->maskImage, mask);
    EXPECT_EQ(RowPixels(d->maskImage, 2), RowPixels(mask, 2));
    EXPECT_TRUE(RectEqual(&d->maskRect, &mr));
    ASSERT_NE(d->runMask, nullptr);
    EXPECT_NE(d->runMask, rm);
    EXPECT_EQ(d->runMaskRect.left, 1);
    ASSERT_NE(d->runMask->rows, nullptr);
    // The run mask covers the 8 by 6 image, so row 5 is one run of length 8, and the copied runs
    // live at a different address.
    EXPECT_EQ(d->runMask->rows->lists[5].runs[0].length, 8);
    EXPECT_NE(d->runMask->rows->lists[5].runs, rm->rows->lists[5].runs);

    // After the source is gone the duplicate's run mask still answers for pixel (7, 5) and its
    // mask still has 4-byte rows.
    ImageFree(src);   // frees its mask and run mask; the duplicate's stay
    EXPECT_EQ(RunMaskStateAt(d->runMask->rows, 7, 5), 1);
    EXPECT_EQ(RowPixels(d->maskImage, 0).size(), 4u);
    ImageFree(d);
}

TEST_F(ImageTest, DuplicateOfWideStrideCallerBuffer)
{
    // A caller's buffer with rows wider than the natural row length.
    std::vector<uint8_t> buf(40 * 3);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i);
    GfxImage* src = ImageCreate(IMAGE_RGB, 3, 3, 0, 0, buf.data());
    ImageSetRowBytes(src, 40);
    GfxImage* d = ImageDuplicate(src);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rowBytes, 12);
    EXPECT_EQ(d->byteSize, 36);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(RowPixels(d, y), RowPixels(src, y)) << y;
        EXPECT_EQ(ImagePixelAddress(d, 0, y)[9], 0);   // padding cleared
    }
    ImageFree(d);
    ImageFree(src);
}

TEST_F(ImageTest, DuplicateFailuresLeaveNothing)
{
    GfxImage* src = PatternImage(IMAGE_PAL8, 5, 5);
    GfxImage* mask = PatternImage(IMAGE_MASK, 5, 5);
    ImageSetMask(nullptr, nullptr, src, mask, nullptr);
    ImageSetRunMask(src, RunMaskCreate(5, 5));
    size_t live = QHeapLiveBlocks();
    bool succeeded = false;
    // n counts up from 0 until the duplicate succeeds, so each allocation ImageDuplicate makes,
    // with palette, mask and run mask to copy, is failed in turn; after every failure the live
    // block count must be unchanged.
    for (long n = 0; n < 60 && !succeeded; ++n) {
        QHeapFailAfter(n, 0);
        GfxImage* d = ImageDuplicate(src);
        // Injection is switched off right after the call so ImageFree and the count check are not
        // affected.
        QHeapFailAfter(-1, 0);
        if (d) {
            succeeded = true;
            ImageFree(d);
        }
        ASSERT_EQ(QHeapLiveBlocks(), live) << "after failing allocation " << n;
    }
    EXPECT_TRUE(succeeded);
    ImageFree(src);
}

TEST_F(ImageTest, AllocFailuresLeaveNothing)
{
    ColorSpec c = ColorMakeRGB(1, 2, 3);
    for (int type : {IMAGE_RGB, IMAGE_PAL8, IMAGE_PAL4}) {
        bool ok = false;
        // Same pattern for ImageAlloc with a fill colour; PAL8 and PAL4 add the owned palette's
        // allocation to the steps that can fail.
        for (long n = 0; n < 20 && !ok; ++n) {
            QHeapFailAfter(n, 0);
            GfxImage* im = ImageAlloc(type, 7, 7, 0, 0, 2, &c, nullptr);
            QHeapFailAfter(-1, 0);
            if (im) {
                ok = true;
                ImageFree(im);
            }
            ASSERT_EQ(QHeapLiveBlocks(), baseline) << type << " fail at " << n;
        }
        EXPECT_TRUE(ok);
    }
}

TEST_F(ImageTest, CreateLikeAndAllocLike)
{
    GfxPalette* pal = GfxPaletteCreate(PALETTE_GREY, 0);
    GfxImage* p = ImageAllocPaletted(pal, 4, 4, 8, 1, 5, 6, 2, nullptr, nullptr);
    // CreateLike takes type, palette and resolution from its model with the new size and pixels of
    // its own; a borrowed palette stays shared.
    GfxImage* like = ImageCreateLike(p, 9, 2);
    ASSERT_NE(like, nullptr);
    EXPECT_EQ(like->type, IMAGE_PALETTE);
    EXPECT_EQ(like->width, 9);
    EXPECT_EQ(like->palette, pal);
    EXPECT_TRUE(like->flags & IMAGE_PALETTE_BORROWED);
    EXPECT_EQ(like->xResolution, 5);
    EXPECT_NE(Pixels(like), nullptr);
    ImageFree(like);
    // Images from ImageAllocLike are released with ImageFreeLike.
    GfxImage* scratch = ImageAllocLike(p, 3, 3);
    EXPECT_EQ(scratch->palette, pal);
    ImageFreeLike(scratch);
    ImageFree(p);

    GfxImage* g = ImageAlloc(IMAGE_GREY, 4, 4, 0, 0, 2, nullptr, nullptr);
    g->palette = pal;
    g->flags |= IMAGE_PALETTE_BORROWED;
    // A grey model's borrowed palette is kept in the copy; the CMYK model has none to pass on.
    GfxImage* gl = ImageCreateLike(g, 2, 2);
    EXPECT_EQ(gl->type, IMAGE_GREY);
    EXPECT_EQ(gl->palette, pal);
    EXPECT_TRUE(gl->flags & IMAGE_PALETTE_BORROWED);
    ImageFree(gl);
    ImageFree(g);
    GfxImage* c = ImageAlloc(IMAGE_CMYK, 4, 4, 0, 0, 2, nullptr, nullptr);
    GfxImage* cl = ImageAllocLike(c, 1, 1);
    EXPECT_EQ(cl->type, IMAGE_CMYK);
    EXPECT_EQ(cl->palette, nullptr);
    ImageFreeLike(cl);
    ImageFree(c);
    GfxPaletteFree(pal);
    EXPECT_EQ(ImageCreateLike(nullptr, 1, 1), nullptr);
    EXPECT_EQ(ImageFreeLike(nullptr), 0);
}

TEST_F(ImageTest, MaskSetters)
{
    GfxImage* im = ImageAlloc(IMAGE_GREY, 10, 8, 0, 0, 2, nullptr, nullptr);
    GfxImage* m = ImageAlloc(IMAGE_MASK, 4, 20, 0, 0, 2, nullptr, nullptr);
    ImageSetMask(nullptr, nullptr, im, m, nullptr);
    EXPECT_EQ(ImageGetMask(im), m);
    EXPECT_EQ(im->maskRect.top, 7);     // min(20, 8) - 1
    EXPECT_EQ(im->maskRect.right, 3);   // min(4, 10) - 1
    GfxImage* prev = nullptr;
    GfxRect prevRect;
    // Setting no mask hands the old one back through prev for the caller to free, and the mask
    // rectangle returns to the image bounds.
    ImageSetMask(&prev, &prevRect, im, nullptr, nullptr);
    EXPECT_EQ(prev, m);
    EXPECT_EQ(prevRect.right, 3);
    EXPECT_EQ(im->maskRect.right, 9);   // no mask: the image bounds
    EXPECT_EQ(im->maskRect.top, 7);
    ImageFree(prev);

    // A run mask wider than the image, 30 by 2, gets a rectangle clipped to the image width, right
    // 9, and its own 2 rows, top 1.
    RunMask* r1 = RunMaskCreate(30, 2);
    EXPECT_EQ(ImageSetRunMask(im, r1), nullptr);
    EXPECT_EQ(ImageGetRunMask(im), r1);
    EXPECT_EQ(im->runMaskRect.top, 1);
    EXPECT_EQ(im->runMaskRect.right, 9);
    // Setting null hands the run mask back, and the caller then frees it.
    EXPECT_EQ(ImageSetRunMask(im, nullptr), r1);
    RunMaskFree(r1);
    ImageFree(im);
    EXPECT_EQ(ImageGetMask(nullptr), nullptr);
    EXPECT_EQ(ImageFree(nullptr), 0);
}

TEST_F(ImageTest, FreePixelsLeavesHeader)
{
    GfxImage* im = ImageAlloc(IMAGE_GREY, 4, 4, 0, 0, 2, nullptr, nullptr);
    // ImageFreePixels drops the storage but keeps the header; a second call still returns 1, and
    // AllocImagePixels restores storage once but refuses an image that already has it.
    EXPECT_EQ(ImageFreePixels(im), 1);
    EXPECT_EQ(im->tileRows, nullptr);
    EXPECT_EQ(ImageFreePixels(im), 1);   // nothing left: harmless
    EXPECT_EQ(AllocImagePixels(im, 2, nullptr, nullptr), 1);
    EXPECT_EQ(AllocImagePixels(im, 2, nullptr, nullptr), 0);   // already has storage
    ImageFree(im);
}

}  // namespace
