/*
 * Fill and image kernels of 4-byte CMYK pixels: every cell against the
 * reference model on seeded random runs with canaries and in place, the
 * worked values as a table, and the plain copy paths.
 */
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/kernels/kernels.h"
#include "kernel_test_support.h"
#include "reference_model.h"

namespace {

using kt::Guarded;

// The parameter picks which of the two CMYK tables is checked.
class Cmyk32 : public ::testing::TestWithParam<bool> {};

TEST_P(Cmyk32, EveryCellMatchesTheModel)
{
    const bool p6 = GetParam();
    // Seeds 3200 and 3201 keep the runs of the two tables apart and repeatable.
    std::mt19937 rng(3200 + p6);
    for (int m = 0; m < KERNEL_MODE_COUNT; ++m)
        for (int slot = 0; slot < KERNEL_WEIGHTING_COUNT; ++slot) {
            // Covers every cell of the 4-byte CMYK row. The fill and image tables must have the
            // same empty cells.
            FillKernel f = KernelFillRow(3, 32, m, p6)[slot];
            ImageKernel k = KernelImageRow(3, 32, m, p6)[slot];
            ASSERT_EQ(f == nullptr, k == nullptr);
            if (!f) continue;
            SCOPED_TRACE(testing::Message() << "p6 " << p6 << " mode " << m << " slot " << slot);
            for (int iter = 0; iter < 24; ++iter) {
                // The first five runs are 1 to 5 pixels long; the rest are 1 to 40.
                const int n = iter < 5 ? iter + 1 : (int)(rng() % 40) + 1;
                Guarded dst(n * 4), src(n * 4), a(n), b(n);
                kt::FillRandom(dst.data(), dst.size(), rng);
                kt::FillRandom(src.data(), src.size(), rng);
                kt::FillRandom(a.data(), n, rng);
                kt::FillRandom(b.data(), n, rng);
                WeightRecord wr{a.data(), b.data(), kt::EdgyByte(rng)};
                const std::vector<uint8_t> d0 = dst.Bytes(), s0 = src.Bytes();
                std::vector<uint8_t> wantImage(n * 4), wantFill(n * 4), wantSelf(n * 4);
                for (int i = 0; i < n; ++i) {
                    // Slot 0 is full weight 255. Other slots take the model's weight from the
                    // pixel's two row bytes and the constant.
                    unsigned w = slot ? ref::WeightOf(slot, a[i], b[i], wr.constant) : 255;
                    ref::Merge4(m, slot, p6, &d0[4 * i], &s0[4 * i], w, &wantImage[4 * i]);
                    // The fill expectation uses the first source pixel as the colour for every
                    // pixel.
                    ref::Merge4(m, slot, p6, &d0[4 * i], &s0[0], w, &wantFill[4 * i]);
                    ref::Merge4(m, slot, p6, &d0[4 * i], &d0[4 * i], w, &wantSelf[4 * i]);
                }
                k(nullptr, n, dst.data(), src.data(), slot ? &wr : nullptr);
                ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
                ASSERT_EQ(s0, src.Bytes());
                // No-op cells are not special-cased here, so the model itself must give the
                // unchanged destination for them.
                ASSERT_EQ(wantImage, dst.Bytes()) << "image, n " << n;

                memcpy(dst.data(), d0.data(), d0.size());
                // In place, the destination and source are the same restored buffer.
                k(nullptr, n, dst.data(), dst.data(), slot ? &wr : nullptr);
                ASSERT_TRUE(dst.CanariesIntact());
                ASSERT_EQ(wantSelf, dst.Bytes()) << "in place, n " << n;

                memcpy(dst.data(), d0.data(), d0.size());
                // All four bytes of the first source pixel become the fill colour.
                FillOpRecord op = kt::ColourOp(s0[0], s0[1], s0[2], s0[3]);
                f(&op, (uint32_t)n, dst.data(), slot ? &wr : nullptr);
                ASSERT_TRUE(dst.CanariesIntact());
                ASSERT_EQ(wantFill, dst.Bytes()) << "fill, n " << n;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(BothTables, Cmyk32, ::testing::Values(false, true));

TEST(Cmyk32Values, WorkedValues)
{
    // Each case is one pixel: mode, weighting slot, weight w (for slots 1 and 2), destination,
    // source or fill colour, and the expected destination.
    struct Case {
        int mode, slot;
        unsigned w;
        uint8_t d[4], s[4], want[4];
    } cases[] = {
        /* divide: full ink in the source gives no ink; no light in the destination stays */
        {MergeDivide, 0, 0, {10, 100, 200, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}},
        {MergeDivide, 2, 100, {10, 100, 200, 255}, {255, 255, 255, 255}, {7, 61, 122, 155}},
        {MergeDivide, 0, 0, {255, 255, 255, 255}, {0, 100, 200, 254}, {255, 255, 255, 255}},
        /* lighter / darker: equal lightness keeps in 11, replaces all four in 12 */
        {MergeIfLighter, 0, 0, {50, 60, 70, 10}, {90, 50, 80, 200}, {50, 60, 70, 10}},
        {MergeIfDarker, 0, 0, {50, 60, 70, 10}, {90, 50, 80, 200}, {90, 50, 80, 200}},
        /* destination black 255: both lightnesses 0 */
        {MergeIfLighter, 0, 0, {0, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 255}},
        {MergeIfDarker, 0, 0, {0, 0, 0, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        /* luminance multiply: white source gives full ink, black source keeps */
        {MergeMultiplyLuminance, 0, 0, {1, 50, 100, 200}, {0, 0, 0, 0}, {255, 255, 255, 255}},
        {MergeMultiplyLuminance, 0, 0, {1, 50, 100, 200}, {0, 0, 0, 255}, {1, 50, 100, 200}},
        /* invert reaches black; channel modes change one byte */
        {MergeInvert, 0, 0, {0, 10, 20, 30}, {9, 9, 9, 9}, {255, 245, 235, 225}},
        {MergeChannel3, 0, 0, {1, 2, 3, 4}, {9, 8, 7, 6}, {1, 2, 3, 6}},
        {MergeChannel1, 2, 255, {1, 2, 3, 4}, {9, 8, 7, 6}, {1, 8, 3, 4}},
        /* add with full ink and burn with no ink leave the channel */
        {MergeAdd, 0, 0, {0, 90, 180, 255}, {255, 255, 255, 255}, {0, 90, 180, 255}},
        {MergeLinearBurn, 0, 0, {0, 90, 180, 255}, {0, 0, 0, 0}, {0, 90, 180, 255}},
        {MergeDifference, 0, 0, {0, 90, 180, 255}, {0, 90, 180, 255}, {0, 0, 0, 0}},
        /* maximum keeps the lesser ink */
        {MergeMaximum, 0, 0, {10, 200, 30, 40}, {20, 100, 30, 0}, {10, 100, 30, 0}},
    };
    for (const auto& c : cases) {
        // Slot 1 reads w from rowA and slot 2 from the constant. The second row is null because no
        // case uses a slot that reads it.
        uint8_t rowA[1] = {(uint8_t)c.w};
        WeightRecord wr{rowA, nullptr, (uint8_t)c.w};
        uint8_t d[4];
        memcpy(d, c.d, 4);
        // Only the first table (p6 0) is checked here, with the image kernel and then the fill
        // kernel each run from the same start.
        KernelImageRow(3, 32, c.mode, 0)[c.slot](nullptr, 1, d, c.s, c.slot ? &wr : nullptr);
        // The printed bytes show the actual result when it differs from want.
        EXPECT_EQ(0, memcmp(d, c.want, 4)) << "image mode " << c.mode << ": " << (int)d[0] << "," << (int)d[1] << ","
                                           << (int)d[2] << "," << (int)d[3];
        memcpy(d, c.d, 4);
        FillOpRecord op = kt::ColourOp(c.s[0], c.s[1], c.s[2], c.s[3]);
        KernelFillRow(3, 32, c.mode, 0)[c.slot](&op, 1, d, c.slot ? &wr : nullptr);
        EXPECT_EQ(0, memcmp(d, c.want, 4)) << "fill mode " << c.mode;
    }
}

/* Changing only the source's black never changes the outcome of the
   lighter/darker test. */
TEST(Cmyk32Values, SourceBlackTakesNoPartInTheTest)
{
    // Whether the merge changes the destination must be the same for two sources that differ only
    // in black. The second source uses s[3] XOR 0x5A, which never equals s[3].
    std::mt19937 rng(41);
    for (int mode : {MergeIfLighter, MergeIfDarker})
        for (int i = 0; i < 2000; ++i) {
            uint8_t d[4], s[4];
            kt::FillRandom(d, 4, rng);
            kt::FillRandom(s, 4, rng);
            uint8_t a[4], b[4];
            memcpy(a, d, 4);
            memcpy(b, d, 4);
            uint8_t s2[4] = {s[0], s[1], s[2], (uint8_t)(s[3] ^ 0x5A)};
            const ImageKernel k = KernelImageRow(3, 32, mode, 0)[0];
            k(nullptr, 1, a, s, nullptr);
            k(nullptr, 1, b, s2, nullptr);
            // Only changed versus unchanged is compared, since the replacing pixel itself differs
            // in its black byte.
            ASSERT_EQ(memcmp(a, d, 4) != 0, memcmp(b, d, 4) != 0);
        }
}

TEST(Cmyk32Values, PlainCopiesOnEveryPath)
{
    std::mt19937 rng(5);
    // Both kernels come from the second table (p6 1).
    ImageKernel copy = KernelImageRow(3, 32, MergeNormal, 1)[0];
    ImageKernel inv = KernelImageRow(3, 32, MergeCopyInverted, 1)[0];
    for (int32_t n : {0, 1, 2, 5})
        for (size_t off : {0u, 1u, 4u}) {
            // Destination offsets 0, 1 and 4 put the run both on and off a word boundary, and 4
            // spare bytes leave room for the largest offset.
            Guarded src(n * 4 + 4), dst(n * 4 + 4), dst2(n * 4 + 4);
            kt::FillRandom(src.data(), src.size(), rng);
            memset(dst.data(), 0x42, dst.size());
            memset(dst2.data(), 0x42, dst2.size());
            copy(nullptr, n, dst.data() + off, src.data(), nullptr);
            inv(nullptr, n, dst2.data() + off, src.data(), nullptr);
            ASSERT_TRUE(dst.CanariesIntact() && dst2.CanariesIntact());
            for (size_t i = 0; i < dst.size(); ++i) {
                // A byte is in the run when it lies within the n × 4 bytes starting at off; every
                // other byte must keep 0x42.
                bool in = i >= off && i < off + (size_t)n * 4;
                ASSERT_EQ(in ? src[i - off] : 0x42, dst[i]) << n << " " << off << " " << i;
                ASSERT_EQ(in ? (uint8_t)~src[i - off] : 0x42, dst2[i]) << n << " " << off << " " << i;
            }
        }
    FillOpRecord op = kt::ColourOp(1, 2, 3, 4);
    // The plain fill cell of both tables is FillRow32 itself, so the direct call below covers
    // both.
    EXPECT_EQ(&FillRow32, KernelFillRow(3, 32, MergeNormal, 0)[0]);
    EXPECT_EQ(&FillRow32, KernelFillRow(3, 32, MergeNormal, 1)[0]);
    uint8_t px[8] = {0};
    // Two pixels must be written as 1, 2, 3, 4 twice, in order.
    FillRow32(&op, 2, px, nullptr);
    const uint8_t want[8] = {1, 2, 3, 4, 1, 2, 3, 4};
    EXPECT_EQ(0, memcmp(px, want, 8));
}

} // namespace
