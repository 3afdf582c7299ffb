/*
 * One-byte kernels: grey and mask fills and merges, the byte copy of
 * palette images and the channel kernels, against the reference model on
 * seeded random runs with canaries, in place and with mixed pixel strides.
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

// Two random weight rows and an edge-biased constant for n pixels. The members a and b are
// declared before wr, so they are built before wr takes their data pointers. Reordering the
// members would give wr pointers into unbuilt objects.
struct Weights {
    Guarded a, b;
    WeightRecord wr;
    Weights(int n, std::mt19937& rng) : a(n), b(n), wr{a.data(), b.data(), kt::EdgyByte(rng)}
    {
        kt::FillRandom(a.data(), n, rng);
        kt::FillRandom(b.data(), n, rng);
    }
    // Expected weight of pixel i. Slot 0 is unweighted and is modelled as full weight 255; other
    // slots derive the weight from the row bytes and the constant, as the model does.
    unsigned At(int slot, int i) { return slot ? ref::WeightOf(slot, a[i], b[i], wr.constant) : 255; }
};

// The parameter is the p6 flag of the table lookups; the model applies it to mode 0 blends only.
class Grey8 : public ::testing::TestWithParam<bool> {};

TEST_P(Grey8, EveryCellMatchesTheModel)
{
    const bool p6 = GetParam();
    // A distinct seed per parameter, so the two flavours see different but reproducible data.
    std::mt19937 rng(500 + p6);
    for (int m = 0; m < KERNEL_MODE_COUNT; ++m)
        for (int slot = 0; slot < KERNEL_WEIGHTING_COUNT; ++slot) {
            // Row 5 of the 8-bit tables, indexed by weighting slot; every cell must be filled.
            FillKernel f = KernelFillRow(5, 8, m, p6)[slot];
            ImageKernel k = KernelImageRow(5, 8, m, p6)[slot];
            ASSERT_NE(nullptr, f);
            ASSERT_NE(nullptr, k);
            SCOPED_TRACE(testing::Message() << "p6 " << p6 << " mode " << m << " slot " << slot);
            for (int iter = 0; iter < 24; ++iter) {
                // Lengths 1 through 9 in order, then random lengths from 1 to 70.
                const int n = iter < 9 ? iter + 1 : (int)(rng() % 70) + 1;
                Guarded dst(n), src(n);
                Weights w(n, rng);
                kt::FillRandom(dst.data(), n, rng);
                kt::FillRandom(src.data(), n, rng);
                // Snapshots taken before any call. All three expectations start from d0, and dst
                // is reset from d0 before the in-place and fill runs.
                const std::vector<uint8_t> d0 = dst.Bytes(), s0 = src.Bytes();
                std::vector<uint8_t> wantImage(n), wantFill(n), wantSelf(n);
                for (int i = 0; i < n; ++i) {
                    wantImage[i] = (uint8_t)ref::Merge1(m, slot, p6, d0[i], s0[i], w.At(slot, i));
                    // The fill expectation merges the single colour s0[0] into every byte. The
                    // in-place one uses each destination byte as its own source.
                    wantFill[i] = (uint8_t)ref::Merge1(m, slot, p6, d0[i], s0[0], w.At(slot, i));
                    wantSelf[i] = (uint8_t)ref::Merge1(m, slot, p6, d0[i], d0[i], w.At(slot, i));
                }
                // Image kernels get no op record here, and slot 0 gets no weight record at all.
                k(nullptr, n, dst.data(), src.data(), slot ? &w.wr : nullptr);
                ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
                ASSERT_EQ(s0, src.Bytes());
                ASSERT_EQ(wantImage, dst.Bytes()) << "image, n " << n;

                memcpy(dst.data(), d0.data(), n);
                // Source and destination alias, so each byte must be read before it is written.
                k(nullptr, n, dst.data(), dst.data(), slot ? &w.wr : nullptr);
                ASSERT_TRUE(dst.CanariesIntact());
                ASSERT_EQ(wantSelf, dst.Bytes()) << "in place, n " << n;

                memcpy(dst.data(), d0.data(), n);
                // Only the first colour value is expected to matter for one-byte pixels, as
                // wantFill shows.
                FillOpRecord op = kt::ColourOp(s0[0], 0xEE, 0xEE, 0xEE);
                f(&op, (uint32_t)n, dst.data(), slot ? &w.wr : nullptr);
                ASSERT_TRUE(dst.CanariesIntact());
                ASSERT_EQ(wantFill, dst.Bytes()) << "fill, n " << n;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(BothTables, Grey8, ::testing::Values(false, true));

/* Worked values on one byte: the weighted forms that are not blends of the
   plain result, divide by 0, and mode 18 keeping the generic blend. */
