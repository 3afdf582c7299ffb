// Integer vectors and integer matrices: wrapping arithmetic, truncating quotients, and division
// by zero that does not bring the process down.
#include "foundation/CiMatrix.h"
#include "foundation/CiVector.h"
#include "foundation/VxIntOps.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace {

// Checks the flat array m of any integer matrix against N values listed in row-major order.
template <class M, int N> void ExpectRows(const M& m, const long (&want)[N]) {
    for (int k = 0; k < N; ++k) EXPECT_EQ(m.m[k], want[k]) << k;
}

}  // namespace

TEST(IntVector, ConstructionArithmeticAndLengths) {
    const C4iVector zero;
    EXPECT_EQ(zero.x | zero.y | zero.z | zero.w, 0);
    const C4iVector from2(C2iVector(5, 6));
    EXPECT_EQ(from2.z, 0);
    EXPECT_EQ(from2.w, 1);
    const C4iVector from3(C3iVector(5, 6, 7));
    EXPECT_EQ(from3.z, 7);
    EXPECT_EQ(from3.w, 1);
    POINT pt = {3, -4};
    // C2iVector converts both ways with the Win32 POINT structure.
    const C2iVector fromPoint(pt);
    const POINT back = fromPoint;
    EXPECT_EQ(back.x, 3);
    EXPECT_EQ(back.y, -4);

    C2iVector q(7, -9);
    q /= C2iVector(2, 2);
    EXPECT_EQ(q, C2iVector(3, -4)) << "quotients truncate toward zero";

    C2iVector s(3, 4);
    // Scale works in integers: target length 10 over current length 5 gives a factor of 2.
    s.Scale(10);
    EXPECT_EQ(s, C2iVector(6, 8));
    C2iVector s3(3, 4);
    // 3 / 5 truncates to 0, so the whole vector collapses.
    s3.Scale(3);
    EXPECT_EQ(s3, C2iVector(0, 0)) << "a shorter length gives factor 0";
    C2iVector n(10, 0);
    n.Normalize();
    EXPECT_EQ(n, C2iVector(1, 0));
    C2iVector diag(3, 4);
    // Each component is divided by the length 5, and both 3/5 and 4/5 truncate to 0.
    diag.Normalize();
    EXPECT_EQ(diag, C2iVector(0, 0)) << "only components as long as the vector survive";
    C3iVector axis(0, -7, 0);
    axis.Normalize();
    EXPECT_EQ(axis.y, -1);

    // √2 truncated gives 1.
    EXPECT_EQ(C2iVector(1, 1).Mag(), 1);
    EXPECT_EQ(C2iVector(3, 4).Mag(), 5);
    EXPECT_EQ(C2iVector(3, 0).Magoid(), 3);
    EXPECT_EQ(C2iVector(0, 0).Mag(), 0);
    EXPECT_EQ(C2iVector(0, 0).Magoid(), 0);
    // 50000² = 2,500,000,000 does not fit a 32-bit long. It wraps to 2,500,000,000 − 4,294,967,296
    // = −1,794,967,296.
    EXPECT_EQ(C2iVector(50000, 0).SquaredMag(), -1794967296L);
    EXPECT_EQ(C4iVector(1, 2, 3, 4).SumC(), 10);
    EXPECT_EQ(C3iVector::Dot(C3iVector(1, 2, 3), C3iVector(4, 5, 6)), 32);

    C2iVector lo(1, 5);
    lo.Minimize(C2iVector(3, 2));
    EXPECT_EQ(lo, C2iVector(1, 2));
    const C3iVector cross = C3iVector::Cross(C3iVector(1, 0, 0), C3iVector(0, 1, 0));
    EXPECT_EQ(cross.z, 1);
    const C2iVector u(1, -2);
    EXPECT_EQ(-u, C2iVector(-1, 2));
    EXPECT_EQ(u, C2iVector(1, -2));

    C2iVector wrap(LONG_MAX, LONG_MIN);
    // A scalar is added to each component, and signed overflow wraps, so LONG_MAX + 1 becomes
    // LONG_MIN.
    wrap += 1;
    EXPECT_EQ(wrap, C2iVector(LONG_MIN, LONG_MIN + 1));
}

TEST(IntVector, DivisionByZeroIsHarmless) {
    C3iVector v(5, -5, LONG_MIN);
    // Dividing by zero gives 0 in every component instead of trapping, even for LONG_MIN.
    v /= 0;
    EXPECT_EQ(v.x, 0);
    C3iVector w(LONG_MIN, 8, 9);
    // Divisors apply per component: LONG_MIN / −1 has no representable result, 8 / 0 gives 0, and
    // 9 / 3 gives 3.
    w /= C3iVector(-1, 0, 3);
    EXPECT_EQ(w.x, LONG_MIN) << "the one overflowing quotient wraps";
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.z, 3);
    C2iVector z(0, 0);
    // A zero vector has length 0. Normalize and Scale leave it at zero rather than dividing by
    // that length.
    z.Normalize();
    z.Scale(5);
    EXPECT_EQ(z, C2iVector(0, 0));
}

