// Float vectors, float matrices and the affine map.
#include "foundation/CAffine.h"
#include "foundation/CMatrix.h"
#include "foundation/CVector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Components are compared exactly, so every expected value below is one that float arithmetic
// reaches without rounding.
void ExpectVec(const C2Vector& v, float x, float y) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
}
void ExpectVec(const C3Vector& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}
void ExpectVec(const C4Vector& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}
// m points at N×N floats in row-major order. Entry (r, c) is m[r*N + c] and must lie within tol of
// the identity.
template <int N> void ExpectNearIdentity(const float* m, float tol) {
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) EXPECT_NEAR(m[r * N + c], r == c ? 1.0f : 0.0f, tol) << r << "," << c;
}
// The six entries are compared exactly. The Apply results below show the layout: x' = m0·x + m1·y
// + m4 and y' = m2·x + m3·y + m5.
void ExpectAffine(const C23Affine& a, double m0, double m1, double m2, double m3, double m4, double m5) {
    const double want[6] = {m0, m1, m2, m3, m4, m5};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(a.Access()[k], want[k]) << k;
}

}  // namespace

TEST(FloatVector, ConstructionAndConversion) {
    ExpectVec(C4Vector(), 0, 0, 0, 0);
    // Widening puts 0 in z and 1 in w, turning a 2D or 3D point into a homogeneous one.
    ExpectVec(C4Vector(C2Vector(5, 6)), 5, 6, 0, 1);
    ExpectVec(C4Vector(C3Vector(5, 6, 7)), 5, 6, 7, 1);
    ExpectVec(C3Vector(C2Vector(5, 6)), 5, 6, 0);
    ExpectVec(C3Vector(2.5f), 2.5f, 2.5f, 2.5f);
    ExpectVec(static_cast<C2Vector>(C4Vector(1, 2, 3, 4)), 1, 2);
    ExpectVec(static_cast<C3Vector>(C4Vector(1, 2, 3, 4)), 1, 2, 3);
    C3Vector v(1, 2, 3);
    // Access exposes the components as a writable array, so index 2 is z.
    v.Access()[2] = 9;
    float a, b, c;
    v.Get(a, b, c);
    EXPECT_EQ(c, 9.0f);
    const C2Vector u(1, -2);
    // Unary minus returns a new vector and leaves u as it was, as the next line checks.
    ExpectVec(-u, -1, 2);
    ExpectVec(u, 1, -2);
}

TEST(FloatVector, LengthsAndShaping) {
    EXPECT_EQ(C2Vector(3, 4).Mag(), 5.0f);
    // Magoid is not the exact length. For (3, 4) it lands about 0.0007 above 5, while the zero
    // vector still gives exactly 0.
    EXPECT_NEAR(C2Vector(3, 4).Magoid(), 5.000688f, 1e-6);
    EXPECT_EQ(C2Vector(0, 0).Mag(), 0.0f);
    EXPECT_EQ(C2Vector(0, 0).Magoid(), 0.0f);
    EXPECT_EQ(C4Vector(1, 2, 3, 4).SquaredMag(), 30.0f);
    EXPECT_EQ(C4Vector(1, 2, 3, 4).SumC(), 10.0f);
    // This is √30 rounded to float.
    EXPECT_EQ(C4Vector(1, 2, 3, 4).Mag(), 5.4772258f);

    C2Vector n(3, 4);
    n.Normalize();
    // Normalize divides by the length 5, giving 3/5 and 4/5.
    ExpectVec(n, 0.6f, 0.8f);
    C3Vector n3(0, 3, 4);
    n3.Normalize();
    ExpectVec(n3, 0, 0.6f, 0.8f);
    C2Vector s(3, 4);
    // Scale sets the length to its argument. (3, 4) has length 5, so reaching 10 doubles each
    // component.
    s.Scale(10);
    ExpectVec(s, 6, 8);
    C4Vector s4(0, 0, 3, 4);
    s4.Scale(10);
    ExpectVec(s4, 0, 0, 6, 8);

    // Lerp takes a separate t for each component: a + t·(b − a). Here that is 0 + 0.5·2 = 1 and 0
    // + 0.5·4 = 2.
    ExpectVec(C2Vector::Lerp(C2Vector(0.5f, 0.5f), C2Vector(0, 0), C2Vector(2, 4)), 1, 2);
    // With t = (0, 1, 0.5), x stays at 1, y goes all the way to 5, and z goes halfway from 1 to 7,
    // giving 4.
    ExpectVec(C3Vector::Lerp(C3Vector(0, 1, 0.5f), C3Vector(1, 1, 1), C3Vector(3, 5, 7)), 1, 5, 4);
    ExpectVec(C3Vector::Cross(C3Vector(1, 0, 0), C3Vector(0, 1, 0)), 0, 0, 1);
    EXPECT_EQ(C3Vector::Dot(C3Vector(1, 2, 3), C3Vector(4, 5, 6)), 32.0f);

    C2Vector lo(1, 5), hi(1, 5);
    lo.Minimize(C2Vector(3, 2));
    hi.Maximize(C2Vector(3, 2));
    ExpectVec(lo, 1, 2);
    ExpectVec(hi, 3, 5);

    C2Vector ops(8, 6);
    ops += C2Vector(2, 2);
    ops *= 0.5f;
    ops -= 1.0f;
    ops /= C2Vector(2, 1);
    // (8, 6) + 2 gives (10, 8). Halving gives (5, 4), subtracting 1 gives (4, 3), and dividing by
    // (2, 1) component by component gives (2, 3).
    ExpectVec(ops, 2, 3);
    // Multiplying two vectors works component by component; it is not a dot product.
    ExpectVec(C2Vector(1, 2) * C2Vector(3, 4), 3, 8);
}

