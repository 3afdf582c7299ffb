/*
 * Fill and image kernels of 3-byte pixels (colour and L*a*b*): the plain
 * row routines, the worked values as a table, and every cell of the four
 * tables of each kind against the reference model on seeded random runs
 * with canary bytes around every run, in place as well.
 */
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/kernels/kernels.h"
#include "kernel_test_support.h"
#include "reference_model.h"

namespace {

using kt::Guarded;

// Returns the table row of 24-bit kernels for a pixel type and mode; p6 picks one of the two
// tables of that type.
const FillKernel* FillRow3(int type, int mode, bool p6) { return KernelFillRow(type, 24, mode, p6); }
const ImageKernel* ImageRow3(int type, int mode, bool p6) { return KernelImageRow(type, 24, mode, p6); }

/* ---- plain row routines ------------------------------------------------ */

TEST(FillRow24, WritesExactlyCountPixelsAndNothingAfter)
{
    FillOpRecord op = kt::ColourOp(0x11, 0x22, 0x33);
    // The counts cover an empty run, runs of a few pixels, and longer runs of 13 and 64 pixels.
    for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 13u, 64u}) {
        // Starting 0 to 3 bytes into the buffer puts the first pixel at each alignment relative to
        // a 4-byte word.
        for (size_t misalign = 0; misalign < 4; ++misalign) {
            // The buffer is exactly as long as the offset plus the run, so any byte written past
            // the last pixel lands in the trailing canary.
            Guarded row(count * 3 + misalign);
            memset(row.data(), 0, row.size());
            FillRow24(&op, count, row.data() + misalign, nullptr);
            ASSERT_TRUE(row.CanariesIntact()) << count;
            // Bytes before the start of the run must still be 0.
            for (size_t i = 0; i < misalign; ++i) ASSERT_EQ(0, row[i]);
            for (uint32_t p = 0; p < count; ++p) {
                ASSERT_EQ(0x11, row[misalign + 3 * p]) << count << " pixel " << p;
                ASSERT_EQ(0x22, row[misalign + 3 * p + 1]);
                ASSERT_EQ(0x33, row[misalign + 3 * p + 2]);
            }
        }
    }
}

TEST(FillRow32, WritesExactlyCountPixelsAndNothingAfter)
{
    FillOpRecord op = kt::ColourOp(1, 2, 3, 4);
    for (uint32_t count : {0u, 1u, 2u, 3u, 5u, 9u}) {
        // One byte in front of the row puts every pixel off a 4-byte boundary, and the run fills
        // the rest of the buffer exactly.
        Guarded row(count * 4 + 1);
        memset(row.data(), 0, row.size());
        FillRow32(&op, count, row.data() + 1, nullptr);
        ASSERT_TRUE(row.CanariesIntact());
        EXPECT_EQ(0, row[0]);
        for (uint32_t p = 0; p < count; ++p)
            for (int k = 0; k < 4; ++k) ASSERT_EQ(k + 1, row[1 + 4 * p + k]) << count;
    }
}

TEST(ImageCopy24, CopiesExactlyThreeBytesPerPixel)
{
    std::mt19937 rng(7);
    for (int p6 : {0, 1})
        for (int32_t count : {0, 1, 2, 3, 4, 5, 8, 13}) {
            ImageKernel copy = ImageRow3(1, MergeNormal, p6)[WeightNone];
            // The source holds exactly count pixels. The destination has one spare byte before the
            // run and three after it.
            Guarded src(count * 3), dst(count * 3 + 4);
            kt::FillRandom(src.data(), src.size(), rng);
            memset(dst.data(), 0x5A, dst.size());
            // The op record is null, so the copy must get all it needs from the count and the two
            // pointers.
            copy(nullptr, count, dst.data() + 1, src.data(), nullptr);
            ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
            EXPECT_EQ(0x5A, dst[0]);
            EXPECT_EQ(0, memcmp(dst.data() + 1, src.data(), count * 3)) << count;
            // Every byte after the run must keep 0x5A.
            for (size_t i = 1 + count * 3; i < dst.size(); ++i) EXPECT_EQ(0x5A, dst[i]) << count;
        }
}

/* Plain mode 6 gives NOT s on word-aligned runs, on unaligned runs and in
   place, and stores nothing for a count of 0 on either path. */
