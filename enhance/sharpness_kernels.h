// Row arithmetic of the sharpening step: the Laplacian measure and the three
// thresholded unsharp masks, written once over the pixel layouts of engines.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "engines.h"

// Gain of the masks: amount x 256 / 100.
inline int SharpenGain(int amount) { return amount * 256 / 100; }

// Neighbourhood mean of a channel sum s of a (2r+1)^2 neighbourhood,
// approximated by a sum of separately truncated shifts.
template <int R> inline int NeighbourhoodMean(int s);
template <> inline int NeighbourhoodMean<1>(int s) {
    return (s >> 4) + (s >> 5) + (s >> 6) + (s >> 9);
}
template <> inline int NeighbourhoodMean<2>(int s) {
    return (s >> 5) + (s >> 7) + (s >> 10);
}
template <> inline int NeighbourhoodMean<3>(int s) {
    return (s >> 6) + (s >> 8) + (s >> 11) + (s >> 12) + (s >> 13);
}

// 8 x luminance of the pixel minus the luminance of its eight neighbours.
template <class L>
inline int LaplacianT(const uint8_t* p, intptr_t rowBytes) {
    constexpr int b = L::kBytes;
    const uint8_t* up = p - rowBytes;
    const uint8_t* dn = p + rowBytes;
    return 8 * L::Luma(p) - L::Luma(up - b) - L::Luma(up) - L::Luma(up + b) -
           L::Luma(p - b) - L::Luma(p + b) - L::Luma(dn - b) - L::Luma(dn) - L::Luma(dn + b);
}

// Sum of the squared Laplacians at columns 1, 4, 7, ... (column + 3 < width)
// of the row at p (row bytes apart from its neighbours). 64-bit: a wide row
// overflows 32 bits.
template <class L>
inline uint64_t SharpnessRowSum(const uint8_t* p, intptr_t rowBytes, uint32_t width) {
    uint64_t sum = 0;
    for (uint32_t x = 1; x + 3 < width; x += 3) {
        const int64_t lap = LaplacianT<L>(p + (intptr_t)x * L::kBytes, rowBytes);
        sum += (uint64_t)(lap * lap);
    }
    return sum;
}

// One output row of the radius-R unsharp mask.
// rows[0 .. 2R] point at the unchanged input rows y-R .. y+R; out receives
// row y: its first and last R pixels copied, the others sharpened when the
// summed squared difference exceeds kChannels x t x t.
// Needs width >= 2R + 1.
template <class L, int R>
void UnsharpRow(const uint8_t* const* rows, uint8_t* out, uint32_t width, int gain,
                int threshold, uint16_t* colSums) {
    constexpr int B = L::kBytes;
    constexpr int N = 2 * R + 1;
    const uint32_t bytes = width * B;
    // Column sums of the 2R+1 rows (max 7 x 255, fits 16 bits).
    for (uint32_t i = 0; i < bytes; ++i) {
        unsigned s = 0;
        for (int k = 0; k < N; ++k) s += rows[k][i];
        colSums[i] = (uint16_t)s;
    }
    const uint8_t* centre = rows[R];
    std::memcpy(out, centre, (size_t)R * B);
    std::memcpy(out + bytes - (size_t)R * B, centre + bytes - (size_t)R * B, (size_t)R * B);

    const int32_t limit = L::kChannels * threshold * threshold;
    int gains[B];
    for (int c = 0; c < B; ++c) gains[c] = L::ChannelGain(gain, c);

    // Running window sums of the first output pixel.
    int win[B];
    for (int c = 0; c < B; ++c) {
        int s = 0;
        for (int k = 0; k < N; ++k) s += colSums[k * B + c];
        win[c] = s;
    }
    for (uint32_t x = R; x + R < width; ++x) {
        const uint8_t* v = centre + x * B;
        uint8_t* o = out + x * B;
        int d[B];
        int32_t dist = 0;
        for (int c = 0; c < B; ++c) {
            d[c] = v[c] - NeighbourhoodMean<R>(win[c]);
            dist += d[c] * d[c];
        }
        if (dist > limit) {
            for (int c = 0; c < B; ++c) {
                int nv = v[c] + ((d[c] * gains[c]) >> 8);
                o[c] = (uint8_t)(nv < 0 ? 0 : nv > 255 ? 255 : nv);
            }
        } else {
            for (int c = 0; c < B; ++c) o[c] = v[c];
        }
        if (x + R + 1 < width) {
            const uint16_t* add = colSums + (x + R + 1) * B;
            const uint16_t* sub = colSums + (x - R) * B;
            for (int c = 0; c < B; ++c) win[c] += add[c] - sub[c];
        }
    }
}
