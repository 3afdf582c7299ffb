// The thirty layer procedures: row functions that turn points of the plane into a value w in 0..1
// per point (through the leaf's absolute transform and the noise tables), written as an opaque
// grey of v = trunc(w x 65535) or, when the leaf has a colour table, v through its value curve.
//
// Each procedure is a per-point rule run by one row template; values are computed in double
// precision except where a rule rounds to single.
#include <cmath>
#include <cstring>

#include "foundation/CMath.h"
#include "imaging/texture/CTexture.h"
#include "imaging/texture/VxTextureNoise.h"

using namespace vxtex;

namespace {

// The float has exactly the given bit pattern, copied with memcpy. This gives the constants in the
// thirds rule exact values.
float FloatBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The row: transform coefficients loaded once, the rule per point, grey or the value curve.
template <class Rule>
void RunLayer(const C2Vector* pts, CImVector64* out, CTexture* leaf, unsigned long count, const Rule& rule) {
    // The six coefficients are loaded once per row. The table test sits outside the loops, so each
    // point takes a single path.
    const C23Affine& t = *leaf->AbsTrans();
    const double m0 = t.m0, m1 = t.m1, m2 = t.m2, m3 = t.m3, m4 = t.m4, m5 = t.m5;
    const CImVector64* table = leaf->CTable();
    if (!table) {
        for (unsigned long k = 0; k < count; ++k) {
            const double x = pts[k].x, y = pts[k].y;
            const u32 v = Value16(rule(m0 * x + m1 * y + m4, m2 * x + m3 * y + m5));
            // The second word holds v in both 16-bit halves, and the first holds v under a top
            // half of 0xFFFF.
            out[k].Set(0xFFFF0000UL | v, v << 16 | v);
        }
    } else {
        for (unsigned long k = 0; k < count; ++k) {
            const double x = pts[k].x, y = pts[k].y;
            ValueCurve(table, Value16(rule(m0 * x + m1 * y + m4, m2 * x + m3 * y + m5)), out[k]);
        }
    }
}

// Both indices are masked to 8 bits, so the lattice value repeats every 256 cells along each axis.
inline double Lattice(u32 i, u32 j) { return F()[(j + P()[i & 255]) & 255]; }

// --- lattice patterns ------------------------------------------------------------------------------

void Flat(const C2Vector*, CImVector64* out, CTexture* leaf, unsigned long count) {
    // The points are ignored: every output is the colour table's first entry, or black without a
    // table.
    const CImVector64* table = leaf->CTable();
    for (unsigned long k = 0; k < count; ++k) {
        if (table) {
            out[k] = table[0];
        } else {
            out[k].Black();
        }
    }
}

struct CellValue {
    // The value is constant over each unit cell.
    double operator()(double U, double V) const { return Lattice(UFloor(U), UFloor(V)); }
};

struct Bricks {
    double operator()(double U, double V) const {
        u32 i = UFloor(U);
        const u32 j = UFloor(V);
        // Odd rows shift the column by one, and masking with 0xFE joins column pairs. On row 0, U
        // of 0.5 and 1.5 both give index 0, so bricks are two cells wide. On row 1, the same U
        // give 0 and 2, so the bricks are offset by one cell.
        if (j & 1) i += 1;
        return F()[(j + P()[i & 0xFE]) & 255];
    }
};

struct Triangles {
    double operator()(double U, double V) const {
        const long i = Floor(U), j = Floor(V);
        const double fu = U - static_cast<double>(i), fv = V - static_cast<double>(j);
        const u32 pi = P()[static_cast<u32>(i) & 255], uj = static_cast<u32>(j);
        // The cell is split on its diagonal: the half with fv below fu reads the cell's own entry,
        // and the other half reads 42 entries further on.
        return fv < fu ? F()[(uj + pi) & 255] : F()[(uj + pi + 42) & 255];
    }
};

struct Thirds {
    double operator()(double U, double V) const {
        static const float A = FloatBits(0x3F2AAAABu), B = FloatBits(0x3EAAAAACu), C = FloatBits(0x3EAAAAABu);
        const long i = Floor(U), j = Floor(V);
        const float fu = static_cast<float>(U - static_cast<double>(i));
        const float fv = static_cast<float>(V - static_cast<double>(j));
        const u32 ui = static_cast<u32>(i), uj = static_cast<u32>(j);
        const unsigned char* p = P();
        const float* f = F();
        const double du = fu, dv = fv;
        u32 idx;
        // The cell is split on its diagonal, and each half is split again by the thresholds A, B
        // and C. Each region reads the value table at the cell's own hash, or at one with 63 or 64
        // added to the column before hashing or to the row after.
        if (fv > fu) {
            if (fv < A) {
                idx = dv - du >= C ? uj + p[(ui + 63) & 255] : uj + p[ui & 255];
            } else {
                idx = fu < B ? uj + p[(ui + 63) & 255] : uj + 64 + p[ui & 255];
            }
        } else {
            if (fu < A) {
                idx = du - dv >= C ? uj + 63 + p[ui & 255] : uj + p[ui & 255];
            } else {
                idx = fv < B ? uj + 63 + p[ui & 255] : uj + p[(ui + 64) & 255];
            }
        }
        return f[idx & 255];
    }
};

struct Discs {
    double operator()(double U, double V) const {
        const long i = Floor(U), j = Floor(V);
        // a and b map the cell onto -1..1. The inscribed disc takes the cell's value and the
        // corners are 0. For example, the centre of a cell gives a = b = 0 and lies inside.
        const double a = 2.0 * (U - static_cast<double>(i)) - 1.0, b = 2.0 * (V - static_cast<double>(j)) - 1.0;
        return a * a + b * b >= 1.0 ? 0.0 : Lattice(static_cast<u32>(i), static_cast<u32>(j));
    }
};

struct QuarterArcs {
    float param;
    double operator()(double U, double V) const {
        const long i = Floor(U), j = Floor(V);
        const double t = Lattice(static_cast<u32>(i), static_cast<u32>(j));
        float fx = static_cast<float>(U - static_cast<double>(i));
        float fy = static_cast<float>(V - static_cast<double>(j));
        // Cells whose lattice value reaches param are turned a quarter turn, (fx, fy) to (fy, 1 -
        // fx). The fold below then measures from whichever of the corners (0, 0) and (1, 1) is
        // nearer.
        if (t >= param) {
            const float ox = fx;
            fx = fy;
            fy = static_cast<float>(1.0 - ox);
        }
        if (static_cast<double>(fx) + fy > 1.0) {
            fx = static_cast<float>(1.0 - fx);
            fy = static_cast<float>(1.0 - fy);
        }
        const double d = static_cast<double>(fx) * fx + static_cast<double>(fy) * fy;
        // The squared bounds are 0.3125 squared and 0.6875 squared, so the arc is a band of radius
        // 0.3125 to 0.6875. It peaks at a radius of 0.5 (for example fx = 0.5, fy = 0 gives d =
        // 0.25 and w = 1) and reaches 0 at each edge, where the distance from 0.5 is 0.1875 and
        // 0.1875 times 5.3333335 is about 1.
        if (d < 0.09765625 || static_cast<float>(d) > 0.47265625f) return 0.0;
        const double w = 1.0 - std::fabs(Sqrt(d) - 0.5) * static_cast<double>(5.3333335f);
        return w > 0.0 ? w : 0.0;
    }
};

// --- noises --------------------------------------------------------------------------------------

struct ValueNoise {
    double operator()(double U, double V) const { return SVN(U, V); }
};

struct GradientNoise {
    double operator()(double U, double V) const { return HN(U, V); }
};

struct Veins {
    double operator()(double U, double V) const {
        // Three noise samples are taken at the point, on rotated axes, and at double frequency
        // with swapped axes. d is a difference of two of them, chosen by how they are ordered.
        const double c = SVN(U, V), r = SVN(V + U, V - U), t = SVN(2.0 * V, 2.0 * U);
        double d;
        if (r >= c) {
            d = c <= t ? r - t : c - r;
        } else {
            d = r > t ? c - r : c - t;
        }
        // A vein is lit where |d| is below 1/16 and fades linearly to its edge. For example, d =
        // 1/32 gives a = 0.5 and a value of 0.5.
        const double a = std::fabs(static_cast<double>(static_cast<float>(d))) * 16.0;
        return a > 1.0 ? 0.0 : 1.0 - a;
    }
};

struct Bands {
    double operator()(double U, double V) const {
        const unsigned char* p = P();
        // The work is in fixed point with 14 fractional bits, so 16384 is one unit.
        const u32 ux = static_cast<u32>(vx::TruncL(16384.0 * U));
        const u32 vxv = static_cast<u32>(vx::TruncL(16384.0 * V));
        const double n = SVN(U, V);
        // The band coordinate is the noise plus V, kept to 20 bits. Its top 3 bits (f >> 17)
        // select one of 8 band rows, and kk is U's integer part modulo 64.
        u32 f = (static_cast<u32>(vx::TruncL(65536.0 * n)) + 8 * vxv) & 0xFFFFFUL;
        const u32 nn = f >> 17;
        const u32 kk = (ux & 0xFFFFFUL) >> 14;
        const u32 o = p[p[(kk + 8 * nn) & 255]] & 7;
        const u32 d = (o + (p[p[(o + 8 * nn + 32) & 255]] & 3) + 1) & 7;
        const u32 lo = o < d ? o : d, hi = o < d ? d : o;
        const u32 base = (lo + 8 * nn) << 14;
        const u32 width = ((hi - lo) & ~1UL) << 14;
        // t is U's fraction in fixed point, q = t squared, and c3 = 2 t cubed. The expression 3 q
        // - c3 is therefore a smoothstep in fixed point, rising or falling by bit 15 of U.
        const u32 t = ux & 0x3FFF, q = (t * t) >> 14, c3 = (t * q) >> 13;
        const u32 r = (ux & 0x8000UL) ? base + 3 * q - c3 : base + c3 - 3 * q + 0x4000;
        // The subtraction is unsigned, so only band positions at or above r and less than width
        // above it are mirrored about r.
        if (f - r < width) f = 2 * r - f + width;
        // The position is folded into a triangle wave over 0x8000 units, and the result lies in
        // 0..1. For example, f = 0x2000 and f = 0x6000 both give about 0.5.
        f &= 0x7FFF;
        if (f > 0x3FFF) f = 0x7FFF - f;
        return f / 16384.0;
    }
};

// --- cells -----------------------------------------------------------------------------------------

// The search over the nine cells around the point, in the fixed visiting order, with the gaps
// the border rules keep.
struct CellSearch {
    double best;     // the winner's squared distance (single precision)
    double dx, dy;   // the winner's offset
    double value;    // the winner's value
    double gap;      // smallest margin to the winner (a new winner sets -delta)
    double homeGap;  // the same, but a new winner sets delta itself

