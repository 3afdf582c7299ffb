// 32-bit two's-complement arithmetic that wraps instead of overflowing, and a division that never
// traps: a zero divisor gives 0, and the one overflowing quotient (-2^31 / -1) wraps to -2^31.
#pragma once

#include <cstdint>

namespace vx {

inline long WAdd(long a, long b) {
    return static_cast<long>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline long WSub(long a, long b) {
    return static_cast<long>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline long WMul(long a, long b) {
    return static_cast<long>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline long WNeg(long a) { return static_cast<long>(0u - static_cast<std::uint32_t>(a)); }
inline long WDiv(long a, long b) {
    if (b == 0) return 0;
    if (b == -1) return WNeg(a);
    return a / b;
}

// Float and double to 32-bit integer as the x86 conversion instruction does it: toward zero, and
// 0x80000000 for NaN and for values outside the 32-bit range, the same on both targets (a plain
// cast of such a value is undefined). Every float-to-integer conversion of the framework goes
// through these.
#if defined(__SSE2__) && defined(__GNUC__)
// The conversion instruction itself. Written as an instruction rather than its intrinsic, which
// the compiler may fold for constant arguments with other results (saturated, NaN as 0).
inline long TruncL(double v) {
    int r;
    __asm__("cvttsd2si %1, %0" : "=r"(r) : "x"(v));
    return r;
}
#else
inline long TruncL(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return static_cast<long>(0x80000000UL);
    return static_cast<long>(v);
}
#endif
inline long TruncL(float v) { return TruncL(static_cast<double>(v)); }

}  // namespace vx
