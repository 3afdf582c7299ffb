// Row arithmetic of the saturation, sharpening and despeckle steps and the
// per-build pixel layouts, checked against worked numbers and against
// straightforward per-pixel reference forms on random images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "despeckle_kernels.h"
#include "engines.h"
#include "saturation_kernels.h"
#include "sharpness_kernels.h"

namespace {

// ---------------------------------------------------------------------------
// Layouts

TEST(StepLayouts, LuminancePerBuild) {
    // Each row is a four-byte pixel and the luminance expected from the RGB and CMYK layouts. The
    // RGB form reads only the first three bytes, since rows one and two both give 255 whatever the
    // fourth byte holds. The CMYK form follows the fourth byte: at 0 it gives 0 even for 255, 255,
    // 255, and at 255 it comes out one below RGB (pure red 76 against 75, full white 255 against
    // 254).
    struct Case { uint8_t p[4]; int rgb, cmyk; } cases[] = {
        {{255, 255, 255, 255}, 255, 254},
        {{255, 255, 255, 0}, 255, 0},
        {{0, 0, 0, 255}, 0, 0},
        {{255, 0, 0, 255}, 76, 75},
        {{0, 255, 0, 255}, 150, 149},
        {{0, 0, 255, 255}, 27, 26},
    };
    // The same bytes go through all three layouts. The grey layout must hand back byte 0
    // unchanged, whatever the other bytes hold.
    for (const Case& c : cases) {
        EXPECT_EQ(RgbLayout::Luma(c.p), c.rgb);
        EXPECT_EQ(CmykLayout::Luma(c.p), c.cmyk);
        EXPECT_EQ(GreyLayout::Luma(c.p), c.p[0]);
    }
}

// ---------------------------------------------------------------------------
// Sharpening masks and measure

TEST(SharpenKernels, GainFromAmount) {
    // These three amounts must agree with amount × 256 / 100 truncated: 16 gives 40.96, which
    // truncates to 40. The reference comparison below relies on that agreement, because it hands
    // the reference this product and hands the kernel SharpenGain.
    EXPECT_EQ(SharpenGain(16), 40);
    EXPECT_EQ(SharpenGain(100), 256);
    EXPECT_EQ(SharpenGain(200), 512);
}

// Uniform areas come back slightly below their level: 100 comes back as 99 at radius 1 and 98 at
// radius 3. Every expected value here is a sum of separately truncated terms, so the mean can only
// run low.
TEST(SharpenKernels, NeighbourhoodMeanShiftSums) {
    // Uniform areas of 100 and 255 through each radius's shift sum.
    EXPECT_EQ(NeighbourhoodMean<1>(9 * 100), 99);
    EXPECT_EQ(NeighbourhoodMean<1>(9 * 255), 253);
    EXPECT_EQ(NeighbourhoodMean<2>(25 * 100), 99);
    EXPECT_EQ(NeighbourhoodMean<2>(25 * 255), 254);
    EXPECT_EQ(NeighbourhoodMean<3>(49 * 100), 98);
    // 195 + 48 + 6 + 3 + 1 = 253, so a uniform 255 area at radius 3 loses two levels.
    EXPECT_EQ(NeighbourhoodMean<3>(49 * 255), 195 + 48 + 6 + 3 + 1);
    // Each shift truncates on its own.
    EXPECT_EQ(NeighbourhoodMean<1>(511), 31 + 15 + 7 + 0);
    // 8191 at radius 3 is expected to give 162 as the sum of its truncated parts.
    EXPECT_EQ(NeighbourhoodMean<3>(8191), 127 + 31 + 3 + 1 + 0);
}

// A (2R+1)-row image of `width` pixels in layout L, with every pixel `around`
// except the centre pixel of column x, which is `centre`.
template <class L, int R>
struct Patch {
    // rows holds the 2R+1 source rows and ptrs their start addresses in the form UnsharpRow reads.
    // out receives the sharpened middle row, and sums is the kernel's scratch, sized by
    // UnsharpScratchEntries for this width and byte count.
    std::vector<std::vector<uint8_t>> rows;
    std::vector<const uint8_t*> ptrs;
    std::vector<uint8_t> out;
    std::vector<uint16_t> sums;
    uint32_t width;
    // around and centre each give one value per byte of the layout, so they need L::kBytes
    // entries. x must be below w.
    Patch(uint32_t w, const int* around, const int* centre, uint32_t x) : width(w) {
        rows.assign(2 * R + 1, std::vector<uint8_t>(w * L::kBytes));
        for (auto& r : rows)
            for (uint32_t i = 0; i < w; ++i)
                for (int c = 0; c < L::kBytes; ++c) r[i * L::kBytes + c] = static_cast<uint8_t>(around[c]);
        // Only row R, the middle row, gets the centre value. Column x's window is therefore
        // uniform except at its own pixel, which makes the centre difference a single known
        // number.
        for (int c = 0; c < L::kBytes; ++c) rows[R][x * L::kBytes + c] = static_cast<uint8_t>(centre[c]);
        for (auto& r : rows) ptrs.push_back(r.data());
        out.assign(w * L::kBytes, 0);
        // The scratch is sized once and reused on every Run, so a second Run must not depend on
        // the scratch starting out zeroed.
        sums.assign(UnsharpScratchEntries(w, L::kBytes), 0);
    }
    // Run writes only out and never touches rows. The same patch can therefore be run again with
    // another gain or threshold, as the grey threshold test does.
    void Run(int gain, int threshold) {
        UnsharpRow<L, R>(ptrs.data(), out.data(), width, gain, threshold, sums.data());
    }
    int Out(uint32_t x, int c) const { return out[x * L::kBytes + c]; }
};

// Finds a centre value v and a surrounding value n whose 3 x 3 mean is v - d.
bool FindCentreForDifference(int d, int* v, int* n) {
    // Brute force over all 256 × 256 pairs, taking the first match in order of centre value, then
    // surrounding value. The 3 × 3 sum of the patch is cv + 8 nv, because eight pixels share the
    // surrounding value. It answers false when no pair gives d, and the callers assert on that.
    for (int cv = 0; cv < 256; ++cv)
        for (int nv = 0; nv < 256; ++nv)
            if (cv - NeighbourhoodMean<1>(cv + 8 * nv) == d) {
                *v = cv;
                *n = nv;
                return true;
            }
    return false;
}

// Threshold 0 lets every difference through, and the expected change is d × gain / 256 rounded
// down. For example 10 × 40 = 400 gives 1, while -400 / 256 = -1.56 gives -2, and -40 / 256 gives
// -1. 100 × 512 / 256 = 200, which the expectation clamps at 255.
TEST(SharpenKernels, GainAppliesArithmeticShift) {
    // Amount 16 (gain 40): a difference of +10 adds 1, -10 takes away 2.
    struct Case { int d, gain, change; } cases[] = {
        {10, 40, 1}, {-10, 40, -2}, {8, 256, 8}, {-1, 40, -1}, {100, 512, 200},
    };
    for (const Case& c : cases) {
        int v, n;
        // Width 5 with the centre at column 2 gives column 2 a full radius-1 window.
        ASSERT_TRUE(FindCentreForDifference(c.d, &v, &n)) << c.d;
        const int around[1] = {n}, centre[1] = {v};
        Patch<GreyLayout, 1> patch(5, around, centre, 2);
        patch.Run(c.gain, 0);
        const int expect = std::min(255, std::max(0, v + c.change));
        EXPECT_EQ(patch.Out(2, 0), expect) << "d " << c.d << " gain " << c.gain;
    }
}

// The CMYK mask: c0..c2 take half the gain, c3 the full gain; the threshold
// compares the sum of four squares with 4 t t.
TEST(SharpenKernels, CmykHalfGainAndThreshold) {
    // At gain 256 a difference of 8 moves the first three bytes by half, 8 × 128 / 256 = 4, and
    // the fourth byte by the full 8.
    int v8, n8;
    ASSERT_TRUE(FindCentreForDifference(8, &v8, &n8));
    {
        const int around[4] = {n8, n8, n8, n8}, centre[4] = {v8, v8, v8, v8};
        Patch<CmykLayout, 1> patch(5, around, centre, 2);
        patch.Run(SharpenGain(100), 0);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(patch.Out(2, c), v8 + 4);
        EXPECT_EQ(patch.Out(2, 3), v8 + 8);
    }
    int v2, n2, v3, n3;
    ASSERT_TRUE(FindCentreForDifference(2, &v2, &n2));
    ASSERT_TRUE(FindCentreForDifference(3, &v3, &n3));
    // At threshold 2 the limit is 4 × 2 × 2 = 16. Differences 2, 2, 2, 2 sum to exactly 16, which
    // is not above the limit, so the pixel stays. Making the last difference 3 gives 4 + 4 + 4 + 9
    // = 21, so the pixel sharpens.
    struct Case { bool lastIsThree; bool sharpened; } cases[] = {{false, false}, {true, true}};
    for (const Case& k : cases) {
        const int around[4] = {n2, n2, n2, k.lastIsThree ? n3 : n2};
        const int centre[4] = {v2, v2, v2, k.lastIsThree ? v3 : v2};
        Patch<CmykLayout, 1> patch(5, around, centre, 2);
        patch.Run(SharpenGain(200), 2);
        // At gain 512 a fourth-byte difference of 3 changes by 3 × 512 / 256 = 6, so any
        // sharpening shows as a changed value.
        EXPECT_EQ(patch.Out(2, 3) != centre[3], k.sharpened);
    }
}

TEST(SharpenKernels, RgbThresholdThreeTSquared) {
    int v2, n2, v3, n3;
    ASSERT_TRUE(FindCentreForDifference(2, &v2, &n2));
    ASSERT_TRUE(FindCentreForDifference(3, &v3, &n3));
    // Differences 2, 2, 2 (12, not above 3 x 2 x 2) stay; 2, 2, 3 (17) sharpen.
    struct Case { bool blueIsThree; bool sharpened; } cases[] = {{false, false}, {true, true}};
    for (const Case& k : cases) {
        const int around[3] = {n2, n2, k.blueIsThree ? n3 : n2};
        const int centre[3] = {v2, v2, k.blueIsThree ? v3 : v2};
        Patch<RgbLayout, 1> patch(5, around, centre, 2);
        patch.Run(SharpenGain(200), 2);
        // Red is checked as well as blue, because the threshold decides for the whole pixel:
        // either every channel moves or none does.
        EXPECT_EQ(patch.Out(2, 2) != centre[2], k.sharpened);
        EXPECT_EQ(patch.Out(2, 0) != centre[0], k.sharpened);
    }
}

// Straightforward per-pixel form of the masks, for comparison on random images.
template <class L, int R>
void ReferenceUnsharp(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, int gain, int t,
                      std::vector<uint8_t>* out) {
    // out starts as a copy of img, so the border R rows and R columns keep their source values.
    constexpr int B = L::kBytes;
    *out = img;
    // Only pixels whose whole (2R+1) × (2R+1) window lies inside the image are sharpened.
    for (uint32_t y = R; y + R < h; ++y)
        for (uint32_t x = R; x + R < w; ++x) {
            int d[B];
            int64_t dist = 0;
            for (int c = 0; c < B; ++c) {
                int s = 0;
                for (int dy = -R; dy <= R; ++dy)
                    for (int dx = -R; dx <= R; ++dx) s += img[((y + dy) * w + x + dx) * B + c];
                // This is the same NeighbourhoodMean the kernel uses, so both sides share the
                // truncation and can differ only in how they loop.
                d[c] = img[(y * w + x) * B + c] - NeighbourhoodMean<R>(s);
                dist += d[c] * d[c];
            }
            // The comparison is strictly greater-than, so a squared distance equal to the limit
            // leaves the pixel as it is.
            if (dist > static_cast<int64_t>(L::kChannels) * t * t)
                for (int c = 0; c < B; ++c) {
                    // Four-byte layouts take half the gain on bytes 0 to 2. The halving is integer
                    // division, so gain 40 gives 20.
                    const int g = (B == 4 && c < 3) ? gain / 2 : gain;
                    // The floor matches an arithmetic shift on negative products: -400 / 256
                    // floors to -2, not -1.
                    int v = img[(y * w + x) * B + c] + static_cast<int>(std::floor(d[c] * g / 256.0));
                    (*out)[(y * w + x) * B + c] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
                }
        }
}

template <class L, int R>
void CompareUnsharpWithReference(uint32_t w, uint32_t h, int amount, int t, unsigned seed) {
    constexpr int B = L::kBytes;
    std::mt19937 rng(seed);
    std::vector<uint8_t> img(w * h * B);
    // Smooth gradients with noise, so that some pixels pass the threshold and some do not.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < B; ++c)
                img[(y * w + x) * B + c] = static_cast<uint8_t>((x * 7 + y * 3 + c * 40) % 200 + rng() % 50);
    std::vector<uint8_t> expect;
    // The reference gets amount × 256 / 100 while the kernel gets SharpenGain(amount). An exact
    // match therefore also checks that the two gains agree for 16, 100 and 200.
    ReferenceUnsharp<L, R>(img, w, h, amount * 256 / 100, t, &expect);

    // The kernel always reads the unmodified img, and its results collect separately in got. Each
    // row therefore sees original neighbours, as the reference does.
    std::vector<uint8_t> got = img, slot(w * B);
    std::vector<uint16_t> sums(UnsharpScratchEntries(w, B));
    // Rows closer than R to the top or bottom are never passed to the kernel and keep their copied
    // values, which matches the reference's untouched border rows.
    for (uint32_t y = R; y + R < h; ++y) {
        const uint8_t* rows[2 * R + 1];
        // rows[k] is image row y + k - R, so rows[R] is row y itself.
        for (int k = 0; k <= 2 * R; ++k) rows[k] = img.data() + (y + k - R) * w * B;
        UnsharpRow<L, R>(rows, slot.data(), w, SharpenGain(amount), t, sums.data());
        // The whole slot is copied, border columns included. The kernel must therefore write the
        // first and last R columns unchanged, or got would differ from the reference.
        std::copy(slot.begin(), slot.end(), got.begin() + y * w * B);
    }
    ASSERT_EQ(got, expect) << "layout bytes " << B << " radius " << R << " amount " << amount << " t " << t;
    // This catches a kernel that only copies its input, which would still match the reference
    // wherever nothing passes the threshold.
    EXPECT_NE(got, img);
}

// 3 thresholds × 3 amounts × 9 layout and radius pairs make 81 comparisons. Each pair has its own
// seed, and the seed stays the same across thresholds and amounts.
TEST(SharpenKernels, MasksMatchPerPixelReference) {
    for (int t : {0, 2, 9}) {
        for (int amount : {16, 100, 200}) {
            CompareUnsharpWithReference<GreyLayout, 1>(23, 9, amount, t, 1);
            CompareUnsharpWithReference<GreyLayout, 2>(23, 9, amount, t, 2);
            CompareUnsharpWithReference<GreyLayout, 3>(23, 9, amount, t, 3);
            CompareUnsharpWithReference<RgbLayout, 1>(19, 8, amount, t, 4);
            CompareUnsharpWithReference<RgbLayout, 2>(19, 8, amount, t, 5);
            CompareUnsharpWithReference<RgbLayout, 3>(19, 8, amount, t, 6);
            CompareUnsharpWithReference<CmykLayout, 1>(17, 8, amount, t, 7);
            CompareUnsharpWithReference<CmykLayout, 2>(17, 8, amount, t, 8);
            CompareUnsharpWithReference<CmykLayout, 3>(17, 8, amount, t, 9);
        }
    }
}

TEST(SharpenKernels, BorderColumnsKeepTheirValues) {
    // Radius 3 on a 16-pixel row: only columns 3 to 12 may change.
    std::mt19937 rng(5);
    const uint32_t w = 16;
    std::vector<std::vector<uint8_t>> rows(7, std::vector<uint8_t>(w * 3));
    for (auto& r : rows)
        for (auto& v : r) v = static_cast<uint8_t>(rng());
    const uint8_t* ptrs[7];
    for (int k = 0; k < 7; ++k) ptrs[k] = rows[k].data();
    std::vector<uint8_t> out(w * 3);
    std::vector<uint16_t> sums(UnsharpScratchEntries(w, 3));
    // Radius 3 needs 7 rows, with ptrs[3] as the centre row. Gain 512 and threshold 0 give the
    // strongest sharpening.
    UnsharpRow<RgbLayout, 3>(ptrs, out.data(), w, 512, 0, sums.data());
    int changed = 0;
    for (uint32_t x = 0; x < w; ++x) {
        const bool same = std::equal(out.begin() + x * 3, out.begin() + x * 3 + 3, rows[3].begin() + x * 3);
        // Columns 0 to 2 and 13 to 15 lack three neighbours on one side, so they must equal the
        // centre row.
        if (x < 3 || x > 12) {
            EXPECT_TRUE(same) << x;
        }
        changed += !same;
    }
    // At least 6 of the 10 inner columns must change, so a kernel that changes nothing fails here.
    EXPECT_GT(changed, 5);
}

TEST(SharpenKernels, LargeThresholdsSharpenNothing) {
    // 3 x 300 x 300 and 4 x 65535 x 65535 lie beyond any sum of squared byte differences.
    for (int t : {300, 4000, 65535}) {
        // A white centre in black at full gain is the largest possible difference. Even so,
        // thresholds of 300 and above must leave it alone.
        const int around[4] = {0, 0, 0, 0}, centre[4] = {255, 255, 255, 255};
        Patch<RgbLayout, 1> rgb(5, around, centre, 2);
        rgb.Run(512, t);
        EXPECT_EQ(rgb.Out(2, 0), 255) << t;
        // Column 1 is a neighbour whose window holds the white centre. It stays 0 whether it is
        // blocked or clamped.
        EXPECT_EQ(rgb.Out(1, 0), 0) << t;
        Patch<CmykLayout, 2> cmyk(7, around, centre, 3);
        cmyk.Run(512, t);
        EXPECT_EQ(cmyk.Out(2, 3), 0) << t;
    }
}

// The same black patch with a white centre: threshold 255 leaves both the centre and its neighbour
// as they were.
TEST(SharpenKernels, GreyThreshold255SharpensNothing) {
    const int around[1] = {0}, centre[1] = {255};
    Patch<GreyLayout, 1> patch(5, around, centre, 2);
    patch.Run(512, 255);
    EXPECT_EQ(patch.Out(2, 0), 255);
    EXPECT_EQ(patch.Out(1, 0), 0);
    // With threshold 0 the centre is pushed up and its neighbour down, and both are held at the
    // byte limits. out is simply overwritten by the second Run.
    patch.Run(512, 0);
    EXPECT_EQ(patch.Out(1, 0), 0);   // clamped at 0
    EXPECT_EQ(patch.Out(2, 0), 255);  // clamped at 255
}

// Each case gets three 16-pixel rows of 50 with one pixel of 150 in the middle row, and measures
// only that middle row.
TEST(SharpnessMeasure, LaplacianAndSampledColumns) {
    // Grey 16-pixel rows: a single bright pixel is seen only on a sampled column.
    const uint32_t w = 16;
    for (uint32_t col = 0; col < w; ++col) {
        std::vector<uint8_t> img(3 * w, 50);
        img[w + col] = 150;
        const uint64_t sum = SharpnessRowSum<GreyLayout>(img.data() + w, w, w);
        // Only columns 1, 4, 7 and 10 count: every third column from 1, up to width − 6. The
        // wide-row test below shows the same rule, sampling 1 to 89998 out of 90004.
        const bool sampled = col == 1 || col == 4 || col == 7 || col == 10;
        const bool neighbour = !sampled && (col == 0 || col == 2 || col == 3 || col == 5 || col == 6 ||
                                            col == 8 || col == 9 || col == 11);
        // A sampled bright pixel has Laplacian 8 × 150 − 8 × 50 = 800, which is squared. A sampled
        // column beside it sees 8 × 50 − 7 × 50 − 150 = −100, which squares to 10000.
        if (sampled) EXPECT_EQ(sum, 800u * 800u) << col;
        else if (neighbour) EXPECT_EQ(sum, 100u * 100u) << col;
        else EXPECT_EQ(sum, 0u) << col;
    }
    // The Laplacian reads the build's luminance: RGB neighbours one pixel apart.
    std::vector<uint8_t> rgb(3 * 3 * 3, 0);
    rgb[(1 * 3 + 1) * 3 + 1] = 255;  // green centre: luminance 150
    // The last argument is the row length in bytes: 3 pixels × 3 bytes. The green centre has
    // luminance 150 and all eight neighbours are 0, which gives 8 × 150.
    EXPECT_EQ(LaplacianT<RgbLayout>(rgb.data() + (1 * 3 + 1) * 3, 9), 8 * 150);
    std::vector<uint8_t> cmyk(3 * 3 * 4, 255);
    cmyk[(1 * 3 + 0) * 4 + 3] = 0;  // left neighbour has luminance 0
    // All-255 CMYK pixels have luminance 254, per the layout cases above. With one neighbour at 0
    // the Laplacian is 8 × 254 − 7 × 254 − 0 = 254.
    EXPECT_EQ(LaplacianT<CmykLayout>(cmyk.data() + (1 * 3 + 1) * 4, 12), 254);
}

TEST(SharpnessMeasure, WideRowsDoNotWrap) {
    // 30000 sampled pixels (columns 1 .. 89998) with the largest Laplacian
    // (2040^2 each) exceed 32 bits.
    const uint32_t w = 90004;
    std::vector<uint8_t> img(3 * w);
    for (uint32_t x = 0; x < w; ++x) {
        img[x] = img[2 * w + x] = 0;
        img[w + x] = (x % 3 == 1) ? 255 : 0;
    }
    const uint64_t sum = SharpnessRowSum<GreyLayout>(img.data() + w, w, w);
    EXPECT_EQ(sum, 30000ull * 2040 * 2040);
}

// ---------------------------------------------------------------------------
// Saturation

TEST(SaturationMath, PixelSaturation) {
    // Pure colours are expected at 255 and greys at 0. The last case is spelled as 256 × 20 / 40,
    // that is 128.
    struct Case { int r, g, b, s; } cases[] = {
        {255, 0, 0, 255}, {200, 100, 100, 120}, {250, 200, 200, 206}, {7, 7, 7, 0},
        {128, 0, 128, 255}, {10, 20, 30, 256 * 20 / 40},
    };
    for (const Case& c : cases) EXPECT_EQ(PixelSaturation(c.r, c.g, c.b), c.s) << c.r << "," << c.g << "," << c.b;
}

// Hue runs in steps of 600 per sextant, so red is 0, green 1200, blue 2400 and magenta 3000.
// Lightness is (max + min) × 8: 200, 100, 100 gives 300 × 8 = 2400, and grey 128 gives 2048.
// Saturation tops out at 4095.
TEST(SaturationMath, RgbToHls) {
    struct Case { uint8_t r, g, b; int h, s, l; } cases[] = {
        {255, 0, 0, 0, 4095, 2040},
        {0, 0, 255, 2400, 4095, 2040},
        {255, 0, 255, 3000, 4095, 2040},
        {0, 255, 0, 1200, 4095, 2040},
        {128, 128, 128, 0, 0, 2048},
        {200, 100, 100, 0, 100 * 4096 / 212, 2400},
        {68, 32, 130, 2400 + (68 - 32) * 600 / 98, 98 * 4096 / 162, 1296},
    };
    for (const Case& c : cases) {
        int16_t h, s, l;
        RgbToHls(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_EQ(h, c.h) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(l, c.l);
    }
}

TEST(SaturationMath, HlsToRgbAndRoundTrip) {
    uint8_t r, g, b;
    // With zero saturation only the lightness counts, so 2048 comes back as grey 128.
    HlsToRgb(0, 0, 2048, &r, &g, &b);
    EXPECT_EQ(r, 128); EXPECT_EQ(g, 128); EXPECT_EQ(b, 128);
    HlsToRgb(0, 0, 0, &r, &g, &b);
    EXPECT_EQ(r, 0); EXPECT_EQ(g, 0); EXPECT_EQ(b, 0);

    // Factor 1.0 still rounds through the integer conversions.
    uint16_t identity[kSaturationTableSize];
    // A factor of 1.0 builds the identity table, as TableAndFactor shows. Any change here
    // therefore comes from integer rounding alone.
    BuildSaturationTable(1.0, identity);
    struct Case { uint8_t in[3], out[3]; } cases[] = {
        {{68, 32, 130}, {67, 32, 129}},
        {{255, 0, 0}, {254, 0, 0}},     // m2 = 8191 x 2040 >> 12 = 4079
        {{0, 0, 255}, {0, 0, 254}},
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {255, 255, 255}},
    };
    // Saturated colours can lose a level: 255 comes back as 254, and 68, 32, 130 as 67, 32, 129.
    for (const Case& c : cases) {
        uint8_t p[3] = {c.in[0], c.in[1], c.in[2]};
        SaturatePixel(p, identity);
        EXPECT_EQ(p[0], c.out[0]); EXPECT_EQ(p[1], c.out[1]); EXPECT_EQ(p[2], c.out[2]);
    }
    // Every colour comes back within a couple of levels, and greys exactly.
    for (int r0 = 0; r0 < 256; r0 += 5)
        for (int g0 = 0; g0 < 256; g0 += 7)
            for (int b0 = 0; b0 < 256; b0 += 11) {
                uint8_t p[3] = {uint8_t(r0), uint8_t(g0), uint8_t(b0)};
                SaturatePixel(p, identity);
                EXPECT_NEAR(p[0], r0, 3); EXPECT_NEAR(p[1], g0, 3); EXPECT_NEAR(p[2], b0, 3);
            }
    // Every grey must come back exactly. Only bytes 0 and 2 are checked.
    for (int v = 0; v < 256; ++v) {
        uint8_t p[3] = {uint8_t(v), uint8_t(v), uint8_t(v)};
        SaturatePixel(p, identity);
        EXPECT_EQ(p[0], v); EXPECT_EQ(p[2], v);
    }
}

// The row loop's table form against the round trip as written, on a grid
// of colours (every greys and both extremes included) for several factors.
TEST(SaturationMath, TableFormMatchesTheRoundTrip) {
    // Static storage keeps the tables out of the test's stack frame.
    static SaturationTables tables;
    for (double factor : {1.0, 0.6, 1.15, 2.15, 0.0}) {
        BuildSaturationTables(factor, &tables);
        long mismatches = 0;
        // Red and green run over a coarse grid that includes 0 and 255. Blue covers every value,
        // so each grid pair also meets its own grey.
        for (int r = 0; r < 256; r += (r == 254 ? 1 : 3))
            for (int g = 0; g < 256; g += (g == 254 ? 1 : 3))
                for (int b = 0; b < 256; ++b) {
                    // The fourth byte is 77 and memcmp compares all four bytes, so both forms must
                    // leave it the same.
                    uint8_t a[4] = {uint8_t(r), uint8_t(g), uint8_t(b), 77};
                    uint8_t c[4] = {uint8_t(r), uint8_t(g), uint8_t(b), 77};
                    SaturatePixel(a, tables.sat);
                    SaturatePixelFast(c, &tables);
                    // Only the first five mismatches are reported, but every one is counted.
                    if (std::memcmp(a, c, 4) != 0 && mismatches++ < 5)
                        ADD_FAILURE() << factor << ": " << r << "," << g << "," << b;
                }
        EXPECT_EQ(mismatches, 0) << factor;
    }
    // A row of four-byte pixels keeps the fourth byte.
    BuildSaturationTables(1.5, &tables);
    uint8_t row[8] = {200, 100, 50, 9, 10, 20, 30, 40};
    // Two pixels of four bytes each. Bytes 3 and 7 must survive a factor of 1.5 while the red of
    // the first pixel moves.
    SaturateRow(row, 2, 4, &tables);
    EXPECT_EQ(row[3], 9);
    EXPECT_EQ(row[7], 40);
    EXPECT_NE(row[0], 200);
}

// Factor 2.15 maps 1000 to 2150, and 1905 × 2.15 = 4095.75 is capped at 4095. Factor 0.6 maps 10
// to 6 and 4095 to 2457.
TEST(SaturationMath, TableAndFactor) {
    uint16_t t[kSaturationTableSize];
    BuildSaturationTable(1.0, t);
    for (int s = 0; s < kSaturationTableSize; ++s) ASSERT_EQ(t[s], s);
    BuildSaturationTable(2.15, t);
    EXPECT_EQ(t[1000], 2150);
    EXPECT_EQ(t[1905], 4095);   // 4095.75 capped
    EXPECT_EQ(t[4095], 4095);
    BuildSaturationTable(0.6, t);
    EXPECT_EQ(t[10], 6);
    EXPECT_EQ(t[4095], 2457);

    // More saturation moves a colour away from grey, keeping its lightness.
    uint8_t p[3] = {150, 100, 100};
    // At 1.5, red moves further from green and blue, and green and blue stay equal to each other.
    BuildSaturationTable(1.5, t);
    SaturatePixel(p, t);
    EXPECT_GT(p[0] - p[1], 50);
    EXPECT_EQ(p[1], p[2]);
}

// With everything in bins 0 and 255, nothing falls in bins 5 to 249, and the factor is expected to
// be 0.
TEST(SaturationMath, FactorFromHistogram) {
    uint32_t counts[256] = {};
    counts[0] = 1000;  // a grey image: nothing in bins 5..249
    EXPECT_EQ(SaturationFactorFromHistogram(counts, 1.5, 0.5), 0);
    counts[255] = 1000;
    EXPECT_EQ(SaturationFactorFromHistogram(counts, 1.5, 0.5), 0);
    // Mean 63.75 / 255 = 0.25 with "Medium": 137.
    counts[63] = 1; counts[64] = 3;
    // Bins 63 and 64, at 1 and 3 counts, give a mean of (63 + 192) / 4 = 63.75. Bins 0 and 255
    // still hold 1000 each but do not count.
    EXPECT_EQ(SaturationFactorFromHistogram(counts, 1.5, 0.5), 137);
    // Mean 0.5: 100.
    uint32_t half[256] = {};
    half[127] = 5; half[128] = 5;
    EXPECT_EQ(SaturationFactorFromHistogram(half, 1.5, 0.5), 100);
    // Above the target lowers the factor: bin 204 (0.8) with "Low" (1.8, 0.3):
    // 100 x (1 - 0.9) is 9.99... in doubles and truncates to 9.
    uint32_t high[256] = {};
    high[204] = 7;
    // A mean above the target pulls the factor below 100, here down to 9.
    EXPECT_EQ(SaturationFactorFromHistogram(high, 1.8, 0.3), 9);
}

// ---------------------------------------------------------------------------
// Despeckle

template <class L>
struct DespeckleRun {
    // out is the despeckled middle row, scratch is the kernel's work area, and count is the number
    // of pixels the kernel reports as replaced.
    std::vector<uint8_t> out;
    std::vector<uint32_t> scratch;
    uint32_t count = 0;
    DespeckleRun(const std::vector<uint8_t>& img, uint32_t w, uint32_t y, int lower, int upper, int a) {
        const size_t rb = w * L::kBytes;
        const uint8_t* rows[3] = {img.data() + (y - 1) * rb, img.data() + y * rb, img.data() + (y + 1) * rb};
        out.assign(rb, 0);
        // The scratch starts filled with a non-zero pattern, so no result can rely on the scratch
        // being zeroed.
        scratch.assign(DespeckleScratchEntries(w, L::kBytes), 0xDEADBEEF);
        // y must lie between 1 and h − 2, since rows y − 1 to y + 1 are read. The threshold is
        // passed as a × a.
        count = DespeckleRow<L>(rows, out.data(), w, lower, upper, a * a, scratch.data());
    }
};

TEST(DespeckleKernel, UniformAreas) {
    // Level 100 has a mean of 99, so each of the nine differences is 1 and the variance is 9. At a
    // = 3, 9 < 9 fails and nothing changes. At a = 4, 9 < 16 holds, so columns 1 to 3 become 99.
    // Level 255 has a mean of 253, giving variance 36 < 144.
    struct Case { int level, a; int expect; uint32_t count; } cases[] = {
        {100, 12, 99, 3}, {255, 12, 253, 3}, {100, 0, 100, 0}, {100, 3, 100, 0}, {100, 4, 99, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> img(5 * 3, static_cast<uint8_t>(c.level));
        DespeckleRun<GreyLayout> run(img, 5, 1, 0, 255, c.a);
        EXPECT_EQ(run.count, c.count) << c.level << " a " << c.a;
        EXPECT_EQ(run.out[0], c.level);
        EXPECT_EQ(run.out[4], c.level);
        for (int x = 1; x < 4; ++x) EXPECT_EQ(run.out[x], c.expect);
    }
}

// Both bounds are inclusive: a pixel at exactly the lower or upper luminance is replaced, and one
// a step outside is not.
TEST(DespeckleKernel, LuminanceRangeIsInclusive) {
    struct Case { int level, lower, upper; bool replaced; } cases[] = {
        {128, 0, 128, true}, {129, 0, 128, false}, {128, 128, 255, true}, {127, 128, 255, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> img(3 * 3, static_cast<uint8_t>(c.level));
        DespeckleRun<GreyLayout> run(img, 3, 1, c.lower, c.upper, 20);
        EXPECT_EQ(run.count, c.replaced ? 1u : 0u) << c.level;
    }
}

// Red and green are noisy but blue is flat. One flat channel is enough, and then all three
// channels take their 3 × 3 means.
TEST(DespeckleKernel, FlatInOneChannelReplacesAll) {
    std::mt19937 rng(3);
    std::vector<uint8_t> img(3 * 3 * 3);
    for (int i = 0; i < 9; ++i) {
        img[i * 3 + 0] = static_cast<uint8_t>(rng() % 200);   // noisy red
        img[i * 3 + 1] = static_cast<uint8_t>(rng() % 200);   // noisy green
        img[i * 3 + 2] = 80;                                  // flat blue
    }
    DespeckleRun<RgbLayout> run(img, 3, 1, 0, 255, 10);
    ASSERT_EQ(run.count, 1u);
    int sums[3] = {};
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 3; ++c) sums[c] += img[i * 3 + c];
    for (int c = 0; c < 3; ++c) EXPECT_EQ(run.out[3 + c], NeighbourhoodMean<1>(sums[c]));

    // CMYK: the range tests the CMYK luminance (c3 = 0 gives 0).
    std::vector<uint8_t> cmyk(3 * 3 * 4, 200);
    // A fourth byte of 0 gives CMYK luminance 0. The pixel is inside the range 0 to 0 and outside
    // 1 to 255.
    for (int i = 0; i < 9; ++i) cmyk[i * 4 + 3] = 0;
    DespeckleRun<CmykLayout> dark(cmyk, 3, 1, 0, 0, 10);
    EXPECT_EQ(dark.count, 1u);
    DespeckleRun<CmykLayout> light(cmyk, 3, 1, 1, 255, 10);
    EXPECT_EQ(light.count, 0u);
}

// Per-pixel form: variance summed over the nine values directly.
template <class L>
void CompareDespeckleWithReference(uint32_t w, uint32_t h, int lower, int upper, int a, unsigned seed) {
    constexpr int B = L::kBytes;
    std::mt19937 rng(seed);
    std::vector<uint8_t> img(w * h * B);
    // Values run from 100 to about 161 with noise up to 11, so whether a window counts as flat
    // depends on a.
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(100 + (i / B) % 50 + rng() % 12);
    for (uint32_t y = 1; y + 1 < h; ++y) {
        DespeckleRun<L> run(img, w, y, lower, upper, a);
        uint32_t count = 0;
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t expect[B];
            for (int c = 0; c < B; ++c) expect[c] = img[(y * w + x) * B + c];
            // The first and last columns have no full window and must keep their values.
            if (x > 0 && x + 1 < w) {
                bool flat = false;
                int mean[B];
                for (int c = 0; c < B; ++c) {
                    int s = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) s += img[((y + dy) * w + x + dx) * B + c];
                    mean[c] = NeighbourhoodMean<1>(s);
                    int var = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int dv = img[((y + dy) * w + x + dx) * B + c] - mean[c];
                            var += dv * dv;
                        }
                    // The test is strictly below a × a, and a flat result in any one channel is
                    // enough.
                    flat |= var < a * a;
                }
                const int lum = L::Luma(&img[(y * w + x) * B]);
                // The luminance is taken from the centre pixel's original bytes, not from the
                // means.
                if (flat && lum >= lower && lum <= upper) {
                    ++count;
                    for (int c = 0; c < B; ++c) expect[c] = static_cast<uint8_t>(mean[c]);
                }
            }
            for (int c = 0; c < B; ++c) ASSERT_EQ(run.out[x * B + c], expect[c]) << x << "," << y << " c" << c;
        }
        ASSERT_EQ(run.count, count);
    }
}