    CellSearch(double U, double V) : best(0), dx(0), dy(0), value(0), gap(0), homeGap(0) {
        // The point's own cell is always visited first, and it seeds every field. The eight
        // neighbours follow in a fixed ring, which decides ties and the order in which the gaps
        // are narrowed.
        static const int kOrder[9][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1},
                                         {1, 0}, {1, 1},   {0, 1},  {-1, 1}};
        const double c = 1.0;
        const long i = Floor(U), j = Floor(V);
        const double fu = static_cast<float>(U - static_cast<double>(i));
        const double fv = static_cast<float>(V - static_cast<double>(j));
        const u32 ui = static_cast<u32>(i), uj = static_cast<u32>(j);
        const unsigned char* p = P();
        const float* f = F();
        for (int n = 0; n < 9; ++n) {
            const int k = kOrder[n][0], l = kOrder[n][1];
            // Each cell's jittered point is read from the value table through the permutation
            // table, using the cell's index offset by 33 in columns and 77 in rows.
            const u32 hx = ui + 33 + static_cast<u32>(k), hy = uj + 77 + static_cast<u32>(l);
            const double jx = f[(p[hx & 255] + hy) & 255], jy = f[(p[hy & 255] + hx) & 255];
            const double ddx = jx + fu - c * (1 + k), ddy = jy + fv - c * (1 + l);
            // The squared distance is rounded to single precision before it is compared.
            const double d2 = static_cast<float>(ddx * ddx + ddy * ddy);
            if (n == 0) {
                best = d2;
                dx = ddx;
                dy = ddy;
                value = jx;
                gap = c;
                homeGap = c;
                continue;
            }
            const double delta = d2 - best;
            if (delta < 0.0) {
                best = d2;
                dx = ddx;
                dy = ddy;
                value = jx;
                // gap takes the positive margin by which the new winner beat the old one. homeGap
                // takes that margin negated, so after any change of winner it stays negative.
                // homeGap is at least 0 only when the point's own cell wins.
                gap = -delta;
                homeGap = delta;
            } else {
                if (delta < gap) gap = delta;
                // A later cell that loses narrows both margins to its distance above the current
                // winner.
                if (delta < homeGap) homeGap = delta;
            }
        }
    }
};

