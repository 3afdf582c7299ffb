/*
 * linearith.h - exact integer arithmetic for line drawing (C++ only).
 *
 * Coordinates are 32-bit, so their differences need 33 bits and a product
 * of two differences up to 65: products are kept as a sign and an unsigned
 * 64-bit magnitude, which holds any product of two magnitudes below 2^32.
 */
#ifndef GFX_CORE_LINEARITH_H
#define GFX_CORE_LINEARITH_H

#include <stdint.h>

namespace linearith {

inline uint64_t Magnitude(int64_t v)
{
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

inline int Sign(int64_t v)
{
    return (v > 0) - (v < 0);
}

/* Sign of a x b - c x d; every magnitude below 2^32. */
inline int CompareProducts(int64_t a, int64_t b, int64_t c, int64_t d)
{
    const int s1 = Sign(a) * Sign(b), s2 = Sign(c) * Sign(d);
    if (s1 != s2) return s1 > s2 ? 1 : -1;
    if (s1 == 0) return 0;
    const uint64_t m1 = Magnitude(a) * Magnitude(b), m2 = Magnitude(c) * Magnitude(d);
    const int c12 = (m1 > m2) - (m1 < m2);
    return s1 > 0 ? c12 : -c12;
}

/* a x b / c truncated toward zero; |a| and |b| below 2^32, c not 0. */
inline int64_t MulDivTrunc(int64_t a, int64_t b, int64_t c)
{
    const uint64_t m = Magnitude(a) * Magnitude(b) / Magnitude(c);
    const bool negative = (Sign(a) * Sign(b) * Sign(c)) < 0;
    return negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
}

/* a / b rounded down; b > 0. */
inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q;
}

/* a x b / c rounded down, for 0 <= b <= c below 2^32 and c > 0; a any
   value whose quotient by c times b fits. */
inline int64_t MulDivFloor(int64_t a, int64_t b, int64_t c)
{
    const int64_t q = FloorDiv(a, c);
    const uint64_t r = static_cast<uint64_t>(a - q * c);  // 0 .. c - 1
    return q * b + static_cast<int64_t>(r * static_cast<uint64_t>(b) / static_cast<uint64_t>(c));
}

/* a x b / c rounded up, under the same conditions. */
inline int64_t MulDivCeil(int64_t a, int64_t b, int64_t c)
{
    return -MulDivFloor(-a, b, c);
}

}  // namespace linearith

#endif