TEST(Grey8Values, WorkedValues)
{
    // Cases with slot 2 take weight w from the constant, and slot 1 takes it from row A. For
    // example, the weighted divide of d 50 by s 100 at w 128 is 50 + 128*50*155/(255*100) = 50 +
    // 38 = 88. The unweighted 50 / 100 is 12750 / 100 = 127. With p6 and weight 1, the normal
    // blend of 0 onto 1 floors to 0, while the channel-0 cell uses the generic T(1,0) + T(254,1) =
    // 0 + 1 = 1.
    struct Case {
        int mode, slot;
        unsigned w;
        bool p6;
        uint8_t d, s, want;
    } cases[] = {
        {MergeAdd, 2, 128, false, 200, 200, 255},
        {MergeMultiply, 2, 128, false, 128, 1, 64},
        {MergeMultiplyLuminance, 2, 128, false, 128, 1, 64},
        {MergeDivide, 2, 128, false, 50, 100, 88},
        {MergeDifference, 2, 128, false, 100, 200, 0},
        {MergeDivide, 0, 0, false, 0, 0, 255},
        {MergeDivide, 0, 0, false, 100, 50, 255},
        {MergeDivide, 0, 0, false, 50, 100, 127},
        {MergeDivide, 2, 255, false, 17, 0, 255},
        {MergeDivide, 2, 0, false, 17, 0, 17},
        {MergeNormal, 1, 1, true, 1, 0, 0},
        {MergeChannel0, 1, 1, true, 1, 0, 1},
        {MergeHue, 2, 200, false, 9, 99, 9},
        {MergeChannel3, 0, 0, false, 9, 99, 9},
    };
    for (const Case& c : cases) {
        uint8_t rowA[1] = {(uint8_t)c.w};
        // Row A and the constant both hold w, so slot 1 and slot 2 cases see the same weight. Row
        // B is null, which the model's slots 1 and 2 never read.
        WeightRecord wr{rowA, nullptr, (uint8_t)c.w};
        uint8_t d = c.d;
        KernelImageRow(5, 8, c.mode, c.p6)[c.slot](nullptr, 1, &d, &c.s, c.slot ? &wr : nullptr);
        EXPECT_EQ(c.want, d) << "image mode " << c.mode << " d " << (int)c.d << " s " << (int)c.s;
        d = c.d;
        FillOpRecord op = kt::ColourOp(c.s, 0, 0);
        // The fill check goes through table 99's row and must give the same byte as the image
        // kernel.
        KernelFillRow(99, 8, c.mode, c.p6)[c.slot](&op, 1, &d, c.slot ? &wr : nullptr);
        EXPECT_EQ(c.want, d) << "fill mode " << c.mode << " d " << (int)c.d << " c " << (int)c.s;
    }
}

/* The plain copy and inverted copy of one-byte runs: exact lengths, word
   and byte paths, in place; the palette table's copy is the same routine. */
