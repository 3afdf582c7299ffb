/*
 * Gives the three matrix types their arithmetic through one set of templates on the flat,
 * row-major e array; each member only forwards, with its order as N. Sums, products and scalings
 * are computed in double and rounded back to float one element at a time. Inverses build cofactors
 * from 2×2 or 3×3 determinants, transpose them into the adjoint and scale by the reciprocal of the
 * determinant. The non-member operators copy the left operand and apply the matching compound
 * operator.
 */
#include "CMatrix.h"

namespace {

// Element-wise and product helpers shared by the three orders (N × N, row-major).
template <int N> void Fill(float* m, float a) { for (int k = 0; k < N * N; ++k) m[k] = a; }
template <int N> void Ident(float* m) {
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) m[r * N + c] = r == c ? 1.0f : 0.0f;
}
// sign is 1 or −1, so one loop serves both += and -=.
template <int N> void Add(float* m, const float* b, double sign) {
    for (int k = 0; k < N * N; ++k) m[k] = static_cast<float>(m[k] + sign * b[k]);
}
template <int N> void ScaleBy(float* m, double f) {
    for (int k = 0; k < N * N; ++k) m[k] = static_cast<float>(m[k] * f);
}
// Divides each entry and does not multiply by a reciprocal, so results can differ from scaling by
// 1/f in the last bit.
template <int N> void DivideBy(float* m, float f) {
    for (int k = 0; k < N * N; ++k) m[k] = static_cast<float>(static_cast<double>(m[k]) / f);
}
// Entry (r, c) is row r of m times column c of b, so m becomes m × b. Results go to t first, so b
// may be m itself (a *= a) and is still read unchanged.
template <int N> void Multiply(float* m, const float* b) {
    float t[N * N];
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            double s = 0.0;
            for (int k = 0; k < N; ++k) s += static_cast<double>(m[r * N + k]) * b[k * N + c];
            t[r * N + c] = static_cast<float>(s);
        }
    for (int k = 0; k < N * N; ++k) m[k] = t[k];
}
template <int N> void TransposeInto(const float* m, float* t) {
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) t[c * N + r] = m[r * N + c];
}

}  // namespace

// --- C22Matrix ---------------------------------------------------------------------------------

void C22Matrix::Zero() { Fill<2>(e, 0.0f); }
void C22Matrix::Identity() { Ident<2>(e); }
C22Matrix& C22Matrix::operator+=(const C22Matrix& b) { Add<2>(e, b.e, 1.0); return *this; }
C22Matrix& C22Matrix::operator-=(const C22Matrix& b) { Add<2>(e, b.e, -1.0); return *this; }
C22Matrix& C22Matrix::operator*=(const C22Matrix& b) { Multiply<2>(e, b.e); return *this; }
C22Matrix& C22Matrix::operator*=(float f) { ScaleBy<2>(e, f); return *this; }
C22Matrix& C22Matrix::operator/=(float f) { DivideBy<2>(e, f); return *this; }

float C22Matrix::Determinant() const {
    return static_cast<float>(static_cast<double>(m00) * m11 - static_cast<double>(m01) * m10);
}

C22Matrix C22Matrix::Inverse() const {
    // Adjugate over determinant: [[2, 0], [0, 4]] has determinant 8 and gives [[0.5, 0], [0,
    // 0.25]].
    const double r = 1.0 / (static_cast<double>(m00) * m11 - static_cast<double>(m01) * m10);
    return C22Matrix(static_cast<float>(m11 * r), static_cast<float>(-m01 * r),
                     static_cast<float>(-m10 * r), static_cast<float>(m00 * r));
}

// --- C33Matrix ---------------------------------------------------------------------------------

C33Matrix::C33Matrix() { Ident<3>(e); }
C33Matrix::C33Matrix(float a) { Fill<3>(e, a); }
C33Matrix::C33Matrix(float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7, float a8)
    : m00(a0), m01(a1), m02(a2), m10(a3), m11(a4), m12(a5), m20(a6), m21(a7), m22(a8) {}
C33Matrix::C33Matrix(const C3Vector& r0, const C3Vector& r1, const C3Vector& r2)
    : C33Matrix(r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z) {}

