// Tone step: black and white points from the luminance histogram, gamma estimate, tone table.
#include "levels.h"

#include <cmath>

#include "enhance_host.h"

namespace {

// The channel count of this build. It selects the per-pixel loop in ApplyChannelLuts at compile
// time.
constexpr int kBpp = enhance_build::kBytesPerPixel;

// ln 2 split so that k x kLn2Hi is exact for the exponents met here.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;

// Natural logarithm of x > 0: x = m 2^k with m in [sqrt(1/2), sqrt(2)), then
// log m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172, as an odd series.
double PortableLog(double x) {
    int k;
    // m is kept in [sqrt(1/2), sqrt(2)) by doubling it and lowering k. For example, x = 8 gives m
    // = 0.5 and k = 4, which becomes m = 1 and k = 3, so s = 0 and the result is 3 ln 2.
    double m = std::frexp(x, &k);  // exact: m in [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --k;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double series = 1.0 / 25.0;
    // Horner evaluation of 1/3 + s2/5 + s2^2/7 + ..., seeded with the 1/25 term.
    for (int n = 11; n >= 1; --n) series = 1.0 / (2 * n + 1) + s2 * series;
    // log m = 2 (s + s^3 (1/3 + s^2/5 + s^4/7 + ...))
    const double logm = 2.0 * s + 2.0 * s * s2 * series;
    // The small parts are added first so that the low half of ln 2 is not lost against k x kLn2Hi.
    return k * kLn2Hi + (k * kLn2Lo + logm);
}

// e^t: t = k ln 2 + r with |r| <= ln 2 / 2, e^r as a Taylor polynomial, then scaled by 2^k.
double PortableExp(double t) {
    // Beyond these bounds the double result underflows to 0 or overflows.
    if (t < -745.2) return 0.0;
    if (t > 709.8) return HUGE_VAL;
    // k is the nearest integer to t / ln 2. For example, t = 1 gives k = 1 and r = 1 - ln 2 (about
    // 0.307), so the result is e^0.307 x 2.
    const double kd = std::nearbyint(t / 0.69314718055994530942);
    const int k = static_cast<int>(kd);
    const double r = (t - kd * kLn2Hi) - kd * kLn2Lo;
    double p = 1.0;
    // Horner form of the Taylor series to the r^17 term.
    for (int n = 17; n >= 1; --n) p = 1.0 + r * p / n;
    return std::ldexp(p, k);  // exact scaling
}

}  // namespace

double LevelsPow(double x, double e) {
    // Zero or a negative base: 0 for a positive exponent, 1 for a zero exponent, infinity for a
    // negative one.
    if (x <= 0.0) return e > 0.0 ? 0.0 : (e == 0.0 ? 1.0 : HUGE_VAL);
    if (x == 1.0 || e == 0.0) return 1.0;
    if (e == 1.0) return x;
    return PortableExp(e * PortableLog(x));
}

