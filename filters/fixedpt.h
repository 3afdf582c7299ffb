// Signed 16.16 fixed-point arithmetic of the bevel engine and Ornavel's geometry: 65536 is 1.0.
// Every routine rounds exactly as written here; the filters' pixels depend on it bit for bit.
#ifndef FILTERS_FIXEDPT_H
#define FILTERS_FIXEDPT_H

#include <stdint.h>

typedef int32_t Fix;

constexpr Fix kFixOne = 65536;
constexpr Fix kFixHalf = 32768;
constexpr Fix kFixPi = 205887;       // 0x3243F
constexpr Fix kFixHalfPi = 102943;   // 0x1921F
constexpr Fix kFixTwoPi = 411775;    // 0x6487F

constexpr Fix FixFromInt(int32_t v) { return Fix(uint32_t(v) << 16); }

// a x b / 65536 rounded down, kept to 32 bits.
inline Fix FixMul(Fix a, Fix b) { return Fix(uint32_t(uint64_t(int64_t(a) * int64_t(b) >> 16))); }

// a / b through the reciprocal 2^30 / (b >> 2); b must not lie in 0..3.
Fix FixDiv(Fix a, Fix b);
// 1 / a; |a| <= 4 gives 16384.0 (a > 0) or -16384.0 (a <= 0).
Fix FixRecip(Fix a);
// a x (1 / b).
Fix FixDivBy(Fix a, Fix b);
// Integer square root rounded down for 0 <= a < 2^30; 0 below, 32768 above.
int32_t ISqrt(int32_t a);
// Square root of a 16.16 value.
Fix FixSqrt(Fix a);
// Remainder taking the divisor's sign (see the routine).
Fix FixMod(Fix a, Fix b);
// Sine and cosine of an angle in 16.16 radians (CORDIC).
Fix FixSin(Fix a);
Fix FixCos(Fix a);
// a to the power of the integer part of n (its six low bits).
Fix FixPow(Fix a, Fix n);
// e to the power a.
Fix FixExp(Fix a);

// The tables the routines use, for the tests.
extern const int32_t kFixAtanTwo;
extern const int32_t kFixAtanTable[29];
extern const int32_t kFixExpTable[20];

#endif