void C33Matrix::Zero() { Fill<3>(e, 0.0f); }
void C33Matrix::Identity() { Ident<3>(e); }
C33Matrix& C33Matrix::operator+=(const C33Matrix& b) { Add<3>(e, b.e, 1.0); return *this; }
C33Matrix& C33Matrix::operator-=(const C33Matrix& b) { Add<3>(e, b.e, -1.0); return *this; }
C33Matrix& C33Matrix::operator*=(const C33Matrix& b) { Multiply<3>(e, b.e); return *this; }
C33Matrix& C33Matrix::operator*=(float f) { ScaleBy<3>(e, f); return *this; }
C33Matrix& C33Matrix::operator/=(float f) { DivideBy<3>(e, f); return *this; }

C33Matrix C33Matrix::Transpose() const {
    // t starts as the identity and is then fully overwritten.
    C33Matrix t;
    TransposeInto<3>(e, t.e);
    return t;
}

// Determinant of [[a, b], [c, d]]. Cofactors passes the four entries left after deleting one row
// and one column.
float C33Matrix::Det(float a, float b, float c, float d) {
    return static_cast<float>(static_cast<double>(a) * d - static_cast<double>(c) * b);
}

float C33Matrix::Determinant() const {
    // Cofactor expansion along the middle row: each bracket is the 2×2 minor for m12, m11 or m10,
    // with its sign already folded in.
    const double d = (static_cast<double>(m01) * m20 - static_cast<double>(m00) * m21) * m12 +
                     (static_cast<double>(m00) * m22 - static_cast<double>(m20) * m02) * m11 +
                     (static_cast<double>(m21) * m02 - static_cast<double>(m01) * m22) * m10;
    return static_cast<float>(d);
}

C33Matrix C33Matrix::Cofactors() const {
    // Entry (i, j) is (−1)^(i+j) times the minor without row i and column j; Adjoint transposes
    // this result.
    return C33Matrix(Det(m11, m12, m21, m22), -Det(m10, m12, m20, m22), Det(m10, m11, m20, m21),
                     -Det(m01, m02, m21, m22), Det(m00, m02, m20, m22), -Det(m00, m01, m20, m21),
                     Det(m01, m02, m11, m12), -Det(m00, m02, m10, m12), Det(m00, m01, m10, m11));
}

C33Matrix C33Matrix::Adjoint() const { return Cofactors().Transpose(); }

C33Matrix C33Matrix::Inverse() const {
    // The reciprocal is rounded to float before the adjoint is scaled by it.
    const float r = static_cast<float>(1.0 / Determinant());
    C33Matrix a = Adjoint();
    a *= r;
    return a;
}

// --- C44Matrix ---------------------------------------------------------------------------------

C44Matrix::C44Matrix() { Ident<4>(e); }
C44Matrix::C44Matrix(float a) { Fill<4>(e, a); }
C44Matrix::C44Matrix(float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7,
                     float a8, float a9, float a10, float a11, float a12, float a13, float a14, float a15)
    : m00(a0), m01(a1), m02(a2), m03(a3), m10(a4), m11(a5), m12(a6), m13(a7),
      m20(a8), m21(a9), m22(a10), m23(a11), m30(a12), m31(a13), m32(a14), m33(a15) {}
C44Matrix::C44Matrix(const C4Vector& r0, const C4Vector& r1, const C4Vector& r2, const C4Vector& r3)
    : C44Matrix(r0.x, r0.y, r0.z, r0.w, r1.x, r1.y, r1.z, r1.w, r2.x, r2.y, r2.z, r2.w, r3.x, r3.y, r3.z, r3.w) {}
// The three rows form the upper-left 3×3; the fourth column is zero and the last row is 0 0 0 1.
C44Matrix::C44Matrix(const C3Vector& r0, const C3Vector& r1, const C3Vector& r2)
    : C44Matrix(r0.x, r0.y, r0.z, 0, r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0, 0, 0, 0, 1) {}
C44Matrix::C44Matrix(const C33Matrix& m)
    : C44Matrix(m.m00, m.m01, m.m02, 0, m.m10, m.m11, m.m12, 0, m.m20, m.m21, m.m22, 0, 0, 0, 0, 1) {}

// Keeps only the upper-left 3×3, so a round trip through C33Matrix resets the fourth row and
// column to 0 0 0 1.
C44Matrix::operator C33Matrix() const { return C33Matrix(m00, m01, m02, m10, m11, m12, m20, m21, m22); }

void C44Matrix::Zero() { Fill<4>(e, 0.0f); }
void C44Matrix::Identity() { Ident<4>(e); }
C44Matrix& C44Matrix::operator+=(const C44Matrix& b) { Add<4>(e, b.e, 1.0); return *this; }
C44Matrix& C44Matrix::operator-=(const C44Matrix& b) { Add<4>(e, b.e, -1.0); return *this; }
C44Matrix& C44Matrix::operator*=(const C44Matrix& b) { Multiply<4>(e, b.e); return *this; }
C44Matrix& C44Matrix::operator*=(float f) { ScaleBy<4>(e, f); return *this; }
C44Matrix& C44Matrix::operator/=(float f) { DivideBy<4>(e, f); return *this; }

