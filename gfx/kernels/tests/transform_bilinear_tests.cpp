/*
 * Bilinear scanline kernels (3-byte, 4-byte, grey and palette): worked
 * interior and edge values, source masks, palettes without an inverse map,
 * and a seeded differential run against the reference model over tiled
 * sources, masks and destinations.
 */
#include <gtest/gtest.h>

#include <math.h>

#include "gfx/core/invmap.h"
#include "transform_support.h"

using namespace tt;

namespace {

constexpr int32_t Q = 16384;

// Pairs a generic kernel, which takes any divisor h, with its Q14 twin. The palette family
// compares 3 channels because its values are palette entries, not index bytes.
struct Family {
    const char* name;
    int type, bits, channels;
    bool palette;
    TransformKernel generic, q14;
};

const Family kFamilies[] = {
    {"32", IMAGE_CMYK, 32, 4, false, TransformBilinear32, TransformBilinear32Q14},
    {"24", IMAGE_RGB, 24, 3, false, TransformBilinear24, TransformBilinear24Q14},
    {"8", IMAGE_GREY, 8, 1, false, TransformBilinear8, TransformBilinear8Q14},
    {"pal8", IMAGE_PALETTE, 8, 3, true, TransformBilinearPal8, TransformBilinearPal8Q14},
};

/* Channel k of source pixel (x, y) as the kernels see it. */
int Value(const TileGrid& src, const Family& f, int x, int y, int k)
{
    const uint8_t* p = src.Pixel(x, y);
    // A palette pixel's byte indexes entries at 3 bytes per entry, so channel k is entries[index *
    // 3 + k].
    return f.palette ? src.image()->palette->entries[p[0] * 3 + k] : p[k];
}

/* What the kernel stores for an interpolated colour. */
void Expect(const TileGrid& dst, const TileGrid& src, const Family& f, int x, const int* values,
            const char* what)
{
    if (f.palette) {
        GfxPalette* pal = src.image()->palette;
        // A palette destination holds the index the inverse map finds for the expected colour,
        // with the channel values passed in reverse order.
        const int idx = InverseMapLookup(pal->inverseMap, static_cast<uint8_t>(values[2]),
                                         static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[0]),
                                         pal->entries);
        EXPECT_EQ(dst.Pixel(x, 0)[0], idx) << f.name << " " << what;
    } else {
        for (int k = 0; k < f.channels; ++k) EXPECT_EQ(dst.Pixel(x, 0)[k], values[k]) << f.name << " " << what << " k" << k;
    }
}

class BilinearFixture : public ::testing::Test {
protected:
    // The fixed seed makes every random source, span and trial reproducible.
    std::mt19937 rng{42};
    PaletteHolder pal{256, rng};
    TileGrid Source(const Family& f, int w, int h, int tw, int th)
    {
        TileGrid g(f.type, f.bits, w, h, tw, th);
        g.FillRandom(rng);
        if (f.palette) g.image()->palette = pal.palette;
        return g;
    }
};

