// Merges and fills through the intermediate layouts of the format matrix.
#include <gtest/gtest.h>

#include "clrmain.h"
#include "context.h"
#include "engine.h"
#include "fill.h"
#include "formatmatrix.h"
#include "image.h"
#include "merge.h"
#include "palette.h"
#include "qheap.h"

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const int kTypes[FORMAT_COUNT] = {IMAGE_RGB, IMAGE_GREY, IMAGE_CMYK, IMAGE_BITS, IMAGE_PALETTE, IMAGE_LAB};

class ConvertMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(EngineInit(), 1);
        blocks_ = QHeapLiveBlocks();
        palette = GfxPaletteCreate(PALETTE_SIZED_A, 3);  // red, black, white
        ASSERT_NE(palette, nullptr);
        const uint8_t e[9] = {0, 0, 255, 0, 0, 0, 255, 255, 255};
        std::memcpy(palette->entries, e, 9);
    }
    void TearDown() override
    {
        GfxPaletteFree(palette);
        EXPECT_EQ(QHeapLiveBlocks(), blocks_) << "blocks left behind";
        EngineTerm();
    }
    GfxImage* Make(int format, int w, int h)
    {
        if (format == FORMAT_INDEX)
            return ImageAllocPaletted(palette, w, h, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        return ImageAlloc(kTypes[format], w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    }
    size_t blocks_ = 0;
    GfxPalette* palette = nullptr;
};

uint8_t* At(GfxImage* im, int x, int y)
{
    return im->tileRows[0]->data + y * im->rowBytes + (x * im->bitsPerPixel) / 8;
}

// A black or white pixel in the layout of each format.
Bytes BlackOrWhite(int format, bool white)
{
    const uint8_t v = white ? 255 : 0;
    switch (format) {
    case FORMAT_BGR:
    case FORMAT_LAB: return {v, v, v};
    case FORMAT_GREY: return {v};
    case FORMAT_INDEX: return {static_cast<uint8_t>(white ? 2 : 1)};
    case FORMAT_CMYK: {
        ColorSpec rgb = ColorMakeRGB(v, v, v), k;
        ColorConvert(&k, COLOR_MODEL_CMYK255, &rgb);
        return Bytes(k.c, k.c + 4);
    }
    default: return {static_cast<uint8_t>(white)};
    }
}

void Put(GfxImage* im, int format, int x, int y, const Bytes& px)
{
    if (format == FORMAT_BITS) {
        uint8_t* b = At(im, x, y);
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        *b = px[0] ? (*b | mask) : (*b & ~mask);
        return;
    }
    std::memcpy(At(im, x, y), px.data(), px.size());
}

Bytes Get(GfxImage* im, int format, int x, int y)
{
    if (format == FORMAT_BITS) return {static_cast<uint8_t>((*At(im, x, y) >> (7 - (x & 7))) & 1)};
    const uint8_t* p = At(im, x, y);
    return Bytes(p, p + im->bitsPerPixel / 8);
}

bool White(int x, int y)
{
    return ((x * 7 + y * 3) % 5) < 2;
}

// Black and white pixels keep their colour when merged between any two
// formats, at a place that puts one-bit pixels at an odd bit; the pixels
// around the merged area are left alone.
TEST_F(ConvertMergeTest, EveryPairOfFormatsCopiesBlackAndWhite)
{
    constexpr int W = 13, H = 3, DW = 20, DH = 5, DX = 3, DY = 1;
    for (int s = 0; s < FORMAT_COUNT; ++s)
        for (int d = 0; d < FORMAT_COUNT; ++d) {
            SCOPED_TRACE(testing::Message() << "formats " << s << " -> " << d);
            GfxImage* src = Make(s, W, H);
            GfxImage* dst = Make(d, DW, DH);
            ASSERT_TRUE(src && dst);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) Put(src, s, x, y, BlackOrWhite(s, White(x, y)));
            for (int y = 0; y < DH; ++y)
                for (int x = 0; x < DW; ++x) Put(dst, d, x, y, BlackOrWhite(d, (x + y) % 2));
            ASSERT_EQ(MergeImage(nullptr, dst, DX, DY, W, H, nullptr, src, 0, 0, W, H, nullptr, 0), 1);
            for (int y = 0; y < DH; ++y)
                for (int x = 0; x < DW; ++x) {
                    const bool inside = x >= DX && x < DX + W && y >= DY && y < DY + H;
                    const bool white = inside ? White(x - DX, y - DY) : (x + y) % 2;
                    ASSERT_EQ(Get(dst, d, x, y), BlackOrWhite(d, white)) << "pixel " << x << "," << y;
                }
            ImageFree(src);
            ImageFree(dst);
        }
}