TEST(Grey8Values, PlainCopiesOnEveryPath)
{
    ImageKernel copy = KernelImageRow(5, 8, MergeNormal, 0)[0];
    ImageKernel inv = KernelImageRow(5, 8, MergeCopyInverted, 0)[0];
    // Function-pointer equality: table 10's normal and channel-0 copies are the very routine of
    // table 5.
    EXPECT_EQ(copy, KernelImageRow(10, 8, MergeNormal, 0)[0]);
    EXPECT_EQ(copy, KernelImageRow(10, 8, MergeChannel0, 0)[0]);
    std::mt19937 rng(3);
    // Lengths 0 and around 4, 8 and 16, with start offsets 0, 1 and 4. The buffers have n + 4
    // bytes, so off + n always fits.
    for (int32_t n : {0, 1, 3, 4, 5, 8, 16, 17})
        for (size_t off : {0u, 1u, 4u}) {
            Guarded src(n + 4), dst(n + 4), dst2(n + 4);
            kt::FillRandom(src.data(), src.size(), rng);
            // 0x42 marks bytes the kernels must not write.
            memset(dst.data(), 0x42, dst.size());
            memset(dst2.data(), 0x42, dst2.size());
            copy(nullptr, n, dst.data() + off, src.data() + off, nullptr);
            // The inverted copy reads from the buffer start but writes at off, so its expected
            // byte at i is ~src[i - off].
            inv(nullptr, n, dst2.data() + off, src.data(), nullptr);
            ASSERT_TRUE(dst.CanariesIntact() && dst2.CanariesIntact());
            for (size_t i = 0; i < dst.size(); ++i) {
                // Outside the run the ternary never evaluates src[i - off], so no negative index
                // arises.
                bool in = i >= off && i < off + (size_t)n;
                ASSERT_EQ(in ? src[i] : 0x42, dst[i]) << n << " " << off << " " << i;
                ASSERT_EQ(in ? (uint8_t)~src[i - off] : 0x42, dst2[i]) << n << " " << off << " " << i;
            }
        }
    Guarded same(12);
    for (int i = 0; i < 12; ++i) same[i] = (uint8_t)(i * 19);
    inv(nullptr, 12, same.data(), same.data(), nullptr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ((uint8_t)~(i * 19), same[i]);
}

/* Channel kernels step each run by its own pixel size and touch no other
   byte; source and destination may be two channels of the same pixels. */
TEST(ChannelKernels, EveryCellMatchesTheModelWithMixedStrides)
{
    std::mt19937 rng(77);
    // Channels are numbered from 1. For example, {3, 4, 2, 4} merges byte 1 of each 3-byte source
    // pixel into byte 3 of each 4-byte destination pixel.
    struct Geometry {
        int srcBytes, dstBytes, srcChannel, dstChannel;
    } geometries[] = {{3, 4, 2, 4}, {4, 1, 4, 1}, {1, 3, 1, 3}, {3, 3, 1, 1}};
    for (int m = 0; m < KERNEL_MODE_COUNT; ++m)
        for (int slot = 0; slot < KERNEL_WEIGHTING_COUNT; ++slot)
            for (const Geometry& g : geometries) {
                const ImageKernel* row = KernelChannelRow(m, g.srcChannel, g.dstChannel, g.srcBytes, g.dstBytes);
                ASSERT_NE(nullptr, row);
                ImageKernel k = row[slot];
                ASSERT_NE(nullptr, k);
                SCOPED_TRACE(testing::Message() << "mode " << m << " slot " << slot << " strides " << g.srcBytes << "/"
                                                << g.dstBytes);
                for (int iter = 0; iter < 6; ++iter) {
                    const int n = iter < 3 ? iter + 1 : (int)(rng() % 30) + 1;
                    Guarded dst(n * g.dstBytes), src(n * g.srcBytes);
                    Weights w(n, rng);
                    kt::FillRandom(dst.data(), dst.size(), rng);
                    kt::FillRandom(src.data(), src.size(), rng);
                    // Expectation starts from the whole destination, so every byte outside the
                    // chosen channel must compare unchanged.
                    std::vector<uint8_t> want = dst.Bytes();
                    const std::vector<uint8_t> s0 = src.Bytes();
                    const int dc = g.dstChannel - 1, sc = g.srcChannel - 1;
                    for (int i = 0; i < n; ++i)
                        want[i * g.dstBytes + dc] = (uint8_t)ref::Merge1(m, slot, false, want[i * g.dstBytes + dc],
                                                                        s0[i * g.srcBytes + sc], w.At(slot, i));
                    MergeOpRecord op{};
                    op.srcPixelBytes = g.srcBytes;
                    op.dstPixelBytes = g.dstBytes;
                    // The data pointers are pre-offset to the channel byte; the kernel steps them
                    // by the strides set in op.
                    k(&op, n, dst.data() + dc, src.data() + sc, slot ? &w.wr : nullptr);
                    ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
                    ASSERT_EQ(s0, src.Bytes());
                    ASSERT_EQ(want, dst.Bytes()) << "n " << n;
                }
                /* two channels of one image: channel 3 merged into channel 1 */
                if (slot == 0 || slot == 2) {
                    const int n = 9;
                    Guarded img(n * 3);
                    kt::FillRandom(img.data(), img.size(), rng);
                    std::vector<uint8_t> want = img.Bytes();
                    WeightRecord wr{nullptr, nullptr, 77};
                    for (int i = 0; i < n; ++i)
                        want[3 * i] = (uint8_t)ref::Merge1(m, slot, false, want[3 * i], want[3 * i + 2], slot ? 77 : 255);
                    MergeOpRecord op{};
                    op.srcPixelBytes = op.dstPixelBytes = 3;
                    // Both pointers walk one buffer three bytes per pixel, two bytes apart, so
                    // each source byte is read before any write could reach it.
                    k(&op, n, img.data(), img.data() + 2, slot ? &wr : nullptr);
                    ASSERT_TRUE(img.CanariesIntact());
                    ASSERT_EQ(want, img.Bytes()) << "same image";
                }
            }
}

TEST(ChannelKernels, CountZeroTouchesNothing)
{
    // Count zero must leave the destination alone in every cell, even where a weighted slot gets a
    // null weight record.
    for (int m = 0; m < KERNEL_MODE_COUNT; ++m)
        for (int slot = 0; slot < KERNEL_WEIGHTING_COUNT; ++slot) {
            Guarded dst(8), src(8);
            memset(dst.data(), 1, 8);
            MergeOpRecord op{};
            op.srcPixelBytes = op.dstPixelBytes = 4;
            KernelChannelTable()->cell[m][slot](&op, 0, dst.data(), src.data(), nullptr);
            KernelImageRow(5, 8, m, 1)[slot](&op, 0, dst.data(), src.data(), nullptr);
            FillOpRecord fop = kt::ColourOp(9, 9, 9);
            KernelFillRow(5, 8, m, 1)[slot](&fop, 0, dst.data(), nullptr);
            // Every byte must still hold the 1 written above.
            for (int i = 0; i < 8; ++i) ASSERT_EQ(1, dst[i]) << m << " " << slot;
            ASSERT_TRUE(dst.CanariesIntact());
        }
}

} // namespace