TEST_F(BilinearFixture, InteriorWorkedValues)
{
    for (const Family& f : kFamilies) {
        const TileGrid src = Source(f, 6, 5, 6, 5);
        for (TransformKernel kernel : {f.generic, f.q14}) {
            TileGrid dst(f.type, f.bits, 4, 1, 4, 1);
            // x0: fu = fv = 0 at (2, 1); x1: fu = h/2 at (2, 1); x2: -h/4 in x
            // behaves as +h/4 at column 0; x3: fv = h/4 at (3, 2).
            CallKernel(kernel, dst, 0, src.image(), Span{0, 0, 0, 2 * Q, Q, 0, 0, Q});
            CallKernel(kernel, dst, 0, src.image(), Span{0, 1, 1, 2 * Q + Q / 2, Q, 0, 0, Q});
            // u = -Q/4 is expected to blend columns 0 and 1 of row 2 as if fu were +h/4, weighting
            // them 3/4 and 1/4.
            CallKernel(kernel, dst, 0, src.image(), Span{0, 2, 2, -Q / 4, 2 * Q, 0, 0, Q});
            CallKernel(kernel, dst, 0, src.image(), Span{0, 3, 3, 3 * Q, 2 * Q + Q / 4, 0, 0, Q});
            int v[4][4];
            for (int k = 0; k < f.channels; ++k) {
                v[0][k] = Value(src, f, 2, 1, k);
                v[1][k] = (Value(src, f, 2, 1, k) + Value(src, f, 3, 1, k)) / 2;
                const int c0 = Value(src, f, 0, 2, k);
                const int c1 = Value(src, f, 1, 2, k);
                v[2][k] = ((Q - Q / 4) * c0 + Q / 4 * c1) / Q;
                // u = 3Q has fu = 0, so only the column-3 pair counts: rows 2 and 3 weighted 3/4
                // and 1/4 by fv = h/4.
                v[3][k] = ((Q - Q / 4) * Value(src, f, 3, 2, k) + Q / 4 * Value(src, f, 3, 3, k)) / Q;
            }
            Expect(dst, src, f, 0, v[0], "fu=fv=0");
            Expect(dst, src, f, 1, v[1], "fu=h/2");
            Expect(dst, src, f, 2, v[2], "-h/4");
            Expect(dst, src, f, 3, v[3], "fv=h/4");
        }
    }
}

TEST_F(BilinearFixture, PixelLeftOfTheSourceTakesItsRightNeighbours)
{
    for (const Family& f : kFamilies) {
        const TileGrid src = Source(f, 4, 4, 4, 4);
        TileGrid dst(f.type, f.bits, 3, 1, 3, 1);
        const int32_t fv = Q / 3, fu = Q / 5;
        // u = -1 with fu > 0: ((h - fv) P10 + fv P11) / h, one truncation.
        CallKernel(f.q14, dst, 0, src.image(), Span{0, 0, 0, -Q - fu, Q + fv, 0, 0, Q});
        // u = -1, fu = 0: every weight 0, the byte of P11 (the last included).
        CallKernel(f.q14, dst, 0, src.image(), Span{0, 1, 1, -Q, Q + fv, 0, 0, Q});
        // Past the footprint (u = -2): not written.
        CallKernel(f.q14, dst, 0, src.image(), Span{0, 2, 2, -2 * Q - 1, Q, 0, 0, Q});
        int a[4], b[4];
        for (int k = 0; k < f.channels; ++k) {
            // The weights are in double so the weighted sum is divided exactly before the one
            // truncation the kernel makes.
            const double w10 = double(fu) * (Q - fv), w11 = double(fu) * fv;
            a[k] = static_cast<int>((Value(src, f, 0, 1, k) * w10 + Value(src, f, 0, 2, k) * w11) / (w10 + w11));
            b[k] = Value(src, f, 0, 2, k);
        }
        Expect(dst, src, f, 0, a, "u=-1");
        Expect(dst, src, f, 1, b, "u=-1 fu=0");
        // The span at x2 lies outside the footprint, so every byte of that destination pixel must
        // still hold kCanary.
        for (int k = 0; k < dst.pixelBytes(); ++k) EXPECT_EQ(dst.Pixel(2, 0)[k], kCanary) << f.name;
    }
}

