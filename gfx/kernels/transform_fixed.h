/*
 * transform_fixed.h - fixed-point positions of the transform kernels
 * (internal to the kernels).
 *
 * A position is a signed 32-bit count of 1/h pixel.  Its pixel is the
 * quotient truncated toward zero; its fraction the magnitude of the
 * remainder.  Positions advance in wrapping 32-bit arithmetic.  The Q14
 * form divides by an arithmetic shift corrected toward zero, which gives
 * the generic quotient for h = 16384, negative positions included.
 */
#ifndef GFX_KERNELS_TRANSFORM_FIXED_H
#define GFX_KERNELS_TRANSFORM_FIXED_H

#include <stdint.h>

namespace xform {

inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t AddW(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t SubW(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t MulW(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

template <bool Q14>
struct Fixed {
    static inline int32_t Pixel(int32_t p, int32_t h)
    {
        if (Q14) return (p < 0 ? p + 16383 : p) >> 14;
        return static_cast<int32_t>(static_cast<int64_t>(p) / h);
    }
    /* Quotient and fraction of one position. */
    static inline void Split(int32_t p, int32_t h, int32_t* pixel, int32_t* fraction)
    {
        if (Q14) {
            const int32_t q = (p < 0 ? p + 16383 : p) >> 14;
            const int32_t r = SubW(p, static_cast<int32_t>(static_cast<uint32_t>(q) << 14));
            *pixel = q;
            *fraction = r < 0 ? -r : r;
        } else {
            const int64_t q = static_cast<int64_t>(p) / h;
            const int64_t r = static_cast<int64_t>(p) - q * h;
            *pixel = static_cast<int32_t>(q);
            *fraction = static_cast<int32_t>(r < 0 ? -r : r);
        }
    }
    static inline int32_t Divisor(int32_t h) { return Q14 ? 16384 : h; }
};

}  // namespace xform

#endif