TEST(ImageCopyInverted24, SameBytesOnAlignedUnalignedAndInPlaceRuns)
{
    // Only the plain cell of the first table for colour pixels is checked here.
    ImageKernel inv = ImageRow3(1, MergeCopyInverted, false)[WeightNone];
    std::mt19937 rng(11);
    for (int32_t count : {0, 1, 3, 4, 8, 12, 13}) {
        std::vector<uint8_t> pattern(count * 3);
        kt::FillRandom(pattern.data(), pattern.size(), rng);
        std::vector<uint8_t> want(pattern);
        for (uint8_t& b : want) b = (uint8_t)~b;
        // Offsets 0 and 4 keep a start on a word boundary, while 1 and 3 move it off one, so every
        // pairing of aligned and unaligned source and destination is run. The 8 spare bytes leave
        // room for the largest offset of 4.
        for (size_t dOff : {0u, 4u, 1u})
            for (size_t sOff : {0u, 4u, 3u}) {
                /* Guarded data starts kGuard (16) bytes into a vector: word aligned */
                Guarded src(count * 3 + 8), dst(count * 3 + 8);
                std::copy(pattern.begin(), pattern.end(), src.data() + sOff);
                memset(dst.data(), 0x3C, dst.size());
                inv(nullptr, count, dst.data() + dOff, src.data() + sOff, nullptr);
                ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
                ASSERT_TRUE(std::equal(want.begin(), want.end(), dst.data() + dOff)) << count << " " << dOff << " " << sOff;
                for (size_t i = 0; i < dst.size(); ++i)
                    if (i < dOff || i >= dOff + want.size()) { ASSERT_EQ(0x3C, dst[i]) << count << " byte " << i; }
            }
        // Source and destination are the same buffer here, so each byte must be read before it is
        // overwritten with its complement.
        Guarded same(count * 3);
        std::copy(pattern.begin(), pattern.end(), same.data());
        inv(nullptr, count, same.data(), same.data(), nullptr);
        ASSERT_TRUE(same.CanariesIntact());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), same.data())) << "in place, count " << count;
    }
}

/* ---- every cell, count 0 and null records -------------------------------- */

TEST(Kernels24, CountZeroTouchesNothingInEveryCell)
{
    // Covers both pixel types, both tables, every mode and every slot; empty cells are skipped by
    // the null checks below.
    for (int type : {1, 11})
        for (int p6 : {0, 1})
            for (int m = 0; m < KERNEL_MODE_COUNT; ++m)
                for (int s = 0; s < KERNEL_WEIGHTING_COUNT; ++s) {
                    Guarded dst(12), src(12);
                    memset(dst.data(), 0x77, 12);
                    memset(src.data(), 0x99, 12);
                    FillOpRecord op = kt::ColourOp(1, 2, 3);
                    // Both kernels get a count of 0 and a null weight record, even in weighted
                    // slots. The image kernel also gets a null op record. With no pixel to merge,
                    // neither record is expected to be read.
                    if (FillKernel f = FillRow3(type, m, p6)[s]) f(&op, 0, dst.data(), nullptr);
                    if (ImageKernel k = ImageRow3(type, m, p6)[s]) k(nullptr, 0, dst.data(), src.data(), nullptr);
                    // Only the destination's bytes are compared; the source is checked through its
                    // canaries alone.
                    for (int i = 0; i < 12; ++i) ASSERT_EQ(0x77, dst[i]) << type << " " << m << " " << s;
                    ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
                }
}

/* ---- worked values ---------------------------------------------------------- */

struct Vector {
    int type; /* 1 colour, 11 L*a*b* */
    int mode;
    int slot;     /* 0 plain, 2 constant weight, 1 one row (weight in w) */
    unsigned w;   /* weight for slots 1 and 2 */
    // Passed as p6 to both row lookups, so it chooses the second table of the type.
    bool p6;
    // Each field is one 3-byte pixel: the destination before the merge, the source or fill colour,
    // and the destination expected after.
    uint8_t d[3], s[3], want[3];
};