TEST_F(BilinearFixture, BlockAcrossSourceTilesTakesTheEdgeRule)
{
    // P00 in a tile's right column: one truncation of the exact weighted mean
    // instead of three; the two differ for some inputs.
    const Family& f = kFamilies[2];
    int differ = 0;
    for (int trial = 0; trial < 200; ++trial) {
        TileGrid src = Source(f, 8, 4, 4, 4);
        TileGrid dst(f.type, f.bits, 1, 1, 1, 1);
        // fu and fv lie in 1..Q-1, so all four weights are non-zero and u = 3Q + fu puts P00 in
        // column 3 of one 4-wide tile and P10 in the next.
        const int32_t fu = 1 + static_cast<int32_t>(rng() % (Q - 1)), fv = 1 + static_cast<int32_t>(rng() % (Q - 1));
        CallKernel(f.q14, dst, 0, src.image(), Span{0, 0, 0, 3 * Q + fu, Q + fv, 0, 0, Q});
        const double p00 = src.Pixel(3, 1)[0], p10 = src.Pixel(4, 1)[0], p01 = src.Pixel(3, 2)[0], p11 = src.Pixel(4, 2)[0];
        const double w00 = double(Q - fu) * (Q - fv), w10 = double(fu) * (Q - fv), w01 = double(Q - fu) * fv, w11 = double(fu) * fv;
        const int edge = static_cast<int>((p00 * w00 + p10 * w10 + p01 * w01 + p11 * w11) / (w00 + w10 + w01 + w11));
        ASSERT_EQ(dst.Pixel(0, 0)[0], edge);
        const int c0 = ((Q - fv) * int(p00) + fv * int(p01)) / Q, c1 = ((Q - fv) * int(p10) + fv * int(p11)) / Q;
        // Counts trials where the separable, three-truncation result differs from the edge rule.
        // At least one must differ, or the assert above would not show which rule ran.
        differ += ((Q - fu) * c0 + fu * c1) / Q != edge;
    }
    EXPECT_GT(differ, 0);
}

TEST_F(BilinearFixture, MaskedCandidatesAndTheFallback)
{
    for (const Family& f : kFamilies) {
        TileGrid src = Source(f, 6, 6, 6, 6);
        TileGrid mask(IMAGE_MASK, 8, 6, 6, 6, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) mask.Pixel(x, y)[0] = 255;
        src.image()->maskImage = mask.image();
        src.image()->maskRect = GfxRect{0, 5, 5, 0};
        TileGrid dst(f.type, f.bits, 3, 1, 3, 1);
        // x0: all four of (2,2)'s block masked out -> P00's own value.
        for (int y = 2; y <= 3; ++y)
            for (int x = 2; x <= 3; ++x) mask.Pixel(x, y)[0] = 0;
        CallKernel(f.q14, dst, 0, src.image(), Span{0, 0, 0, 2 * Q + Q / 3, 2 * Q + Q / 5, 0, 0, Q});
        // x1: P00 (1,4) masked out and fu = fv = 0: every included weight 0 -> P00.
        mask.Pixel(1, 4)[0] = 0;
        CallKernel(f.q14, dst, 0, src.image(), Span{0, 1, 1, Q, 4 * Q, 0, 0, Q});
        // x2: only P10 of (0, 0) is masked out: the others renormalised.
        mask.Pixel(1, 0)[0] = 0;
        const int32_t fu = Q / 4, fv = Q / 2;
        CallKernel(f.q14, dst, 0, src.image(), Span{0, 2, 2, fu, fv, 0, 0, Q});
        int a[4], b[4], c[4];
        for (int k = 0; k < f.channels; ++k) {
            a[k] = Value(src, f, 2, 2, k);
            b[k] = Value(src, f, 1, 4, k);
            const double w00 = double(Q - fu) * (Q - fv), w01 = double(Q - fu) * fv, w11 = double(fu) * fv;
            c[k] = static_cast<int>((Value(src, f, 0, 0, k) * w00 + Value(src, f, 0, 1, k) * w01 +
                                     Value(src, f, 1, 1, k) * w11) / (w00 + w01 + w11));
        }
        Expect(dst, src, f, 0, a, "all masked");
        Expect(dst, src, f, 1, b, "P00 masked, fu=fv=0");
        Expect(dst, src, f, 2, c, "P10 masked");
    }
}