// The angle of (x, y) as a fraction of a turn, one linear piece per octant (d = 1/8 of the turn,
// c the whole turn), rounded to single precision. A NaN gives 0.
float Octant(double x, double y, double d = 0.125, double c = 1.0) {
    double w;
    if (x == 0.0) {
        // The origin takes this branch and gives 0.25.
        w = y < 0.0 ? 0.75 : 0.25;
    } else if (y == 0.0) {
        w = x < 0.0 ? 0.5 : 0.0;
    } else if (x > 0.0 && y > 0.0) {
        // Each octant maps the ratio of the smaller to the larger coordinate linearly onto an
        // eighth of the turn. For example, (1, 1) gives 0.125, (1, 0) gives 0, and (1, -0.5) gives
        // 0.9375.
        w = y < x ? y / x * d : 2 * d - x / y * d;
    } else if (x > 0.0 && y < 0.0) {
        w = -y < x ? y / x * d + c : (c - 2 * d) - x / y * d;
    } else if (x < 0.0 && y > 0.0) {
        w = -x <= y ? 2 * d - x / y * d : 4 * d + y / x * d;
    } else if (x < 0.0 && y < 0.0) {
        w = y <= x ? (c - 2 * d) - x / y * d : 4 * d + y / x * d;
    } else {
        w = 0.0;
    }
    return static_cast<float>(w);
}

