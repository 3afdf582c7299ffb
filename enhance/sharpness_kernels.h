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

// Scratch of UnsharpRow, in uint16 entries: column sums, window sums,
// differences and sharpened values, one each per byte of the row.
inline size_t UnsharpScratchEntries(uint32_t width, int bytesPerPixel) {
    return static_cast<size_t>(width) * bytesPerPixel * 4;
}

// One output row of the radius-R unsharp mask.
// rows[0 .. 2R] point at the unchanged input rows y-R .. y+R; out receives
// row y: its first and last R pixels copied, the others sharpened when the
// summed squared difference exceeds kChannels x t x t.
// Needs width >= 2R + 1 and UnsharpScratchEntries(width, kBytes) of scratch.
// The work is split into passes over the row that the compiler can
// vectorise: column sums, window sums, differences, sharpened values, and
// the per-pixel threshold choice.
template <class L, int R>
void UnsharpRow(const uint8_t* const* rows, uint8_t* out, uint32_t width, int gain, int threshold,
                uint16_t* scratch) {
    constexpr int B = L::kBytes;
    constexpr int N = 2 * R + 1;
    const uint32_t bytes = width * B;
    // The arrays never overlap; saying so lets the byte stores vectorise.
    uint16_t* __restrict col = scratch;
    uint16_t* __restrict win = scratch + bytes;
    int16_t* __restrict diff = reinterpret_cast<int16_t*>(scratch + 2 * bytes);
    uint8_t* __restrict sharp = reinterpret_cast<uint8_t*>(scratch + 3 * bytes);
    uint8_t* __restrict dst = out;

    // Column sums of the 2R+1 rows (at most 7 x 255, fits 16 bits).
    for (uint32_t i = 0; i < bytes; ++i) {
        unsigned s = 0;
        for (int k = 0; k < N; ++k) s += rows[k][i];
        col[i] = static_cast<uint16_t>(s);
    }
    const uint8_t* centre = rows[R];
    const uint32_t first = R * B, last = bytes - R * B;  // bytes of the processed pixels
    // Neighbourhood sums, difference from the mean, sharpened value.
    for (uint32_t i = first; i < last; ++i) {
        unsigned s = 0;
        for (int k = -R; k <= R; ++k) s += col[i + k * B];
        win[i] = static_cast<uint16_t>(s);
    }
    for (uint32_t i = first; i < last; ++i)
        diff[i] = static_cast<int16_t>(centre[i] - NeighbourhoodMean<R>(win[i]));
    std::memcpy(out, centre, first);
    std::memcpy(out + last, centre + last, bytes - last);
    // Thresholds above 255 (stored settings) compare beyond any difference of bytes.
    const int64_t wide = static_cast<int64_t>(L::kChannels) * threshold * threshold;
    const int32_t limit = wide > INT32_MAX ? INT32_MAX : static_cast<int32_t>(wide);
    if constexpr (B == 1) {
        for (uint32_t i = first; i < last; ++i) {
            const int d = diff[i];
            int v = centre[i] + ((d * gain) >> 8);
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            dst[i] = d * d > limit ? static_cast<uint8_t>(v) : centre[i];
        }
    } else {
        for (uint32_t i = first; i < last; ++i) {
            const int g = L::ChannelGain(gain, static_cast<int>(i % B));
            const int v = centre[i] + ((diff[i] * g) >> 8);
            sharp[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        for (uint32_t i = first; i < last; i += B) {
            int32_t dist = 0;
            for (int c = 0; c < B; ++c) dist += diff[i + c] * diff[i + c];
            const uint8_t* src = dist > limit ? sharp + i : centre + i;
            for (int c = 0; c < B; ++c) dst[i + c] = src[c];
        }
    }
}
