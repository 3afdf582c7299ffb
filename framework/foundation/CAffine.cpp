/*
 * Implements the out-of-line parts of C23Affine: rotating and easing the linear part, element-wise
 * sums and scaling, the inverse, and composition. The free operators copy the left operand and
 * then apply the matching compound operator.
 */
#include "CAffine.h"

#include <cmath>

// Left-multiplies the linear part by [[c, s], [-s, c]] and leaves m4 and m5 unchanged, so the
// offset does not turn. For example, theta = pi/2 turns the identity into m0 ≈ 0, m1 = 1, m2 = -1,
// m3 ≈ 0.
void C23Affine::Rotate(double theta) {
    const double c = static_cast<float>(std::cos(theta));
    const double s = std::sin(theta);
    const double a0 = m0, a1 = m1, a2 = m2, a3 = m3;
    m0 = c * a0 + s * a2;
    m1 = c * a1 + s * a3;
    m2 = c * a2 - s * a0;
    m3 = c * a3 - s * a1;
}

void C23Affine::Normalize(double t) {
    // Off-diagonal elements fade by (1 - t); the diagonal moves toward 1 by t, so t = 1 gives the
    // identity's linear part and the identity stays the identity for every t.
    m1 *= 1.0 - t;
    m2 *= 1.0 - t;
    m0 += (1.0 - m0) * t;
    m3 += (1.0 - m3) * t;
}

C23Affine& C23Affine::operator+=(const C23Affine& a) {
    m0 += a.m0; m1 += a.m1; m2 += a.m2; m3 += a.m3; m4 += a.m4; m5 += a.m5;
    return *this;
}

C23Affine& C23Affine::operator-=(const C23Affine& a) {
    m0 -= a.m0; m1 -= a.m1; m2 -= a.m2; m3 -= a.m3; m4 -= a.m4; m5 -= a.m5;
    return *this;
}

C23Affine& C23Affine::operator*=(double f) {
    m0 *= f; m1 *= f; m2 *= f; m3 *= f; m4 *= f; m5 *= f;
    return *this;
}

// Divides the adjugate by the determinant and sets the offset to -A^-1 t. A pure pan by (2, 3)
// inverts to (-2, -3); a determinant of 0 makes r infinite.
C23Affine C23Affine::Inverse() const {
    const double r = 1.0 / (m0 * m3 - m1 * m2);
    return C23Affine(m3 * r, -m1 * r, -m2 * r, m0 * r, (m1 * m5 - m3 * m4) * r, (m2 * m4 - m0 * m5) * r);
}

// The result maps a point through b first and then a: the linear parts multiply as A·B, and the
// offset becomes A·tb + ta.
C23Affine C23Affine::Product(const C23Affine& a, const C23Affine& b) {
    return C23Affine(a.m0 * b.m0 + a.m1 * b.m2, a.m0 * b.m1 + a.m1 * b.m3,
                     a.m2 * b.m0 + a.m3 * b.m2, a.m2 * b.m1 + a.m3 * b.m3,
                     a.m0 * b.m4 + a.m1 * b.m5 + a.m4, a.m2 * b.m4 + a.m3 * b.m5 + a.m5);
}

C23Affine operator+(const C23Affine& a, const C23Affine& b) { C23Affine r(a); return r += b; }
C23Affine operator-(const C23Affine& a, const C23Affine& b) { C23Affine r(a); return r -= b; }
C23Affine operator*(const C23Affine& a, const C23Affine& b) { return C23Affine::Product(a, b); }
C23Affine operator*(const C23Affine& a, double f) { C23Affine r(a); return r *= f; }
C23Affine operator/(const C23Affine& a, double f) { C23Affine r(a); return r /= f; }
