// C23Affine: two-dimensional affine map in double precision,
// x' = m0 x + m1 y + m4, y' = m2 x + m3 y + m5.
#pragma once

#include "CVector.h"

// Keeps the six coefficients public as plain doubles; a default-constructed value is the identity
// map.
class VX_API C23Affine {
public:
    C23Affine() : m0(1), m1(0), m2(0), m3(1), m4(0), m5(0) {}
    C23Affine(double a0, double a1, double a2, double a3, double a4, double a5)
        : m0(a0), m1(a1), m2(a2), m3(a3), m4(a4), m5(a5) {}
    C23Affine(const C23Affine&) = default;
    C23Affine& operator=(const C23Affine&) = default;
    ~C23Affine() = default;

    // Exposes the coefficients as an array that starts at m0, in declaration order m0 to m5.
    double* Access() { return &m0; }
    const double* Access() const { return &m0; }
    void Zero() { m0 = m1 = m2 = m3 = m4 = m5 = 0.0; }
    void Identity() { m0 = 1; m1 = 0; m2 = 0; m3 = 1; m4 = 0; m5 = 0; }

    void Rotate(double theta);
    // Pan only shifts the offset, so the shift is added after the linear part has been applied.
    void Pan(double dx, double dy) { m4 += dx; m5 += dy; }
    void Pan(const C2Vector& v) { m4 += v.x; m5 += v.y; }
    // Zoom and Scale change only the linear part. Scale multiplies the x' row by sx and the y' row
    // by sy, so Scale(2, 3) on the identity gives m0 = 2 and m3 = 3.
    void Zoom(double z) { m0 *= z; m1 *= z; m2 *= z; m3 *= z; }
    void Scale(double sx, double sy) { m0 *= sx; m1 *= sx; m2 *= sy; m3 *= sy; }
    void Normalize(double t);

    C23Affine& operator+=(const C23Affine& a);
    C23Affine& operator-=(const C23Affine& a);
    // The right operand is applied before the current map, because the result is Product(*this,
    // a).
    C23Affine& operator*=(const C23Affine& a) { return *this = Product(*this, a); }
    C23Affine& operator*=(double f);
    C23Affine& operator/=(double f) { return *this *= 1.0 / f; }

    // Equals m0 m3 - m1 m2, the same value Inverse divides by.
    double Determinant() const { return Det(m0, m1, m2, m3); }
    C23Affine Inverse() const;
    static C23Affine Product(const C23Affine& a, const C23Affine& b);

    // Maps a point (a convenience of this library; not part of the stored form).
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = m0 * x + m1 * y + m4;
        oy = m2 * x + m3 * y + m5;
    }

    double m0, m1, m2, m3, m4, m5;

protected:
    static double Det(double a, double b, double c, double d) { return a * d - c * b; }
};
VX_LAYOUT32(C23Affine, 48);

VX_API C23Affine operator+(const C23Affine& a, const C23Affine& b);
VX_API C23Affine operator-(const C23Affine& a, const C23Affine& b);
VX_API C23Affine operator*(const C23Affine& a, const C23Affine& b);
VX_API C23Affine operator*(const C23Affine& a, double f);
VX_API C23Affine operator/(const C23Affine& a, double f);