// Worked values of single conversions through a merge.
TEST_F(ConvertMergeTest, ConvertsPixelValues)
{
    auto cmyk = [](int r, int g, int b) {
        ColorSpec rgb = ColorMakeRGB(r, g, b), k;
        ColorConvert(&k, COLOR_MODEL_CMYK255, &rgb);
        return Bytes(k.c, k.c + 4);
    };
    const struct { int from, to; Bytes in, out; } cases[] = {
        {FORMAT_BGR, FORMAT_GREY, {10, 20, 30}, {22}},
        {FORMAT_BGR, FORMAT_GREY, {255, 0, 0}, {25}},
        {FORMAT_GREY, FORMAT_BGR, {200}, {200, 200, 200}},
        {FORMAT_GREY, FORMAT_CMYK, {128}, cmyk(128, 128, 128)},
        {FORMAT_BGR, FORMAT_CMYK, {40, 80, 160}, cmyk(160, 80, 40)},
        // Merged in grey: (B + 6G + 3R) / 10 above 127 sets the bit.
        {FORMAT_BGR, FORMAT_BITS, {127, 128, 128}, {0}},   // grey 127
        {FORMAT_BGR, FORMAT_BITS, {5, 213, 0}, {1}},       // grey 128
        {FORMAT_GREY, FORMAT_BITS, {128}, {1}},
        {FORMAT_GREY, FORMAT_BITS, {127}, {0}},
        {FORMAT_BGR, FORMAT_INDEX, {10, 0, 240}, {0}},     // nearest: red
        {FORMAT_INDEX, FORMAT_BGR, {0}, {0, 0, 255}},
        {FORMAT_INDEX, FORMAT_GREY, {0}, {76}},
        {FORMAT_INDEX, FORMAT_BITS, {0}, {0}},
        {FORMAT_LAB, FORMAT_BGR, {50, 128, 140}, {50, 128, 140}},
        {FORMAT_BGR, FORMAT_LAB, {50, 128, 140}, {50, 128, 140}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "formats " << c.from << " -> " << c.to);
        GfxImage* src = Make(c.from, 1, 1);
        GfxImage* dst = Make(c.to, 1, 1);
        Put(src, c.from, 0, 0, c.in);
        ASSERT_EQ(MergeImage(nullptr, dst, 0, 0, 1, 1, nullptr, src, 0, 0, 1, 1, nullptr, 0), 1);
        EXPECT_EQ(Get(dst, c.to, 0, 0), c.out);
        ImageFree(src);
        ImageFree(dst);
    }
}

