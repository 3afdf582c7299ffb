// Slow references of the texture engine's rules, one point at a time, written from the rules as
// stated (their variable names, their order of operations, their roundings) and independent of
// the engine's row code. Also: noise tables built from the framework's word table, and helpers
// that evaluate a tree through a raw (kind 1) wiretap.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/CMath.h"
#include "foundation/CMemPool.h"
#include "foundation/VxIntOps.h"
#include "imaging/texture/CTexture.h"

namespace texref {

typedef std::uint32_t u32;

// --- the pools and the engine's tables, once per test program ------------------------------------

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(1, CMemPool::Initialize(3276800, 3276800));
        ASSERT_EQ(1, CTexture::InitTables());
    }
    void TearDown() override { CTexture::DisposeTables(); }
};

// --- noise tables ----------------------------------------------------------------------------------

struct Tables {
    unsigned char P[260];
    float F[260], G[260], S[260];
};

inline const Tables& T() {
    static Tables t = [] {
        Tables r;
        // The float reciprocal of 255 is widened to double, so every x and every F entry carries
        // the float rounding of 1/255 and not the exact double quotient.
        const double c = static_cast<double>(1.0f / 255.0f);
        for (int i = 0; i < 256; ++i) {
            r.P[i] = static_cast<unsigned char>(i);
            const double x = i * c;
            // G[i] = 2x^3 - 3x^2 + 2x, so x = 0 gives 0, x = 0.5 gives 0.5 and x = 1 gives 1.
            r.G[i] = static_cast<float>(x * (x * (2 * x - 3) + 2));
        }
        unsigned char bytes[256];  // the words' bytes, least significant first
        // Sixty-four words give exactly 256 swap targets, one per table slot.
        for (int w = 0; w < 64; ++w)
            for (int k = 0; k < 4; ++k) bytes[4 * w + k] = static_cast<unsigned char>(CMath::noise32_[w] >> (8 * k));
        // P and G are swapped together, so after the shuffle G[i] is still the curve value of P[i]
        // / 255.
        for (int k = 0; k < 256; ++k) {
            const int j = bytes[k];
            std::swap(r.P[j], r.P[k]);
            std::swap(r.G[j], r.G[k]);
        }
        // S and F are derived only after the shuffle, so they follow the permuted order of P.
        for (int i = 0; i < 256; ++i) {
            r.S[i] = static_cast<float>(r.G[i] - 0.5);
            r.F[i] = static_cast<float>(r.P[i] * c);
        }
        // The four tail entries repeat entries 0 to 3, so HN can read S[k + 3] for any k up to 255
        // without leaving the array.
        for (int i = 256; i < 260; ++i) {
            r.P[i] = r.P[i - 256];
            r.F[i] = r.F[i - 256];
            r.G[i] = r.G[i - 256];
            r.S[i] = r.S[i - 256];
        }
        return r;
    }();
    return t;
}

// --- shared notation -------------------------------------------------------------------------------

// floor: truncation toward zero, minus 1 when t < 0.
inline long Floor(double t) {
    // Floor(1.7) is 1 and Floor(-0.5) is -1, and because the minus 1 applies to every negative t,
    // Floor(-2.0) is -3.
    long n = vx::TruncL(t);
    if (t < 0) n = vx::WSub(n, 1);
    return n;
}
// Reinterpreting as unsigned wraps negative cells, so U(-1) & 255 is 255 and lattice indices stay
// in 0..255 after masking.
inline u32 U(long v) { return static_cast<u32>(v); }
// One F value per unit cell: column i is hashed through P, row j is added, and the sum is masked
// to 8 bits.
inline double Lat(long i, long j) { return T().F[(U(j) + T().P[U(i) & 255]) & 255]; }
inline float Smoothstep(float t) { return static_cast<float>(3.0 * t * t - 2.0 * t * t * t); }
// w = 1 gives 65535 and w = 0.5 gives 32767, because 32767.5 is truncated.
inline u32 V16(double w) { return static_cast<u32>(vx::TruncL(w * 65535.0)) & 0xFFFF; }
// Each of these four wrappers fixes the coefficient set passed to its CMath routine, so every
// reference below shares the same constants.
inline double Sqrtoid(double x) {
    return CMath::sqrtoid_(x, 0.001038660759, -0.015392019993, 0.093589188355, -0.317836150849, 0.911279512813,
                           0.327320808916);
}
inline double Log2oid(double x) {
    return CMath::logoid2_(x, 0.164042561333, -1.098865286223, 3.148297929334, -2.213475204444);
}
inline double Atanoid(double x) {
    return CMath::atanoid_(x, -0.04955592154, 0.25906624068, -0.44026104354, 0.01614888779, 1.5707963267948966, 1.0f);
}
inline float Sinoid(double t) { return CMath::sinoid_(t, 0.5f, 4.0f, 6.0f, 0.31830987f); }

