/*
 * family32.h - which mode policy computes each merge mode on 4-byte CMYK
 * pixels (bytes C, M, Y, K; 0 no ink, 255 full ink).
 *
 * Several modes work on light values (255 - ink): the 3-byte forms of
 * modes 7, 8, 9, 10 and 24 are applied to the light values and the result
 * turned back into ink; maximum keeps the lesser ink.  The lighter/darker
 * tests and the luminance multiply fold the black byte into the others.
 *
 * Shared by fill32.cpp and merge32.cpp.  Internal to the kernel library.
 */
#ifndef GFX_KERNELS_FAMILY32_H
#define GFX_KERNELS_FAMILY32_H

#include "gfx/kernels/kernelloop.h"

namespace kern {

/* Lightness of C, M, Y under the destination's black K:
   255 - min(255, min(x0, x1, x2) + K). */
struct Cmyk32 {
    static constexpr int kBytes = 4;
    static unsigned Lightness(unsigned x0, unsigned x1, unsigned x2, unsigned k)
    {
        unsigned m = x0 < x1 ? x0 : x1;
        if (x2 < m) m = x2;
        m += k;
        return m > 255u ? 0u : 255u - m;
    }
    /* Both lightnesses use the destination's black; ties replace only when
       darker. */
    template <bool Lighter> static bool Replaces(const unsigned* x, const uint8_t* d)
    {
        unsigned lx = Lightness(x[0], x[1], x[2], d[3]);
        unsigned ld = Lightness(d[0], d[1], d[2], d[3]);
        return Lighter ? lx > ld : lx <= ld;
    }
};

/* A per-channel operation on light values. */
template <class Op> struct Light {
    static constexpr bool kReadsSrc = Op::kReadsSrc;
    static unsigned Plain(Mt T, unsigned d, unsigned s) { return 255u - Op::Plain(T, 255u - d, 255u - s); }
    template <class B> static unsigned Weighted(Mt T, unsigned d, unsigned s, unsigned w)
    {
        return 255u - Op::template Weighted<B>(T, 255u - d, 255u - s, w);
    }
};

/* Mode 13 on CMYK: the source's grey g from its light R, G, B (its own black
   added), and every channel, black included, multiplied in light values by
   255 - g. */
struct MultiplyLuminanceCmyk {
    template <class Fam> struct Prep {
        unsigned f; /* 255 - g */
    };
    template <class Fam> static Prep<Fam> Read(Mt, const uint8_t* s)
    {
        unsigned k = s[3];
        unsigned r = s[0] + k > 255u ? 0u : 255u - (s[0] + k);
        unsigned g = s[1] + k > 255u ? 0u : 255u - (s[1] + k);
        unsigned b = s[2] + k > 255u ? 0u : 255u - (s[2] + k);
        unsigned grey = ((3u * r + 6u * g + b) * 3277u) >> 15;
        return Prep<Fam>{255u - grey};
    }
    template <class Fam> static void Plain(Mt T, uint8_t* d, const Prep<Fam>& p)
    {
        const uint8_t* tf = T + (p.f << 8);
        for (int k = 0; k < 4; ++k) d[k] = (uint8_t)(255u - tf[255u - d[k]]);
    }
    template <class Fam, class B> static void Weighted(Mt T, uint8_t* d, const Prep<Fam>& p, unsigned w)
    {
        const uint8_t* tw = T + ((255u - w) << 8);
        const unsigned wf = w * p.f;
        for (int k = 0; k < 4; ++k) {
            unsigned l = 255u - d[k];
            d[k] = (uint8_t)(255u - (tw[l] + Round3(wf * l)));
        }
    }
};

struct OpMinimum32 : OpMinimum {};

template <int M> struct Cmyk32Mode {
    using type = void; /* 15-17: no HSB on ink */
};
template <> struct Cmyk32Mode<0> { using type = PerChannel<OpNormal>; };
template <> struct Cmyk32Mode<1> { using type = PerChannel<OpAnd>; };
template <> struct Cmyk32Mode<2> { using type = PerChannel<OpOr>; };
template <> struct Cmyk32Mode<3> { using type = PerChannel<OpXor>; };
template <> struct Cmyk32Mode<4> { using type = PerChannel<OpAndNot>; };
template <> struct Cmyk32Mode<5> { using type = PerChannel<OpInvert>; };
template <> struct Cmyk32Mode<6> { using type = PerChannel<OpCopyInverted>; };
template <> struct Cmyk32Mode<7> { using type = PerChannel<Light<OpAdd>>; };
template <> struct Cmyk32Mode<8> { using type = PerChannel<Light<OpLinearBurn>>; };
template <> struct Cmyk32Mode<9> { using type = PerChannel<Light<OpMultiply>>; };
template <> struct Cmyk32Mode<10> { using type = PerChannel<Light<OpDivide>>; };
template <> struct Cmyk32Mode<11> { using type = IfLighterDarker<true>; };
template <> struct Cmyk32Mode<12> { using type = IfLighterDarker<false>; };
template <> struct Cmyk32Mode<13> { using type = MultiplyLuminanceCmyk; };
template <> struct Cmyk32Mode<14> { using type = PerChannel<OpMinimum32>; };
template <> struct Cmyk32Mode<18> { using type = OneChannel<0>; };
template <> struct Cmyk32Mode<19> { using type = OneChannel<1>; };
template <> struct Cmyk32Mode<20> { using type = OneChannel<2>; };
template <> struct Cmyk32Mode<21> { using type = OneChannel<3>; };
template <> struct Cmyk32Mode<22> { using type = PerChannel<OpDifference>; };
template <> struct Cmyk32Mode<23> { using type = PerChannel<OpSubtract>; };
template <> struct Cmyk32Mode<24> { using type = PerChannel<Light<OpMultiplyInverse>>; };

} // namespace kern

#endif /* GFX_KERNELS_FAMILY32_H */