C44Matrix C44Matrix::Transpose() const {
    C44Matrix t;
    TransposeInto<4>(e, t.e);
    return t;
}

// 3×3 determinant of the rows (a b c), (d e_ f), (g h i), expanded along the first row.
float C44Matrix::Det(float a, float b, float c, float d, float e_, float f, float g, float h, float i) {
    const double r = a * (static_cast<double>(e_) * i - static_cast<double>(f) * h) +
                     b * (static_cast<double>(f) * g - static_cast<double>(d) * i) +
                     c * (static_cast<double>(d) * h - static_cast<double>(e_) * g);
    return static_cast<float>(r);
}

namespace {

// Determinant of the 3 × 3 minor of a 4 × 4 row-major matrix without row r and column c.
double Minor4(const float* m, int r, int c) {
    // Copies the nine remaining entries in row-major order, then applies the same first-row
    // expansion as Det.
    double v[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r) continue;
        for (int j = 0; j < 4; ++j)
            if (j != c) v[k++] = m[i * 4 + j];
    }
    return v[0] * (v[4] * v[8] - v[5] * v[7]) + v[1] * (v[5] * v[6] - v[3] * v[8]) +
           v[2] * (v[3] * v[7] - v[4] * v[6]);
}

}  // namespace

float C44Matrix::Determinant() const {
    double d = 0.0;
    // Expansion along row 0 with alternating signs; for the identity only c = 0 contributes,
    // giving 1 × 1.
    for (int c = 0; c < 4; ++c) d += ((c & 1) ? -1.0 : 1.0) * e[c] * Minor4(e, 0, c);
    return static_cast<float>(d);
}

C44Matrix C44Matrix::Cofactors() const {
    // Starts zero-filled, and every entry is then overwritten with its signed minor.
    C44Matrix r(0.0f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.e[i * 4 + j] = static_cast<float>((((i + j) & 1) ? -1.0 : 1.0) * Minor4(e, i, j));
    return r;
}

C44Matrix C44Matrix::Adjoint() const { return Cofactors().Transpose(); }

C44Matrix C44Matrix::Inverse() const {
    // Same scheme as the 3×3 inverse: the reciprocal is rounded to float, then the adjoint is
    // scaled by it.
    const float r = static_cast<float>(1.0 / Determinant());
    C44Matrix a = Adjoint();
    a *= r;
    return a;
}

// --- non-member operators ----------------------------------------------------------------------

C22Matrix operator+(const C22Matrix& a, const C22Matrix& b) { C22Matrix r(a); return r += b; }
C22Matrix operator-(const C22Matrix& a, const C22Matrix& b) { C22Matrix r(a); return r -= b; }
// r *= b computes a × b, so the right operand is the one applied first to a column vector.
C22Matrix operator*(const C22Matrix& a, const C22Matrix& b) { C22Matrix r(a); return r *= b; }
C22Matrix operator*(const C22Matrix& a, float f) { C22Matrix r(a); return r *= f; }
C22Matrix operator/(const C22Matrix& a, float f) { C22Matrix r(a); return r /= f; }
C33Matrix operator+(const C33Matrix& a, const C33Matrix& b) { C33Matrix r(a); return r += b; }
C33Matrix operator-(const C33Matrix& a, const C33Matrix& b) { C33Matrix r(a); return r -= b; }
C33Matrix operator*(const C33Matrix& a, const C33Matrix& b) { C33Matrix r(a); return r *= b; }
C33Matrix operator*(const C33Matrix& a, float f) { C33Matrix r(a); return r *= f; }
C33Matrix operator/(const C33Matrix& a, float f) { C33Matrix r(a); return r /= f; }
C44Matrix operator+(const C44Matrix& a, const C44Matrix& b) { C44Matrix r(a); return r += b; }
C44Matrix operator-(const C44Matrix& a, const C44Matrix& b) { C44Matrix r(a); return r -= b; }
C44Matrix operator*(const C44Matrix& a, const C44Matrix& b) { C44Matrix r(a); return r *= b; }
C44Matrix operator*(const C44Matrix& a, float f) { C44Matrix r(a); return r *= f; }
C44Matrix operator/(const C44Matrix& a, float f) { C44Matrix r(a); return r /= f; }