TEST(DespeckleKernel, MatchesPerPixelReference) {
    for (int a : {12, 25, 40, 75}) {
        CompareDespeckleWithReference<GreyLayout>(21, 7, 0, 255, a, 11);
        // These two RGB ranges meet at 128, and that boundary value is inside both.
        CompareDespeckleWithReference<RgbLayout>(21, 7, 0, 128, a, 12);
        CompareDespeckleWithReference<RgbLayout>(21, 7, 128, 255, a, 13);
        CompareDespeckleWithReference<CmykLayout>(21, 7, 0, 255, a, 14);
    }
}

TEST(DespeckleKernel, PercentOfWholeImage) {
    // 196 × 100 / 256 = 76.5, which truncates to 76. An image with no pixels gives 0 rather than a
    // division.
    EXPECT_EQ(DespecklePercent(196, 16, 16), 76u);
    EXPECT_EQ(DespecklePercent(0, 16, 16), 0u);
    // 50,000,000 × 100 = 5 × 10⁹, which is over 2³². Divided by 6 × 10⁷ pixels it gives 83.
    EXPECT_EQ(DespecklePercent(5, 0, 0), 0u);
    // 50 million of 60 million pixels: count x 100 needs more than 32 bits.
    EXPECT_EQ(DespecklePercent(50000000, 6000, 10000), 83u);
}