// Each entry is merged once by the image kernel and once by the fill kernel with s as the colour,
// and both must give want. In the luminance rows the results equal 200 × g / 255 rounded: 200 ×
// 153 / 255 = 120 exactly. With weight 2 and with a row weight of 1, the two tables give results
// one apart.
const Vector kVectors[] = {
    /* divide */
    {1, MergeDivide, 0, 0, false, {0, 100, 100}, {0, 200, 50}, {255, 127, 255}},
    {1, MergeDivide, 2, 128, false, {100, 100, 100}, {0, 0, 0}, {177, 177, 177}},
    /* lighter / darker on colour: equal largest bytes replace only when darker */
    {1, MergeIfLighter, 0, 0, false, {10, 200, 30}, {200, 5, 5}, {10, 200, 30}},
    {1, MergeIfDarker, 0, 0, false, {10, 200, 30}, {200, 5, 5}, {200, 5, 5}},
    /* luminance multiply: g = 25, 153, 76 */
    {1, MergeMultiplyLuminance, 0, 0, false, {200, 200, 200}, {255, 0, 0}, {20, 20, 20}},
    {1, MergeMultiplyLuminance, 0, 0, false, {200, 200, 200}, {0, 255, 0}, {120, 120, 120}},
    {1, MergeMultiplyLuminance, 0, 0, false, {200, 200, 200}, {0, 0, 255}, {60, 60, 60}},
    /* hue, saturation, value */
    {1, MergeHue, 0, 0, false, {0, 200, 100}, {50, 50, 50}, {0, 0, 200}},
    {1, MergeHue, 0, 0, false, {90, 90, 90}, {0, 40, 250}, {90, 90, 90}},
    {1, MergeSaturation, 0, 0, false, {100, 100, 100}, {0, 0, 255}, {0, 0, 100}},
    {1, MergeValue, 0, 0, false, {100, 100, 100}, {255, 0, 0}, {255, 255, 255}},
    {1, MergeValue, 0, 0, false, {0, 100, 200}, {30, 30, 30}, {0, 15, 30}},
    /* hue 351 toward hue 10 at w = 128 passes through 180 */
    {1, MergeHue, 2, 128, false, {42, 0, 255}, {0, 41, 255}, {255, 255, 0}},
    {1, MergeHue, 1, 128, false, {42, 0, 255}, {0, 41, 255}, {255, 255, 0}},
    /* a weight of 0 leaves the pixel exactly as it was, HSB modes included */
    {1, MergeHue, 1, 0, false, {189, 66, 121}, {0, 255, 0}, {189, 66, 121}},
    {1, MergeHue, 2, 0, false, {189, 66, 121}, {0, 255, 0}, {189, 66, 121}},
    {1, MergeSaturation, 2, 0, false, {189, 66, 121}, {0, 0, 0}, {189, 66, 121}},
    {1, MergeValue, 1, 0, false, {189, 66, 121}, {255, 255, 255}, {189, 66, 121}},
    /* constant-weight mode 0 */
    {1, MergeNormal, 2, 128, false, {0, 0, 0}, {255, 255, 255}, {128, 128, 128}},
    {1, MergeNormal, 2, 128, true, {0, 0, 0}, {255, 255, 255}, {128, 128, 128}},
    {1, MergeNormal, 2, 2, false, {64, 64, 64}, {128, 128, 128}, {64, 64, 64}},
    {1, MergeNormal, 2, 2, true, {64, 64, 64}, {128, 128, 128}, {65, 65, 65}},
    {1, MergeNormal, 1, 1, true, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
    {1, MergeNormal, 1, 1, false, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
    /* channel 3 does not exist on 3-byte pixels */
    {1, MergeChannel3, 0, 0, false, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}},
    {1, MergeChannel3, 2, 200, false, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}},
    {11, MergeChannel3, 1, 255, true, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}},
    /* channel modes change their byte alone */
    {1, MergeChannel1, 0, 0, false, {1, 2, 3}, {7, 8, 9}, {1, 8, 3}},
    {1, MergeChannel2, 2, 255, false, {1, 2, 3}, {7, 8, 9}, {1, 2, 9}},
    /* L*a*b*: lightness decides, equal lightness keeps */
    {11, MergeIfLighter, 0, 0, false, {150, 60, 70}, {200, 10, 20}, {200, 10, 20}},
    {11, MergeIfLighter, 0, 0, false, {150, 60, 70}, {100, 10, 20}, {150, 60, 70}},
    {11, MergeIfLighter, 0, 0, false, {150, 60, 70}, {150, 10, 20}, {150, 60, 70}},
    {11, MergeIfDarker, 0, 0, false, {150, 60, 70}, {100, 10, 20}, {100, 10, 20}},
    {11, MergeIfDarker, 0, 0, false, {150, 60, 70}, {200, 10, 20}, {150, 60, 70}},
    {11, MergeIfDarker, 0, 0, false, {150, 60, 70}, {150, 10, 20}, {150, 60, 70}},
    {11, MergeIfLighter, 2, 128, false, {100, 60, 70}, {200, 10, 20}, {150, 35, 45}},
    {11, MergeIfDarker, 2, 128, false, {101, 60, 70}, {100, 10, 20}, {100, 35, 45}},
    {11, MergeValue, 0, 0, false, {50, 60, 70}, {200, 10, 20}, {200, 60, 70}},
};

