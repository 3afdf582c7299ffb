/*
 * family8.h - which operation computes each merge mode on one byte: the
 * grey and mask kernels (fill8.cpp, merge8.cpp) and the channel kernels
 * (channel.cpp).
 *
 * A one-byte pixel is its own largest channel and its own grey, so modes
 * 11, 12 and 13 read as maximum, minimum and multiply.  They still get
 * kernels of their own (distinct routines in distinct cells), hence the
 * named twins below.
 *
 * Internal to the kernel library.
 */
#ifndef GFX_KERNELS_FAMILY8_H
#define GFX_KERNELS_FAMILY8_H

#include "gfx/kernels/kernelloop.h"

namespace kern {

struct OpIfLighter8 : OpMaximum {};
struct OpIfDarker8 : OpMinimum {};
struct OpMultiplyLuminance8 : OpMultiply {};

template <int M> struct Byte8Op {
    using type = void; /* 15-21: no kernel of its own */
};
template <> struct Byte8Op<0> { using type = OpNormal; };
template <> struct Byte8Op<1> { using type = OpAnd; };
template <> struct Byte8Op<2> { using type = OpOr; };
template <> struct Byte8Op<3> { using type = OpXor; };
template <> struct Byte8Op<4> { using type = OpAndNot; };
template <> struct Byte8Op<5> { using type = OpInvert; };
template <> struct Byte8Op<6> { using type = OpCopyInverted; };
template <> struct Byte8Op<7> { using type = OpAdd; };
template <> struct Byte8Op<8> { using type = OpLinearBurn; };
template <> struct Byte8Op<9> { using type = OpMultiply; };
template <> struct Byte8Op<10> { using type = OpDivide; };
template <> struct Byte8Op<11> { using type = OpIfLighter8; };
template <> struct Byte8Op<12> { using type = OpIfDarker8; };
template <> struct Byte8Op<13> { using type = OpMultiplyLuminance8; };
template <> struct Byte8Op<14> { using type = OpMaximum; };
template <> struct Byte8Op<22> { using type = OpDifference; };
template <> struct Byte8Op<23> { using type = OpSubtract; };
template <> struct Byte8Op<24> { using type = OpMultiplyInverse; };

/* The mode policy of row M, void where the row has no kernel of its own. */
template <int M> struct Byte8Mode {
    using op = typename Byte8Op<M>::type;
    using type = typename std::conditional<std::is_void<op>::value, void, PerChannel<op>>::type;
};

} // namespace kern

#endif /* GFX_KERNELS_FAMILY8_H */
