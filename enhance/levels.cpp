// Tone step: black and white points from the luminance histogram, gamma estimate, tone table.
#include "levels.h"

#include <cmath>

#include "enhance_host.h"

namespace {
constexpr int kBpp = enhance_build::kBytesPerPixel;
}

void BuildStretchTable(int black, int white, uint8_t table[256]) {
    const uint32_t step = 0xFF0000u / static_cast<uint32_t>(white - black);
    for (int i = 0; i < 256; ++i) {
        if (i < black) {
            table[i] = 0;
            continue;
        }
        const uint64_t v = (static_cast<uint64_t>(i - black + 1) * step) >> 16;
        table[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

int16_t EstimateGamma(double shadows, double mids, double weight) {
    if (weight == 0.0) return 100;
    int16_t g = static_cast<int16_t>(static_cast<int32_t>(100.0 * (1.0 + weight * shadows - mids / (3.0 * weight))));
    if (g <= 50) g = 50;
    if (g >= 300) g = 300;
    return g;
}

int AnalyzeLevelsHistogram(const uint64_t h[256], uint64_t n, double darkPercent, double lightPercent,
                           double strength, double weight, int16_t* blackOut, int16_t* whiteOut,
                           int16_t* gammaOut) {
    if (n == 0) return kLevelsOk;  // nothing to measure
    const uint64_t darkCount = static_cast<uint64_t>(static_cast<double>(n) * darkPercent / 100.0);
    const uint64_t lightCount = static_cast<uint64_t>(static_cast<double>(n) * lightPercent / 100.0);
    if (darkCount == 0 && lightCount == 0 && weight == 0.0) return kLevelsOk;

    int lo = 0;
    if (darkCount != 0) {
        uint64_t sum = 0;
        for (lo = 0; lo < 255; ++lo) {
            sum += h[lo];
            if (sum >= darkCount) break;
        }
    }
    int hi = 255;
    if (lightCount != 0) {
        uint64_t sum = 0;
        for (hi = 255; hi > 0; --hi) {
            sum += h[hi];
            if (sum >= lightCount) break;
        }
    }

    const int16_t black = static_cast<int16_t>(static_cast<int32_t>(lo * strength));
    const int16_t white = static_cast<int16_t>(static_cast<int32_t>(255.0 - (255 - hi) * strength));
    if (black >= white || black > 255 || white > 255 || black < 0) return kLevelsUnusable;

    uint8_t stretch[256];
    BuildStretchTable(black, white, stretch);
    uint64_t h2[256] = {};
    for (int i = 0; i < 256; ++i) h2[stretch[i]] += h[i];
    uint64_t shadowCount = 0, midCount = 0;
    for (int i = 0; i < 64; ++i) shadowCount += h2[i];
    for (int i = 64; i < 192; ++i) midCount += h2[i];
    const double shadows = static_cast<double>(shadowCount) / static_cast<double>(n);
    const double mids = static_cast<double>(midCount) / static_cast<double>(n);

    *blackOut = black;
    *whiteOut = white;
    *gammaOut = EstimateGamma(shadows, mids, weight);
    return kLevelsOk;
}

int AnalyzeLevels(double darkPercent, double lightPercent, double strength, double weight,
                  int16_t* black, int16_t* white, int16_t* gamma100, const MemoryImage* image,
                  EnhanceParams* params) {
    uint8_t* pixels;
    int32_t rowGap, height, rowBytes;
    uint32_t width;
    if (BeginImageAccess(&pixels, &rowGap, &height, &width, &rowBytes, 0, image, params) != 0)
        return kLevelsAccessFailed;
    if (height <= 0 || width == 0) return kLevelsOk;
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t darkCount = static_cast<uint64_t>(static_cast<double>(n) * darkPercent / 100.0);
    const uint64_t lightCount = static_cast<uint64_t>(static_cast<double>(n) * lightPercent / 100.0);
    if (darkCount == 0 && lightCount == 0 && weight == 0.0) return kLevelsOk;

    // A histogram cut short (abort, refused band) is analysed with the counts it has.
    uint64_t h[256];
    LuminanceHistogram(h, image, params);
    return AnalyzeLevelsHistogram(h, n, darkPercent, lightPercent, strength, weight, black, white, gamma100);
}

void BuildLevelsLut(uint16_t black, uint16_t white, uint16_t gamma100, uint8_t table[256]) {
    if (black >= white || black > 255 || white > 255 || gamma100 == 0) {
        for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
        return;
    }
    uint8_t stretch[256];
    BuildStretchTable(black, white, stretch);
    const double exponent = 1.0 / (gamma100 * 0.01);
    // x grows by the double nearest 1/255 at each step (a running sum, not i / 255).
    const double increment = 1.0 / 255.0;
    double x = 0.0;
    for (int i = 0; i < 256; ++i) {
        double y = 255.0 * std::pow(x, exponent);
        if (y > 255.0) y = 255.0;
        if (y <= 0.0) y = 0.0;
        table[i] = stretch[static_cast<int>(y)];
        x = x + increment;
    }
}

int ApplyChannelLuts(const uint8_t* const tables[], const MemoryImage* image, EnhanceParams* params) {
    uint8_t* row;
    int32_t rowGap, height, rowBytes;
    uint32_t width;
    if (BeginImageAccess(&row, &rowGap, &height, &width, &rowBytes, 0, image, params) != 0) return 1;
    bool sameTable = true;
    for (int c = 1; c < kBpp; ++c) sameTable &= tables[c] == tables[0];
    for (int32_t y = 0; y < height; ++y) {
        if (ReportProgress(params)) return 1;
        if (FetchBand(&row, &rowGap, &rowBytes, y, 0, 0, image, params) != 0) return 1;
        uint8_t* p = row;
        if (sameTable) {
            // One table for every channel: the row is just a run of bytes.
            const uint8_t* t = tables[0];
            const size_t n = static_cast<size_t>(width) * kBpp;
            for (size_t i = 0; i < n; ++i) p[i] = t[p[i]];
            p += n;
        } else if constexpr (kBpp == 1) {
            const uint8_t* t0 = tables[0];
            for (uint32_t x = 0; x < width; ++x) p[x] = t0[p[x]];
            p += width;
        } else if constexpr (kBpp == 3) {
            const uint8_t *t0 = tables[0], *t1 = tables[1], *t2 = tables[2];
            for (uint32_t x = 0; x < width; ++x, p += 3) {
                p[0] = t0[p[0]];
                p[1] = t1[p[1]];
                p[2] = t2[p[2]];
            }
        } else {
            const uint8_t *t0 = tables[0], *t1 = tables[1], *t2 = tables[2], *t3 = tables[3];
            for (uint32_t x = 0; x < width; ++x, p += 4) {
                p[0] = t0[p[0]];
                p[1] = t1[p[1]];
                p[2] = t2[p[2]];
                p[3] = t3[p[3]];
            }
        }
        row = p + rowGap;
    }
    return 0;
}

int ApplyLevels(uint16_t black, uint16_t white, uint16_t gamma100, const MemoryImage* image,
                EnhanceParams* params) {
    uint8_t table[256];
    BuildLevelsLut(black, white, gamma100, table);
    const uint8_t* tables[4] = {table, table, table, table};
    return ApplyChannelLuts(tables, image, params);
}