struct NearestCell {
    double operator()(double U, double V) const { return CellSearch(U, V).value; }
};
struct CellBorders {
    double operator()(double U, double V) const {
        const CellSearch s(U, V);
        // Points within 1/16 of a tie are darkened to 0 and draw the cell outlines.
        return s.gap < 0.0625 ? 0.0 : s.value;
    }
};
struct BorderLines {
    double operator()(double U, double V) const {
        const CellSearch s(U, V);
        // Brightness rises toward ties: a gap of 0.25 gives 0.75, and gaps above 1 give 0.
        return s.gap <= 1.0 ? 1.0 - s.gap : 0.0;
    }
};
struct HomeCells {
    double operator()(double U, double V) const {
        const CellSearch s(U, V);
        // Points are kept only where the point's own cell wins by at least 1/256. Any point won by
        // a neighbour has a negative homeGap and so reads 0.
        return s.homeGap < 0.00390625 ? 0.0 : s.value;
    }
};
struct CellDistance {
    double operator()(double U, double V) const {
        const double r = Sqrt(CellSearch(U, V).best);
        // The distance is clamped at 1, so the value runs from 1 at the jittered point down to 0.
        // For example, best = 0.25 gives 0.5.
        return 1.0 - (r < 1.0 ? r : 1.0);
    }
};
struct CellAngle {
    double operator()(double U, double V) const {
        const CellSearch s(U, V);
        return Octant(s.dx, s.dy);
    }
};

// --- warps, ramps and rings ------------------------------------------------------------------------