// Converting merges blend in the working layout: half opacity of white
// grey over black colour gives the mid colour; onto one bit it thresholds.
TEST_F(ConvertMergeTest, OpacityBlendsInTheWorkingLayout)
{
    GfxContext* gc = GcCreate();
    ASSERT_NE(gc, nullptr);
    GcSetOpacity(gc, 128);
    GfxImage* grey = Make(FORMAT_GREY, 4, 1);
    std::memset(At(grey, 0, 0), 255, 4);
    GfxImage* rgb = Make(FORMAT_BGR, 4, 1);  // black
    ASSERT_EQ(MergeImage(gc, rgb, 0, 0, 4, 1, nullptr, grey, 0, 0, 4, 1, nullptr, 0), 1);
    const Bytes mid = Get(rgb, FORMAT_BGR, 2, 0);
    EXPECT_EQ(mid[0], mid[1]);
    EXPECT_EQ(mid[1], mid[2]);
    EXPECT_GE(mid[0], 126);
    EXPECT_LE(mid[0], 129);
    // Palette onto the same palette with opacity converts through colour.
    GfxImage* a = Make(FORMAT_INDEX, 4, 1);
    GfxImage* b = Make(FORMAT_INDEX, 4, 1);
    std::memset(At(a, 0, 0), 2, 4);  // white
    std::memset(At(b, 0, 0), 1, 4);  // black
    GcSetOpacity(gc, 200);
    ASSERT_EQ(MergeImage(gc, b, 0, 0, 4, 1, nullptr, a, 0, 0, 4, 1, nullptr, 0), 1);
    EXPECT_EQ(Get(b, FORMAT_INDEX, 1, 0), Bytes{2});  // nearer white than black or red
    GcFree(gc);
    ImageFree(grey);
    ImageFree(rgb);
    ImageFree(a);
    ImageFree(b);
}

// Scaled merges of a source already in the working layout convert only the
// destination: colour enlarged onto a palette, grey onto one bit.
TEST_F(ConvertMergeTest, ScaledMergesOntoPaletteAndOneBit)
{
    GfxImage* rgb = Make(FORMAT_BGR, 2, 1);
    const uint8_t px[6] = {255, 255, 255, 0, 0, 250};  // white, near red
    std::memcpy(At(rgb, 0, 0), px, 6);
    GfxImage* pal = Make(FORMAT_INDEX, 6, 2);
    std::memset(At(pal, 0, 0), 1, static_cast<size_t>(pal->rowBytes) * 2);
    ASSERT_EQ(MergeImage(nullptr, pal, 1, 0, 4, 2, nullptr, rgb, 0, 0, 2, 1, nullptr, 0), 1);
    for (int y = 0; y < 2; ++y) EXPECT_EQ(Bytes(At(pal, 0, y), At(pal, 0, y) + 6), (Bytes{1, 2, 2, 0, 0, 1})) << y;
    GfxImage* grey = Make(FORMAT_GREY, 3, 1);
    const uint8_t g[3] = {200, 10, 128};
    std::memcpy(At(grey, 0, 0), g, 3);
    GfxImage* bits = Make(FORMAT_BITS, 16, 1);
    At(bits, 0, 0)[0] = 0x00;
    At(bits, 0, 0)[1] = 0xFF;
    ASSERT_EQ(MergeImage(nullptr, bits, 3, 0, 9, 1, nullptr, grey, 0, 0, 3, 1, nullptr, 0), 1);
    EXPECT_EQ(At(bits, 0, 0)[0], 0x1C);  // bits 3-5 white, 6-8 black
    EXPECT_EQ(At(bits, 0, 0)[1], 0x7F);  // 9-11 white, the rest kept
    ImageFree(rgb);
    ImageFree(pal);
    ImageFree(grey);
    ImageFree(bits);
}

// A scaled merge converts its source on the way: grey shrunk onto colour,
// nearest and smooth, gives the grey in every channel.
TEST_F(ConvertMergeTest, ScaledMergesConvertTheSource)
{
    GfxContext* gc = GcCreate();
    ASSERT_NE(gc, nullptr);
    GfxImage* grey = Make(FORMAT_GREY, 8, 8);
    GfxImage* rgb = Make(FORMAT_BGR, 4, 4);
    std::memset(At(grey, 0, 0), 90, static_cast<size_t>(grey->rowBytes) * 8);
    for (int smooth : {0, 1}) {
        GcSetResampleMode(gc, smooth ? 2 : 1);
        std::memset(At(rgb, 0, 0), 0, static_cast<size_t>(rgb->rowBytes) * 4);
        ASSERT_EQ(MergeImage(gc, rgb, 0, 0, 4, 4, nullptr, grey, 0, 0, 8, 8, nullptr, 0), 1) << smooth;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) ASSERT_EQ(Get(rgb, FORMAT_BGR, x, y), (Bytes{90, 90, 90})) << x << "," << y;
    }
    GcFree(gc);
    ImageFree(grey);
    ImageFree(rgb);
}