TEST_F(BilinearFixture, PaletteWithoutInverseMapOrPaletteWritesNothing)
{
    std::mt19937 r(3);
    PaletteHolder bare(256, r, false);
    const Family& f = kFamilies[3];
    TileGrid src = Source(f, 5, 5, 5, 5);
    TileGrid dst(f.type, f.bits, 8, 1, 4, 1);
    const auto before = dst.Storage();
    src.image()->palette = bare.palette;
    // The palette holder is built with false, and the kernel writes nothing. With the palette then
    // set to null, the generic kernel writes nothing either. The storage is compared byte for
    // byte.
    CallKernel(f.q14, dst, 0, src.image(), Span{0, 0, 7, Q / 3, Q, Q / 2, 0, Q});
    src.image()->palette = nullptr;
    CallKernel(f.generic, dst, 0, src.image(), Span{0, 0, 7, Q / 3, Q, Q / 2, 0, Q});
    EXPECT_EQ(dst.Storage(), before);
}

TEST_F(BilinearFixture, PaletteIndicesPastTheEntryCountReadBlack)
{
    std::mt19937 r(5);
    PaletteHolder small(4, r);
    // Only entries 0 to 3 exist, each set to 200. Index 250 reads as 0, so at fu = h/2 each
    // channel is (200 + 0) / 2 = 100.
    for (int i = 0; i < 12; ++i) small.palette->entries[i] = 200;
    const Family& f = kFamilies[3];
    TileGrid src(f.type, f.bits, 2, 2, 2, 2);
    src.image()->palette = small.palette;
    src.Pixel(0, 0)[0] = 1;
    src.Pixel(1, 0)[0] = 250;  // no such entry
    src.Pixel(0, 1)[0] = 1;
    src.Pixel(1, 1)[0] = 250;
    TileGrid dst(f.type, f.bits, 1, 1, 1, 1);
    CallKernel(f.q14, dst, 0, src.image(), Span{0, 0, 0, Q / 2, 0, 0, 0, Q});
    const int expected = InverseMapLookup(small.palette->inverseMap, 100, 100, 100, small.palette->entries);
    EXPECT_EQ(dst.Pixel(0, 0)[0], expected);
}

/* Random spans over tiled sources, optional masks and tiled destinations
   against the model; the Q14 member must equal its twin at 16384. */