// Smooth value noise with the lattice L(p, q) = G[(Q(q) + P[X(p) & 255]) & 255].
template <class FX, class FY>
double SVNWith(double a, double b, FX X, FY Q) {
    // X and Q remap the column and row before hashing. Identity maps give plain noise, and the
    // folds of layers 26 and 27 give tiled noise.
    const Tables& t = T();
    const long i = Floor(a), j = Floor(b);
    auto L = [&](long p, long q) -> double { return t.G[(Q(U(q)) + t.P[X(U(p)) & 255]) & 255]; };
    // The fractions are rounded to float before the smoothstep, so the weights carry float
    // rounding.
    const double sx = Smoothstep(static_cast<float>(a - i)), sy = Smoothstep(static_cast<float>(b - j));
    // r0 blends along u on row j and r1 on row j + 1; the final step blends the two rows by sy.
    const double r0 = L(i, j) + (L(i + 1, j) - L(i, j)) * sx;
    const double r1 = L(i, j + 1) + (L(i + 1, j + 1) - L(i, j + 1)) * sx;
    return r0 + (r1 - r0) * sy;
}
inline double SVN(double a, double b) {
    auto id = [](u32 v) { return v; };
    return SVNWith(a, b, id, id);
}

inline double HN(double a, double b) {
    const Tables& t = T();
    const long i = Floor(a), j = Floor(b);
    // The fractions are rounded to float, as in SVNWith.
    const double f = static_cast<float>(a - Floor(a)), g = static_cast<float>(b - Floor(b));
    // The hash adds q after the inner P lookup and feeds the sum through P again, unlike Lat,
    // which adds j outside.
    auto k = [&](long p, long q) -> u32 { return t.P[(t.P[U(p) & 255] + U(q)) & 255]; };
    auto h01 = [](double x) { return 3 * x * x - 2 * x * x * x; };
    auto h10 = [](double x) { return x * x * x - 2 * x * x + x; };
    auto h11 = [](double x) { return x * x * x - x * x; };
    const float* S = t.S;
    // Along u at row q, S[k] / 2 is the value, and S[k + 1] at each end weights the h10 and h11
    // slope terms.
    auto X = [&](long q) -> double {
        return static_cast<float>(S[k(i, q)] / 2.0 + (S[k(i + 1, q)] / 2.0 - S[k(i, q)] / 2.0) * h01(f) +
                                  S[k(i, q) + 1] * h10(f) + S[k(i + 1, q) + 1] * h11(f));
    };
    // Y builds the v slopes of row q the same way from S[k + 2] and S[k + 3].
    auto Y = [&](long q) -> double {
        return static_cast<float>(S[k(i, q) + 2] + (static_cast<double>(S[k(i + 1, q) + 2]) - S[k(i, q) + 2]) * h01(f) +
                                  S[k(i, q) + 3] * h10(f) + S[k(i + 1, q) + 3] * h11(f));
    };
    // X rows are the end values and Y rows are the slopes of a cubic blend in v.
    const double N = X(j) + (X(j + 1) - X(j)) * h01(g) + Y(j) * h10(g) + Y(j + 1) * h11(g);
    const float r = static_cast<float>(0.5 + 2 * N);
    // The result 0.5 + 2N is clamped to [0, 1], with anything at or below zero returned as exactly
    // 0.
    if (r <= 0) return 0;
    return r < 1.0f ? r : 1.0f;
}