struct WarpedNoise {
    double operator()(double U, double V) const {
        // A one-dimensional value table is read along the diagonal U + V at ten steps per unit and
        // interpolated linearly between entries. It repeats every 25.6 units of U + V, and 0.3
        // times it shifts the final noise sample.
        const double e = (U + V) * 10.0;
        const long o = Floor(e);
        const u32 t = (static_cast<u32>(o) + P()[0]) & 255;
        const float* f = F();
        const double delta =
            (f[t] + (static_cast<double>(f[(t + 1) & 255]) - f[t]) * static_cast<float>(e - static_cast<double>(o))) *
            0.3;
        return SVN((U + delta) * 0.5, V + delta);
    }
};

struct Sawtooth {
    // This is the fractional part of U, in [0, 1). V is unused.
    double operator()(double U, double) const { return U - static_cast<double>(Floor(U)); }
};

struct Sweep {
    double operator()(double U, double V) const { return Octant(U, V); }
};

struct Rings {
    double operator()(double U, double V) const {
        const double r = Sqrt(U * U + V * V);
        // These are unit-spaced rings about the origin, each ramping from 0 to just under 1.
        return r - static_cast<double>(Floor(r));
    }
};

struct LogRings {
    float param;
    double operator()(double U, double V) const {
        // The rings are spaced geometrically. With param = 0.5 the value is log2 of the radius, so
        // one ring spans each doubling of the radius.
        const double l = Log2(U * U + V * V) * param;
        return l - static_cast<double>(Floor(l));
    }
};

struct SquareRings {
    double operator()(double U, double V) const {
        const double au = std::fabs(U), av = std::fabs(V);
        const double g = au > av ? au : av;
        // The Chebyshev distance makes the rings square and unit-spaced.
        return g - static_cast<double>(Floor(g));
    }
};

// The offset (r, t) from the nearest lattice point and the cell's signed random value s.
struct Swirl {
    double r, t, s;
    Swirl(double U, double V) {
        // Rounding U + 0.5 down finds the nearest lattice point, so r and t lie in [-0.5, 0.5).
        const double a = U + 0.5, b = V + 0.5;
        const long p = Floor(a), q = Floor(b);
        r = a - static_cast<double>(p) - 0.5;
        t = b - static_cast<double>(q) - 0.5;
        s = S()[(static_cast<u32>(q) + P()[(static_cast<u32>(p) + 41) & 255]) & 255];
    }
    // The arctangent of t / r; on the lattice point's own column (r = 0) that of +inf or -inf by
    // the sign of t (+inf at the lattice point itself).
    double Angle() const {
        if (r == 0.0) return t < 0.0 ? -1.5707963267948966 : 1.5707963267948966;
        return Atan(t / r);
    }
};

struct Whorl {
    double operator()(double U, double V) const {
        const Swirl w(U, V);
        const double a = 2.0 / static_cast<double>(CMath::pir_) * w.Angle();
        const double l = Log2(w.r * w.r + w.t * w.t);
        double b = w.s * l + a;
        // Atan gives the same angle for (r, t) and (-r, -t). Adding 2 in the left half separates
        // them, so the pattern runs once around the full turn.
        if (w.r < 0.0) b += 2.0;
        const double c = (b - static_cast<double>(Floor(b)) - 0.5) * 1.414213562;
        // c and d bend the arm's profile by the cell's signed value s, and the log of the
        // remaining factor shifts the rings so that they curve into a whorl.
        const double d = c + (0.5 - c * c) * w.s;
        const double f = l + Log2(2.0 - 2.0 * d * d);
        return f - static_cast<double>(Floor(f));
    }
};

struct Spiral {
    double operator()(double U, double V) const {
        const Swirl w(U, V);
        double a = w.Angle() * (0.5 / static_cast<double>(CMath::pir_));
        // The half-turn offset plays the same part as in the whorl. Each cell's s sets how fast
        // and in which direction its spiral winds.
        if (w.r < 0.0) a += 0.5;
        const double x = 2.0 * Log2(w.r * w.r + w.t * w.t) * w.s + a;
        return x - static_cast<double>(Floor(x));
    }
};

// --- tiled noises ----------------------------------------------------------------------------------

