/*
 * kernel_test_support.h - what the kernel tests share: the engine started
 * once for the whole run (multiply table), guarded buffers with canary bytes
 * on both sides, and a seeded generator.
 */
#ifndef GFX_KERNELS_TESTS_KERNEL_TEST_SUPPORT_H
#define GFX_KERNELS_TESTS_KERNEL_TEST_SUPPORT_H

#include <stdint.h>

#include <random>
#include <vector>

#include "gfx/kernels/kernels.h"

namespace kt {

constexpr size_t kGuard = 16;
constexpr uint8_t kCanary = 0xA5;

/* A run of n bytes with kGuard canary bytes before and after it. */
class Guarded {
public:
    explicit Guarded(size_t n) : buf_(n + 2 * kGuard, kCanary), n_(n) {}
    uint8_t* data() { return buf_.data() + kGuard; }
    const uint8_t* data() const { return buf_.data() + kGuard; }
    size_t size() const { return n_; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    bool CanariesIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (buf_[i] != kCanary || buf_[kGuard + n_ + i] != kCanary) return false;
        return true;
    }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data(), data() + n_); }

private:
    std::vector<uint8_t> buf_;
    size_t n_;
};

/* Bytes that hit the edges (0, 1, 254, 255, 128) often. */
inline uint8_t EdgyByte(std::mt19937& rng)
{
    static const uint8_t edges[] = {0, 1, 2, 127, 128, 254, 255};
    unsigned r = rng() % 8;
    if (r == 0) return edges[rng() % 7];
    return (uint8_t)(rng() & 255);
}

inline void FillRandom(uint8_t* p, size_t n, std::mt19937& rng)
{
    for (size_t i = 0; i < n; ++i) p[i] = EdgyByte(rng);
}

inline FillOpRecord ColourOp(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3 = 0)
{
    FillOpRecord op{};
    op.colour.model = 5;
    op.colour.c[0] = c0;
    op.colour.c[1] = c1;
    op.colour.c[2] = c2;
    op.colour.c[3] = c3;
    return op;
}

} // namespace kt

#endif