/* Each worked value through the image kernel and through the fill kernel
   with the source as colour. */
TEST(Kernels24, WorkedValues)
{
    // For each entry, the image kernel and then the fill kernel start from a fresh copy of d.
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(testing::Message() << "type " << v.type << " mode " << v.mode << " slot " << v.slot << " w " << v.w
                                        << " p6 " << v.p6);
        uint8_t rowA[1] = {(uint8_t)v.w};
        // Slot 1 reads its weight from rowA and slot 2 from the constant, so both see w. The
        // second row stays null because no entry uses a slot that reads it.
        WeightRecord wr{rowA, nullptr, (uint8_t)v.w};
        ImageKernel k = ImageRow3(v.type, v.mode, v.p6)[v.slot];
        FillKernel f = FillRow3(v.type, v.mode, v.p6)[v.slot];
        // Every entry names a cell that must exist in both tables.
        ASSERT_NE(nullptr, k);
        ASSERT_NE(nullptr, f);
        uint8_t d[3];
        memcpy(d, v.d, 3);
        k(nullptr, 1, d, v.s, v.slot ? &wr : nullptr);
        EXPECT_EQ(v.want[0], d[0]);
        EXPECT_EQ(v.want[1], d[1]);
        EXPECT_EQ(v.want[2], d[2]);
        // The fill colour is the entry's source pixel, so the fill must give the same want as the
        // image merge.
        FillOpRecord op = kt::ColourOp(v.s[0], v.s[1], v.s[2]);
        memcpy(d, v.d, 3);
        f(&op, 1, d, v.slot ? &wr : nullptr);
        EXPECT_EQ(v.want[0], d[0]);
        EXPECT_EQ(v.want[1], d[1]);
        EXPECT_EQ(v.want[2], d[2]);
    }
}

/* The slot-5 weight of three spot triples, seen through mode 0. */
TEST(Kernels24, ConstantAndTwoRowsWeight)
{
    // From a black destination toward a white source at mode 0, the result equals the weight. The
    // expected weight is the product of the three bytes over 255², so 128 × 128 × 128 / 65025 =
    // 32.25 gives 32, and 255 × 255 × 128 / 65025 = 128.
    struct Case {
        uint8_t a, b, k, w;
    } cases[] = {{255, 255, 255, 255}, {255, 255, 128, 128}, {128, 128, 128, 32}};
    for (const Case& c : cases)
        for (int p6 : {0, 1}) {
            uint8_t rowA[1] = {c.a}, rowB[1] = {c.b};
            WeightRecord wr{rowA, rowB, c.k};
            uint8_t d[3] = {0, 0, 0}, s[3] = {255, 255, 255};
            ImageRow3(1, MergeNormal, p6)[WeightConstantTwoRows](nullptr, 1, d, s, &wr);
            EXPECT_EQ(c.w, d[0]) << (int)c.a << " " << (int)c.b << " " << (int)c.k << " p6 " << p6;
        }
}

/* ---- every cell against the reference model ---------------------------- */

struct RandomRun {
    // Holds one random run of n pixels with its own guarded destination, source and two weight
    // rows, plus a weight record aimed at those rows.
    int n;
    Guarded dst, src, rowA, rowB;
    WeightRecord wr;
    RandomRun(int count, std::mt19937& rng)
        : n(count), dst(count * 3), src(count * 3), rowA(count), rowB(count), wr{rowA.data(), rowB.data(), 0}
    {
        kt::FillRandom(dst.data(), dst.size(), rng);
        kt::FillRandom(src.data(), src.size(), rng);
        kt::FillRandom(rowA.data(), rowA.size(), rng);
        kt::FillRandom(rowB.data(), rowB.size(), rng);
        wr.constant = kt::EdgyByte(rng);
    }
    unsigned WeightOf(int slot, int i) const
    {
        // Slot 0 merges at full weight 255. Other slots take the weight the reference model
        // derives from the pixel's two row bytes and the constant.
        return slot == 0 ? 255 : ref::WeightOf(slot, rowA.data()[i], rowB.data()[i], wr.constant);
    }
};

