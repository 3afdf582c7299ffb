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

// SaturatePixel over a row of width pixels bytesPerPixel apart (3 or 4; a
// fourth byte is left alone).
inline void SaturateRow(uint8_t* row, uint32_t width, int bytesPerPixel, const uint16_t* table) {
    for (uint32_t x = 0; x < width; ++x, row += bytesPerPixel) SaturatePixel(row, table);
}