TEST_F(BilinearFixture, MatchesReferenceModelOnRandomSpans)
{
    // Every lock a kernel call takes must be released by the time it returns, checked after each
    // call.
    LockCounter counter;
    // Q appears three times in eight, so Q14 twins run often. The other divisors include 1 and
    // values that are not powers of two.
    const int32_t divisors[] = {Q, Q, Q, 1, 3, 256, 1000, 65536};
    for (int iter = 0; iter < 3000; ++iter) {
        const Family& f = kFamilies[iter % 4];
        const int sw = 1 + static_cast<int>(rng() % 16), sh = 1 + static_cast<int>(rng() % 16);
        TileGrid src = Source(f, sw, sh, 1 + static_cast<int>(rng() % 7), 1 + static_cast<int>(rng() % 7));
        std::unique_ptr<TileGrid> mask;
        GfxRect maskRect = {0, sh - 1, sw - 1, 0};
        if (rng() % 3 == 0) {
            // The mask may start up to 2 pixels left of or below the source and be up to 3 larger,
            // so it can cover the source partly or beyond its edges. About a third of mask pixels
            // are 0.
            const int ml = static_cast<int>(rng() % (sw + 2)) - 2, mb = static_cast<int>(rng() % (sh + 2)) - 2;
            const int mw = 1 + static_cast<int>(rng() % (sw + 3)), mh = 1 + static_cast<int>(rng() % (sh + 3));
            mask.reset(new TileGrid(IMAGE_MASK, 8, mw, mh, 1 + static_cast<int>(rng() % 6), 1 + static_cast<int>(rng() % 6)));
            for (int y = 0; y < mh; ++y)
                for (int x = 0; x < mw; ++x) mask->Pixel(x, y)[0] = rng() % 3 ? static_cast<uint8_t>(1 + rng() % 255) : 0;
            maskRect = GfxRect{ml, mb + mh - 1, ml + mw - 1, mb};
            src.image()->maskImage = mask->image();
            src.image()->maskRect = maskRect;
        }
        const int dw = 1 + static_cast<int>(rng() % 40), dh = 1 + static_cast<int>(rng() % 4);
        TileGrid dst(f.type, f.bits, dw, dh, 1 + static_cast<int>(rng() % 10), 1 + static_cast<int>(rng() % 3));
        dst.FillRandom(rng);
        const int32_t h = divisors[rng() % 8];
        Span s;
        s.columnOffset = dw > 2 ? static_cast<int32_t>(rng() % 3) : 0;
        const int span = dw - s.columnOffset;
        s.first = static_cast<int32_t>(rng() % span);
        s.last = static_cast<int32_t>(rng() % span);
        // In one call out of four, first and last are left unsorted, so first > last also reaches
        // the kernel.
        if (rng() % 4) { if (s.first > s.last) std::swap(s.first, s.last); }
        // The whole-pixel part runs from -3 to size + 2 and a fraction in about [-h/2, h/2) is
        // added, so the footprint often straddles or misses the source. The int64 arithmetic keeps
        // (size + 6) * 65536 from overflowing.
        auto pos = [&](int size) {
            return static_cast<int32_t>((static_cast<int64_t>(rng() % (size + 6)) - 3) * h +
                                        static_cast<int64_t>(rng() % h) - h / 2);
        };
        s.u = pos(sw);
        s.v = pos(sh);
        // du and dv step between -h and h per column. One span in five has dv = 0.
        s.du = static_cast<int32_t>(static_cast<int64_t>(rng() % (2 * static_cast<uint32_t>(h) + 1)) - h);
        s.dv = static_cast<int32_t>(static_cast<int64_t>(rng() % (2 * static_cast<uint32_t>(h) + 1)) - h);
        if (rng() % 5 == 0) s.dv = 0;
        s.h = h;
        const int row = static_cast<int>(rng() % dh);

        // Both copies are taken before the kernel runs: expect receives the model's output and
        // twin a later Q14 run.
        TileGrid expect(dst);
        RefBilinear(expect, row, src, mask.get(), maskRect, f.palette ? pal.palette : nullptr, f.channels, s);
        TileGrid twin(dst);
        LockCounter::Reset();
        CallKernel(h == Q && rng() % 2 ? f.q14 : f.generic, dst, row, src.image(), s);
        ASSERT_EQ(LockCounter::outstanding, 0);
        ASSERT_EQ(dst.Storage(), expect.Storage()) << f.name << " iter " << iter << (mask ? " masked" : "");
        // When h equals Q, the Q14 kernel must match whichever kernel produced dst.
        if (h == Q) {
            CallKernel(f.q14, twin, row, src.image(), s);
            ASSERT_EQ(twin.Storage(), dst.Storage()) << f.name << " iter " << iter;
        }
    }
}

TEST(TransformBilinearEdgeSample, MatchesOneChannelOfTheKernelEdge)
{
    std::mt19937 rng(9);
    TileGrid src(IMAGE_RGB, 24, 3, 3, 3, 3);
    src.FillRandom(rng);
    const GfxRect sr = {0, 2, 2, 0};
    // Right column: only P00 and P01 are candidates.
    for (int k = 0; k < 3; ++k) {
        const double fu = 4096, fv = 8192, h = 16384;
        const double w00 = (h - fu) * (h - fv), w01 = (h - fu) * fv;
        const int want = static_cast<int>((src.Pixel(2, 0)[k] * w00 + src.Pixel(2, 1)[k] * w01) / (w00 + w01));
        EXPECT_EQ(BilinearEdgeSample(src.image(), nullptr, k, fu, fv, h, 2, 0, 2, 0, &sr), want);
    }
    // The footprint misses the rectangle: 0.
    EXPECT_EQ(BilinearEdgeSample(src.image(), nullptr, 0, 1, 1, 16384, 3, 0, 3, 0, &sr), 0);
    EXPECT_EQ(BilinearEdgeSample(src.image(), nullptr, 0, 1, 1, 16384, 0, -2, 0, -2, &sr), 0);
}

}  // namespace