struct TiledNoise {
    u32 mask;  // 1: repeats every 2 cells, 3: every 4
    float param;
    double operator()(double U, double V) const {
        // param picks an 8-bit lattice base from 0 to 255. The fold keeps the base's bits outside
        // the mask and the index's bits inside it, so the lattice index cycles every mask + 1
        // cells. For example, param = 0.5 and mask 3 give a base of 128, and index 5 folds to 129.
        const u32 b = static_cast<u32>(vx::TruncL(static_cast<double>(param) * 256.0)) & 255;
        const u32 keep = b & ~mask, m = mask;
        const auto fold = [keep, m](u32 v) { return keep | (v & m); };
        return SmoothLattice(U, V, G(), fold, fold);
    }
};

// --- Julia blobs -----------------------------------------------------------------------------------

// The escape-time blob at offset (a, b) from its cell with the cell's random value r and scale s.
double Blob(float a, float b, double r, double s) {
    const double e = 1.0, f = 2.0;
    // rho = 2r - 1 and q = 1 - |rho| turn and scale the offset, so each cell's random value gives
    // its blob its own orientation.
    const double rho = f * r - e, q = e - std::fabs(rho);
    double im = static_cast<float>(b * rho - a * q);
    double re = static_cast<float>((a * rho + b * q) * s);
    // The iteration is z = z squared + i, taking the real part in re. The escape test |z| squared
    // > 4 runs every four steps, up to 16 steps, and an escaped point gives 0.
    for (int pass = 0; pass < 4; ++pass) {
        if (im * im + static_cast<double>(static_cast<float>(re * re)) > 2.0 * f) return 0.0;
        for (int step = 0; step < 4; ++step) {
            const double nre = re * re - im * im;
            im = f * re * im + e;
            re = nre;
        }
    }
    re = static_cast<float>(re);
    im = static_cast<float>(im);
    for (int step = 0; step < 2; ++step) {
        const double nre = re * re - im * im;
        im = f * re * im + e;
        re = nre;
    }
    const double w = re * re + im * im;
    // After two more steps, the value is 1 less 0.35621 times the log of the log of |z| squared,
    // clamped to 0..1. A point still within |z| squared of 2 gives 1.
    const double u = w > f ? e - 0.35621 * Log2(Log2(w)) : e;
    if (u < 0.0) return 0.0;
    return u < e ? u : e;
}

