// CMath's clamps, bit functions, splitting, shaping curves and fast approximations.
#include "foundation/CMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

const double kPi = 3.14159265358979323846;

}  // namespace

// The two-argument iclamp_ clamps into [0, max] with the upper bound passed as unsigned long, so
// -5 becomes 0 and 15 becomes 10. The three-argument form clamps into [lo, hi]. clamp_ is checked
// for both double and float.
TEST(Scalar, ClampsAndBits) {
    EXPECT_EQ(CMath::iclamp_(-5L, 10UL), 0);
    EXPECT_EQ(CMath::iclamp_(15L, 10UL), 10);
    EXPECT_EQ(CMath::iclamp_(7L, 10UL), 7);
    EXPECT_EQ(CMath::iclamp_(7L, 0L, 5L), 5);
    EXPECT_EQ(CMath::iclamp_(-7L, 0L, 5L), 0);
    EXPECT_EQ(CMath::iclamp_(3L, 0L, 5L), 3);
    EXPECT_EQ(CMath::clamp_(1.5, 0.0, 1.0), 1.0);
    EXPECT_EQ(CMath::clamp_(-0.5f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(CMath::clamp_(0.25, 0.0, 1.0), 0.25);

    // Each case gives a value, its left1_ result (the position of the highest set bit counted from
    // 1, or 0 for zero) and its cntlzw_ result (leading zeros in a 32-bit word). In every row the
    // two add up to 32. For example, 0x00012345 needs 17 bits, which leaves 15 leading zeros.
    struct Case { unsigned long v, left1, lz; };
    const Case cases[] = {{0, 0, 32}, {1, 1, 31}, {2, 2, 30}, {3, 2, 30}, {0x00012345UL, 17, 15},
                          {0x7FFFFFFFUL, 31, 1}, {0x80000000UL, 32, 0}, {0xFFFFFFFFUL, 32, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CMath::left1_(c.v), c.left1) << c.v;
        EXPECT_EQ(CMath::cntlzw_(c.v), c.lz) << c.v;
    }
}

// For negative inputs the whole part is one below truncation. So -2.5 gives -3 and 0.5, and the
// exact integer -2.0 gives -3 with a fraction of 1.0 rather than 0.
TEST(Scalar, SplitFloorsNegativeValues) {
    struct Case { double x; long whole; double frac; };
    const Case cases[] = {{2.5, 2, 0.5}, {-2.5, -3, 0.5}, {-2.0, -3, 1.0}, {0.0, 0, 0.0}, {7.0, 7, 0.0}};
    for (const Case& c : cases) {
        // The outputs start at -9, so a split that never writes them cannot pass by accident.
        double f = -9;
        long w = -9;
        CMath::split1_(c.x, f, w);
        EXPECT_EQ(w, c.whole) << c.x;
        EXPECT_EQ(f, c.frac) << c.x;
        // The float overload fills the same long whole part, and its fraction is compared after
        // conversion to float.
        float ff = -9;
        CMath::split1_(c.x, ff, w);
        EXPECT_EQ(ff, static_cast<float>(c.frac)) << c.x;
    }
    double f;
    long w;
    // -0.0 is not below zero, so the whole part stays 0 and subtracting it leaves a fraction of
    // -0.0.
    CMath::split1_(-0.0, f, w);
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(std::signbit(f)) << "-0.0 keeps its sign in the fraction";

    double fx, fy;
    long wx, wy;
    // split2_ splits both values at once by the same rule: -0.75 gives whole -1 and fraction 0.25.
    CMath::split2_(1.25, -0.75, fx, fy, wx, wy);
    EXPECT_EQ(wx, 1);
    EXPECT_EQ(fx, 0.25);
    EXPECT_EQ(wy, -1);
    EXPECT_EQ(fy, 0.25);
}

// step_ returns its third argument below the edge and its fourth at or above it. pulse_ behaves as
// a step at e0 minus a step at e1, so swapping the edges yields -1 between them.
TEST(Scalar, ShapingCurves) {
    EXPECT_EQ(CMath::step_(0.4f, 0.5f, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(CMath::step_(0.5f, 0.5f, 1.0f, 2.0f), 2.0f);
    EXPECT_EQ(CMath::pulse_(0.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(CMath::pulse_(1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(CMath::pulse_(0.5f, 1.0f, 0.0f), -1.0f) << "e1 < e0";
    EXPECT_EQ(CMath::pulse_(1.5f, 1.0f, 0.0f), 0.0f);
    // bstep_ is a linear ramp (x - e0) / (e1 - e0), clamped to [0, 1].
    EXPECT_EQ(CMath::bstep_(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ(CMath::bstep_(-1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(CMath::bstep_(2.0f, 0.0f, 1.0f), 1.0f);
    // At t = 0.25, smoothstep gives t²(3 - 2t) = 0.0625 · 2.5 = 0.15625.
    EXPECT_EQ(CMath::smoothstep_(0.25f, 0.0f, 1.0f), 0.15625f);
    EXPECT_EQ(CMath::smoothstep_(1.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(CMath::smoothstep_(-1.0f, 0.0f, 1.0f), 0.0f);
    // bias_(0.5, b) returns b, and a bias of 0.5 leaves x unchanged. gain_ is symmetric about 0.5,
    // so gain_(0.25) + gain_(0.75) = 1.
    EXPECT_DOUBLE_EQ(CMath::bias_(0.5, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(CMath::bias_(0.3, 0.5), 0.3);
    EXPECT_DOUBLE_EQ(CMath::gain_(0.25, 0.25), 0.375);
    EXPECT_DOUBLE_EQ(CMath::gain_(0.75, 0.25), 0.625);
    EXPECT_DOUBLE_EQ(CMath::gain_(0.3, 0.5), 0.3);
    // gammai_ raises x to g (0.25² = 0.0625), and gamma_ raises it to 1/g (√0.25 = 0.5).
    EXPECT_DOUBLE_EQ(CMath::gammai_(0.25, 2.0), 0.0625);
    EXPECT_DOUBLE_EQ(CMath::gamma_(0.25, 2.0), 0.5);
    // With second argument 1, sinc_(0.5) is sin(π/2)/(π/2) = 2/π and sinc_(1) is a zero. At 0 the
    // result is exactly 1 whatever the second argument.
    EXPECT_EQ(CMath::sinc_(0.0, 3.0), 1.0);
    EXPECT_NEAR(CMath::sinc_(1.0, 1.0), 0.0, 1e-15);
    EXPECT_NEAR(CMath::sinc_(0.5, 1.0), 2.0 / kPi, 1e-15);
    // sincoid_ matches sinoid_(πx)/(πx) at x = 0.5, and at 0 it returns a finite value instead of
    // 0/0.
    EXPECT_NEAR(CMath::sincoid_(0.5f), CMath::sinoid_(static_cast<float>(CMath::pi_ * 0.5f)) / static_cast<float>(CMath::pi_ * 0.5f), 1e-7);
    EXPECT_TRUE(std::isfinite(CMath::sincoid_(0.0f)));
}

// With 5 knots, the first and last act only as control points: x = 0 maps to knot 1 and x = 1 to
// knot 3. The knots are squares, and the curve reproduces (2x + 1)² exactly, so 0.25 gives 1.5² =
// 2.25. Inputs outside [0, 1] clamp to 1 and 9.
TEST(Scalar, CatmullRomSpline) {
    const double knots[] = {0, 1, 4, 9, 16};
    const double xs[] = {0, 0.25, 0.5, 0.75, 1};
    const double ys[] = {1, 2.25, 4, 6.25, 9};
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(CMath::spline_(xs[k], knots, 5), ys[k]) << xs[k];
    EXPECT_EQ(CMath::spline_(-3.0, knots, 5), 1.0);
    EXPECT_EQ(CMath::spline_(7.0, knots, 5), 9.0);
    const float* b = CMath::splineb_.Access();
    // The rows of the 4x4 basis sum to 0, 0, 0 and 1, so the four knot weights add to 1 for any t.
    const float basis[16] = {-0.5f, 1.5f, -1.5f, 0.5f, 1, -2.5f, 2, -0.5f, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(b[k], basis[k]) << k;
}

// memcpy compares the exact stored bytes: 8 for the double constants and 4 for the float ones.
// Each 2π pattern differs from its π pattern only in the exponent field.
TEST(Scalar, ConstantsHaveTheirBitPatterns) {
    std::uint64_t d;
    std::uint32_t f;
    std::memcpy(&d, &CMath::pi_, 8);
    EXPECT_EQ(d, 0x400921FB54442D18ULL);
    std::memcpy(&d, &CMath::_2pi_, 8);
    EXPECT_EQ(d, 0x401921FB54442D18ULL);
    std::memcpy(&f, &CMath::pir_, 4);
    EXPECT_EQ(f, 0x40490FDBu);
    std::memcpy(&f, &CMath::_2pir_, 4);
    EXPECT_EQ(f, 0x40C90FDBu);
}

// sinoid_ takes a double and returns a float. At its test points it can fall one float step
// outside [-1, 1] or short of it, and at 0 it returns -0.0.
TEST(FastMath, SineAndCosineAtTheirTestPoints) {
    const float s0 = CMath::sinoid_(0.0);
    EXPECT_EQ(s0, 0.0f);
    EXPECT_TRUE(std::signbit(s0)) << "sinoid_(0) is -0.0";
    EXPECT_EQ(CMath::sinoid_(kPi / 2), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(CMath::sinoid_(-kPi / 2), -1.0f);
    EXPECT_EQ(CMath::cosoid_(0.0), 1.0f);
    EXPECT_EQ(CMath::cosoid_(kPi), -std::nextafter(1.0f, 0.0f));
    // Adding 0.01 repeatedly accumulates rounding, so the points are not exact hundredths. ASSERT
    // stops at the first bad x.
    for (double x = -10.0; x <= 10.0; x += 0.01) {
        ASSERT_NEAR(CMath::sinoid_(x), std::sin(x), 0.0201) << x;
        ASSERT_NEAR(CMath::cosoid_(x), std::cos(x), 0.0201) << x;
    }
}

TEST(FastMath, ArctangentLogarithmAndSquareRoots) {
    // At x = 1 every power equals 1, so atanoid_ returns the sum of its coefficients, which lies
    // within 1e-11 of π/4.
    const double A = -0.04955592154, B = 0.25906624068, C = -0.44026104354, D = 0.01614888779;
    EXPECT_NEAR(CMath::atanoid_(1.0), 1.0 + D + C + B + A, 1e-15);
    EXPECT_NEAR(CMath::atanoid_(1.0), 0.78539816339, 1e-11);
    // Negation is exact, and for |x| > 1 the result is π/2 minus atanoid_ of the reciprocal, bit
    // for bit.
    EXPECT_EQ(CMath::atanoid_(-1.0), -CMath::atanoid_(1.0));
    EXPECT_EQ(CMath::atanoid_(100.0), 1.5707963267948966 - CMath::atanoid_(0.01));
    for (double x = -50.0; x <= 50.0; x += 0.037) ASSERT_NEAR(CMath::atanoid_(x), std::atan(x), 0.00013) << x;

    // Powers of two come out almost exactly, a negative input uses its magnitude (-8 gives 3), and
    // 0 gives -1023 rather than -infinity. Between powers the error peaks near 0.0052 (3 gives
    // 1.59017 against 1.58496).
    EXPECT_NEAR(CMath::logoid2_(1024.0), 10.0, 4e-12);
    EXPECT_NEAR(CMath::logoid2_(0.5), -1.0, 4e-12);
    EXPECT_NEAR(CMath::logoid2_(-8.0), 3.0, 4e-12);
    EXPECT_NEAR(CMath::logoid2_(3.0), 1.59017, 5e-6);
    EXPECT_NEAR(CMath::logoid2_(0.0), -1023.0, 4e-12);
    // The natural and base-10 forms scale the base-2 result: 3·ln 2 and 10·log₁₀ 2.
    EXPECT_NEAR(CMath::logoid_(8.0), 3.0 * std::log(2.0), 1e-11);
    EXPECT_NEAR(CMath::logoid10_(1024.0), 10.0 * std::log10(2.0), 1e-11);
    for (double m = 1.0; m < 2.0; m += 0.001) ASSERT_NEAR(CMath::logoid2_(m), std::log2(m), 0.0053) << m;

    // sqrtoid_ has relative error up to about 0.0007, and any input at or below zero gives 0.
    // sqrt_ is accurate to about 1e-14 and is exact at 4, 25 and 100.
    EXPECT_NEAR(CMath::sqrtoid_(4.0), 2.000000000002, 1e-12);
    EXPECT_NEAR(CMath::sqrtoid_(9.0), 3.00021, 5e-6);
    EXPECT_EQ(CMath::sqrtoid_(0.0), 0.0);
    EXPECT_EQ(CMath::sqrtoid_(-4.0), 0.0);
    EXPECT_EQ(CMath::sqrt_(2.0), 1.4142135623730951);
    EXPECT_EQ(CMath::sqrt_(4.0), 2.0);
    EXPECT_EQ(CMath::sqrt_(25.0), 5.0);
    EXPECT_EQ(CMath::sqrt_(100.0), 10.0);
    EXPECT_EQ(CMath::sqrt_(9.0), 2.999999999999999) << "two steps: not always the nearest double";
    EXPECT_EQ(CMath::sqrt_(-1.0), 0.0);
    EXPECT_EQ(CMath::sqrt_(0.0), 0.0);
    // Multiplying by 1.37 walks geometrically across fifteen decades, so small and large inputs
    // get equal weight.
    for (double x = 1e-6; x < 1e9; x *= 1.37) {
        ASSERT_NEAR(CMath::sqrtoid_(x) / std::sqrt(x), 1.0, 0.0007) << x;
        ASSERT_NEAR(CMath::sqrt_(x) / std::sqrt(x), 1.0, 1e-14) << x;
    }
}
