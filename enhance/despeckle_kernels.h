// Row arithmetic of the despeckle step over the pixel layouts of engines.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "engines.h"
#include "sharpness_kernels.h"   // NeighbourhoodMean<1>

// Scratch of DespeckleRow in uint32 entries: column sums and sums of squares
// of the three rows, and per byte the neighbourhood mean and flatness.
inline size_t DespeckleScratchEntries(uint32_t width, int bytesPerPixel) {
    return static_cast<size_t>(width) * bytesPerPixel * 3;
}

// One output row of the despeckle step.
// rows[0..2] point at the unchanged input rows y-1, y, y+1; out receives row
// y with its first and last pixel copied. A pixel whose 3 x 3 neighbourhood
// is flat in at least one channel (sum of squared deviations from the mean
// below a x a = flatLimit) and whose luminance lies in lower..upper becomes
// the mean in every channel. Answers the number of pixels replaced.
// Needs width >= 3 and DespeckleScratchEntries(width, kBytes) of scratch.
template <class L>
uint32_t DespeckleRow(const uint8_t* const* rows, uint8_t* out, uint32_t width, int lower, int upper,
                      int32_t flatLimit, uint32_t* scratch) {
    constexpr int B = L::kBytes;
    const uint32_t bytes = width * B;
    // The arrays never overlap; saying so lets the byte stores vectorise.
    uint32_t* __restrict squares = scratch;
    uint16_t* __restrict sums = reinterpret_cast<uint16_t*>(scratch + bytes);
    uint8_t* __restrict means = reinterpret_cast<uint8_t*>(scratch + 2 * bytes);
    uint8_t* __restrict flats = means + bytes;
    uint8_t* __restrict dst = out;
    const uint8_t* r0 = rows[0];
    const uint8_t* r1 = rows[1];
    const uint8_t* r2 = rows[2];
    for (uint32_t i = 0; i < bytes; ++i) {
        const unsigned a = r0[i], b = r1[i], c = r2[i];
        sums[i] = static_cast<uint16_t>(a + b + c);
        squares[i] = a * a + b * b + c * c;
    }
    std::memcpy(out, r1, B);
    std::memcpy(out + bytes - B, r1 + bytes - B, B);
    // Sum over the nine values of (v - m)^2, expanded: q - 2 m s + 9 m^2.
    auto variance = [&](uint32_t i, int32_t* mean) {
        const int32_t s = sums[i - B] + sums[i] + sums[i + B];
        const int32_t q = static_cast<int32_t>(squares[i - B] + squares[i] + squares[i + B]);
        const int32_t m = NeighbourhoodMean<1>(s);
        *mean = m;
        return q - 2 * m * s + 9 * m * m;
    };

    uint32_t count = 0;
    if constexpr (B == 1) {
        for (uint32_t i = 1; i + 1 < width; ++i) {
            int32_t m;
            const bool flat = variance(i, &m) < flatLimit;
            const int y = r1[i];
            const bool take = flat && y >= lower && y <= upper;
            count += take;
            dst[i] = take ? static_cast<uint8_t>(m) : r1[i];
        }
    } else {
        // Means and flatness of every channel first, then the choice per pixel.
        for (uint32_t i = B; i < bytes - B; ++i) {
            int32_t m;
            flats[i] = variance(i, &m) < flatLimit;
            means[i] = static_cast<uint8_t>(m);
        }
        for (uint32_t i = B; i < bytes - B; i += B) {
            bool flat = false;
            for (int c = 0; c < B; ++c) flat |= flats[i + c] != 0;
            const int y = L::Luma(r1 + i);
            const bool take = flat && y >= lower && y <= upper;
            count += take;
            const uint8_t* src = take ? means + i : r1 + i;
            for (int c = 0; c < B; ++c) dst[i + c] = src[c];
        }
    }
    return count;
}

// Percentage of replaced pixels over the whole image (border included).
inline uint32_t DespecklePercent(uint64_t replaced, uint32_t width, int32_t height) {
    const uint64_t pixels = (uint64_t)width * (uint64_t)(height > 0 ? height : 0);
    return pixels ? (uint32_t)(replaced * 100 / pixels) : 0;
}