// A conversion the merge cannot make is reported, not passed off as done:
// grey onto CMYK merges in CMYK, which has no hue, saturation or value.
TEST_F(ConvertMergeTest, RefusedConversionsFail)
{
    GfxContext* gc = GcCreate();
    ASSERT_NE(gc, nullptr);
    GfxImage* grey = Make(FORMAT_GREY, 4, 2);
    GfxImage* cmyk = Make(FORMAT_CMYK, 4, 2);
    std::memset(At(grey, 0, 0), 90, static_cast<size_t>(grey->rowBytes) * 2);
    std::memset(At(cmyk, 0, 0), 0x5A, static_cast<size_t>(cmyk->rowBytes) * 2);
    for (int mode : {MergeHue, MergeSaturation, MergeValue})
        for (int opacity : {255, 128}) {
            GcSetOpacity(gc, static_cast<uint8_t>(opacity));
            EXPECT_EQ(MergeImage(gc, cmyk, 0, 0, 4, 2, nullptr, grey, 0, 0, 4, 2, nullptr, static_cast<uint32_t>(mode)), 0)
                << mode << " at " << opacity;
            EXPECT_EQ(MergeImage(gc, cmyk, 0, 0, 4, 2, nullptr, grey, 0, 0, 2, 1, nullptr, static_cast<uint32_t>(mode)), 0)
                << mode << " scaled at " << opacity;
        }
    for (int i = 0; i < cmyk->rowBytes * 2; ++i) ASSERT_EQ(At(cmyk, 0, 0)[i], 0x5A) << i;
    // Grey onto grey in the same modes has nothing to do and says so.
    GfxImage* g2 = Make(FORMAT_GREY, 4, 2);
    EXPECT_EQ(MergeImage(gc, g2, 0, 0, 4, 2, nullptr, grey, 0, 0, 4, 2, nullptr, MergeHue), 1);
    GcFree(gc);
    ImageFree(grey);
    ImageFree(cmyk);
    ImageFree(g2);
}

// A palette image has kernels for plain fills only: other modes fill in
// colour and each pixel is packed back to its nearest entry.
TEST_F(ConvertMergeTest, PaletteFillInOtherModesGoesThroughColour)
{
    ASSERT_EQ(SelectFillKernels(IMAGE_PALETTE, 8, MergeMaximum)[WeightNone], nullptr);
    GfxImage* im = Make(FORMAT_INDEX, 8, 2);
    const uint8_t row[8] = {1, 0, 1, 2, 0, 1, 1, 0};  // black, red, white
    for (int y = 0; y < 2; ++y) std::memcpy(At(im, 0, y), row, 8);
    const ColorSpec light = ColorMakeRGB(200, 200, 200);
    // Maximum with light grey: black becomes the grey, nearest white (2); red
    // becomes (255, 200, 200), nearest white; white stays.
    ASSERT_EQ(FillRect(nullptr, im, 2, 0, 5, 1, nullptr, nullptr, nullptr, nullptr, &light, MergeMaximum), 1);
    EXPECT_EQ(Bytes(At(im, 0, 0), At(im, 0, 0) + 8), (Bytes{1, 0, 2, 2, 2, 2, 2, 0}));
    EXPECT_EQ(Bytes(At(im, 0, 1), At(im, 0, 1) + 8), Bytes(row, row + 8));
    // Multiplying by black through a run fill: every entry becomes black.
    const ColorSpec black = ColorMakeRGB(0, 0, 0);
    RenderOps* ops = FillOpCreate(nullptr, im, 8, &black, MergeMultiply);
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(FillOpFillRun(ops, nullptr, 0, 1, 4), 1);
    FillOpFree(ops);
    EXPECT_EQ(Bytes(At(im, 0, 1), At(im, 0, 1) + 8), (Bytes{1, 1, 1, 1, 0, 1, 1, 0}));
    ImageFree(im);
}

}  // namespace
