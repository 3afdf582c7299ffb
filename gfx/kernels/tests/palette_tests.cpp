/*
 * Fill kernels of 8-bit palette images: blended colours looked up again in
 * the uniform palette or through the palette's inverse colour map.
 */
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/core/palette.h"
#include "gfx/kernels/kernels.h"
#include "kernel_test_support.h"
#include "reference_model.h"

namespace {

using kt::Guarded;

struct PaletteHolder {
    GfxPalette* p;
    explicit PaletteHolder(GfxPalette* palette) : p(palette) {}
    ~PaletteHolder() { GfxPaletteFree(p); }
};

/* Nearest entry by squared distance, the lowest index on ties. */
int Nearest(const GfxPalette* p, unsigned m0, unsigned m1, unsigned m2)
{
    int best = 0;
    long bestD = 1L << 30;
    for (int i = 0; i < p->count; ++i) {
        const uint8_t* e = p->entries + 3 * i;
        long d = (long)(e[0] - (int)m0) * (e[0] - (int)m0) + (long)(e[1] - (int)m1) * (e[1] - (int)m1) +
                 (long)(e[2] - (int)m2) * (e[2] - (int)m2);
        if (d < bestD) bestD = d, best = i;
    }
    return best;
}

bool Skips(int slot, uint8_t a, uint8_t b)
{
    switch (slot) {
    case 1: case 4: case 5: return a == 0;
    case 3: return a == 0 && b == 0;
    default: return false;
    }
}

TEST(PaletteFill, EveryWeightedCellMatchesTheModel)
{
    std::mt19937 rng(1010);
    PaletteHolder uniform(GfxPaletteCreate(PALETTE_UNIFORM, 0));
    PaletteHolder sized(GfxPaletteCreate(PALETTE_SIZED_A, 40));
    ASSERT_TRUE(uniform.p && sized.p);
    for (int i = 0; i < 40 * 3; ++i) sized.p->entries[i] = (uint8_t)(rng() & 255);
    ASSERT_EQ(1, GfxPaletteSetMap(sized.p, 1));
    for (GfxPalette* pal : {uniform.p, sized.p})
        for (int mode : {MergeNormal, MergeChannel0})
            for (int slot = 1; slot < KERNEL_WEIGHTING_COUNT; ++slot) {
                FillKernel f = KernelFillRow(10, 8, mode, 0)[slot];
                ASSERT_NE(nullptr, f);
                SCOPED_TRACE(testing::Message() << "kind " << pal->kind << " mode " << mode << " slot " << slot);
                for (int iter = 0; iter < 20; ++iter) {
                    const int n = (int)(rng() % 50) + 1;
                    Guarded dst(n), a(n), b(n);
                    for (int i = 0; i < n; ++i) {
                        dst[i] = (uint8_t)(rng() % (pal->count + 8)); /* a few past the entries */
                        a[i] = rng() % 3 ? kt::EdgyByte(rng) : 0;
                        b[i] = rng() % 3 ? kt::EdgyByte(rng) : 0;
                    }
                    WeightRecord wr{a.data(), b.data(), kt::EdgyByte(rng)};
                    FillOpRecord op = kt::ColourOp((uint8_t)(rng() % pal->count), 0, 0);
                    op.colour.model = 17;
                    op.palette = pal;
                    const uint8_t* C = pal->entries + 3 * op.colour.c[0];
                    std::vector<uint8_t> want = dst.Bytes();
                    for (int i = 0; i < n; ++i) {
                        if (Skips(slot, a[i], b[i]) || want[i] >= pal->count) continue;
                        unsigned w = ref::WeightOf(slot, a[i], b[i], wr.constant);
                        const uint8_t* D = pal->entries + 3 * want[i];
                        unsigned m0 = ref::Blend(w, C[0], D[0]), m1 = ref::Blend(w, C[1], D[1]),
                                 m2 = ref::Blend(w, C[2], D[2]);
                        want[i] = (uint8_t)(pal->kind == PALETTE_UNIFORM ? UniformPaletteIndex(m2, m1, m0)
                                                                          : Nearest(pal, m0, m1, m2));
                    }
                    f(&op, (uint32_t)n, dst.data(), &wr);
                    ASSERT_TRUE(dst.CanariesIntact());
                    ASSERT_EQ(want, dst.Bytes()) << "n " << n;
                }
            }
}

TEST(PaletteFill, WorkedValues)
{
    PaletteHolder uniform(GfxPaletteCreate(PALETTE_UNIFORM, 0));
    PaletteHolder grey(GfxPaletteCreate(PALETTE_GREY, 0));
    ASSERT_TRUE(uniform.p && grey.p);
    FillOpRecord op = kt::ColourOp(43, 0, 0);
    op.colour.model = 17;
    op.palette = uniform.p;
    uint8_t zero[4] = {0, 0, 0, 0}, full[4] = {255, 255, 255, 255};

    /* a constant of 0 still looks the pixel up again: the cube grey 43
       (51, 51, 51) becomes 220 of the grey ramp; slot 0 writes the index */
    uint8_t row[4] = {43, 43, 43, 43};
    WeightRecord wr0{zero, zero, 0};
    KernelFillRow(10, 8, MergeNormal, 0)[WeightConstant](&op, 4, row, &wr0);
    for (uint8_t v : row) EXPECT_EQ(220, v);
    /* full weight: the colour's own entry looked up again */
    uint8_t row2[4] = {0, 7, 100, 235};
    WeightRecord wrFull{full, full, 255};
    KernelFillRow(10, 8, MergeChannel0, 0)[WeightRow](&op, 4, row2, &wrFull);
    for (uint8_t v : row2) EXPECT_EQ(220, v);
    uint8_t row3[4] = {0, 7, 100, 235};
    KernelFillRow(10, 8, MergeNormal, 0)[WeightNone](&op, 4, row3, nullptr);
    for (uint8_t v : row3) EXPECT_EQ(43, v);
    /* one zero row byte in slot 1 skips the pixel; two rows need both zero */
    uint8_t row4[2] = {7, 7};
    uint8_t a[2] = {0, 0}, b[2] = {200, 0};
    WeightRecord wrA{a, b, 255};
    KernelFillRow(10, 8, MergeNormal, 0)[WeightRow](&op, 2, row4, &wrA);
    EXPECT_EQ(7, row4[0]);
    EXPECT_EQ(7, row4[1]);
    /* rowB 200 alone opens the pixel (at weight 0): the cube grey 43 is
       looked up again and becomes 220; both zero keeps it */
    uint8_t row7[2] = {43, 43};
    KernelFillRow(10, 8, MergeNormal, 0)[WeightTwoRows](&op, 2, row7, &wrA);
    EXPECT_EQ(220, row7[0]);
    EXPECT_EQ(43, row7[1]);
    /* a palette without inverse map that is not the uniform one: unchanged */
    FillOpRecord greyOp = op;
    greyOp.palette = grey.p;
    uint8_t row5[3] = {1, 2, 3};
    KernelFillRow(10, 8, MergeNormal, 0)[WeightConstant](&greyOp, 3, row5, &wrFull);
    EXPECT_EQ(1, row5[0]);
    EXPECT_EQ(3, row5[2]);
    /* a colour index past the entries names no colour: unchanged */
    FillOpRecord past = op;
    past.colour.c[0] = 240;
    uint8_t row6[2] = {5, 6};
    KernelFillRow(10, 8, MergeNormal, 0)[WeightConstant](&past, 2, row6, &wrFull);
    EXPECT_EQ(5, row6[0]);
    EXPECT_EQ(6, row6[1]);
}

} // namespace
