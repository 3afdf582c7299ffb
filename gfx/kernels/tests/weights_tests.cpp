/*
 * Weights and blends, checked over every input: the shift sequences against
 * plain rounded division, the Pentium Pro forms against the table forms,
 * and the Pentium Pro blend against the generic blend.
 */
#include <gtest/gtest.h>

#include "gfx/core/gfxglobals.h"
#include "gfx/kernels/mergemodes.h"
#include "reference_model.h"

namespace {

using kern::Mt;

TEST(MultiplyTable, IsTheRoundedProductOfEveryPair)
{
    Mt T = GfxMultiplyTable();
    ASSERT_NE(nullptr, T);
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b) ASSERT_EQ(ref::T(a, b), T[a * 256 + b]) << a << "," << b;
}

/* Every product of three bytes: both shift sequences give the rounded
   quotient x / 65025.  Products repeat, so walk them once per (a, b, k). */
TEST(TripleProduct, BothShiftSequencesRoundEveryProductOfThreeBytes)
{
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = a; b < 256; ++b)
            for (uint32_t k = b; k < 256; ++k) {
                uint32_t x = a * b * k;
                unsigned want = ref::R(x);
                ASSERT_EQ(want, kern::Round3(x)) << a << "*" << b << "*" << k;
                ASSERT_EQ(want, kern::Round3P6(x)) << a << "*" << b << "*" << k;
            }
}

TEST(TwoRowWeights, PentiumProProductEqualsTheTableForEveryPair)
{
    Mt T = GfxMultiplyTable();
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b) ASSERT_EQ(T[a * 256 + b], kern::Mul2P6(a, b)) << a << "," << b;
}

/* The weights the slots give, through the policies the kernels use, for
   spot values and for every (A, B) with a few constants. */
TEST(SlotWeights, GenericAndPentiumProGiveTheSameWeight)
{
    Mt T = GfxMultiplyTable();
    struct Spot {
        unsigned a, b, k, w5;
    } spots[] = {{255, 255, 255, 255}, {255, 255, 128, 128}, {128, 128, 128, 32}, {0, 255, 255, 0}, {1, 1, 255, 0}};
    uint8_t rowA[1], rowB[1];
    WeightRecord wr{rowA, rowB, 0};
    for (const Spot& s : spots) {
        rowA[0] = (uint8_t)s.a;
        rowB[0] = (uint8_t)s.b;
        wr.constant = (uint8_t)s.k;
        EXPECT_EQ(s.w5, (kern::Weight<5, false>(T, &wr).At(0)));
        EXPECT_EQ(s.w5, (kern::Weight<5, true>(T, &wr).At(0)));
    }
    static const unsigned constants[] = {0, 1, 127, 128, 200, 254, 255};
    for (unsigned k : constants)
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = 0; b < 256; ++b) {
                rowA[0] = (uint8_t)a;
                rowB[0] = (uint8_t)b;
                wr.constant = (uint8_t)k;
                for (int slot = 1; slot <= 5; ++slot) {
                    unsigned want = ref::WeightOf(slot, a, b, k);
                    unsigned g = 0, p = 0;
                    switch (slot) {
                    case 1: g = kern::Weight<1, false>(T, &wr).At(0), p = kern::Weight<1, true>(T, &wr).At(0); break;
                    case 2: g = kern::Weight<2, false>(T, &wr).At(0), p = kern::Weight<2, true>(T, &wr).At(0); break;
                    case 3: g = kern::Weight<3, false>(T, &wr).At(0), p = kern::Weight<3, true>(T, &wr).At(0); break;
                    case 4: g = kern::Weight<4, false>(T, &wr).At(0), p = kern::Weight<4, true>(T, &wr).At(0); break;
                    case 5: g = kern::Weight<5, false>(T, &wr).At(0), p = kern::Weight<5, true>(T, &wr).At(0); break;
                    }
                    ASSERT_EQ(want, g) << "slot " << slot << " A " << a << " B " << b << " K " << k;
                    ASSERT_EQ(want, p) << "P6 slot " << slot << " A " << a << " B " << b << " K " << k;
                }
            }
}

TEST(GenericBlend, IdentitiesHoldForEveryInput)
{
    Mt T = GfxMultiplyTable();
    for (unsigned w = 0; w < 256; ++w)
        for (unsigned r = 0; r < 256; ++r)
            for (unsigned d = 0; d < 256; ++d) {
                unsigned v = kern::GenericBlend::Mix(T, w, r, d);
                ASSERT_LE(v, 255u);
                ASSERT_EQ(ref::Blend(w, r, d), v);
                if (w == 255) { ASSERT_EQ(r, v); }
                if (w == 0) { ASSERT_EQ(d, v); }
            }
}

/* The Pentium Pro blend stays between d and r, keeps d at w = 0 and gives r
   at w = 255, and differs from the generic blend by at most one with the
   known distribution over all 2^24 inputs. */
TEST(PentiumProBlend, StaysBetweenAndDiffersByAtMostOneWithTheKnownCounts)
{
    Mt T = GfxMultiplyTable();
    uint32_t same = 0, lower = 0, higher = 0;
    for (unsigned w = 0; w < 256; ++w)
        for (unsigned r = 0; r < 256; ++r)
            for (unsigned d = 0; d < 256; ++d) {
                unsigned p = kern::P6Blend::Mix(T, w, r, d);
                unsigned g = kern::GenericBlend::Mix(T, w, r, d);
                ASSERT_EQ(ref::BlendP6(w, r, d), p) << w << "," << r << "," << d;
                ASSERT_GE(p, r < d ? r : d);
                ASSERT_LE(p, r < d ? d : r);
                if (w == 0) { ASSERT_EQ(d, p); }
                if (w == 255) { ASSERT_EQ(r, p); }
                if (p == g)
                    ++same;
                else if (p + 1 == g)
                    ++lower;
                else if (p == g + 1)
                    ++higher;
                else
                    FAIL() << "differs by more than one at " << w << "," << r << "," << d;
            }
    EXPECT_EQ(10634261u, same);
    EXPECT_EQ(5112700u, lower);
    EXPECT_EQ(1030255u, higher);
}

TEST(PentiumProBlend, SpotValues)
{
    Mt T = GfxMultiplyTable();
    struct Case {
        unsigned w, r, d, generic, p6;
    } cases[] = {{1, 0, 1, 1, 0}, {2, 128, 64, 64, 65}, {128, 255, 0, 128, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.generic, kern::GenericBlend::Mix(T, c.w, c.r, c.d));
        EXPECT_EQ(c.p6, kern::P6Blend::Mix(T, c.w, c.r, c.d));
    }
}

} // namespace