void BuildStretchTable(int black, int white, uint8_t table[256]) {
    // The slope is 255 / (white - black) in 16.16 fixed point. white must exceed black, and every
    // caller checks this first.
    const uint32_t step = 0xFF0000u / static_cast<uint32_t>(white - black);
    for (int i = 0; i < 256; ++i) {
        if (i < black) {
            table[i] = 0;
            continue;
        }
        // i = black maps to one step, not to 0. For example, with black 10 and white 240 the step
        // is 72659, i = 10 gives 1, and i = 240 gives 256, which is clamped to 255.
        const uint64_t v = (static_cast<uint64_t>(i - black + 1) * step) >> 16;
        table[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

int16_t EstimateGamma(double shadows, double mids, double weight) {
    if (weight == 0.0) return 100;
    // For example, shadows 0.2, mids 0.5 and weight 1 give 100 x (1 + 0.2 - 0.167), which
    // truncates to 103. The result is then held to 50..300.
    int16_t g = static_cast<int16_t>(static_cast<int32_t>(100.0 * (1.0 + weight * shadows - mids / (3.0 * weight))));
    if (g <= 50) g = 50;
    if (g >= 300) g = 300;
    return g;
}

int AnalyzeLevelsHistogram(const uint64_t h[256], uint64_t n, double darkPercent, double lightPercent,
                           double strength, double weight, int16_t* blackOut, int16_t* whiteOut,
                           int16_t* gammaOut) {
    // On every early return the three outputs are left as the caller set them.
    if (n == 0) return kLevelsOk;  // nothing to measure
    const uint64_t darkCount = static_cast<uint64_t>(static_cast<double>(n) * darkPercent / 100.0);
    const uint64_t lightCount = static_cast<uint64_t>(static_cast<double>(n) * lightPercent / 100.0);
    if (darkCount == 0 && lightCount == 0 && weight == 0.0) return kLevelsOk;

    int lo = 0;
    if (darkCount != 0) {
        uint64_t sum = 0;
        // lo is the first bin at which the running count from the dark end reaches darkCount. It
        // stops at 255 if the count is never reached. hi is found the same way from the light end.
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

    // strength pulls both points back toward 0 and 255. For example, lo 20, hi 230 and strength
    // 0.5 give black 10 and white 242.
    const int16_t black = static_cast<int16_t>(static_cast<int32_t>(lo * strength));
    const int16_t white = static_cast<int16_t>(static_cast<int32_t>(255.0 - (255 - hi) * strength));
    if (black >= white || black > 255 || white > 255 || black < 0) return kLevelsUnusable;

    uint8_t stretch[256];
    BuildStretchTable(black, white, stretch);
    uint64_t h2[256] = {};
    // The gamma estimate measures the histogram as it will be after the stretch. Shadows are bins
    // 0..63 and mids are bins 64..191, each taken as a fraction of n.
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
    // An empty image is not an error and leaves the outputs unchanged.
    if (height <= 0 || width == 0) return kLevelsOk;
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t darkCount = static_cast<uint64_t>(static_cast<double>(n) * darkPercent / 100.0);
    const uint64_t lightCount = static_cast<uint64_t>(static_cast<double>(n) * lightPercent / 100.0);
    // This repeats the histogram function's early return, so that no pass over the pixels is made
    // when nothing is asked for.
    if (darkCount == 0 && lightCount == 0 && weight == 0.0) return kLevelsOk;

    // A histogram cut short (abort, refused band) is analysed with the counts it has.
    uint64_t h[256];
    LuminanceHistogram(h, image, params);
    return AnalyzeLevelsHistogram(h, n, darkPercent, lightPercent, strength, weight, black, white, gamma100);
}

void BuildLevelsLut(uint16_t black, uint16_t white, uint16_t gamma100, uint8_t table[256]) {
    // Unusable points or a zero gamma give the identity table.
    if (black >= white || black > 255 || white > 255 || gamma100 == 0) {
        for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
        return;
    }
    uint8_t stretch[256];
    BuildStretchTable(black, white, stretch);
    // gamma100 = 200 gives an exponent of 0.5, which lifts the mid tones. The gamma curve is
    // applied first, and its truncated result is indexed into the stretch table.
    const double exponent = 1.0 / (gamma100 * 0.01);
    // x grows by the double nearest 1/255 at each step (a running sum, not i / 255).
    const double increment = 1.0 / 255.0;
    double x = 0.0;
    for (int i = 0; i < 256; ++i) {
        double y = 255.0 * LevelsPow(x, exponent);
        // This clamp also keeps the stretch index within 0..255 if the running sum ends slightly
        // above 1.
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
    // Returns 1 when the pixels cannot be reached. Otherwise it returns RowsOnPool's result.
    if (BeginImageAccess(&row, &rowGap, &height, &width, &rowBytes, 0, image, params) != 0) return 1;
    bool sameTable = true;
    // All channels share a table when every pointer equals the first. ApplyLevels always passes
    // such a set.
    for (int c = 1; c < kBpp; ++c) sameTable &= tables[c] == tables[0];
    // Each row through the tables on its own: the rows go to the worker pool.
    return RowsOnPool(0, height, 1, row, rowGap, rowBytes, width, image, params, [&] { return ReportProgress(params); },
                      [&](int, int32_t, uint8_t* p) {
                          if (sameTable) {
                              // One table for every channel: the row is just a run of bytes.
                              const uint8_t* t = tables[0];
                              const size_t n = static_cast<size_t>(width) * kBpp;
                              for (size_t i = 0; i < n; ++i) p[i] = t[p[i]];
                          } else if constexpr (kBpp == 1) {
                              const uint8_t* t0 = tables[0];
                              for (uint32_t x = 0; x < width; ++x) p[x] = t0[p[x]];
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
                      });
}

int ApplyLevels(uint16_t black, uint16_t white, uint16_t gamma100, const MemoryImage* image,
                EnhanceParams* params) {
    uint8_t table[256];
    BuildLevelsLut(black, white, gamma100, table);
    // The same tone table is applied to every channel, up to four.
    const uint8_t* tables[4] = {table, table, table, table};
    return ApplyChannelLuts(tables, image, params);
}
