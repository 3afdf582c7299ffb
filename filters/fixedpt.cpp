/*
 * Implements the 16.16 routines of fixedpt.h. Division multiplies by a reciprocal taken from a
 * quarter of the divisor, and square root uses a digit-by-digit integer root. Sine is a CORDIC
 * rotation in 4.28 driven by the arctangent tables, powers use repeated squaring, and exponentials
 * multiply table entries for the set bits. Intermediate sums wrap through unsigned arithmetic
 * instead of overflowing as signed values. FixSin relies on FixMod, FixRecip and FixDivBy rely on
 * FixDiv, and the negative branches of FixPow and FixExp rely on FixRecip.
 */
#include "filters/fixedpt.h"

// atan(2) and atan(2^-i) for i = 0..28, in 4.28 fixed point, rounded to nearest.
const int32_t kFixAtanTwo = 297197971;
const int32_t kFixAtanTable[29] = {
    210828714, 124459457, 65760959, 33381290, 16755422, 8385879, 4193963, 2097109, 1048571, 524287,
    262144,    131072,    65536,    32768,    16384,    8192,    4096,    2048,    1024,    512,
    256,       128,       64,       32,       16,       8,       4,       2,       1};

// e^(2^(k-16)) for k = 0..19, in 16.16.
const int32_t kFixExpTable[20] = {
    0x10001, 0x10002, 0x10004, 0x10008, 0x10010, 0x10020, 0x10040, 0x10080,  0x10101,   0x10202,
    0x10408, 0x10820, 0x11083, 0x12216, 0x148B6, 0x1A613, 0x2B7E1, 0x76399, 0x369920, 0xBA4F53F};

namespace {

constexpr Fix kExpLimit = 0xA4000;      // 10.25
constexpr Fix kExpOfLimit = 0x6E7A8ABB;  // e^10.25
constexpr int32_t kSinGainInverse = 17797;

// The sum is formed in uint32_t, so overflow wraps modulo 2^32 rather than being undefined signed
// overflow.
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

Fix FixDiv(Fix a, Fix b) {
    int32_t quarter = b >> 2;
    // The callers never divide by 0..3; a zero quarter would only trap, so it saturates instead.
    if (quarter == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
    // 2^30 / (b >> 2) is about 2^32 / b, the 16.16 reciprocal: for b = 2.0 (131072) the quarter is
    // 32768, the reciprocal 32768 (0.5), so a = 3.0 gives 1.5.
    return FixMul(a, int32_t(1 << 30) / quarter);
}

Fix FixRecip(Fix a) {
    // Raw values within ±4 are replaced by ±4 so FixDiv never gets a zero quarter; a = 0 takes the
    // negative side.
    if (a > 4 || a < -4) return FixDiv(kFixOne, a);
    return FixDiv(kFixOne, a > 0 ? 4 : -4);
}

Fix FixDivBy(Fix a, Fix b) { return FixMul(a, FixRecip(b)); }

int32_t ISqrt(int32_t a) {
    if (a < 0) return 0;
    if (a >= 0x40000000) return 32768;
    // The smallest power of 4 above a, then one result bit per step from the top.
    uint32_t bit = 1;
    while (bit <= uint32_t(a)) bit <<= 2;
    uint32_t rest = uint32_t(a), root = 0;
    while (bit > 1) {
        bit >>= 2;
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return int32_t(root);
}

// sqrt(v x 65536) = sqrt(v) x 256, so 4.0 (262144) gives 512 x 256, which is 2.0.
Fix FixSqrt(Fix a) { return ISqrt(a) * 256; }

Fix FixMod(Fix a, Fix b) {
    Fix r = a;
    if (b > 4 || b < -4) r = Fix(int64_t(a) % int64_t(b));
    // When the signs differ the divisor is added: a = -1.0, b = 2π gives 2π - 1.0.
    if ((a < 0 && b > 0) || (b < 0 && a > 0)) r = Add(r, b);
    return r;
}

Fix FixSin(Fix a) {
    Fix r = FixMod(a, kFixTwoPi);
    if (r > kFixPi) r -= kFixTwoPi;
    if (r > kFixHalfPi) r = kFixPi - r;
    if (r < -kFixHalfPi) r = -kFixPi - r;
    // Multiplying by 4096 turns 16.16 radians into the 4.28 of the atan tables; y >> 12 returns
    // the result to 16.16.
    int32_t angle = r * 4096;
    int32_t x = 1 << 28, y = 0;
    if (angle >= 0) {
        int32_t nx = Sub(x, Add(y, y)), ny = Add(y, Add(x, x));
        x = nx, y = ny;
        angle = Sub(angle, kFixAtanTwo);
    } else {
        int32_t nx = Add(x, Add(y, y)), ny = Sub(y, Add(x, x));
        x = nx, y = ny;
        angle = Add(angle, kFixAtanTwo);
    }
    for (int i = 0; i <= 28; ++i) {
        int32_t nx, ny;
        if (angle >= 0) {
            nx = Sub(x, y >> i);
            ny = Add(y, x >> i);
            angle = Sub(angle, kFixAtanTable[i]);
        } else {
            nx = Add(x, y >> i);
            ny = Sub(y, x >> i);
            angle = Add(angle, kFixAtanTable[i]);
        }
        x = nx, y = ny;
    }
    return FixMul(kSinGainInverse, y >> 12);
}

Fix FixCos(Fix a) { return FixSin(Add(a, kFixHalfPi)); }

Fix FixPow(Fix a, Fix n) {
    if (n < 0) return FixRecip(FixPow(a, Fix(-int64_t(n) > INT32_MAX ? INT32_MAX : -int64_t(n))));
    int32_t bits = n / 65536;
    Fix result = kFixOne;
    for (int i = 0; i < 6; ++i) {
        if (bits & (1 << i)) result = FixMul(result, a);
        a = FixMul(a, a);
    }
    return result;
}

Fix FixExp(Fix a) {
    // Negative exponents use the reciprocal; INT32_MIN is mapped to INT32_MAX because it cannot be
    // negated.
    if (a < 0) return FixRecip(FixExp(a == INT32_MIN ? INT32_MAX : -a));
    if (a > kExpLimit) return kExpOfLimit;
    Fix result = kFixOne;
    for (int k = 0; k < 20; ++k)
        if (a & (1 << k)) result = FixMul(result, kFixExpTable[k]);
    return result;
}