TEST(IntMatrix, ThreeByThree) {
    // A single long fills all nine entries, while the default constructor gives the identity.
    const C33iMatrix five(5L);
    for (long e : five.m) EXPECT_EQ(e, 5);
    const C33iMatrix id;
    ExpectRows(id, {1, 0, 0, 0, 1, 0, 0, 0, 1});

    const C33iMatrix a(2, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(a.Determinant(), 2);
    ExpectRows(a.Cofactors(), {1, 0, 0, 0, 2, 0, 0, 0, 2});
    // The inverse is the adjoint divided by the determinant with truncation. 1/2 becomes 0 and 2/2
    // becomes 1, so only entries that divide exactly survive.
    ExpectRows(a.Inverse(), {0, 0, 0, 0, 1, 0, 0, 0, 1});

    const C33iMatrix u(1, 1, 0, 0, 1, 0, 0, 0, 1);
    // With determinant 1 the integer inverse is exact, so the product below is the identity.
    ExpectRows(u.Inverse(), {1, -1, 0, 0, 1, 0, 0, 0, 1});
    C33iMatrix prod(u);
    prod *= u.Inverse();
    ExpectRows(prod, {1, 0, 0, 0, 1, 0, 0, 0, 1});

    const C33iMatrix b(1, 2, 0, 0, 1, 0, 0, 0, 1);
    ExpectRows(b.Cofactors(), {1, 0, 0, -2, 1, 0, 0, 0, 1});
    ExpectRows(b.Adjoint(), {1, -2, 0, 0, 1, 0, 0, 0, 1});

    C33iMatrix sq(1, 2, 3, 4, 5, 6, 7, 8, 9);
    sq *= sq;
    // Self-multiplication must read each original entry before overwriting it. Row 0 is (1·1 + 2·4
    // + 3·7, …) = (30, 36, 42).
    ExpectRows(sq, {30, 36, 42, 66, 81, 96, 102, 126, 150});

    C33iMatrix m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.Col2().x, 3);
    EXPECT_EQ(m.Col2().y, 6);
    EXPECT_EQ(m.Col2().z, 9);
    // Row1AsVec3 points into the storage, so its y is m[4].
    m.Row1AsVec3()->y = 50;
    EXPECT_EQ(m.m[4], 50);

    C33iMatrix two;
    two *= 2L;
    // 2I has determinant 8 and adjoint 4I. 4/8 truncates to 0, so the whole inverse is zeros.
    ExpectRows(two.Inverse(), {0, 0, 0, 0, 0, 0, 0, 0, 0});
    const C33iMatrix singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_EQ(singular.Determinant(), 0);
    // A zero determinant turns every entry into a division by zero, which gives 0.
    ExpectRows(singular.Inverse(), {0, 0, 0, 0, 0, 0, 0, 0, 0});
    C33iMatrix d(4L);
    d /= 0;
    ExpectRows(d, {0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(IntMatrix, FourByFour) {
    const C33iMatrix m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const C44iMatrix m4(m3);
    ExpectRows(m4, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1});
    ExpectRows(static_cast<C33iMatrix>(m4), {1, 2, 3, 4, 5, 6, 7, 8, 9});

    // The matrix is unit upper-triangular, so its determinant is 1 and the integer inverse is
    // exact.
    const C44iMatrix u(1, 2, 0, 0, 0, 1, 3, 0, 0, 0, 1, 4, 0, 0, 0, 1);
    EXPECT_EQ(u.Determinant(), 1);
    C44iMatrix p(u);
    p *= u.Inverse();
    ExpectRows(p, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const C44iMatrix g(2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 1, 1, 0, 0, 2);
    EXPECT_EQ(g.Determinant(), 53);
    EXPECT_EQ(g.Transpose().Determinant(), 53);
    const C44iMatrix adj = g.Adjoint(), cof = g.Cofactors();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(adj.m[r * 4 + c], cof.m[c * 4 + r]);
    C44iMatrix ga(g);
    ga *= adj;  // A × adj(A) = det(A) × I
    ExpectRows(ga, {53, 0, 0, 0, 0, 53, 0, 0, 0, 0, 53, 0, 0, 0, 0, 53});
    C44iMatrix z(3L);
    z /= 0;
    EXPECT_EQ(z.m[0], 0);
    C44iMatrix r;
    r.Row3AsVec4()->w = 7;
    EXPECT_EQ(r.m[15], 7);
}

TEST(IntOps, FloatsTruncateAsTheConversionInstructionDoes) {
    // Every input outside the long range, infinity and NaN must map to this one value.
    const long kInvalid = static_cast<long>(0x80000000UL);
    const struct {
        double v;
        long want;
    } cases[] = {
        {0.0, 0},           {-0.0, 0},         {0.99999, 0},          {-0.99999, 0},
        {1.5, 1},           {-1.5, -1},        {2147483647.0, LONG_MAX}, {2147483647.9, LONG_MAX},
        {-2147483648.0, LONG_MIN}, {-2147483648.9, LONG_MIN}, {2147483648.0, kInvalid},
        {-2147483649.0, kInvalid}, {1e300, kInvalid}, {-1e300, kInvalid},
        {std::numeric_limits<double>::infinity(), kInvalid},
        {-std::numeric_limits<double>::infinity(), kInvalid},
        {std::numeric_limits<double>::quiet_NaN(), kInvalid},
    };
    // Truncation is toward zero, so 2147483647.9 and −2147483648.9 stay in range. 2147483648.0 is
    // one past LONG_MAX and gets kInvalid.
    for (const auto& c : cases) EXPECT_EQ(vx::TruncL(c.v), c.want) << c.v;
    EXPECT_EQ(vx::TruncL(3.75f), 3);
    EXPECT_EQ(vx::TruncL(-3.75f), -3);
    // The float overload follows the same rules, and 3e9 lies beyond LONG_MAX.
    EXPECT_EQ(vx::TruncL(3e9f), kInvalid);
    EXPECT_EQ(vx::TruncL(std::numeric_limits<float>::quiet_NaN()), kInvalid);
}
