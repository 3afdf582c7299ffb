/*
 * Integer matrix arithmetic for C33iMatrix and C44iMatrix, each held as a flat row-major m array
 * of 9 or 16 longs. Helpers templated on the size fill, set the identity, multiply and transpose,
 * and every element operation goes through WAdd, WSub, WMul, WDiv and WNeg. Det2, Det3 and the
 * minor helpers give both the determinants and the cofactor matrices. Adjoint transposes the
 * cofactors, and Inverse divides the adjoint by the determinant.
 */
#include "CiMatrix.h"

using namespace vx;

namespace {

template <int N> void IFill(long* m, long a) { for (int k = 0; k < N * N; ++k) m[k] = a; }
template <int N> void IIdent(long* m) {
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) m[r * N + c] = r == c ? 1 : 0;
}
// Forms m × b, with m on the left, in the local t and copies it back only at the end, so m stays
// intact while later entries read it, and m *= m works even though b is then m itself.
template <int N> void IMultiply(long* m, const long* b) {
    long t[N * N];
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            long s = 0;
            for (int k = 0; k < N; ++k) s = WAdd(s, WMul(m[r * N + k], b[k * N + c]));
            t[r * N + c] = s;
        }
    for (int k = 0; k < N * N; ++k) m[k] = t[k];
}
template <int N> void ITranspose(const long* m, long* t) {
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) t[c * N + r] = m[r * N + c];
}
long Det2(long a, long b, long c, long d) { return WSub(WMul(a, d), WMul(b, c)); }
// Expansion along the first row of (a b c), (d e f), (g h i): a(ei − fh) + b(fg − di) + c(dh −
// eg), the middle minus folded into fg − di; for 1..9 this gives −3 + 12 − 9 = 0.
long Det3(long a, long b, long c, long d, long e, long f, long g, long h, long i) {
    return WAdd(WAdd(WMul(a, Det2(e, f, h, i)), WMul(b, WSub(WMul(f, g), WMul(d, i)))), WMul(c, Det2(d, e, g, h)));
}
// Copies the four elements outside row r and column c into v in row-major order and takes their
// 2×2 determinant; for 1..9 with r = c = 0 they are 5, 6, 8, 9, giving 45 − 48 = −3.
long Minor3(const long* m, int r, int c) {
    long v[4];
    int k = 0;
    for (int i = 0; i < 3; ++i) {
        if (i == r) continue;
        for (int j = 0; j < 3; ++j)
            if (j != c) v[k++] = m[i * 3 + j];
    }
    return Det2(v[0], v[1], v[2], v[3]);
}
long Minor4(const long* m, int r, int c) {
    long v[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r) continue;
        for (int j = 0; j < 4; ++j)
            if (j != c) v[k++] = m[i * 4 + j];
    }
    return Det3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

}  // namespace

// --- C33iMatrix --------------------------------------------------------------------------------

C33iMatrix::C33iMatrix() { IIdent<3>(m); }
C33iMatrix::C33iMatrix(long a) { IFill<3>(m, a); }
C33iMatrix::C33iMatrix(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8)
    : m{a0, a1, a2, a3, a4, a5, a6, a7, a8} {}
C33iMatrix::C33iMatrix(const C3iVector& r0, const C3iVector& r1, const C3iVector& r2)
    : m{r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z} {}

void C33iMatrix::Zero() { IFill<3>(m, 0); }
void C33iMatrix::Identity() { IIdent<3>(m); }
C33iMatrix& C33iMatrix::operator+=(const C33iMatrix& b) { for (int k = 0; k < 9; ++k) m[k] = WAdd(m[k], b.m[k]); return *this; }
C33iMatrix& C33iMatrix::operator-=(const C33iMatrix& b) { for (int k = 0; k < 9; ++k) m[k] = WSub(m[k], b.m[k]); return *this; }
C33iMatrix& C33iMatrix::operator*=(const C33iMatrix& b) { IMultiply<3>(m, b.m); return *this; }
C33iMatrix& C33iMatrix::operator*=(long s) { for (int k = 0; k < 9; ++k) m[k] = WMul(m[k], s); return *this; }
C33iMatrix& C33iMatrix::operator/=(long s) { for (int k = 0; k < 9; ++k) m[k] = WDiv(m[k], s); return *this; }

C33iMatrix C33iMatrix::Transpose() const {
    C33iMatrix t(0L);
    ITranspose<3>(m, t.m);
    return t;
}

long C33iMatrix::Det(long a, long b, long c, long d) { return Det2(a, b, c, d); }