struct Cells {
    // bestD2 and DX, DY describe the nearest feature and value is its Jx. g13 and g15 are gap
    // trackers whose rules are traced in CellSearch.
    double bestD2 = 0, DX = 0, DY = 0, value = 0, g13 = 0, g15 = 0;
};
inline Cells CellSearch(double u, double v) {
    const Tables& t = T();
    const double c = 1.0;
    const long i = Floor(u), j = Floor(v);
    const double fu = static_cast<float>(u - i), fv = static_cast<float>(v - j);
    // The centre cell is visited first, then the eight neighbours in a fixed ring. Visit order
    // matters because ties keep the earlier cell.
    const int order[9][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    Cells r;
    for (int n = 0; n < 9; ++n) {
        const int k = order[n][0], l = order[n][1];
        const u32 hx = U(i) + 33 + U(k), hy = U(j) + 77 + U(l);
        // Each cell's feature point takes two F lookups, with the column and row hashes used in
        // opposite roles.
        const double Jx = t.F[(t.P[hx & 255] + hy) & 255], Jy = t.F[(t.P[hy & 255] + hx) & 255];
        const double dx = Jx + fu - c * (1 + k), dy = Jy + fv - c * (1 + l);
        const double d2 = static_cast<float>(dx * dx + dy * dy);
        if (n == 0) {
            // The first cell seeds both gaps with c, which is 1.
            r = Cells{d2, dx, dy, Jx, c, c};
            continue;
        }
        const double delta = d2 - r.bestD2;
        // Only a strict improvement replaces the best, so an equal d2 leaves the earlier cell and
        // sets g13 to 0.
        if (delta < 0) {
            r.bestD2 = d2;
            r.DX = dx;
            r.DY = dy;
            r.value = Jx;
            // g13 becomes the drop from the old best, and g15 becomes the negative of that drop.
            // Example: centre 0.3 then 0.2 gives g13 = 0.1 and g15 = -0.1.
            r.g13 = -delta;
            r.g15 = delta;
        } else {
            // g15 only ever decreases from a negative value once any neighbour beats the centre,
            // so g15 stays 1 or nonnegative only while the centre cell is nearest.
            if (delta < r.g13) r.g13 = delta;
            if (delta < r.g15) r.g15 = delta;
        }
    }
    return r;
}

// The octant approximation of the angle of (X, Y) in turns, parameters d and c.
inline float Octant(double X, double Y, double d, double c) {
    double w = 0;
    // The axes are tested first, so (0, 0) gives 0.25. With d = 0.125 and c = 1, (1, 1) gives
    // 0.125 and (-1, 0) gives 0.5.
    if (X == 0) {
        w = Y < 0 ? 0.75 : 0.25;
    } else if (Y == 0) {
        w = X < 0 ? 0.5 : 0;
    } else if (X > 0 && Y > 0) {
        w = Y < X ? Y / X * d : 2 * d - X / Y * d;
    } else if (X > 0 && Y < 0) {
        w = -Y < X ? Y / X * d + c : (c - 2 * d) - X / Y * d;
    } else if (X < 0 && Y > 0) {
        w = -X <= Y ? 2 * d - X / Y * d : 4 * d + Y / X * d;
    } else if (X < 0 && Y < 0) {
        w = Y <= X ? (c - 2 * d) - X / Y * d : 4 * d + Y / X * d;
    }
    return static_cast<float>(w);
}

inline double Blob(float a, float b, double r, double s) {
    const double e = 1.0, f = 2.0;
    // r in [0, 1] maps to rho in [-1, 1] and q = 1 - |rho|, which rotate and scale the offset (a,
    // b) into the start point.
    const double rho = f * r - e, q = e - std::fabs(rho);
    double im = static_cast<float>(b * rho - a * q);
    double re = static_cast<float>((a * rho + b * q) * s);
    // Four passes of four steps of z -> z^2 + i are run, with an escape test on |z|^2 > 4 before
    // each pass. An escape returns 0.
    for (int pass = 0; pass < 4; ++pass) {
        if (im * im + static_cast<float>(re * re) > 2 * f) return 0;
        for (int n = 0; n < 4; ++n) {
            const double re2 = re * re - im * im, im2 = f * re * im + e;
            re = re2;
            im = im2;
        }
    }
    // The point is rounded to float before the last two steps.
    re = static_cast<float>(re);
    im = static_cast<float>(im);
    for (int n = 0; n < 2; ++n) {
        const double re2 = re * re - im * im, im2 = f * re * im + e;
        re = re2;
        im = im2;
    }
    const double W = re * re + im * im;
    // |z|^2 above 2 gives 1 - 0.35621 * Log2oid(Log2oid(W)); otherwise the result is 1. The value
    // is then clamped to [0, 1].
    const double u = W > f ? e - 0.35621 * Log2oid(Log2oid(W)) : e;
    if (u < 0) return 0;
    return u < e ? u : e;
}

inline double Julia(double u, double v, bool scaled) {
    const Tables& t = T();
    // Shifting by 0.5 puts the blob centres on integer points, and p, q is the nearest centre.
    const double a = u + 0.5, b = v + 0.5;
    const long p = Floor(a), q = Floor(b);
    auto blob = [&](long X, long Y) {
        // Each offset reduces to u - X and v - Y, rounded to float twice.
        const float ox = static_cast<float>(static_cast<float>(a - p - 0.5) - static_cast<double>(X - p));
        const float oy = static_cast<float>(static_cast<float>(b - q - 0.5) - static_cast<double>(Y - q));
        const double r = t.F[(t.P[U(X) & 255] + U(Y)) & 255];
        // The scale reads a second F entry, seven slots further along. It lies in [4, 8] when
        // scaled and is 1 otherwise.
        const double s = scaled ? 4.0 * t.F[(t.P[U(X) & 255] + U(Y) + 7) & 255] + 4 : 1.0;
        return Blob(ox, oy, r, s);
    };
    std::vector<double> b5;
    // On odd p + q, the own blob and the four diagonals are compared; on even p + q, only the four
    // edge neighbours are. The result is the largest.
    if ((U(p) + U(q)) & 1) {
        b5 = {blob(p, q), blob(p + 1, q + 1), blob(p - 1, q + 1), blob(p - 1, q - 1), blob(p + 1, q - 1)};
    } else {
        b5 = {blob(p + 1, q), blob(p, q + 1), blob(p - 1, q), blob(p, q - 1)};
    }
    double w = b5[0];
    for (double x : b5)
        if (x > w) w = x;
    return w;
}

// The arctangent of t / r with r = 0 taken as the arctangent of +inf or -inf by the sign of t.
inline double AtanOf(double t, double r) {
    if (r == 0) return t < 0 ? -1.5707963267948966 : 1.5707963267948966;
    return Atanoid(t / r);
}

// --- the layer procedures: w at (U, V) -------------------------------------------------------------

inline double Layer(int id, double u, double v, float param) {
    const Tables& t = T();
    const unsigned char* P = t.P;
    const float* F = t.F;
    const long i = Floor(u), j = Floor(v);
    switch (id) {
    // A single lattice value per unit cell.
    case 2: return Lat(i, j);
    case 3: {
        long ii = i;
        // Odd rows shift the column by one, and the 0xFE mask makes cells 2i and 2i + 1 share a
        // value. Example: j = 1, i = 1 gives ii = 2, read at P[2].
        if (U(j) & 1) ii = vx::WAdd(ii, 1);
        return F[(U(j) + P[U(ii) & 0xFE]) & 255];
    }
    case 4: {
        const double fu = u - i, fv = v - j;
        // The diagonal fv = fu splits the cell. The lower triangle uses Lat, and the upper one
        // uses a second lookup with the row offset by 42.
        return fv < fu ? Lat(i, j) : F[(U(j) + P[U(i) & 255] + 42) & 255];
    }
    case 5: {
        const float fu = static_cast<float>(u - i), fv = static_cast<float>(v - j);
        const float A = 0.6666667f, B = 0.33333337f, C = 0.33333334f;
        const double base = F[(U(j) + P[U(i) & 255]) & 255], i63 = F[(U(j) + P[(U(i) + 63) & 255]) & 255],
                     i64 = F[(U(j) + P[(U(i) + 64) & 255]) & 255], j63 = F[(U(j) + 63 + P[U(i) & 255]) & 255],
                     j64 = F[(U(j) + 64 + P[U(i) & 255]) & 255];
        // Thresholds near 2/3 and 1/3 divide the cell into regions, each mapped to one of five
        // lookups taken at column or row offsets 63 and 64.
        if (fv > fu && fv < A) return static_cast<double>(fv) - fu >= C ? i63 : base;
        if (fv > fu) return fu < B ? i63 : j64;
        if (fu < A) return static_cast<double>(fu) - fv >= C ? j63 : base;
        return fv < B ? j63 : i64;
    }
    case 6: {
        const double fu = u - i, fv = v - j;
        // r2 is the squared distance from the cell centre scaled so that radius 0.5 gives 1.
        // Example: fu = fv = 0.5 gives r2 = 0 and returns Lat.
        const double r2 = (2 * fu - 1) * (2 * fu - 1) + (2 * fv - 1) * (2 * fv - 1);
        return r2 >= 1 ? 0 : Lat(i, j);
    }
    case 7: {
        const double tt = Lat(i, j);
        float fx = static_cast<float>(u - i), fy = static_cast<float>(v - j);
        // Cells whose value reaches param are turned a quarter turn, and points past the diagonal
        // fx + fy = 1 are folded back.
        if (tt >= param) {
            const float nx = fy, ny = static_cast<float>(1 - fx);
            fx = nx;
            fy = ny;
        }
        if (static_cast<double>(fx) + fy > 1) {
            fx = static_cast<float>(1 - fx);
            fy = static_cast<float>(1 - fy);
        }
        const double D = static_cast<double>(fx) * fx + static_cast<double>(fy) * fy;
        // D is kept only between 0.3125^2 and 0.6875^2. The weight is then 1 at radius 0.5 and
        // about 0 at 0.5 ± 0.1875.
        if (D < 0.09765625 || static_cast<float>(D) > 0.47265625f) return 0;
        const double r = Sqrtoid(D);
        const double w = 1 - std::fabs(r - 0.5) * 5.3333335f;
        return w > 0 ? w : 0;
    }
    case 8: return SVN(u, v);
    case 9: return HN(u, v);
    case 10: {
        // Three noise samples are taken in a rotated frame and a doubled, swapped frame, and D is
        // a difference chosen by their order.
        const double C = SVN(u, v), R = SVN(v + u, v - u), Tn = SVN(2 * v, 2 * u);
        double D;
        if (R >= C) {
            D = C <= Tn ? R - Tn : C - R;
        } else {
            D = R > Tn ? C - R : C - Tn;
        }
        // a = 16|D|, so D = 0.03 gives 1 - 0.48 = 0.52, and |D| above 1/16 gives 0.
        const double a = std::fabs(static_cast<float>(D)) * 16;
        return a > 1 ? 0 : 1 - a;
    }
    case 11: {
        // Fixed point with 16384 as 1: f holds 20 bits of noise plus the row, N is its top three
        // bits (0..7), and kk takes bits 14 to 19 of Ux.
        const u32 Ux = U(vx::TruncL(16384 * u)), Vx = U(vx::TruncL(16384 * v));
        const double n = SVN(u, v);
        u32 f = (U(vx::TruncL(65536 * n)) + 8 * Vx) & 0xFFFFF;
        const u32 N = f >> 17, kk = (Ux & 0xFFFFF) >> 14;
        const u32 O = P[P[(kk + 8 * N) & 255]] & 7;
        const u32 d = (O + (P[P[(O + 8 * N + 32) & 255]] & 3) + 1) & 7;
        const u32 lo = std::min(O, d), hi = std::max(O, d);
        const u32 base = (lo + 8 * N) << 14, width = ((hi - lo) & ~1u) << 14;
        // q = t^2 and c3 = 2t^3 in the same 14-bit scale, so 3q - c3 is a smoothstep. Bit 15 of Ux
        // selects a rising or a falling curve above base.
        const u32 tt = Ux & 0x3FFF, q = (tt * tt) >> 14, c3 = (tt * q) >> 13;
        const u32 r = (Ux & (1u << 15)) ? base + 3 * q - c3 : base + c3 - 3 * q + 0x4000;
        // The unsigned difference catches f in [r, r + width) and reflects it about that span.
        if (f - r < width) f = 2 * r - f + width;
        f &= 0x7FFF;
        // Values over 0x3FFF fold back, giving a triangle in [0, 0x3FFF]. Example: 0x4001 becomes
        // 0x3FFE.
        if (f > 0x3FFF) f = 0x7FFF - f;
        return f / 16384.0;
    }
    case 12: return CellSearch(u, v).value;
    case 13: {
        const Cells c = CellSearch(u, v);
        // A nearest-versus-second gap under 1/16 gives 0.
        return c.g13 < 0.0625 ? 0 : c.value;
    }
    case 14: {
        const Cells c = CellSearch(u, v);
        return c.g13 <= 1.0 ? 1.0 - c.g13 : 0;
    }
    case 15: {
        const Cells c = CellSearch(u, v);
        // A negative g15, where some neighbour beat the centre, or a gap under 1/256 gives 0.
        return c.g15 < 0.00390625 ? 0 : c.value;
    }
    case 16: {
        const double r = Sqrtoid(CellSearch(u, v).bestD2);
        return 1 - std::min(r, 1.0);
    }
    case 17: {
        const Cells c = CellSearch(u, v);
        // The angle in turns of the offset to the nearest feature.
        return Octant(c.DX, c.DY, 0.125, 1);
    }
    case 18: {
        // A one-dimensional F curve along u + v at ten steps per unit, interpolated linearly and
        // scaled by 0.3, shifts both coordinates before sampling noise with u halved.
        const double e = (u + v) * 10;
        const long o = Floor(e);
        const u32 tt = (U(o) + P[0]) & 255;
        const double d = (F[tt] + (static_cast<double>(F[(tt + 1) & 255]) - F[tt]) * static_cast<float>(e - o)) * 0.3;
        return SVN((u + d) * 0.5, v + d);
    }
    case 19: return u - Floor(u);
    case 20: return Octant(u, v, 1.0 / 8, 1);
    case 21: {
        // Layers 19 to 23 are sawtooth fractions of, in turn, u, the angle, the radius, param
        // times Log2oid of the squared radius, and the larger of |u| and |v|.
        const double r = Sqrtoid(u * u + v * v);
        return r - Floor(r);
    }
    case 22: {
        const double L = Log2oid(u * u + v * v) * param;
        return L - Floor(L);
    }
    case 23: {
        const double g = std::max(std::fabs(u), std::fabs(v));
        return g - Floor(g);
    }
    case 24:
    case 25: {
        const double a = u + 0.5, b = v + 0.5;
        const long p = Floor(a), q = Floor(b);
        // r and tt are offsets in [-0.5, 0.5) from the cell centre, and s is a per-cell S value in
        // [-0.5, 0.5].
        const double r = a - p - 0.5, tt = b - q - 0.5;
        const double s = t.S[(U(q) + P[(U(p) + 41) & 255]) & 255];
        const double pi = CMath::pir_;
        if (id == 24) {
            const double A = (2.0 / pi) * AtanOf(tt, r);
            const double L = Log2oid(r * r + tt * tt);
            double B = s * L + A;
            // Left-half points get 2 added to B, and layer 25 adds 0.5 to W. In both cases this
            // extends the half-plane arctangent past the left side.
            if (r < 0) B += 2;
            const double C = (B - Floor(B) - 0.5) * 1.414213562;
            const double D = C + (0.5 - C * C) * s;
            const double Fp = L + Log2oid(2 - 2 * D * D);
            return Fp - Floor(Fp);
        }
        double W = AtanOf(tt, r) * (0.5 / pi);
        if (r < 0) W += 0.5;
        const double x = 2 * Log2oid(r * r + tt * tt) * s + W;
        return x - Floor(x);
    }
    case 26:
    case 27: {
        const u32 m = id == 26 ? 1 : 3;
        // b is the low byte of param * 256, and the fold keeps 1 (layer 26) or 2 (layer 27) low
        // bits of each coordinate while taking the rest from b. Example: param = 0.5 and m = 1
        // give columns 128 or 129 only.
        const u32 b = U(vx::TruncL(param * 256.0)) & 255;
        auto fold = [b, m](u32 c) { return (b & ~m) | (c & m); };
        return SVNWith(u, v, fold, fold);
    }
    case 28: return Julia(u, v, true);
    case 29: return Julia(u, v, false);
    case 30: {
        const double sg = u + v, dl = v - u;
        // Two Hermite noises in diagonal frames become the coordinates of a third, scaled by 10.
        const double q1 = HN(sg, dl), q2 = HN(dl + 0.5, sg + 0.5);
        return HN(static_cast<float>(10 * q1), 10 * q2);
    }
    default: return 0;
    }
}

// --- the distortions: (du, dv) at (U, V) -----------------------------------------------------------

inline float Tri(double t) {
    const long n = Floor(t);
    const double fr = t - n;
    // A period-2 triangle in [0, 1]: 1 - fr on even cells and fr on odd ones. Example: t = 0.25
    // gives 0.75, and t = 1.25 gives 0.25. n = -1 counts as odd through the wrap.
    return static_cast<float>(U(n) % 2 ? fr : 1 - fr);
}

inline double Turb(double a, double b) {
    // There are six octaves with weight 0.625^k, and partial sums are rounded to float after the
    // second and third.
    float z = static_cast<float>(SVN(a, b) + 0.625 * SVN(2 * a, 2 * b));
    z = static_cast<float>(z + 0.390625 * SVN(4 * a, 4 * b));
    z = static_cast<float>(z + 0.244140625 * SVN(8 * a, 8 * b));
    return z + 0.152587890625 * SVN(16 * a, 16 * b) + 0.09536743 * SVN(32 * a, 32 * b);
}

inline void Distortion(int id, double u, double v, double amt, double& du, double& dv) {
    // q is a quarter of amt rounded to float, and both outputs are zeroed first so unknown ids and
    // one-axis cases leave dv at 0.
    const double q = static_cast<float>(0.25 * amt);
    du = dv = 0;
    auto p4 = [](double x) { return x * x * x * x; };
    switch (id) {
    case 1: du = amt * Sinoid(v); break;
    case 2: du = amt * p4(Tri(v)); break;
    case 3: {
        // a is computed once and reused in both du and dv.
        const double a = static_cast<float>(0.5 * Sinoid(u));
        du = amt * p4(Tri(v + a));
        dv = a - 0.5 * Sinoid(u + du);
        break;
    }
    case 4: {
        const double m = static_cast<float>(0.5 * Sinoid(-v));
        const double t1 = Tri(u + m);
        // Each later term feeds on the earlier ones, so the steps cannot be reordered.
        const double B = static_cast<float>(q * (t1 * t1 + p4(t1) * p4(t1)));
        const double da = m - 0.5 * Sinoid(-v + B);
        const double E = Tri(12 * (-v + B));
        const double H = E * E * (1 + E * E);
        du = static_cast<float>(q * H * (-1 - H) / 8 + da);
        dv = -B;
        break;
    }
    case 5:
    case 6: {
        const double m = static_cast<float>(0.5 * Sinoid(-v));
        const double t1 = Tri(u + m);
        const double B = static_cast<float>(q * p4(t1) * (1 + p4(t1)));
        const double s1 = static_cast<float>(-0.5 * Sinoid(-v + B));
        const double da = static_cast<float>(m + s1);
        const double G = Tri(u + s1 + da - 1);
        const double Gp = static_cast<float>(q * p4(G) * (1 + p4(G)));
        const double H = static_cast<float>(da + s1 + 0.5 * Sinoid(-v + B + Gp));
        const double K = static_cast<float>(B + Gp);
        const double N = Tri(12 * (u + H));
        const double Pn = N * N * (1 + N * N);
        du = H;
        // Cases 5 and 6 differ only in the sign of the first dv term.
        dv = id == 5 ? static_cast<float>(q * Pn * (-1 - Pn) / 8 - K) : static_cast<float>(q * Pn * (Pn + 1) / 8 - K);
        break;
    }
    case 7: du = amt * (Turb(u + v, u - v) - 1.25); break;
    case 8: {
        const double Z = Turb(u + v - 4 * amt, u - v + 4 * amt);
        // 0.095367431640625 is 0.625^5, giving a slow triangle in v.
        du = 6 * (Z - 1.25) * Tri(v * 0.095367431640625);
        break;
    }
    default: break;
    }
}

// --- evaluating trees ------------------------------------------------------------------------------

// The raw values of count points written through a kind-1 tap on the root (prepared first).
inline std::vector<CImVector64> Raw(CTexture& root, const std::vector<C2Vector>& pts) {
    // Two words per point plus two trailing words are filled with a marker. The tap is told only
    // the 2 * count words, so any write beyond them shows in the trailing check.
    std::vector<unsigned long> words(2 * pts.size() + 2, 0xDEADBEEFUL);
    root.InstallWiretap(words.data(), static_cast<unsigned long>(2 * pts.size()), CTexture::eRaw64);
    // Prepare must run before Compute. The tap is removed before the expectations are checked.
    root.Prepare(nullptr, 0);
    const unsigned char ok = root.Compute(pts.data(), static_cast<unsigned long>(pts.size()), 0, 0, nullptr, 0);
    root.RemoveWiretap();
    EXPECT_EQ(1, ok);
    std::vector<CImVector64> out(pts.size());
    // Each point reads the word pair 2k and 2k + 1, in that order.
    for (std::size_t k = 0; k < pts.size(); ++k) out[k].Set(words[2 * k], words[2 * k + 1]);
    EXPECT_EQ(0xDEADBEEFUL, words[2 * pts.size()]) << "written past the row";
    return out;
}

// A square grid of n x n points spanning [-1, 1) (centres of n x n pixels), row by row.
inline std::vector<C2Vector> Grid(int n) {
    std::vector<C2Vector> pts;
    // The step is 2 / n, so n = 4 gives coordinates -0.75, -0.25, 0.25 and 0.75. y is the outer
    // loop.
    const float s = 2.0f / n;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) pts.emplace_back((x + 0.5f) * s - 1.0f, (y + 0.5f) * s - 1.0f);
    return pts;
}

inline std::uint64_t Fnv(const std::vector<CImVector64>& v) {
    // 64-bit FNV-1a over each point's AR_ word and then its GB_ word, taking the four low bytes of
    // each, least significant first. Higher bits of a wider unsigned long are not hashed.
    std::uint64_t h = 1469598103934665603ULL;
    for (const CImVector64& p : v) {
        const unsigned long w[2] = {p.AR_(), p.GB_()};
        for (unsigned long x : w)
            for (int b = 0; b < 4; ++b) {
                h ^= (x >> (8 * b)) & 0xFF;
                h *= 1099511628211ULL;
            }
    }
    return h;
}

}  // namespace texref