struct Julia {
    bool cells;  // scaled blobs (28) or all of scale 1 (29)
    double operator()(double U, double V) const {
        const double a = U + 0.5, b = V + 0.5;
        const long p = Floor(a), q = Floor(b);
        const float ra = static_cast<float>(a - static_cast<double>(p) - 0.5);
        const float rb = static_cast<float>(b - static_cast<double>(q) - 0.5);
        const u32 up = static_cast<u32>(p), uq = static_cast<u32>(q);
        static const int kDiagonal[5][2] = {{0, 0}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        static const int kEdge[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        // Only cells of odd index parity carry blobs. An odd cell tests itself and its four
        // diagonal neighbours, which are also odd, and an even cell tests its four edge
        // neighbours. The brightest blob wins.
        const bool odd = ((up + uq) & 1) != 0;
        const int (*cellsOf)[2] = odd ? kDiagonal : kEdge;
        const int n = odd ? 5 : 4;
        const unsigned char* pt = P();
        const float* ft = F();
        double w = 0.0;
        for (int c = 0; c < n; ++c) {
            const int dx = cellsOf[c][0], dy = cellsOf[c][1];
            const u32 x = up + static_cast<u32>(dx), y = uq + static_cast<u32>(dy);
            const float ox = static_cast<float>(static_cast<double>(ra) - dx);
            const float oy = static_cast<float>(static_cast<double>(rb) - dy);
            const u32 px = pt[x & 255];
            const double r = ft[(px + y) & 255];
            // With the cells variant, each blob's scale comes from a second table entry as 4 f +
            // 4. Otherwise every blob has scale 1.
            const double s = cells ? 4.0 * ft[(px + y + 7) & 255] + 4.0 : 1.0;
            const double v = Blob(ox, oy, r, s);
            if (c == 0 || v > w) w = v;
        }
        return w;
    }
};

struct WarpCascade {
    double operator()(double U, double V) const {
        const double sigma = U + V, delta = V - U;
        // Two gradient noises are taken on the rotated axes, and ten times each becomes the
        // coordinate of the final sample. The first of these is rounded to single precision.
        const double q1 = HN(sigma, delta);
        const double q2 = HN(delta + 0.5, sigma + 0.5);
        return HN(static_cast<float>(10.0 * q1), 10.0 * q2);
    }
};

// --- the procedures by number ----------------------------------------------------------------------

template <class Rule>
void Proc(const C2Vector* pts, CImVector64* out, CTexture* leaf, unsigned long count) {
    RunLayer(pts, out, leaf, count, Rule());
}

void ProcQuarterArcs(const C2Vector* pts, CImVector64* out, CTexture* leaf, unsigned long count) {
    // The texture's parameter is read once per row and fixed in the rule.
    RunLayer(pts, out, leaf, count, QuarterArcs{leaf->TexParam()});
}
void ProcLogRings(const C2Vector* pts, CImVector64* out, CTexture* leaf, unsigned long count) {
    RunLayer(pts, out, leaf, count, LogRings{leaf->TexParam()});
}
void ProcTiled2(const C2Vector* pts, CImVector64* out, CTexture* leaf, unsigned long count) {
    RunLayer(pts, out, leaf, count, TiledNoise{1, leaf->TexParam()});
}
void ProcTiled4(const C2Vector* pts, CImVector64* out, CTexture* leaf, unsigned long count) {
    RunLayer(pts, out, leaf, count, TiledNoise{3, leaf->TexParam()});
}
void ProcJuliaCells(const C2Vector* pts, CImVector64* out, CTexture* leaf, unsigned long count) {
    RunLayer(pts, out, leaf, count, Julia{true});
}
void ProcJuliaGrid(const C2Vector* pts, CImVector64* out, CTexture* leaf, unsigned long count) {
    RunLayer(pts, out, leaf, count, Julia{false});
}

// Slot 0 is null, and ids 1 to 30 select the procedures in the order the names give.
const CTexture::TLayerProc kLayerProcs[31] = {
    nullptr,
    &Flat,                    // 1 flat
    &Proc<CellValue>,         // 2 cell value
    &Proc<Bricks>,            // 3 bricks
    &Proc<Triangles>,         // 4 triangles
    &Proc<Thirds>,            // 5 thirds
    &Proc<Discs>,             // 6 discs
    &ProcQuarterArcs,         // 7 quarter arcs
    &Proc<ValueNoise>,        // 8 value noise
    &Proc<GradientNoise>,     // 9 gradient noise
    &Proc<Veins>,             // 10 veins
    &Proc<Bands>,             // 11 bands
    &Proc<NearestCell>,       // 12 nearest cell
    &Proc<CellBorders>,       // 13 cell borders
    &Proc<BorderLines>,       // 14 border lines
    &Proc<HomeCells>,         // 15 home cells
    &Proc<CellDistance>,      // 16 cell distance
    &Proc<CellAngle>,         // 17 cell angle
    &Proc<WarpedNoise>,       // 18 warped noise
    &Proc<Sawtooth>,          // 19 sawtooth
    &Proc<Sweep>,             // 20 sweep
    &Proc<Rings>,             // 21 rings
    &ProcLogRings,            // 22 log rings
    &Proc<SquareRings>,       // 23 square rings
    &Proc<Whorl>,             // 24 whorl
    &Proc<Spiral>,            // 25 spiral
    &ProcTiled2,              // 26 tiled noise 2
    &ProcTiled4,              // 27 tiled noise 4
    &ProcJuliaCells,          // 28 Julia cells
    &ProcJuliaGrid,           // 29 Julia grid
    &Proc<WarpCascade>,       // 30 warp cascade
};

}  // namespace

CTexture::TLayerProc CTexture::LayerProcFn(unsigned long id) {
    // The id 0xFFFFFFFF picks a random slot from 0 to 30, which can be the null slot 0. Ids from
    // 31 upward give null.
    if (id == 0xFFFFFFFFUL) id = CMath::randomu_(CMath::gs_) % 31;
    return id < 31 ? kLayerProcs[id] : nullptr;
}
