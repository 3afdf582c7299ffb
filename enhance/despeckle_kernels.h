// Row arithmetic of the despeckle step over the pixel layouts of engines.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "engines.h"
#include "sharpness_kernels.h"   // NeighbourhoodMean<1>

// One output row of the despeckle step.
// rows[0..2] point at the unchanged input rows y-1, y, y+1; out receives row
// y with its first and last pixel copied. A pixel whose 3 x 3 neighbourhood
// is flat in at least one channel (sum of squared deviations from the mean
// below a x a) and whose luminance lies in lower..upper becomes the mean in
// every channel. Answers the number of pixels replaced. Needs width >= 3.
// colSums: width x kBytes uint16; colSquares: width x kBytes uint32.
template <class L>
uint32_t DespeckleRow(const uint8_t* const* rows, uint8_t* out, uint32_t width, int lower,
                      int upper, int32_t flatLimit, uint16_t* colSums, uint32_t* colSquares) {
    constexpr int B = L::kBytes;
    const uint32_t bytes = width * B;
    const uint8_t* r0 = rows[0];
    const uint8_t* r1 = rows[1];
    const uint8_t* r2 = rows[2];
    for (uint32_t i = 0; i < bytes; ++i) {
        const unsigned a = r0[i], b = r1[i], c = r2[i];
        colSums[i] = (uint16_t)(a + b + c);
        colSquares[i] = a * a + b * b + c * c;
    }
    std::memcpy(out, r1, B);
    std::memcpy(out + bytes - B, r1 + bytes - B, B);

    uint32_t count = 0;
    for (uint32_t x = 1; x + 1 < width; ++x) {
        const uint8_t* v = r1 + x * B;
        uint8_t* o = out + x * B;
        const uint32_t left = (x - 1) * B;
        int mean[B];
        bool flat = false;
        for (int c = 0; c < B; ++c) {
            const int32_t s = colSums[left + c] + colSums[left + B + c] + colSums[left + 2 * B + c];
            const int32_t q = (int32_t)(colSquares[left + c] + colSquares[left + B + c] +
                                        colSquares[left + 2 * B + c]);
            const int32_t m = NeighbourhoodMean<1>(s);
            // Sum over the nine values of (v - m)^2, expanded.
            const int32_t var = q - 2 * m * s + 9 * m * m;
            mean[c] = m;
            flat |= var < flatLimit;
        }
        const int y = L::Luma(v);
        if (flat && y >= lower && y <= upper) {
            for (int c = 0; c < B; ++c) o[c] = (uint8_t)mean[c];
            ++count;
        } else {
            for (int c = 0; c < B; ++c) o[c] = v[c];
        }
    }
    return count;
}

// Percentage of replaced pixels over the whole image (border included).
inline uint32_t DespecklePercent(uint64_t replaced, uint32_t width, int32_t height) {
    const uint64_t pixels = (uint64_t)width * (uint64_t)(height > 0 ? height : 0);
    return pixels ? (uint32_t)(replaced * 100 / pixels) : 0;
}
