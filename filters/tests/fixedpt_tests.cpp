/*
 * Checks the fixed-point routines, where 65536 stands for 1.0, in three ways: exact hand-worked
 * results, constant tables against values computed with the standard library, and sine, cosine and
 * exponential against the real functions over sampled ranges. Each table-driven test pairs a label
 * with a function pointer, so a failure names its case. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "filters/fixedpt.h"

namespace {

// Used only to turn the sampled degrees into radians.
const double kPi = 3.14159265358979323846;

// One two-argument case: the routine, its fixed-point operands and the exact result, with a label
// printed on failure.
struct Case2 {
    const char* what;
    Fix (*fn)(Fix, Fix);
    Fix a, b, expected;
};

// The expected values are exact, so they pin down rounding and overflow. For example, 0x7FFFFFFF
// times 0x20000 is 0xFFFFFFFE0000, and shifted down by 16 its low 32 bits read as -2.
TEST(FixedPoint, TwoArgumentRoutinesRoundAsWritten) {
    const Case2 cases[] = {
        {"FixMul(-1, 1) rounds down", FixMul, -1, 1, -1},
        {"FixMul(1.0, 1.0)", FixMul, 0x10000, 0x10000, 0x10000},
        {"FixMul(0.5, 0.5)", FixMul, 0x8000, 0x8000, 0x4000},
        {"FixMul keeps the low 32 bits", FixMul, 0x7FFFFFFF, 0x20000, -2},
        {"FixDiv(1.0, 1.0)", FixDiv, 65536, 65536, 65536},
        {"FixDiv(60.0, 100.0) carries the reciprocal's precision", FixDiv, 60 * 65536, 100 * 65536, 39300},
        {"FixDiv by a negative divisor", FixDiv, 65536, -2 * 65536, -32768},
        {"FixPow(0.5, 3.0)", FixPow, 32768, 3 * 65536, 8192},
        {"FixPow(a, 64.0) loses bit 6", FixPow, 12345, 64 * 65536, 65536},
        {"FixPow takes the integer part of n", FixPow, 2 * 65536, 3 * 65536 + 65535, 8 * 65536},
        {"FixPow with a negative n is the reciprocal", FixPow, 2 * 65536, -2 * 65536, 16384},
        {"FixMod(-3, 10)", FixMod, -3, 10, 7},
        {"FixMod(-10, 10): opposite signs add b even to 0", FixMod, -10, 10, 10},
        {"FixMod(7, 3): a divisor not above 4 keeps a", FixMod, 7, 3, 7},
        {"FixMod(-2 pi, 2 pi)", FixMod, -kFixTwoPi, kFixTwoPi, kFixTwoPi},
        {"FixMod(5, -7)", FixMod, 5, -7, -2},
        {"FixDivBy(1.0, 2.0)", FixDivBy, 65536, 2 * 65536, 32768},
    };
    for (const Case2& c : cases) EXPECT_EQ(c.fn(c.a, c.b), c.expected) << c.what;
}

// Both ISqrt's plain integers and the fixed-point routines fit this one signature, so they share a
// table.
struct Case1 {
    const char* what;
    int32_t (*fn)(int32_t);
    int32_t a, expected;
};

TEST(FixedPoint, OneArgumentRoutinesMatchTheWorkedValues) {
    const Case1 cases[] = {
        {"ISqrt(24)", ISqrt, 24, 4},
        {"ISqrt(25)", ISqrt, 25, 5},
        {"ISqrt(0)", ISqrt, 0, 0},
        {"ISqrt(2^30 - 1)", ISqrt, 0x3FFFFFFF, 32767},
        {"ISqrt(2^30) saturates", ISqrt, 0x40000000, 32768},
        {"ISqrt of a negative value", ISqrt, -5, 0},
        {"FixSqrt(4.0)", FixSqrt, 4 * 65536, 2 * 65536},
        {"FixSin(0)", FixSin, 0, 0},
        {"FixSin(pi/4)", FixSin, 51471, 46338},
        {"FixSin(pi/2)", FixSin, 102943, 65533},
        {"FixSin(-pi/2)", FixSin, -102943, -65534},
        {"FixSin(-2 pi) comes back to 0", FixSin, -411775, 0},
        {"FixCos(0) is FixSin(pi/2)", FixCos, 0, 65533},
        {"FixRecip(0) is -16384.0", FixRecip, 0, int32_t(0xC0000000)},
        {"FixRecip(3) is 16384.0", FixRecip, 3, 16384 * 65536},
        {"FixRecip(-4) is -16384.0", FixRecip, -4, int32_t(0xC0000000)},
        {"FixRecip(2.0)", FixRecip, 2 * 65536, 32768},
        {"FixRecip(300.0) is the blur threshold", FixRecip, 300 * 65536, 218},
        {"FixExp(0)", FixExp, 0, 65536},
        {"FixExp(1.0)", FixExp, 65536, 0x2B7E1},
        {"FixExp(11.0) saturates", FixExp, 11 * 65536, 0x6E7A8ABB},
        {"FixExp(-20.0)", FixExp, -20 * 65536, 2},
    };
    for (const Case1& c : cases) EXPECT_EQ(c.fn(c.a), c.expected) << c.what;
    // 10.25 itself is not saturated: the product of its table entries, close to e^10.25.
    EXPECT_NEAR(FixExp(0xA4000) / 65536.0, std::exp(10.25), std::exp(10.25) * 1e-3);
}

TEST(FixedPoint, TablesAreTheRoundedConstants) {
    EXPECT_EQ(kFixAtanTwo, 297197971);
    EXPECT_EQ(kFixAtanTable[0], 210828714);
    EXPECT_EQ(kFixAtanTable[1], 124459457);
    EXPECT_EQ(kFixAtanTable[27], 2);
    EXPECT_EQ(kFixAtanTable[28], 1);
    // Entry i is atan(2^-i) scaled by 2^28 and rounded, so entry 0 is pi/4, 210828714. The
    // exponent table is checked against its literal values.
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(kFixAtanTable[i], int32_t(std::lround(std::atan(std::ldexp(1.0, -i)) * 268435456.0))) << i;
    const int32_t exps[20] = {0x10001, 0x10002, 0x10004, 0x10008, 0x10010, 0x10020, 0x10040, 0x10080,  0x10101,   0x10202,
                              0x10408, 0x10820, 0x11083, 0x12216, 0x148B6, 0x1A613, 0x2B7E1, 0x76399, 0x369920, 0xBA4F53F};
    for (int k = 0; k < 20; ++k) EXPECT_EQ(kFixExpTable[k], exps[k]) << k;
}

// The routines follow the real functions closely over the ranges the filters use.
TEST(FixedPoint, SineAndExponentialFollowTheRealFunctions) {
    // Steps of 7 degrees over two turns each way sample negative and wrapped angles at many
    // phases. The 2e-4 tolerance is about 13 units of 1/65536.
    for (int deg = -720; deg <= 720; deg += 7) {
        double rad = deg * kPi / 180.0;
        EXPECT_NEAR(FixSin(Fix(std::lround(rad * 65536))) / 65536.0, std::sin(rad), 2e-4) << deg;
        EXPECT_NEAR(FixCos(Fix(std::lround(rad * 65536))) / 65536.0, std::cos(rad), 2e-4) << deg;
    }
    // The tolerance is 0.2 percent of e^x plus 2/65536. Near e^-6, about 0.0025, the absolute term
    // dominates.
    for (double x = -6; x <= 6; x += 0.37) {
        double got = FixExp(Fix(std::lround(x * 65536))) / 65536.0;
        EXPECT_NEAR(got, std::exp(x), std::exp(x) * 2e-3 + 2.0 / 65536) << x;
    }
}

}  // namespace
