/*
 * Converting merges, scaled and unscaled, against the kernels' reference
 * model.  The expected destination is built the long way: the source is
 * converted into the working layout pixel by pixel with the format matrix's
 * converter, resampled by a merge that converts nothing, merged pixel by
 * pixel by the reference model onto the unpacked destination pixel, and
 * packed back.  Both images lie over small tiles with canary bytes around
 * every tile block and after every row, so a merge that writes outside its
 * rows, or pixels outside its area, shows.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "gfx/core/context.h"
#include "gfx/core/engine.h"
#include "gfx/core/formatmatrix.h"
#include "gfx/core/gfxglobals.h"
#include "gfx/core/image.h"
#include "gfx/core/merge.h"
#include "gfx/core/palette.h"
#include "gfx/kernels/scalefetch.h"
#include "kernel_test_support.h"
#include "reference_model.h"
#include "transform_support.h"

using tt::TileGrid;
using Bytes = std::vector<uint8_t>;

namespace {

class ConvertMergeModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EngineInit());
        gc = GcCreate();
        ASSERT_NE(gc, nullptr);
        paletteA = GfxPaletteCreate(PALETTE_SIZED_A, 7);
        paletteB = GfxPaletteCreate(PALETTE_SIZED_A, 5);
        ASSERT_TRUE(paletteA && paletteB);
        std::mt19937 rng(5);
        for (int i = 0; i < 7 * 3; ++i) paletteA->entries[i] = static_cast<uint8_t>(rng());
        for (int i = 0; i < 5 * 3; ++i) paletteB->entries[i] = static_cast<uint8_t>(rng());
    }
    void TearDown() override
    {
        GfxPaletteFree(paletteA);
        GfxPaletteFree(paletteB);
        GcFree(gc);
        EngineTerm();
    }
    GfxContext* gc = nullptr;
    GfxPalette* paletteA = nullptr;
    GfxPalette* paletteB = nullptr;
};

int BitsOf(int type)
{
    switch (type) {
    case IMAGE_RGB:
    case IMAGE_LAB: return 24;
    case IMAGE_CMYK: return 32;
    case IMAGE_BITS: return 1;
    default: return 8;
    }
}

int BytesOf(int type) { return type == IMAGE_BITS ? 1 : BitsOf(type) / 8; }

// One pixel of a tiled image; a 1-bit pixel as 0 or 1.
Bytes Get(const TileGrid& g, int x, int y)
{
    if (g.image()->bitsPerPixel == 1) return {static_cast<uint8_t>(g.Bit(x, y))};
    const uint8_t* p = g.Pixel(x, y);
    return Bytes(p, p + g.pixelBytes());
}

void Set(TileGrid& g, int x, int y, const Bytes& v)
{
    if (g.image()->bitsPerPixel == 1)
        g.SetBit(x, y, v[0]);
    else
        memcpy(g.Pixel(x, y), v.data(), v.size());
}

uint8_t* StripPixel(GfxImage* im, int x, int y)
{
    return im->tileRows[0]->data + static_cast<intptr_t>(y) * im->rowBytes + x * (im->bitsPerPixel / 8);
}

// One pixel through a row converter.  A 1-bit pixel sits in bit 0 of a byte.
Bytes Convert1(FormatRowConverter f, GfxPalette* srcPalette, GfxPalette* dstPalette, const Bytes& in, int outBytes,
               bool oneBitIn, bool oneBitOut)
{
    uint8_t src[16] = {}, dst[16] = {};
    if (oneBitIn)
        src[0] = in[0] ? 0x80 : 0x00;
    else
        memcpy(src, in.data(), in.size());
    FormatRowState st = {0, srcPalette, 0, dstPalette};
    f(&st, 1, dst, src);
    if (oneBitOut) return {static_cast<uint8_t>(dst[0] >> 7)};
    return Bytes(dst, dst + outBytes);
}

// The model of one working-layout pixel merged by mode, weighting slot and weight.
Bytes Model(int workType, int mode, int slot, unsigned w, const Bytes& d, const Bytes& s)
{
    const bool p6 = GfxUsePentiumProTables() != 0;
    Bytes out(d.size());
    switch (workType) {
    case IMAGE_RGB: ref::Merge3(ref::Pixel3::Colour, mode, slot, p6, d.data(), s.data(), w, out.data()); break;
    case IMAGE_CMYK: ref::Merge4(mode, slot, p6, d.data(), s.data(), w, out.data()); break;
    default: out[0] = static_cast<uint8_t>(ref::Merge1(mode, slot, p6, d[0], s[0], w)); break;
    }
    return out;
}

struct Layout {
    int type;
    char palette;  // 'A', 'B' or 0
};

struct Case {
    const char* name;
    Layout src, dst;
    int sw, sh, dw, dh;  // source and destination rectangles
    int resample;        // 1 nearest, 2 smooth
    int mode, opacity;
    bool sourceMask;     // smooth: the source's mask image
};

const int kSrcW = 23, kSrcH = 11, kSrcX = 2, kSrcY = 1;
const int kDstW = 31, kDstH = 17, kDstX = 3, kDstY = 2;

class Runner {
public:
    Runner(GfxContext* gc, GfxPalette* a, GfxPalette* b) : gc_(gc), a_(a), b_(b) {}
    GfxPalette* PaletteOf(char p) { return p == 'A' ? a_ : p == 'B' ? b_ : nullptr; }

    void Run(const Case& c)
    {
        SCOPED_TRACE(c.name);
        // Both rectangles inside their images: nothing is clipped.
        ASSERT_TRUE(kSrcX + c.sw <= kSrcW && kSrcY + c.sh <= kSrcH && kDstX + c.dw <= kDstW && kDstY + c.dh <= kDstH);
        std::mt19937 rng(77);
        // Source and destination over small tiles, cut at odd places.
        TileGrid src(c.src.type, BitsOf(c.src.type), kSrcW, kSrcH, c.src.type == IMAGE_BITS ? 13 : 6, 4);
        TileGrid dst(c.dst.type, BitsOf(c.dst.type), kDstW, kDstH, c.dst.type == IMAGE_BITS ? 11 : 7, 5);
        src.image()->palette = PaletteOf(c.src.palette);
        dst.image()->palette = PaletteOf(c.dst.palette);
        FillLayout(src, rng);
        FillLayout(dst, rng);
        GfxImage* mask = nullptr;
        if (c.sourceMask) {
            // Zero, partial and full bytes, over the source rectangle shifted by one column.
            mask = ImageAlloc(IMAGE_MASK, kSrcW - 1, kSrcH, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
            ASSERT_NE(mask, nullptr);
            for (int y = 0; y < kSrcH; ++y)
                for (int x = 0; x < kSrcW - 1; ++x) {
                    const unsigned r = rng() % 4;
                    *StripPixel(mask, x, y) = static_cast<uint8_t>(r == 0 ? 0 : r == 1 ? 255 : rng());
                }
            src.image()->maskImage = mask;
            src.image()->maskRect = GfxRect{1, kSrcH - 1, kSrcW - 1, 0};
        }

        const int sf = FormatIndexOf(src.image()), df = FormatIndexOf(dst.image());
        const FormatCell& cell = FormatMatrix[sf][df];
        const int work = cell.intermediateType;
        const int wb = BytesOf(work);

        // The source in the working layout.
        GfxImage* ws = ImageAlloc(work, kSrcW, kSrcH, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_NE(ws, nullptr);
        for (int y = 0; y < kSrcH; ++y)
            for (int x = 0; x < kSrcW; ++x) {
                Bytes p = Get(src, x, y);
                if (cell.convertSource)
                    p = Convert1(cell.convertSource, src.image()->palette, nullptr, p, wb, c.src.type == IMAGE_BITS, false);
                memcpy(StripPixel(ws, x, y), p.data(), static_cast<size_t>(wb));
            }
        if (mask) {
            ws->maskImage = mask;
            ws->maskRect = src.image()->maskRect;
        }
        // Resampled (or cut out) by a merge that converts nothing, twice over
        // different backgrounds: a pixel the smooth masked merge leaves alone
        // differs.  A nearest merge weighs by the mask scaled alike.
        GcSetResampleMode(gc_, c.resample);
        GcSetOpacity(gc_, 255);
        GfxImage* r0 = ImageAlloc(work, c.dw, c.dh, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        GfxImage* r1 = ImageAlloc(work, c.dw, c.dh, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        GfxImage* weights = ImageAlloc(IMAGE_MASK, c.dw, c.dh, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        ASSERT_TRUE(r0 && r1 && weights);
        memset(r0->tileRows[0]->data, 0, static_cast<size_t>(r0->byteSize));
        memset(r1->tileRows[0]->data, 255, static_cast<size_t>(r1->byteSize));
        memset(weights->tileRows[0]->data, 255, static_cast<size_t>(weights->byteSize));
        const uint32_t maskFlag = mask ? MERGE_USE_SRC_MASK : 0;
        const bool weighsByMask = mask && c.resample != 2;
        const uint32_t refFlag = weighsByMask ? 0 : maskFlag;
        ASSERT_EQ(MergeImage(gc_, r0, 0, 0, c.dw, c.dh, nullptr, ws, kSrcX, kSrcY, c.sw, c.sh, nullptr, refFlag), 1);
        ASSERT_EQ(MergeImage(gc_, r1, 0, 0, c.dw, c.dh, nullptr, ws, kSrcX, kSrcY, c.sw, c.sh, nullptr, refFlag), 1);
        if (weighsByMask) {
            const GfxRect& mr = src.image()->maskRect;
            ASSERT_EQ(MergeImage(nullptr, weights, 0, 0, c.dw, c.dh, nullptr, mask, kSrcX - mr.left, kSrcY - mr.bottom, c.sw,
                                 c.sh, nullptr, 0),
                      1);
        }

        // The expected destination: unpack, model, pack.
        TileGrid want(dst);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                const int X = kDstX + x, Y = kDstY + y;
                Bytes d = Get(dst, X, Y);
                const bool oneBit = c.dst.type == IMAGE_BITS;
                if (cell.unpackDestination)
                    d = Convert1(cell.unpackDestination, dst.image()->palette, nullptr, d, wb, oneBit, false);
                const Bytes s0(StripPixel(r0, x, y), StripPixel(r0, x, y) + wb);
                const Bytes s1(StripPixel(r1, x, y), StripPixel(r1, x, y) + wb);
                const unsigned a = *StripPixel(weights, x, y);
                if (a == 0) continue;  // a masked-out pixel is never visited
                // Weight rows only from the nearest merge's scaled mask (slots 1 and 4).
                const int slot = weighsByMask ? (c.opacity == 255 ? 1 : 4) : (c.opacity == 255 ? 0 : 2);
                const unsigned w = ref::WeightOf(slot, a, 0, static_cast<unsigned>(c.opacity));
                Bytes out = s0 == s1 ? Model(work, c.mode, slot, w, d, s0) : d;
                if (cell.packDestination)
                    out = Convert1(cell.packDestination, nullptr, dst.image()->palette, out, BytesOf(c.dst.type), false,
                                   oneBit);
                Set(want, X, Y, out);
            }

        GcSetOpacity(gc_, static_cast<uint8_t>(c.opacity));
        EXPECT_EQ(MergeImage(gc_, dst.image(), kDstX, kDstY, c.dw, c.dh, nullptr, src.image(), kSrcX, kSrcY, c.sw, c.sh,
                             nullptr, static_cast<uint32_t>(c.mode) | maskFlag),
                  1);
        const Bytes got = dst.Storage(), expected = want.Storage();
        EXPECT_TRUE(got == expected) << FirstDifference(dst, want);

        src.image()->maskImage = nullptr;
        ws->maskImage = nullptr;
        ImageFree(mask);
        ImageFree(ws);
        ImageFree(r0);
        ImageFree(r1);
        ImageFree(weights);
    }

private:
    static void FillLayout(TileGrid& g, std::mt19937& rng)
    {
        g.FillRandom(rng);
        if (g.image()->type != IMAGE_PALETTE) return;
        const int count = g.image()->palette->count;
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x) *g.Pixel(x, y) = static_cast<uint8_t>(rng() % count);
    }
    static std::string FirstDifference(const TileGrid& got, const TileGrid& want)
    {
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                if (Get(got, x, y) != Get(want, x, y)) {
                    std::string s = "first pixel that differs: " + std::to_string(x) + "," + std::to_string(y) + " got";
                    for (uint8_t b : Get(got, x, y)) s += " " + std::to_string(b);
                    s += " want";
                    for (uint8_t b : Get(want, x, y)) s += " " + std::to_string(b);
                    return s;
                }
        return "every pixel agrees: bytes outside the rows differ";
    }
    GfxContext* gc_;
    GfxPalette* a_;
    GfxPalette* b_;
};

const Layout kGrey = {IMAGE_GREY, 0}, kRgb = {IMAGE_RGB, 0}, kCmyk = {IMAGE_CMYK, 0}, kBits = {IMAGE_BITS, 0},
             kLab = {IMAGE_LAB, 0}, kPalA = {IMAGE_PALETTE, 'A'}, kPalB = {IMAGE_PALETTE, 'B'};

// Scaled merges whose source is converted on the way: the nearest stepper
// through the converted span, the smooth steppers through the work row.
TEST_F(ConvertMergeModel, ScaledMergesConvertTheSource)
{
    Runner run(gc, paletteA, paletteB);
    const Case cases[] = {
        {"grey onto colour, nearest, shrinking", kGrey, kRgb, 19, 9, 11, 6, 1, MergeNormal, 255, false},
        {"grey onto colour, smooth, growing, multiply at 128", kGrey, kRgb, 7, 4, 17, 13, 2, MergeMultiply, 128, false},
        {"grey onto colour, smooth, shrinking", kGrey, kRgb, 20, 10, 9, 4, 2, MergeNormal, 255, false},
        {"palette onto colour, nearest", kPalA, kRgb, 9, 5, 20, 12, 1, MergeNormal, 255, false},
        {"palette onto another palette, smooth", kPalA, kPalB, 13, 7, 25, 14, 2, MergeNormal, 255, false},
        {"palette onto its own palette, smooth", kPalA, kPalA, 20, 9, 8, 15, 2, MergeNormal, 255, false},
        {"palette onto grey, smooth", kPalB, kGrey, 17, 10, 9, 15, 2, MergeNormal, 255, false},
        {"colour onto grey, smooth, maximum", kRgb, kGrey, 15, 8, 22, 5, 2, MergeMaximum, 255, false},
        {"CMYK onto colour, nearest, difference", kCmyk, kRgb, 12, 9, 25, 3, 1, MergeDifference, 255, false},
        {"CMYK onto grey, smooth at 200", kCmyk, kGrey, 21, 10, 10, 14, 2, MergeNormal, 200, false},
        {"grey onto CMYK, nearest, add", kGrey, kCmyk, 8, 8, 27, 11, 1, MergeAdd, 255, false},
        {"grey onto CMYK, smooth", kGrey, kCmyk, 19, 6, 6, 13, 2, MergeXor, 255, false},
        {"one bit onto grey, nearest", kBits, kGrey, 17, 10, 26, 7, 1, MergeNormal, 255, false},
        {"one bit onto colour, smooth", kBits, kRgb, 18, 9, 7, 12, 2, MergeNormal, 255, false},
        {"one bit onto a palette, nearest", kBits, kPalB, 10, 10, 23, 9, 1, MergeNormal, 255, false},
        {"L*a*b* onto CMYK, nearest, invert", kLab, kCmyk, 11, 6, 24, 15, 1, MergeInvert, 255, false},
        {"one bit onto colour, smooth, invert", kBits, kRgb, 9, 9, 20, 4, 2, MergeInvert, 255, false},
        {"L*a*b* onto grey, smooth, copy inverted", kLab, kGrey, 16, 9, 12, 12, 2, MergeCopyInverted, 255, false},
        {"colour onto one bit, smooth", kRgb, kBits, 12, 7, 26, 13, 2, MergeNormal, 255, false},
        {"palette onto one bit, nearest, subtract", kPalA, kBits, 21, 10, 14, 9, 1, MergeSubtract, 255, false},
    };
    for (const Case& c : cases) run.Run(c);
}

// Merges through the source's mask image: smooth ones change only covered
// pixels and pack a converting destination back; nearest ones weigh by the
// mask scaled alike.
TEST_F(ConvertMergeModel, MaskedMergesConvertAndPack)
{
    Runner run(gc, paletteA, paletteB);
    const Case cases[] = {
        {"grey with a mask onto colour, growing", kGrey, kRgb, 6, 5, 19, 14, 2, MergeNormal, 255, true},
        {"colour with a mask onto CMYK, shrinking", kRgb, kCmyk, 20, 10, 9, 6, 2, MergeNormal, 255, true},
        {"colour with a mask onto CMYK, growing at 128", kRgb, kCmyk, 7, 6, 20, 15, 2, MergeNormal, 128, true},
        {"palette with a mask onto a palette", kPalA, kPalB, 9, 8, 21, 12, 2, MergeNormal, 255, true},
        {"CMYK with a mask onto grey", kCmyk, kGrey, 17, 9, 11, 5, 2, MergeMultiply, 255, true},
        {"colour with a mask onto CMYK, nearest", kRgb, kCmyk, 15, 9, 25, 13, 1, MergeNormal, 255, true},
        {"grey with a mask onto colour, nearest at 90", kGrey, kRgb, 8, 7, 19, 11, 1, MergeAdd, 90, true},
    };
    for (const Case& c : cases) run.Run(c);
}

// Unscaled converting merges read the source span by span, converted tile
// by tile.
TEST_F(ConvertMergeModel, UnscaledMergesConvertSpanBySpan)
{
    Runner run(gc, paletteA, paletteB);
    const Case cases[] = {
        {"grey onto colour, multiply at 128", kGrey, kRgb, 19, 9, 19, 9, 0, MergeMultiply, 128, false},
        {"one bit onto a palette", kBits, kPalA, 20, 10, 20, 10, 0, MergeNormal, 255, false},
        {"CMYK onto L*a*b*, xor", kCmyk, kLab, 14, 7, 14, 7, 0, MergeXor, 255, false},
        {"palette onto one bit", kPalB, kBits, 21, 10, 21, 10, 0, MergeNormal, 255, false},
        {"L*a*b* onto CMYK, invert", kLab, kCmyk, 9, 9, 9, 9, 0, MergeInvert, 255, false},
    };
    for (const Case& c : cases) run.Run(c);
}

// The span fetch clamps to the source, walks its tiles, and fails on an
// empty span or a row outside the source.
TEST_F(ConvertMergeModel, FetchRowSpanConvertsAcrossTiles)
{
    TileGrid src(IMAGE_BITS, 1, 13, 2, 5, 2);
    for (int x = 0; x < 13; ++x) src.SetBit(x, 1, (x * 5) % 3 == 0);
    ImageMergeOp m;
    memset(&m, 0, sizeof m);
    m.source = src.image();
    m.scaled = 1;
    m.workType = IMAGE_RGB;
    m.converting = 1;
    m.convertSource = FormatBitsToBgr;
    kt::Guarded row(13 * 4);
    memset(row.data(), 0x11, row.size());
    m.convertRow = row.data();
    ASSERT_EQ(FetchRowSpan(&m, 1, -3, 40), 1);
    for (int x = 0; x < 13; ++x) {
        const uint8_t v = (x * 5) % 3 == 0 ? 255 : 0;
        EXPECT_EQ(Bytes(row.data() + 3 * x, row.data() + 3 * x + 3), Bytes(3, v)) << x;
    }
    EXPECT_EQ(row[39], 0x11);
    EXPECT_TRUE(row.CanariesIntact());
    // From the middle of a tile: pixel 7 comes first.
    ASSERT_EQ(FetchRowSpan(&m, 1, 7, 8), 1);
    EXPECT_EQ(row[0], (7 * 5) % 3 == 0 ? 255 : 0);
    EXPECT_EQ(row[3], (8 * 5) % 3 == 0 ? 255 : 0);
    EXPECT_EQ(FetchRowSpan(&m, 1, 13, 20), 0);
    EXPECT_EQ(FetchRowSpan(&m, 2, 0, 3), 0);
    EXPECT_EQ(FetchRowSpan(&m, -1, 0, 3), 0);
    m.convertSource = nullptr;
    EXPECT_EQ(FetchRowSpan(&m, 1, 0, 3), 0);
    EXPECT_TRUE(row.CanariesIntact());
}

}  // namespace
