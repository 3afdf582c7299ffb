/*
 * family24.h - which mode policy computes each merge mode on 3-byte pixels.
 *
 * Shared by the solid-colour kernels (fill24.cpp) and the image kernels
 * (merge24.cpp): an image cell computes for pixel i exactly what the fill
 * cell of the same mode and weighting computes for the colour equal to
 * source pixel i, so both are stamped from the same policies.
 *
 * Internal to the kernel library.
 */
#ifndef GFX_KERNELS_FAMILY24_H
#define GFX_KERNELS_FAMILY24_H

#include "gfx/kernels/kernelloop.h"

namespace kern {

/* The colour type's own rows: every mode but 21 (no fourth byte). */
template <int M> struct Rgb24Mode {
    using type = void;
};
template <> struct Rgb24Mode<0> { using type = PerChannel<OpNormal>; };
template <> struct Rgb24Mode<1> { using type = PerChannel<OpAnd>; };
template <> struct Rgb24Mode<2> { using type = PerChannel<OpOr>; };
template <> struct Rgb24Mode<3> { using type = PerChannel<OpXor>; };
template <> struct Rgb24Mode<4> { using type = PerChannel<OpAndNot>; };
template <> struct Rgb24Mode<5> { using type = PerChannel<OpInvert>; };
template <> struct Rgb24Mode<6> { using type = PerChannel<OpCopyInverted>; };
template <> struct Rgb24Mode<7> { using type = PerChannel<OpAdd>; };
template <> struct Rgb24Mode<8> { using type = PerChannel<OpLinearBurn>; };
template <> struct Rgb24Mode<9> { using type = PerChannel<OpMultiply>; };
template <> struct Rgb24Mode<10> { using type = PerChannel<OpDivide>; };
template <> struct Rgb24Mode<11> { using type = IfLighterDarker<true>; };
template <> struct Rgb24Mode<12> { using type = IfLighterDarker<false>; };
template <> struct Rgb24Mode<13> { using type = MultiplyLuminance; };
template <> struct Rgb24Mode<14> { using type = PerChannel<OpMaximum>; };
template <> struct Rgb24Mode<15> { using type = HsbMode<HsbPart::Hue>; };
template <> struct Rgb24Mode<16> { using type = HsbMode<HsbPart::Saturation>; };
template <> struct Rgb24Mode<17> { using type = HsbMode<HsbPart::Value>; };
template <> struct Rgb24Mode<18> { using type = OneChannel<0>; };
template <> struct Rgb24Mode<19> { using type = OneChannel<1>; };
template <> struct Rgb24Mode<20> { using type = OneChannel<2>; };
template <> struct Rgb24Mode<22> { using type = PerChannel<OpDifference>; };
template <> struct Rgb24Mode<23> { using type = PerChannel<OpSubtract>; };
template <> struct Rgb24Mode<24> { using type = PerChannel<OpMultiplyInverse>; };

/* The L*a*b* type's own rows: the lightness tests of modes 11 and 12; every
   other row it has is borrowed from the colour type or shared. */
template <int M> struct Lab24Mode {
    using type = void;
};
template <> struct Lab24Mode<11> { using type = IfLighterDarker<true>; };
template <> struct Lab24Mode<12> { using type = IfLighterDarker<false>; };

} // namespace kern

#endif /* GFX_KERNELS_FAMILY24_H */