// No-op kernels are compared by address, so a cell counts as a no-op only when it is that exact
// function.
bool IsNoop(FillKernel f) { return f == &FillNoopKernel; }
bool IsNoop(ImageKernel k) { return k == &MergeNoopKernel; }

// The parameters are the pixel type (1 or 11) and which of its two tables to check.
class Cells24 : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(Cells24, EveryCellMatchesTheModelOnRandomRuns)
{
    const int type = std::get<0>(GetParam());
    const bool p6 = std::get<1>(GetParam());
    const ref::Pixel3 family = type == 1 ? ref::Pixel3::Colour : ref::Pixel3::Lab;
    // Each of the four parameter pairs gets its own repeatable seed: 1002, 1003, 1022 and 1023.
    std::mt19937 rng(1000 + type * 2 + p6);
    int checked = 0;
    for (int m = 0; m < KERNEL_MODE_COUNT; ++m)
        for (int slot = 0; slot < KERNEL_WEIGHTING_COUNT; ++slot) {
            FillKernel f = FillRow3(type, m, p6)[slot];
            ImageKernel k = ImageRow3(type, m, p6)[slot];
            // A cell empty in one table must be empty in the other, so skipping on f alone also
            // skips k.
            ASSERT_EQ(f == nullptr, k == nullptr) << "fill and image tables have the same empty cells";
            if (!f) continue;
            SCOPED_TRACE(testing::Message() << "type " << type << " p6 " << p6 << " mode " << m << " slot " << slot);
            for (int iter = 0; iter < 24; ++iter) {
                // The first six runs are 1 to 6 pixels long; the rest are 1 to 40.
                const int n = iter < 6 ? iter + 1 : (int)(rng() % 40) + 1;
                RandomRun r(n, rng);
                const std::vector<uint8_t> d0 = r.dst.Bytes(), s0 = r.src.Bytes();
                const std::vector<uint8_t> a0 = r.rowA.Bytes(), b0 = r.rowB.Bytes();

                /* what the model says, pixel by pixel */
                std::vector<uint8_t> wantImage(n * 3), wantFill(n * 3), wantSelf(n * 3);
                // The fill colour is the first source pixel, read from the snapshot before any
                // kernel runs.
                const uint8_t colour[3] = {s0[0], s0[1], s0[2]};
                for (int i = 0; i < n; ++i) {
                    unsigned w = r.WeightOf(slot, i);
                    // Three expectations are computed per pixel, all from the untouched
                    // destination: merged with its own source pixel, with the fill colour, and
                    // with itself as the source.
                    ref::Merge3(family, m, slot, p6, &d0[3 * i], &s0[3 * i], w, &wantImage[3 * i]);
                    ref::Merge3(family, m, slot, p6, &d0[3 * i], colour, w, &wantFill[3 * i]);
                    ref::Merge3(family, m, slot, p6, &d0[3 * i], &d0[3 * i], w, &wantSelf[3 * i]);
                }

                /* image kernel */
                k(nullptr, n, r.dst.data(), r.src.data(), slot ? &r.wr : nullptr);
                ASSERT_TRUE(r.dst.CanariesIntact() && r.src.CanariesIntact());
                // The image kernel may write only the destination; the source and both weight rows
                // must come back unchanged.
                ASSERT_EQ(s0, r.src.Bytes()) << "source written";
                ASSERT_EQ(a0, r.rowA.Bytes());
                ASSERT_EQ(b0, r.rowB.Bytes());
                // A no-op cell must leave the destination exactly as it was, whatever the model
                // gives for that mode.
                if (IsNoop(k))
                    ASSERT_EQ(d0, r.dst.Bytes());
                else
                    ASSERT_EQ(wantImage, r.dst.Bytes()) << "image, n " << n;

                /* the source merged onto itself */
                memcpy(r.dst.data(), d0.data(), d0.size());
                // Destination and source are one buffer here, restored from the snapshot just
                // before the call.
                k(nullptr, n, r.dst.data(), r.dst.data(), slot ? &r.wr : nullptr);
                ASSERT_TRUE(r.dst.CanariesIntact());
                // No-op cells are not checked in place.
                if (!IsNoop(k)) { ASSERT_EQ(wantSelf, r.dst.Bytes()) << "in place, n " << n; }

                /* fill kernel with the first source pixel as colour, and the
                   image kernel with that colour repeated: the same bytes */
                memcpy(r.dst.data(), d0.data(), d0.size());
                // The fourth colour byte 0xEE lies outside a 3-byte pixel. The expected bytes come
                // only from the first three, so a fill that used it would not match.
                FillOpRecord op = kt::ColourOp(colour[0], colour[1], colour[2], 0xEE);
                f(&op, (uint32_t)n, r.dst.data(), slot ? &r.wr : nullptr);
                ASSERT_TRUE(r.dst.CanariesIntact());
                if (IsNoop(f))
                    ASSERT_EQ(d0, r.dst.Bytes());
                else
                    ASSERT_EQ(wantFill, r.dst.Bytes()) << "fill, n " << n;
                // The fill result left in r.dst must match the image kernel run onto a fresh copy
                // of the destination, over a source that repeats the colour n times.
                std::vector<uint8_t> repeated(n * 3);
                for (int i = 0; i < n; ++i) memcpy(&repeated[3 * i], colour, 3);
                std::vector<uint8_t> viaImage(d0);
                k(nullptr, n, viaImage.data(), repeated.data(), slot ? &r.wr : nullptr);
                ASSERT_EQ(r.dst.Bytes(), viaImage) << "fill and image kernels disagree";
                ++checked;
            }
        }
    // Fails if no cell of the table was checked at all.
    EXPECT_GT(checked, 0);
}