// ---------------------------------------------------------------------------
// Routines nothing calls

TEST(UncalledRoutines, InvertRow) {
    std::vector<uint8_t> row = {0, 1, 128, 255, 7, 9, 200, 3};
    // Two pixels of four bytes: every byte, the fourth included, becomes 255 minus itself.
    InvertRow(row.data(), 2, 4);
    EXPECT_EQ(row, (std::vector<uint8_t>{255, 254, 127, 0, 248, 246, 55, 252}));
}

TEST(UncalledRoutines, DiagonalsThreeInFromEachEdge) {
    // Points come in pairs, one from each diagonal, and there are 2 × (longer side − 6) of them.
    // With 7 × 7 both points are (3, 3).
    struct Case { int32_t w, h; } cases[] = {{20, 10}, {10, 20}, {16, 16}, {7, 7}, {100, 9}};
    for (const Case& c : cases) {
        std::vector<std::pair<int32_t, int32_t>> pts;
        ForEachDiagonalPixel(c.w, c.h, [&](int32_t x, int32_t y) { pts.emplace_back(x, y); });
        const int32_t longer = std::max(c.w, c.h) - 6;
        ASSERT_EQ(static_cast<int32_t>(pts.size()), 2 * longer) << c.w << "x" << c.h;
        // Corners three pixels in.
        EXPECT_EQ(pts.front(), std::make_pair(3, 3));
        EXPECT_EQ(pts[1], std::make_pair(c.w - 4, 3));
        EXPECT_EQ(pts[pts.size() - 2], std::make_pair(c.w - 4, c.h - 4));
        EXPECT_EQ(pts.back(), std::make_pair(3, c.h - 4));
        // Rows never go back and never skip one.
        for (size_t i = 2; i < pts.size(); i += 2) {
            // Even entries follow one diagonal. Its row rises by 0 or 1 per step, and its column
            // moves by at most 1.
            EXPECT_GE(pts[i].second, pts[i - 2].second);
            EXPECT_LE(pts[i].second - pts[i - 2].second, 1);
            EXPECT_LE(std::abs(pts[i].first - pts[i - 2].first), 1);
        }
    }
    int calls = 0;
    // A side of 6 or less gives no points at all, even when the other side is 100.
    ForEachDiagonalPixel(6, 100, [&](int32_t, int32_t) { ++calls; });
    ForEachDiagonalPixel(100, 6, [&](int32_t, int32_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

#if defined(ENHANCE_HAS_CMYK_TABLE_ROUTINES)
// The grid is filled so each entry shows its own index, with the first index the slowest.
TEST(UncalledRoutines, CmykToRgbThroughTable) {
    static CmykRgbTable table;
    for (int i = 0; i < 33 * 33 * 33; ++i) {
        table.grid[i][0] = static_cast<uint8_t>(i / (33 * 33) * 7);
        table.grid[i][1] = static_cast<uint8_t>(i / 33 % 33 * 7);
        table.grid[i][2] = static_cast<uint8_t>(i % 33 * 7);
    }
    // The fourth byte k scales by (256 − k) / 256: 0 leaves the colour unchanged, 128 halves it,
    // and 255 leaves 1/256.
    for (int k = 0; k < 256; ++k) table.factor[k] = static_cast<uint16_t>(256 - k);
    struct Case { uint8_t cmyk[4]; uint8_t rgb[3]; } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0}},
        {{255, 8, 16, 0}, {31 * 7, 1 * 7, 2 * 7}},       // first channel slowest
        {{255, 255, 255, 0}, {217, 217, 217}},
        {{255, 255, 255, 128}, {108, 108, 108}},        // factor 128 / 256
        {{80, 160, 240, 255}, {0, 0, 0}},               // factor 1 / 256
    };
    for (const Case& c : cases) {
        uint8_t rgb[3];
        // Each of the first three bytes picks the grid entry at that byte shifted right by 3. For
        // example 255, 8, 16 gives 31, 1, 2, that is 217, 7, 14. Then 217 × 128 / 256 = 108.5
        // truncates to 108.
        CmykToRgbViaTable(c.cmyk, &table, rgb);
        EXPECT_EQ(rgb[0], c.rgb[0]); EXPECT_EQ(rgb[1], c.rgb[1]); EXPECT_EQ(rgb[2], c.rgb[2]);
        // The luminance through the table is the RGB luminance of the same output, scaled by 257.
        EXPECT_EQ(CmykLuminanceViaTable(c.cmyk, &table), RgbLayout::Luma(c.rgb) * 257);
    }
    const uint8_t entries[] = {1, 2, 3, 4, 0xAA, 0xBB, 0xCC, 0xDD};
    // Entry i is read as four bytes from offset 4 × i, with the first byte the least significant.
    EXPECT_EQ(LookupFourBytes(entries, 0), 0x04030201u);
    EXPECT_EQ(LookupFourBytes(entries, 1), 0xDDCCBBAAu);
}
#endif

}  // namespace