TEST(FloatMatrix, TwoByTwo) {
    const C22Matrix m(1, 2, 3, 4);
    EXPECT_EQ(m.Determinant(), -2.0f);
    // The determinant is −2, so the inverse is [4 −2; −3 1] / −2 = [−2 1; 1.5 −0.5], all exactly
    // representable.
    const C22Matrix inv = m.Inverse();
    const float want[4] = {-2, 1, 1.5f, -0.5f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(inv.Access()[k], want[k]) << k;
    const C22Matrix t = m.Transpose();
    EXPECT_EQ(t.m01, 3.0f);
    EXPECT_EQ(t.m10, 2.0f);
    ExpectVec(m.Col1(), 2, 4);
    C22Matrix p(m);
    p *= C22Matrix(5, 6, 7, 8);
    const float prod[4] = {19, 22, 43, 50};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p.Access()[k], prod[k]) << k;
    ExpectNearIdentity<2>((m * inv).Access(), 1e-6f);

    C22Matrix r(1, 2, 3, 4);
    *r.Row1AsVec2() = C2Vector(9, 9);
    EXPECT_EQ(r.m00, 1.0f);
    EXPECT_EQ(r.m01, 2.0f);
    EXPECT_EQ(r.m10, 9.0f);
    EXPECT_EQ(r.m11, 9.0f);
    C22Matrix id;
    ExpectNearIdentity<2>(id.Access(), 0.0f);
    C22Matrix sq(1, 2, 3, 4);
    // Squaring in place gives [7 10; 15 22], so the operator must not overwrite entries it still
    // has to read.
    sq *= sq;
    EXPECT_EQ(sq.m00, 7.0f);
    EXPECT_EQ(sq.m11, 22.0f);
}

TEST(FloatMatrix, ThreeByThree) {
    const C33Matrix d(2, 0, 0, 0, 3, 0, 0, 0, 4);
    EXPECT_EQ(d.Determinant(), 24.0f);
    const C33Matrix di = d.Inverse();
    EXPECT_EQ(di.m00, 0.5f);
    EXPECT_EQ(di.m11, 0.33333334f);
    EXPECT_EQ(di.m22, 0.25f);

    const C33Matrix m(1, 2, 3, 0, 1, 4, 5, 6, 0);
    // Expanding along the first row gives 1·(0 − 24) − 2·(0 − 20) + 3·(0 − 5) = 1. With
    // determinant 1 the inverse equals the adjoint exactly, which is what the loop checks.
    EXPECT_EQ(m.Determinant(), 1.0f);
    const float cof[9] = {-24, 20, -5, 18, -15, 4, 5, -4, 1};
    const float adj[9] = {-24, 18, 5, 20, -15, -4, -5, 4, 1};
    const C33Matrix c = m.Cofactors(), a = m.Adjoint(), i = m.Inverse();
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(c.Access()[k], cof[k]) << k;
        EXPECT_EQ(a.Access()[k], adj[k]) << k;
        EXPECT_EQ(i.Access()[k], adj[k]) << k;
    }
    ExpectNearIdentity<3>((m * i).Access(), 1e-5f);
    C33Matrix same(m);
    same *= C33Matrix();
    for (int k = 0; k < 9; ++k) EXPECT_EQ(same.Access()[k], m.Access()[k]);
    ExpectVec(m.Row1(), 0, 1, 4);
    ExpectVec(m.Col2(), 3, 4, 0);
}

