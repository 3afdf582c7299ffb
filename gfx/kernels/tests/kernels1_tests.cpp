/*
 * Kernels of 1-bit images: every cell of both tables against a bit-by-bit
 * model, over every pair of bit offsets, with canaries and untouched bits
 * around each run.
 */
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/kernels/kernels.h"
#include "kernel_test_support.h"

namespace {

using kt::Guarded;

// Bits are numbered from the most significant end of each byte. Position 13 is byte 1 shifted
// right by 7 - 5 = 2, which is the 0x04 bit. A run at bit offset 6 therefore starts at bit 0x02 of
// byte 0.
int BitAt(const uint8_t* row, size_t pos) { return (row[pos / 8] >> (7 - pos % 8)) & 1; }
void SetBitAt(uint8_t* row, size_t pos, int v)
{
    // Uses the same most-significant-first numbering as BitAt: position 6 gives the mask 0x80 >> 6
    // = 0x02.
    uint8_t m = (uint8_t)(0x80 >> (pos % 8));
    // Any nonzero v sets the bit, and the other seven bits of the byte keep their values.
    row[pos / 8] = v ? (uint8_t)(row[pos / 8] | m) : (uint8_t)(row[pos / 8] & ~m);
}

/* The bit operation of each mode row: -1 no-op, -2 empty. */
int OpOfMode(int mode, bool fill)
{
    // Maps a mode index to the ApplyOp code its cells are checked against. A result of -1 means
    // the cell must be the no-op kernel, and -2 means the cell must be null. Mode 17 copies in an
    // image merge but is a no-op in a fill, and every mode not listed falls to the no-op default.
    switch (mode) {
    case 0: case 18: return 0;
    case 17: return fill ? -1 : 0;
    case 1: case 8: case 9: case 12: return 1;
    case 2: case 7: case 11: return 2;
    case 3: case 22: return 3;
    case 4: case 23: case 24: return 4;
    case 5: return 5;
    case 6: return 6;
    case 10: case 13: return -2;
    default: return -1;
    }
}

int ApplyOp(int op, int d, int s)
{
    // Codes 0 to 6 are copy, AND, OR, XOR, d AND NOT s, NOT d and NOT s. The logical ! keeps each
    // result at 0 or 1, so it can go straight to SetBitAt. Any other code keeps d.
    switch (op) {
    case 0: return s;
    case 1: return d & s;
    case 2: return d | s;
    case 3: return d ^ s;
    case 4: return d & !s;
    case 5: return !d;
    case 6: return !s;
    default: return d;
    }
}

bool GateOpen(int slot, const WeightRecord& wr, size_t i)
{
    // Any nonzero weight byte opens the gate fully, so a weight of 1 writes the bit the same as
    // 255. Slot 0, and any slot not listed, is always open.
    switch (slot) {
    case 1: return wr.rowA[i] != 0;
    case 2: return wr.constant != 0;
    case 3: return wr.rowA[i] && wr.rowB[i];
    case 4: return wr.constant && wr.rowA[i];
    case 5: return wr.constant && wr.rowA[i] && wr.rowB[i];
    default: return true;
    }
}

/* Weights are 0 often, so gates open and close along the run. */
void FillGateBytes(uint8_t* p, size_t n, std::mt19937& rng)
{
    // About one byte in three is 0 and the rest are 1 to 255, so the gate of every weighted slot
    // opens and shuts several times over one run.
    for (size_t i = 0; i < n; ++i) p[i] = rng() % 3 == 0 ? 0 : (uint8_t)(rng() % 255 + 1);
}

TEST(Kernels1, EveryCellMatchesTheBitModel)
{
    // A fixed seed makes any failing run repeat with the same bytes.
    std::mt19937 rng(61);
    for (int fill = 0; fill < 2; ++fill)
        for (int m = 0; m < KERNEL_MODE_COUNT; ++m)
            for (int slot = 0; slot < KERNEL_WEIGHTING_COUNT; ++slot) {
                const int opIndex = OpOfMode(m, fill);
                // Both tables are fetched for every cell, but only the one picked by fill is
                // checked below.
                FillKernel f = KernelFillRow(6, 1, m, 0)[slot];
                ImageKernel k = KernelImageRow(6, 1, m, 0)[slot];
                if (opIndex == -2) {
                    EXPECT_EQ(nullptr, fill ? (void*)f : (void*)k);
                    continue;
                }
                if (opIndex == -1) {
                    EXPECT_TRUE(fill ? f == &FillNoopKernel : k == &MergeNoopKernel) << m;
                    continue;
                }
                SCOPED_TRACE(testing::Message() << (fill ? "fill" : "image") << " mode " << m << " slot " << slot);
                // A fill has no source, so only the image kernels go over all 8 × 8 pairs of bit
                // offsets.
                for (int dOff = 0; dOff < 8; ++dOff)
                    for (int sOff = 0; sOff < (fill ? 1 : 8); ++sOff)
                        for (int iter = 0; iter < 4; ++iter) {
                            // The first iteration is a run of 0 pixels. The second is 1 to 9
                            // pixels, so the run often stays within one or two bytes. The last two
                            // are 1 to 60 pixels.
                            const size_t n = iter == 0 ? 0 : iter == 1 ? (size_t)(rng() % 9) + 1 : (size_t)(rng() % 60) + 1;
                            // Each bit buffer holds the offset plus the run and at least one spare
                            // byte. With dOff 7 and n 9, the run uses bits 7 to 15 of a 4-byte
                            // buffer, so bytes 2 and 3 must come back unchanged. The weight rows
                            // get one byte per pixel plus one.
                            Guarded dst((dOff + n) / 8 + 2), src((sOff + n) / 8 + 2), a(n + 1), b(n + 1);
                            kt::FillRandom(dst.data(), dst.size(), rng);
                            kt::FillRandom(src.data(), src.size(), rng);
                            FillGateBytes(a.data(), a.size(), rng);
                            FillGateBytes(b.data(), b.size(), rng);
                            // The constant is forced to 0 about once in four runs, so slots 2, 4
                            // and 5 are also checked with the gate shut for the whole run.
                            WeightRecord wr{a.data(), b.data(), (uint8_t)(rng() % 4 == 0 ? 0 : rng() % 256)};
                            const std::vector<uint8_t> d0 = dst.Bytes(), s0 = src.Bytes();
                            uint8_t colour[4] = {0, 0, 0, 0};
                            const int sBit = (int)(rng() % 2);
                            // The model takes the fill colour as set when any of its four bytes is
                            // nonzero, so one random nonzero byte in a random place must set every
                            // bit.
                            if (sBit) colour[rng() % 4] = (uint8_t)(rng() % 255 + 1); /* any byte sets */
                            // The expected row starts as the untouched destination. Bits before
                            // dOff, bits after the run and bits under a shut gate therefore keep
                            // their old values.
                            std::vector<uint8_t> want(d0);
                            for (size_t i = 0; i < n; ++i) {
                                // Slot 0 has no weight record and writes every bit of the run.
                                if (slot && !GateOpen(slot, wr, i)) continue;
                                int d = BitAt(d0.data(), dOff + i);
                                int s = fill ? sBit : BitAt(s0.data(), sOff + i);
                                SetBitAt(want.data(), dOff + i, ApplyOp(opIndex, d, s));
                            }
                            if (fill) {
                                FillOpRecord op = kt::ColourOp(colour[0], colour[1], colour[2], colour[3]);
                                op.bitOffset = dOff;
                                // The weight record is passed only to weighted slots; plain cells
                                // get null.
                                f(&op, (uint32_t)n, dst.data(), slot ? &wr : nullptr);
                            } else {
                                // The record is zeroed so that only the two bit offsets carry
                                // values.
                                MergeOpRecord op{};
                                op.dstBitOffset = dOff;
                                op.srcBitOffset = sOff;
                                k(&op, (int32_t)n, dst.data(), src.data(), slot ? &wr : nullptr);
                            }
                            ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
                            // The source must come back byte for byte, including its in-run bits.
                            ASSERT_EQ(s0, src.Bytes());
                            ASSERT_EQ(want, dst.Bytes()) << "offsets " << dOff << "/" << sOff << " n " << n;
                        }
            }
}

TEST(Kernels1, WorkedValues)
{
    FillKernel copyFill = KernelFillRow(6, 1, MergeNormal, 0)[WeightNone];
    /* offset 6, one pixel: the bit 0x02 alone */
    uint8_t row[2] = {0, 0};
    // Only the third colour byte is nonzero, and that still sets the bit.
    FillOpRecord set = kt::ColourOp(0, 0, 1, 0); /* c[0] = 0 but the colour is set */
    set.bitOffset = 6;
    copyFill(&set, 1, row, nullptr);
    EXPECT_EQ(0x02, row[0]);
    EXPECT_EQ(0x00, row[1]);
    /* offset 6, five pixels: two low bits, then three high bits */
    row[0] = row[1] = 0;
    // Five bits from offset 6 are set. Bits 0x02 and 0x01 of byte 0 give 0x03, then 0x80, 0x40 and
    // 0x20 of byte 1 give 0xE0.
    copyFill(&set, 5, row, nullptr);
    EXPECT_EQ(0x03, row[0]);
    EXPECT_EQ(0xE0, row[1]);

    /* mode 1 with a set colour changes nothing, with a clear colour clears */
    uint8_t ones[2] = {0xFF, 0xFF};
    set.bitOffset = 0;
    // AND with a set colour keeps all 16 ones. With a clear colour over 12 pixels, byte 0 goes to
    // 0 and only the top four bits of byte 1 clear, leaving 0x0F.
    KernelFillRow(6, 1, MergeAnd, 0)[WeightNone](&set, 16, ones, nullptr);
    EXPECT_EQ(0xFF, ones[0]);
    FillOpRecord clear = kt::ColourOp(0, 0, 0, 0);
    KernelFillRow(6, 1, MergeAnd, 0)[WeightNone](&clear, 12, ones, nullptr);
    EXPECT_EQ(0x00, ones[0]);
    EXPECT_EQ(0x0F, ones[1]);

    /* a constant of 1 gates like 255; in two rows one zero byte keeps */
    for (uint8_t k : {(uint8_t)1, (uint8_t)255}) {
        uint8_t r = 0;
        // Gates by pixel: pixel 0 is open, pixel 1 is shut by b, pixel 2 is shut by a, and pixels
        // 3 to 7 are open. That sets bits 0x80 and 0x1F, giving 0x9F.
        uint8_t a[8] = {1, 1, 0, 1, 1, 1, 1, 1}, b[8] = {200, 0, 200, 1, 1, 1, 1, 1};
        WeightRecord wr{a, b, k};
        // set still has bitOffset 0 from the AND checks, so the eight pixels fill r from its top
        // bit.
        KernelFillRow(6, 1, MergeNormal, 0)[WeightConstantTwoRows](&set, 8, &r, &wr);
        EXPECT_EQ(0x9F, r) << (int)k;
    }

    /* mode 17 copies in an image merge and does nothing in a fill */
    EXPECT_EQ(&FillNoopKernel, KernelFillRow(6, 1, MergeValue, 0)[WeightNone]);
    // The image cells of mode 17 and mode 0 must be the very same function.
    EXPECT_EQ(KernelImageRow(6, 1, MergeNormal, 0)[WeightRow], KernelImageRow(6, 1, MergeValue, 0)[WeightRow]);
}

/* Offset 3 to offset 5 over 20 pixels: the bits one by one, and the five
   high bits of the first destination byte and the bits after the run kept. */
TEST(Kernels1, ShiftedCopyKeepsTheBitsAroundTheRun)
{
    const uint8_t src[4] = {0xB5, 0x3C, 0xE1, 0x7F};
    uint8_t dst[4] = {0x00, 0x00, 0x00, 0x00};
    uint8_t want[4] = {0, 0, 0, 0};
    // Bit i of the source from offset 3 goes to bit i of want from offset 5; every other bit of
    // want keeps the background value.
    for (size_t i = 0; i < 20; ++i) SetBitAt(want, 5 + i, BitAt(src, 3 + i));
    MergeOpRecord op{};
    op.srcBitOffset = 3;
    op.dstBitOffset = 5;
    // Bits 5 to 24 span the low three bits of byte 0, all of bytes 1 and 2, and the top bit of
    // byte 3.
    KernelImageRow(6, 1, MergeNormal, 0)[WeightNone](&op, 20, dst, src, nullptr);
    EXPECT_EQ(0, memcmp(want, dst, 4));
    // The copy is repeated on an all-ones background, so each kept bit is checked as 1 as well as
    // 0.
    memset(dst, 0xFF, 4);
    memset(want, 0xFF, 4);
    for (size_t i = 0; i < 20; ++i) SetBitAt(want, 5 + i, BitAt(src, 3 + i));
    KernelImageRow(6, 1, MergeNormal, 0)[WeightNone](&op, 20, dst, src, nullptr);
    EXPECT_EQ(0, memcmp(want, dst, 4));
    // Bits 0xF8 of byte 0 lie before the run and bits 0x07 of byte 3 lie after it; both must still
    // be ones.
    EXPECT_EQ(0xF8, dst[0] & 0xF8);
    EXPECT_EQ(0x07, dst[3] & 0x07);
}

} // namespace
