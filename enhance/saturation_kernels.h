// Arithmetic of the saturation step: pixel saturation, the integer HLS round
// trip and the saturation table.
#pragma once

#include <cstdint>

constexpr int kSaturationTableSize = 4096;

// 0..255 saturation of three components.
inline int PixelSaturation(int r, int g, int b) {
    int mx = r > g ? r : g; if (b > mx) mx = b;
    int mn = r < g ? r : g; if (b < mn) mn = b;
    if (mx == mn) return 0;
    const int sum = mx + mn;
    const int s = sum <= 256 ? ((mx - mn) * 256) / sum : ((mx - mn) * 256) / (512 - sum);
    return s > 255 ? 255 : s;
}
inline int PixelSaturation(const uint8_t* p) { return PixelSaturation(p[0], p[1], p[2]); }

// Integer HLS: hue 0..3600 tenths of a degree, saturation 0..4095,
// lightness (max + min) x 8.
inline void RgbToHls(uint8_t r, uint8_t g, uint8_t b, int16_t* hue, int16_t* sat, int16_t* light) {
    int mx = r > g ? r : g; if (b > mx) mx = b;
    int mn = r < g ? r : g; if (b < mn) mn = b;
    const int sum = mx + mn;
    const int l = sum * 8;
    *light = (int16_t)l;
    if (mx == mn) {
        *hue = 0;
        *sat = 0;
        return;
    }
    const int delta = mx - mn;
    int s = l <= 2048 ? delta * 4096 / sum : delta * 4096 / (512 - sum);
    if (s >= 4095) s = 4095;
    int h;
    if (r == mx)
        h = (g - b) * 600 / delta;
    else if (g == mx)
        h = (b - r) * 600 / delta + 1200;
    else
        h = (r - g) * 600 / delta + 2400;
    if (h < 0) h += 3600;
    *hue = (int16_t)h;
    *sat = (int16_t)s;
}

inline int HlsComponent(int m1, int m2, int x) {
    int v;
    if (x < 600)
        v = m1 + (m2 - m1) * x / 600;
    else if (x < 1800)
        v = m2;
    else if (x < 2400)
        v = m1 + (m2 - m1) * (2400 - x) / 600;
    else
        v = m1;
    return v < 4096 ? v >> 4 : 255;
}

inline void HlsToRgb(int hue, int sat, int light, uint8_t* r, uint8_t* g, uint8_t* b) {
    const int m2 = light <= 2048 ? ((sat + 4096) * light) >> 12
                                 : light + sat - ((light * sat) >> 12);
    if (m2 < 1) {
        *r = *g = *b = 0;
        return;
    }
    const int m1 = 2 * light - m2;
    if (hue < 0) hue += 3600;
    else if (hue > 3600) hue -= 3600;
    int hr = hue + 1200;
    if (hr > 3600) hr -= 3600;
    int hb = hr - 2400;
    if (hb < 0) hb += 3600;
    *g = (uint8_t)HlsComponent(m1, m2, hue);
    *r = (uint8_t)HlsComponent(m1, m2, hr);
    *b = (uint8_t)HlsComponent(m1, m2, hb);
}

// Entry s = truncate(min(s x factor, 4095.0)).
inline void BuildSaturationTable(double factor, uint16_t* table) {
    for (int s = 0; s < kSaturationTableSize; ++s) {
        double v = s * factor;
        if (v > 4095.0) v = 4095.0;
        table[s] = (uint16_t)(int32_t)v;
    }
}

// One pixel through the HLS round trip with the saturation replaced by its
// table entry.
inline void SaturatePixel(uint8_t* p, const uint16_t* table) {
    int16_t h, s, l;
    RgbToHls(p[0], p[1], p[2], &h, &s, &l);
    HlsToRgb(h, table[s], l, &p[0], &p[1], &p[2]);
}

// Factor x 100 from the saturation histogram: the mean over the bins 5..249,
// compared with the target. 0 when those bins are empty.
inline int16_t SaturationFactorFromHistogram(const uint32_t* counts, double strength,
                                             double target) {
    uint64_t weighted = 0, total = 0;
    for (int i = 5; i <= 249; ++i) {
        weighted += (uint64_t)i * counts[i];
        total += counts[i];
    }
    if (total == 0) return 0;
    const double mean = (double)weighted / (double)total / 255.0;
    return (int16_t)(int32_t)(100.0 * (1.0 + strength * (target - mean)));
}

// The saturation table with two derived tables that take the divisions out
// of the per-pixel round trip; SaturatePixelFast gives SaturatePixel's
// results exactly.
//   m2[delta x 511 + sum]: the HLS m2 of a pixel whose largest and smallest
//     components differ by delta and add up to sum, after the saturation
//     table (it depends only on those two and on the table);
//   hueStep[(num + 255) x 256 + delta]: num x 600 / delta, truncated toward zero.
struct SaturationTables {
    uint16_t sat[kSaturationTableSize];
    int16_t m2[256 * 511];
    int16_t hueStep[511 * 256];
};

inline void BuildSaturationTables(double factor, SaturationTables* t) {
    BuildSaturationTable(factor, t->sat);
    for (int delta = 1; delta < 256; ++delta)
        for (int sum = delta; sum <= 510 - delta; ++sum) {
            const int light = sum * 8;
            int s = light <= 2048 ? delta * 4096 / sum : delta * 4096 / (512 - sum);
            if (s >= 4095) s = 4095;
            const int s2 = t->sat[s];
            t->m2[delta * 511 + sum] = static_cast<int16_t>(
                light <= 2048 ? ((s2 + 4096) * light) >> 12 : light + s2 - ((light * s2) >> 12));
        }
    for (int num = -255; num <= 255; ++num)
        for (int delta = 1; delta < 256; ++delta)
            t->hueStep[(num + 255) * 256 + delta] = static_cast<int16_t>(num * 600 / delta);
}

inline void SaturatePixelFast(uint8_t* p, const SaturationTables* t) {
    const int r = p[0], g = p[1], b = p[2];
    int mx = r > g ? r : g; if (b > mx) mx = b;
    int mn = r < g ? r : g; if (b < mn) mn = b;
    if (mx == mn) return;  // greys come back unchanged
    const int sum = mx + mn, delta = mx - mn, light = sum * 8;
    const int m2 = t->m2[delta * 511 + sum];
    if (m2 < 1) {
        p[0] = p[1] = p[2] = 0;
        return;
    }
    const int m1 = 2 * light - m2;
    int hue;
    if (r == mx)
        hue = t->hueStep[(g - b + 255) * 256 + delta];
    else if (g == mx)
        hue = t->hueStep[(b - r + 255) * 256 + delta] + 1200;
    else
        hue = t->hueStep[(r - g + 255) * 256 + delta] + 2400;
    if (hue < 0) hue += 3600;
    int hr = hue + 1200;
    if (hr > 3600) hr -= 3600;
    int hb = hr - 2400;
    if (hb < 0) hb += 3600;
    p[0] = static_cast<uint8_t>(HlsComponent(m1, m2, hr));
    p[1] = static_cast<uint8_t>(HlsComponent(m1, m2, hue));
    p[2] = static_cast<uint8_t>(HlsComponent(m1, m2, hb));
}

// SaturatePixelFast over a row of width pixels bytesPerPixel apart (3 or 4;
// a fourth byte is left alone).
inline void SaturateRow(uint8_t* row, uint32_t width, int bytesPerPixel, const SaturationTables* tables) {
    for (uint32_t x = 0; x < width; ++x, row += bytesPerPixel) SaturatePixelFast(row, tables);
}