TEST(FloatMatrix, FourByFour) {
    const C33Matrix m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The 3×3 matrix fills the upper-left block. The new last row and column are zero except for a
    // 1 in the corner.
    const C44Matrix m4(m3);
    const float rows[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m4.Access()[k], rows[k]) << k;
    const C33Matrix back = static_cast<C33Matrix>(m4);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(back.Access()[k], m3.Access()[k]);

    const C44Matrix m(2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 1, 1, 0, 0, 2);
    EXPECT_EQ(m.Determinant(), 53.0f);
    const C44Matrix inv = m.Inverse();
    // The inverse has entries in 53rds, which float cannot hold exactly, so both products only
    // come near the identity.
    ExpectNearIdentity<4>((m * inv).Access(), 1e-5f);
    ExpectNearIdentity<4>((inv * m).Access(), 1e-5f);
    const C44Matrix t = m.Transpose();
    EXPECT_NEAR(t.Determinant(), m.Determinant(), 1e-4f);
    const C44Matrix adj = m.Adjoint(), cof = m.Cofactors();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(adj.e[r * 4 + c], cof.e[c * 4 + r]);

    C44Matrix x(m);
    x *= C44Matrix();
    for (int k = 0; k < 16; ++k) EXPECT_EQ(x.e[k], m.e[k]);
    // Doubling and then halving are exact in float, so m comes back bit for bit.
    x += m;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(x.e[k], 2 * m.e[k]);
    x /= 2;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(x.e[k], m.e[k]);
    ExpectVec(m.Col3(), 0, 0, 1, 2);
    *x.Row2AsVec4() = C4Vector(9, 8, 7, 6);
    ExpectVec(x.Row2(), 9, 8, 7, 6);
    x.Row0AsVec3()->z = 5;
    EXPECT_EQ(x.m02, 5.0f);
}

TEST(Affine, CompositionInverseAndMoves) {
    C23Affine id;
    EXPECT_EQ(id.Determinant(), 1.0);
    double ox, oy;
    id.Apply(3, -4, ox, oy);
    EXPECT_EQ(ox, 3.0);
    EXPECT_EQ(oy, -4.0);

    volatile double quarter = 3.14159265358979323846 / 2;  // the run-time cos, as the library sees it
    C23Affine rot;
    rot.Rotate(quarter);
    // cos(π/2) comes out near 6e-17, not zero. Rounding it through float gives the value the
    // rotation is expected to hold, and it is compared exactly.
    const double c = static_cast<float>(std::cos(quarter));
    EXPECT_LT(std::fabs(c), 1e-16);
    ExpectAffine(rot, c, 1, -1, c, 0, 0);
    rot.Apply(1, 0, ox, oy);
    EXPECT_EQ(ox, c);
    EXPECT_EQ(oy, -1.0);

    C23Affine A, B;
    A.Zoom(2);
    B.Pan(3, 4);
    // Product(A, B) applies B first. (1, 1) is panned to (4, 5) and then zoomed to (8, 10), which
    // is why B's offset shows up doubled as (6, 8).
    const C23Affine ab = C23Affine::Product(A, B);
    ExpectAffine(ab, 2, 0, 0, 2, 6, 8);
    ab.Apply(1, 1, ox, oy);
    EXPECT_EQ(ox, 8.0);
    EXPECT_EQ(oy, 10.0);
    ExpectAffine(C23Affine::Product(B, A), 2, 0, 0, 2, 3, 4);
    // Inverting x' = 2x + 6 gives x = 0.5x' − 3, and the same pattern gives −4 for y.
    ExpectAffine(ab.Inverse(), 0.5, 0, 0, 0.5, -3, -4);

    const C23Affine g(1.5, 0.25, -0.75, 2, 3, -1);
    for (const C23Affine& p : {C23Affine::Product(g, g.Inverse()), C23Affine::Product(g.Inverse(), g)}) {
        const double want[6] = {1, 0, 0, 1, 0, 0};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(p.Access()[k], want[k], 1e-12);
    }
    C23Affine self(g);
    // Squaring in place must match Product(g, g) exactly, so the compound operator copes with its
    // argument being itself.
    self *= self;
    const C23Affine gg = C23Affine::Product(g, g);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(self.Access()[k], gg.Access()[k]);

    C23Affine q(ab);
    q /= 2;
    ExpectAffine(q, 1, 0, 0, 1, 3, 4);
    C23Affine s(1, 2, 3, 4, 5, 6);
    // Scale(2, 3) multiplies the x' row of the linear part by 2 and the y' row by 3, leaving the
    // offset untouched.
    s.Scale(2, 3);
    ExpectAffine(s, 2, 4, 9, 12, 5, 6);
    C23Affine z(1, 2, 3, 4, 5, 6);
    z.Zoom(2);
    ExpectAffine(z, 2, 4, 6, 8, 5, 6);
    C23Affine pan(1, 0, 0, 1, 5, 6);
    // With an identity linear part, the pan simply adds to the offset: (5 + 0.5, 6 − 1).
    pan.Pan(C2Vector(0.5f, -1));
    ExpectAffine(pan, 1, 0, 0, 1, 5.5, 5);

    C23Affine norm(2, 0.5, -0.5, 3, 7, 8);
    norm.Normalize(1.0);
    // In both cases here, Normalize resets the linear part to identity and keeps the offset.
    ExpectAffine(norm, 1, 0, 0, 1, 7, 8);
    C23Affine idn;
    idn.Normalize(0.3);
    ExpectAffine(idn, 1, 0, 0, 1, 0, 0);
}
