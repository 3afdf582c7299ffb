/*
 * mergemodes.h - the byte arithmetic of the 25 merge modes.
 *
 * Everything a kernel computes per pixel lives here as small inline
 * policies, so that the row-loop template (kernelloop.h) can stamp out one
 * routine per table cell without a branch on the mode or the weighting:
 *
 *   - multiply-table products, the rounded triple product and the weights
 *     of the six weightings, in their generic and Pentium Pro forms;
 *   - the two blends (generic table blend, Pentium Pro multiply blend);
 *   - the per-channel modes and the whole-pixel modes (lighter/darker,
 *     luminance multiply, hue/saturation/value, single channel);
 *   - the integer HSB conversions.
 *
 * Internal to the kernel library.
 */
#ifndef GFX_KERNELS_MERGEMODES_H
#define GFX_KERNELS_MERGEMODES_H

#include <stddef.h>
#include <stdint.h>

#include "gfx/kernels/kernels.h"

namespace kern {

using Mt = const uint8_t*; /* the engine's 256 x 256 multiply table */

/* T[a][b] = (a*b + 127) / 255 */
inline unsigned Mul(Mt T, unsigned a, unsigned b) { return T[(a << 8) | b]; }

/* x / (255*255) rounded to nearest for a product of three bytes, by shifts.
   The largest x is 255^3, so every intermediate fits 32 bits. */
inline unsigned Round3(uint32_t x)
{
    uint32_t y = (x + ((x + (x >> 8) + 32896u) >> 8)) >> 8;
    return (y + ((y + 32896u) >> 8)) >> 8;
}

/* The Pentium Pro form of the same quotient (one wide multiply). */
inline unsigned Round3P6(uint32_t x)
{
    uint64_t y = ((uint64_t)x * 65793u + 8421376u) >> 24;
    return (unsigned)((y * 257u + 32896u) >> 16);
}

/* (a*b + 127) / 255 through the Pentium Pro multiply. */
inline unsigned Mul2P6(unsigned a, unsigned b)
{
    return (unsigned)(((uint64_t)(a * b) * 65793u + 8421376u) >> 24);
}

/* ---- blends ------------------------------------------------------------ */

/* d' = T[w][r] + T[255-w][d]; never above 255. */
struct GenericBlend {
    static inline unsigned Mix(Mt T, unsigned w, unsigned r, unsigned d)
    {
        return T[(w << 8) | r] + T[((255u - w) << 8) | d];
    }
};

/* d' = d + ((e*W + round) >> 24) with e = r - d, W = w*65793; the rounding
   term is added only for e >= 0 and the shift floors, so the result stays
   between d and r. */
struct P6Blend {
    static inline unsigned Mix(Mt, unsigned w, unsigned r, unsigned d)
    {
        int64_t e = (int64_t)r - (int64_t)d;
        int64_t v = e * (int64_t)(w * 65793u) + (e >= 0 ? 8421376 : 0);
        return (unsigned)((int64_t)d + (v >> 24));
    }
};

/* ---- weightings ---------------------------------------------------------- */

/* One policy per slot: Weight<slot, p6>::At(i) is the weight of pixel i.
   Slot 0 is the plain cell and has no weight. */
template <int Slot, bool P6> struct Weight;

template <bool P6> struct Weight<0, P6> {
    static constexpr bool kPlain = true;
    static constexpr bool kConstant = false;
    Weight(Mt, const WeightRecord*) {}
    unsigned At(size_t) const { return 255; }
};

template <bool P6> struct Weight<1, P6> {
    static constexpr bool kPlain = false;
    static constexpr bool kConstant = false;
    const uint8_t* a;
    Weight(Mt, const WeightRecord* wr) : a(wr->rowA) {}
    unsigned At(size_t i) const { return a[i]; }
};

template <bool P6> struct Weight<2, P6> {
    static constexpr bool kPlain = false;
    static constexpr bool kConstant = true;
    unsigned k;
    Weight(Mt, const WeightRecord* wr) : k(wr->constant) {}
    unsigned At(size_t) const { return k; }
};

template <> struct Weight<3, false> {
    static constexpr bool kPlain = false;
    static constexpr bool kConstant = false;
    Mt T;
    const uint8_t* a;
    const uint8_t* b;
    Weight(Mt t, const WeightRecord* wr) : T(t), a(wr->rowA), b(wr->rowB) {}
    unsigned At(size_t i) const { return Mul(T, a[i], b[i]); }
};
template <> struct Weight<3, true> {
    static constexpr bool kPlain = false;
    static constexpr bool kConstant = false;
    const uint8_t* a;
    const uint8_t* b;
    Weight(Mt, const WeightRecord* wr) : a(wr->rowA), b(wr->rowB) {}
    unsigned At(size_t i) const { return Mul2P6(a[i], b[i]); }
};

template <> struct Weight<4, false> {
    static constexpr bool kPlain = false;
    static constexpr bool kConstant = false;
    const uint8_t* a;
    const uint8_t* tk; /* row K of the multiply table */
    Weight(Mt T, const WeightRecord* wr) : a(wr->rowA), tk(T + ((unsigned)wr->constant << 8)) {}
    unsigned At(size_t i) const { return tk[a[i]]; }
};
template <> struct Weight<4, true> {
    static constexpr bool kPlain = false;
    static constexpr bool kConstant = false;
    const uint8_t* a;
    unsigned k;
    Weight(Mt, const WeightRecord* wr) : a(wr->rowA), k(wr->constant) {}
    unsigned At(size_t i) const { return Mul2P6(a[i], k); }
};

template <bool P6> struct Weight<5, P6> {
    static constexpr bool kPlain = false;
    static constexpr bool kConstant = false;
    const uint8_t* a;
    const uint8_t* b;
    unsigned k;
    Weight(Mt, const WeightRecord* wr) : a(wr->rowA), b(wr->rowB), k(wr->constant) {}
    unsigned At(size_t i) const
    {
        uint32_t x = (uint32_t)a[i] * b[i] * k;
        return P6 ? Round3P6(x) : Round3(x);
    }
};

/* ---- HSB ------------------------------------------------------------------ */

struct Hsb {
    int h;      /* 0..359 */
    unsigned s; /* 0..255 */
    unsigned v; /* 0..255 */
};

inline Hsb RgbToHsb(int r, int g, int b)
{
    int v = r > g ? r : g;
    if (b > v) v = b;
    int m = r < g ? r : g;
    if (b < m) m = b;
    int delta = v - m;
    Hsb o;
    o.v = (unsigned)v;
    o.s = v == 0 ? 0u : (unsigned)(255 * delta / v);
    if (o.s == 0) {
        o.h = 0;
        return o;
    }
    int x;
    if (v == r)
        x = g - b;
    else if (v == g)
        x = 2 * delta + b - r;
    else
        x = 4 * delta + r - g;
    int h = (60 * x + delta / 2) / delta; /* truncates toward zero */
    if (h < 0) h += 360;
    o.h = h;
    return o;
}

struct Bgr {
    uint8_t b, g, r;
};

/* The hue must be 0..359. */
inline Bgr HsbToBgr(int h, unsigned s, unsigned v)
{
    if (s == 0) return Bgr{(uint8_t)v, (uint8_t)v, (uint8_t)v};
    uint32_t sigma = s * 65536u / 255u;
    unsigned i = (unsigned)(h / 60) % 6u;
    uint32_t f = (uint32_t)(h % 60) * 65536u / 60u;
    uint32_t p = (v * (65536u - sigma) + 32768u) >> 16;
    uint32_t q = (v * (65536u - (((f >> 1) * (sigma >> 1)) >> 14)) + 32768u) >> 16;
    uint32_t t = (v * (65536u - ((((65536u - f) >> 1) * (sigma >> 1)) >> 14)) + 32768u) >> 16;
    uint32_t R, G, B;
    switch (i) {
    case 0: R = v; G = t; B = p; break;
    case 1: R = q; G = v; B = p; break;
    case 2: R = p; G = v; B = t; break;
    case 3: R = p; G = q; B = v; break;
    case 4: R = t; G = p; B = v; break;
    default: R = v; G = p; B = q; break;
    }
    return Bgr{(uint8_t)B, (uint8_t)G, (uint8_t)R};
}

/* ---- per-channel modes ---------------------------------------------------
 * Op::Plain(T, d, s) and Op::Weighted<Blend>(T, d, s, w) on one byte.
 * Only MergeNormal uses the blend it is given (the Pentium Pro tables differ
 * from the generic ones in that row alone); every other mode blends with the
 * multiply table. */

struct OpNormal {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned, unsigned s) { return s; }
    template <class B> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return B::Mix(T, w, s, d);
    }
};
struct OpAnd {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d & s; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return GenericBlend::Mix(T, w, d & s, d);
    }
};
struct OpOr {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d | s; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return GenericBlend::Mix(T, w, d | s, d);
    }
};
struct OpXor {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d ^ s; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return GenericBlend::Mix(T, w, d ^ s, d);
    }
};
struct OpAndNot {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d & (~s & 255u); }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return GenericBlend::Mix(T, w, d & (~s & 255u), d);
    }
};
struct OpInvert {
    static constexpr bool kReadsSrc = false;
    static unsigned Plain(Mt, unsigned d, unsigned) { return 255u - d; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned, unsigned w)
    {
        return GenericBlend::Mix(T, w, 255u - d, d);
    }
};
struct OpCopyInverted {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned, unsigned s) { return 255u - s; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return GenericBlend::Mix(T, w, 255u - s, d);
    }
};
struct OpAdd {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d + s > 255u ? 255u : d + s; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        unsigned x = d + Mul(T, w, s);
        return x > 255u ? 255u : x;
    }
};
struct OpLinearBurn {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d + s > 255u ? d + s - 255u : 0u; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        unsigned k = Mul(T, w, 255u - s);
        return d > k ? d - k : 0u;
    }
};
struct OpMultiply {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt T, unsigned d, unsigned s) { return Mul(T, s, d); }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return Mul(T, 255u - w, d) + Round3(w * s * d);
    }
};
struct OpDivide {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s)
    {
        if (s == 0) return 255u;
        uint32_t q = d * 255u / s;
        return q > 255u ? 255u : q;
    }
    template <class> static unsigned Weighted(Mt, unsigned d, unsigned s, unsigned w)
    {
        if (s == 0) return d + w * (255u - d) / 255u;
        uint32_t x = d + w * d * (255u - s) / (255u * s);
        return x > 255u ? 255u : x;
    }
};
struct OpMaximum {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d > s ? d : s; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return GenericBlend::Mix(T, w, d > s ? d : s, d);
    }
};
struct OpMinimum {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d < s ? d : s; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return GenericBlend::Mix(T, w, d < s ? d : s, d);
    }
};
struct OpDifference {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d > s ? d - s : s - d; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        unsigned k = Mul(T, w, s);
        return d > k ? d - k : k - d;
    }
};
struct OpSubtract {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt, unsigned d, unsigned s) { return d > s ? d - s : 0u; }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        unsigned k = Mul(T, w, s);
        return d > k ? d - k : 0u;
    }
};
struct OpMultiplyInverse {
    static constexpr bool kReadsSrc = true;
    static unsigned Plain(Mt T, unsigned d, unsigned s) { return Mul(T, 255u - s, d); }
    template <class> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return Mul(T, 255u - w, d) + Round3(w * (255u - s) * d);
    }
};

} // namespace kern

#endif /* GFX_KERNELS_MERGEMODES_H */
