// The eight distortion procedures: each point of a row is moved by a displacement (du, dv)
// computed in the node's distortion space (its distortion absolute transform) and mapped back
// into the plane of the points through the inverse of that transform's linear part.
#include "foundation/CMath.h"
#include "imaging/texture/CTexture.h"
#include "imaging/texture/VxTextureNoise.h"

using namespace vxtex;

namespace {

// The row: coefficients, inverse and amount loaded once, the rule per point.
template <class Rule>
void RunDistortion(const C2Vector* in, C2Vector* out, CTexture* node, unsigned long count, const Rule& rule) {
    // The forward transform maps each point (x, y) into distortion space as U = m0 x + m1 y + m4
    // and V = m2 x + m3 y + m5. The displacement is mapped back through the 2x2 inverse alone,
    // because a displacement carries no translation.
    const C23Affine& t = *node->DistAbsTrans();
    const double m0 = t.m0, m1 = t.m1, m2 = t.m2, m3 = t.m3, m4 = t.m4, m5 = t.m5;
    const C22Matrix& inv = *node->DistInvTrans();
    const double i0 = inv.m00, i1 = inv.m01, i2 = inv.m10, i3 = inv.m11;
    const double amt = node->DistortAmt();
    // This is a quarter of the amount, rounded to single precision, and only the ripple rules read
    // it. For example, an amount of 3 gives q = 0.75.
    const double q = static_cast<float>(0.25 * amt);
    for (unsigned long k = 0; k < count; ++k) {
        const double x = in[k].x, y = in[k].y;
        // Rules that set only du leave dv at zero, so such a point moves along the inverse's first
        // column (i0, i2) alone.
        double du = 0.0, dv = 0.0;
        rule(m0 * x + m1 * y + m4, m2 * x + m3 * y + m5, amt, q, du, dv);
        // The result is the input plus the inverse times (du, dv), rounded to single precision for
        // the output vector.
        out[k].x = static_cast<float>(x + i0 * du + i1 * dv);
        out[k].y = static_cast<float>(y + i2 * du + i3 * dv);
    }
}

inline double Pow4(double t) { return t * t * t * t; }

// Six octaves of smooth value noise, each weighted 0.625 times the one before.
double Turbulence(double a, double b) {
    // The octave weights are successive powers of 0.625 (1, 0.625, 0.390625, and so on) at
    // doubling frequencies, and the first three partial sums are rounded to single precision. The
    // six weights add up to about 2.51, of which 1.25 in the turbulence rules is roughly half.
    double z = static_cast<float>(SVN(a, b) + 0.625 * SVN(2.0 * a, 2.0 * b));
    z = static_cast<float>(z + 0.390625 * SVN(4.0 * a, 4.0 * b));
    z = static_cast<float>(z + 0.244140625 * SVN(8.0 * a, 8.0 * b));
    return z + 0.152587890625 * SVN(16.0 * a, 16.0 * b) + 0.09536743 * SVN(32.0 * a, 32.0 * b);
}

struct Wave {
    // The shift is along U only and depends on V only, so each line of constant V slides sideways
    // as a whole, by up to the amount.
    void operator()(double, double V, double amt, double, double& du, double&) const { du = amt * Sin(V); }
};

struct Zigzag {
    void operator()(double, double V, double amt, double, double& du, double&) const { du = amt * Pow4(Tri(V)); }
};

struct WaveZigzag {
    void operator()(double U, double V, double amt, double, double& du, double& dv) const {
        // a is rounded once and enters both the triangle wave's phase and dv. At an amount of 0,
        // du is 0 and dv = a - 0.5 Sin(U), which is zero apart from that rounding.
        const double a = static_cast<float>(0.5 * Sin(U));
        du = amt * Pow4(Tri(V + a));
        dv = a - 0.5 * Sin(U + du);
    }
};

struct Ripple1 {
    void operator()(double U, double V, double, double q, double& du, double& dv) const {
        // The ripple rules scale by q rather than by the amount, so a point is left in place, up
        // to rounding, when the amount is 0 (q = 0 gives b = 0 and da close to 0).
        const double m = static_cast<float>(0.5 * Sin(-V));
        const double t1 = Tri(U + m);
        const double t2 = t1 * t1, t8 = t2 * t2 * t2 * t2;
        const double b = static_cast<float>(q * (t2 + t8));
        const double da = m - 0.5 * Sin(-V + b);
        // A second triangle wave at twelve times the frequency, taken along the shifted V, adds
        // the fine ripple to du.
        const double e = Tri(12.0 * (-V + b));
        const double h = e * e * (1.0 + e * e);
        du = static_cast<float>(q * h * (-1.0 - h) / 8.0 + da);
        dv = -b;
    }
};

// Ripples 2 and 3 differ only in the sign of the last term.
template <bool Three>
struct Ripple23 {
    void operator()(double U, double V, double, double q, double& du, double& dv) const {
        const double m = static_cast<float>(0.5 * Sin(-V));
        const double t4 = Pow4(Tri(U + m));
        const double b = static_cast<float>(q * t4 * (1.0 + t4));
        const double s1 = static_cast<float>(-0.5 * Sin(-V + b));
        const double da = static_cast<float>(m + s1);
        // A second triangle pass is taken at the first pass's shifted phase (one cell back), and
        // its height g adds to b in the final shift kk.
        const double g4 = Pow4(Tri(U + s1 + da - 1.0));
        const double g = static_cast<float>(q * g4 * (1.0 + g4));
        const double h = static_cast<float>(da + s1 + 0.5 * Sin(-V + b + g));
        const double kk = static_cast<float>(b + g);
        const double n = Tri(12.0 * (U + h));
        const double p = n * n * (1.0 + n * n);
        du = h;
        // The two variants differ only in the sign of the q p (p + 1) / 8 term, so ripple 3 pushes
        // where ripple 2 pulls.
        dv = Three ? static_cast<float>(q * p * (p + 1.0) / 8.0 - kk) : static_cast<float>(q * p * (-1.0 - p) / 8.0 - kk);
    }
};

struct Turbulent {
    void operator()(double U, double V, double amt, double, double& du, double&) const {
        // Turbulence is sampled on the diagonal axes U + V and U - V, and 1.25 is subtracted so
        // that the shift is centred near zero.
        du = amt * (Turbulence(U + V, U - V) - 1.25);
    }
};

struct BandedTurbulence {
    void operator()(double U, double V, double amt, double, double& du, double&) const {
        // Here the amount does not scale the shift. It moves the noise sample by 4 amt along both
        // diagonals, while the strength is fixed at 6 and modulated by a slow triangle wave in V.
        const double z = Turbulence(U + V - 4.0 * amt, U - V + 4.0 * amt);
        du = 6.0 * (z - 1.25) * Tri(V * 0.095367431640625);
    }
};

template <class Rule>
void Distort(const C2Vector* in, C2Vector* out, CTexture* node, unsigned long count) {
    // Every rule is stateless, so a default-constructed one serves each call.
    RunDistortion(in, out, node, count, Rule());
}

// Slot 0 is null, meaning no distortion. Ids 1 to 8 select the rules in order.
const CTexture::TDistortProc kDistortProcs[9] = {
    nullptr,
    &Distort<Wave>,              // 1 wave
    &Distort<Zigzag>,            // 2 zigzag
    &Distort<WaveZigzag>,        // 3 wave zigzag
    &Distort<Ripple1>,           // 4 ripple 1
    &Distort<Ripple23<false>>,   // 5 ripple 2
    &Distort<Ripple23<true>>,    // 6 ripple 3
    &Distort<Turbulent>,         // 7 turbulence
    &Distort<BandedTurbulence>,  // 8 banded turbulence
};

}  // namespace

CTexture::TDistortProc CTexture::DistortFn(unsigned long id) {
    // The id 0xFFFFFFFF picks a random slot from 0 to 8, which can be the null slot 0. Any other
    // id from 9 upward gives null.
    if (id == 0xFFFFFFFFUL) id = CMath::randomu_(CMath::gs_) % 9;
    return id < 9 ? kDistortProcs[id] : nullptr;
}