// Creates four instantiations: types 1 and 11, each with both of its tables.
INSTANTIATE_TEST_SUITE_P(AllTables, Cells24,
                         ::testing::Combine(::testing::Values(1, 11), ::testing::Values(false, true)));

/* With every weight 0, every weighted cell leaves every pixel as it was;
   with every weight 255 it gives the plain cell's bytes. */
TEST(Kernels24, ZeroWeightKeepsAndFullWeightIsPlain)
{
    std::mt19937 rng(99);
    for (int type : {1, 11})
        for (int p6 : {0, 1})
            for (int m = 0; m < KERNEL_MODE_COUNT; ++m) {
                const ImageKernel* row = ImageRow3(type, m, p6);
                // Modes whose plain cell is empty are skipped, and their weighted cells are not
                // looked at.
                if (!row[0]) continue;
                for (int slot = 1; slot < KERNEL_WEIGHTING_COUNT; ++slot)
                    for (uint8_t wb : {(uint8_t)0, (uint8_t)255}) {
                        const int n = 33;
                        RandomRun r(n, rng);
                        // In the weight-0 pass, the factors a slot reads are zeroed and any factor
                        // that must not zero the weight is 255. Slots 3 and 5 get rowB 255, so
                        // rowA alone is 0, and slots 4 and 5 get the constant 255. In the
                        // weight-255 pass, the rows and the constant are all 255.
                        memset(r.rowA.data(), wb, n);
                        memset(r.rowB.data(), wb, n);
                        if (slot == 3 || slot == 5) memset(r.rowB.data(), 255, n); /* one zero row suffices */
                        r.wr.constant = wb;
                        if (slot == 4 || slot == 5) r.wr.constant = 255;
                        if (wb == 255) r.wr.constant = 255;
                        const std::vector<uint8_t> d0 = r.dst.Bytes();
                        row[slot](nullptr, n, r.dst.data(), r.src.data(), &r.wr);
                        std::vector<uint8_t> want(d0);
                        // At weight 255 the expected bytes are the plain cell run over the same
                        // start; at weight 0 they are the start itself.
                        if (wb == 255) row[0](nullptr, n, want.data(), r.src.data(), nullptr);
                        EXPECT_EQ(want, r.dst.Bytes()) << "type " << type << " p6 " << p6 << " mode " << m << " slot "
                                                       << slot << " weight " << (int)wb;
                    }
            }
}

} // namespace