long C33iMatrix::Determinant() const { return Det3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]); }

C33iMatrix C33iMatrix::Cofactors() const {
    C33iMatrix r(0L);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const long minor = Minor3(m, i, j);
            r.m[i * 3 + j] = ((i + j) & 1) ? WNeg(minor) : minor;
        }
    return r;
}

C33iMatrix C33iMatrix::Adjoint() const { return Cofactors().Transpose(); }

// A whole-number inverse exists only when the determinant is ±1; diag(2, 2, 2) has determinant 8
// and adjoint diag(4, 4, 4), so each diagonal entry becomes WDiv(4, 8), not one half.
C33iMatrix C33iMatrix::Inverse() const {
    C33iMatrix a = Adjoint();
    a /= Determinant();
    return a;
}

// --- C44iMatrix --------------------------------------------------------------------------------

C44iMatrix::C44iMatrix() { IIdent<4>(m); }
C44iMatrix::C44iMatrix(long a) { IFill<4>(m, a); }
C44iMatrix::C44iMatrix(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7,
                       long a8, long a9, long a10, long a11, long a12, long a13, long a14, long a15)
    : m{a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15} {}
C44iMatrix::C44iMatrix(const C4iVector& r0, const C4iVector& r1, const C4iVector& r2, const C4iVector& r3)
    : m{r0.x, r0.y, r0.z, r0.w, r1.x, r1.y, r1.z, r1.w, r2.x, r2.y, r2.z, r2.w, r3.x, r3.y, r3.z, r3.w} {}
C44iMatrix::C44iMatrix(const C3iVector& r0, const C3iVector& r1, const C3iVector& r2)
    : m{r0.x, r0.y, r0.z, 0, r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0, 0, 0, 0, 1} {}
C44iMatrix::C44iMatrix(const C33iMatrix& a)
    : m{a.m[0], a.m[1], a.m[2], 0, a.m[3], a.m[4], a.m[5], 0, a.m[6], a.m[7], a.m[8], 0, 0, 0, 0, 1} {}

// Reads the upper-left 3×3 block (indices 0–2, 4–6, 8–10), so a C33iMatrix turned into a
// C44iMatrix and back keeps its values.
C44iMatrix::operator C33iMatrix() const { return C33iMatrix(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]); }

void C44iMatrix::Zero() { IFill<4>(m, 0); }
void C44iMatrix::Identity() { IIdent<4>(m); }
C44iMatrix& C44iMatrix::operator+=(const C44iMatrix& b) { for (int k = 0; k < 16; ++k) m[k] = WAdd(m[k], b.m[k]); return *this; }
C44iMatrix& C44iMatrix::operator-=(const C44iMatrix& b) { for (int k = 0; k < 16; ++k) m[k] = WSub(m[k], b.m[k]); return *this; }
C44iMatrix& C44iMatrix::operator*=(const C44iMatrix& b) { IMultiply<4>(m, b.m); return *this; }
C44iMatrix& C44iMatrix::operator*=(long s) { for (int k = 0; k < 16; ++k) m[k] = WMul(m[k], s); return *this; }
C44iMatrix& C44iMatrix::operator/=(long s) { for (int k = 0; k < 16; ++k) m[k] = WDiv(m[k], s); return *this; }

C44iMatrix C44iMatrix::Transpose() const {
    C44iMatrix t(0L);
    ITranspose<4>(m, t.m);
    return t;
}

long C44iMatrix::Det(long a, long b, long c, long d, long e, long f, long g, long h, long i) {
    return Det3(a, b, c, d, e, f, g, h, i);
}

// Laplace expansion along row 0: m[c] times the minor without row 0 and column c, added for even c
// and subtracted for odd c; for the identity only c = 0 contributes, 1 × 1 = 1.
long C44iMatrix::Determinant() const {
    long d = 0;
    for (int c = 0; c < 4; ++c) {
        const long term = WMul(m[c], Minor4(m, 0, c));
        d = (c & 1) ? WSub(d, term) : WAdd(d, term);
    }
    return d;
}

C44iMatrix C44iMatrix::Cofactors() const {
    C44iMatrix r(0L);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const long minor = Minor4(m, i, j);
            r.m[i * 4 + j] = ((i + j) & 1) ? WNeg(minor) : minor;
        }
    return r;
}

C44iMatrix C44iMatrix::Adjoint() const { return Cofactors().Transpose(); }

C44iMatrix C44iMatrix::Inverse() const {
    C44iMatrix a = Adjoint();
    a /= Determinant();
    return a;
}
