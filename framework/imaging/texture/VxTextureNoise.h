// The lattice functions the layer and distortion procedures share: the engine's floor, smooth
// value noise, Hermite gradient noise, the triangle wave and the CMath approximations with the
// coefficients the procedures pass. Lattice coordinates wrap as unsigned 32-bit numbers and every
// float-to-integer step goes through vx::TruncL, so huge or NaN coordinates give defined values.
#pragma once

#include "foundation/CMath.h"
#include "foundation/VxIntOps.h"
#include "imaging/texture/CTexture.h"

namespace vxtex {

typedef unsigned long u32;

// Truncation toward zero, one less below zero (so floor(-2.0) = -3).
inline long Floor(double t) { return vx::WSub(vx::TruncL(t), t < 0.0 ? 1 : 0); }
inline u32 UFloor(double t) { return static_cast<u32>(Floor(t)); }

inline const unsigned char* P() { return CTexture::usUNoise; }
inline const float* F() { return CTexture::fusUNoise; }
inline const float* G() { return CTexture::fusGNoise; }
inline const float* S() { return CTexture::fsGNoise; }

// d t^2 - c t^3 rounded to single precision (every caller passes c = 2, d = 3).
inline float Smooth(float t, double c = 2.0, double d = 3.0) {
    const double x = t;
    return static_cast<float>(d * (x * x) - c * (x * x * x));
}

// Smooth value noise over the lattice L(p, q) = table[(q + P[p & 255]) & 255], px and py mapping
// the cell coordinates first (the tiled noises fold them onto a small repeating block).
template <class MapX, class MapY>
inline double SmoothLattice(double a, double b, const float* table, MapX px, MapY py, double c = 2.0,
                            double d = 3.0) {
    const long i = Floor(a), j = Floor(b);
    const double sx = Smooth(static_cast<float>(a - static_cast<double>(i)), c, d);
    const double sy = Smooth(static_cast<float>(b - static_cast<double>(j)), c, d);
    const unsigned char* p = P();
    const u32 ui = static_cast<u32>(i), uj = static_cast<u32>(j);
    const u32 p0 = p[px(ui) & 255], p1 = p[px(ui + 1) & 255];
    const u32 q0 = py(uj), q1 = py(uj + 1);
    const double l00 = table[(q0 + p0) & 255], l10 = table[(q0 + p1) & 255];
    const double l01 = table[(q1 + p0) & 255], l11 = table[(q1 + p1) & 255];
    const double r0 = l00 + (l10 - l00) * sx;
    const double r1 = l01 + (l11 - l01) * sx;
    return r0 + (r1 - r0) * sy;
}

struct Same {
    u32 operator()(u32 v) const { return v; }
};

inline double SVN(double a, double b, double c = 2.0, double d = 3.0) {
    return SmoothLattice(a, b, G(), Same(), Same(), c, d);
}

// Hermite noise: each corner carries value and slope terms from S; slope 2 and offset 0.5.
inline float HN(double a, double b, double slope = 2.0, double offset = 0.5) {
    const long i = Floor(a), j = Floor(b);
    const double f = static_cast<float>(a - static_cast<double>(i));
    const double g = static_cast<float>(b - static_cast<double>(j));
    const unsigned char* p = P();
    const float* s = S();
    const u32 ui = static_cast<u32>(i), uj = static_cast<u32>(j);
    const u32 pi0 = p[ui & 255], pi1 = p[(ui + 1) & 255];
    const double f2 = f * f, f3 = f2 * f;
    const double h01f = 3.0 * f2 - 2.0 * f3, h10f = f3 - 2.0 * f2 + f, h11f = f3 - f2;
    const double g2 = g * g, g3 = g2 * g;
    const double h01g = 3.0 * g2 - 2.0 * g3, h10g = g3 - 2.0 * g2 + g, h11g = g3 - g2;
    double x[2], y[2];
    for (u32 n = 0; n < 2; ++n) {
        const u32 q = uj + n;
        const u32 k0 = p[(pi0 + q) & 255], k1 = p[(pi1 + q) & 255];
        const double a0 = s[k0] / 2.0, a1 = s[k1] / 2.0;
        x[n] = static_cast<float>(a0 + (a1 - a0) * h01f + s[k0 + 1] * h10f + s[k1 + 1] * h11f);
        y[n] = static_cast<float>(s[k0 + 2] + (static_cast<double>(s[k1 + 2]) - s[k0 + 2]) * h01f + s[k0 + 3] * h10f +
                                  s[k1 + 3] * h11f);
    }
    const double nsum = x[0] + (x[1] - x[0]) * h01g + y[0] * h10g + y[1] * h11g;
    const float r = static_cast<float>(offset + slope * nsum);
    if (r <= 0.0f) return 0.0f;
    return r < 1.0f ? r : 1.0f;
}

// Triangle wave of period 2, 1 at even integers and 0 at odd ones, rounded to single precision.
inline float Tri(double t) {
    const long n = Floor(t);
    const double f = t - static_cast<double>(n);
    return static_cast<float>((n & 1) ? f : 1.0 - f);
}

inline double Sqrt(double x) {
    return CMath::sqrtoid_(x, 0.001038660759, -0.015392019993, 0.093589188355, -0.317836150849, 0.911279512813,
                           0.327320808916);
}
inline double Log2(double x) {
    return CMath::logoid2_(x, 0.164042561333, -1.098865286223, 3.148297929334, -2.213475204444);
}
inline double Atan(double x) {
    return CMath::atanoid_(x, -0.04955592154, 0.25906624068, -0.44026104354, 0.01614888779, 1.5707963267948966,
                           1.0f);
}
inline float Sin(double t) { return CMath::sinoid_(t, 0.5f, 4.0f, 6.0f, 0.31830987f); }

// e + ((n - e) * f >> 7) on one 16-bit channel, the difference signed, the shift arithmetic.
inline u32 Lerp7(u32 e, u32 n, u32 f) {
    const long d = (static_cast<long>(n) - static_cast<long>(e)) * static_cast<long>(f);
    return static_cast<u32>(static_cast<long>(e) + (d >> 7));
}

// The value curve: a 16-bit value v through a 513-entry table, all four channels.
inline void ValueCurve(const CImVector64* table, u32 v, CImVector64& out) {
    const CImVector64& e = table[v >> 7];
    const CImVector64& n = table[(v >> 7) + 1];
    const u32 f = v & 0x7F;
    out.Set(Lerp7(e.A_(), n.A_(), f), Lerp7(e.R_(), n.R_(), f), Lerp7(e.G_(), n.G_(), f), Lerp7(e.B_(), n.B_(), f));
}

// The 16-bit value of w in 0..1.
inline u32 Value16(double w) { return static_cast<u32>(vx::TruncL(w * 65535.0)) & 0xFFFF; }

}  // namespace vxtex
