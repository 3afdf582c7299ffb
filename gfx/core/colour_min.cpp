// The least colour conversion the engine needs (stand-in for the colour library).
#include "colour_min.h"

#include <cstring>

namespace {

// Channels in 0..255 as plain ints.
struct Rgb { int r, g, b; };

int32_t Word(const ColorSpec& c)
{
    // Packs the four bytes with c[0] lowest, whatever the host byte order; used only to ask
    // whether any byte is nonzero. Example: c = {0,0,1,0} gives 0x00010000, so black-and-white
    // reads it as white.
    uint32_t v = uint32_t(c.c[0]) | uint32_t(c.c[1]) << 8 | uint32_t(c.c[2]) << 16 | uint32_t(c.c[3]) << 24;
    return static_cast<int32_t>(v);
}

int Min3(int a, int b, int c) { int m = a < b ? a : b; return m < c ? m : c; }

Rgb CmykToRgb(int c, int m, int y, int k)
{
    // Each channel is 255 minus the colour plus black, clamped: c = 100, k = 200 gives 300,
    // clamped to 255, so red 0. Both CMYK models are read by this same 0..255 rule.
    auto ch = [](int v) { return 255 - (v > 255 ? 255 : v); };
    return Rgb{ch(c + k), ch(m + k), ch(y + k)};
}

// Integer weights summing to 1000, truncated, so white stays 255 and black 0.
int RgbToGray(const Rgb& p) { return (299 * p.r + 587 * p.g + 114 * p.b) / 1000; }

void HsbToRgb(int hue, int s, int v, Rgb* out)
{
    if (s == 0) { *out = Rgb{v, v, v}; return; }
    // Sector of the hue circle wrapped into 0..5; F is the position inside the sector and f the
    // saturation, both as fractions of 65536.
    int sector = ((hue / 60) % 6 + 6) % 6;
    long long F = (long long)(((hue % 60) + 60) % 60) * 65536 / 60;
    long long f = (long long)s * 65536 / 255;
    int p = (int)(((65536 - f) * v + 32768) >> 16);
    // Both factors are halved before multiplying so the product stays in range, and >> 14 restores
    // the 1/65536 scale; + 32768 rounds. Example: hue 90, s 255, v 200 gives sector 1, F = f/2
    // scale 32768, q = 100, so the result is (100, 200, 0).
    int q = (int)(((65536 - (((f >> 1) * (F >> 1)) >> 14)) * v + 32768) >> 16);
    int t = (int)(((65536 - (((f >> 1) * ((65536 - F) >> 1)) >> 14)) * v + 32768) >> 16);
    switch (sector) {
    case 0: *out = Rgb{v, t, p}; break;
    case 1: *out = Rgb{q, v, p}; break;
    case 2: *out = Rgb{p, v, t}; break;
    case 3: *out = Rgb{p, q, v}; break;
    case 4: *out = Rgb{t, p, v}; break;
    default: *out = Rgb{v, p, q}; break;
    }
}

// Any handled source to RGB; false for a model this module does not know.
bool ToRgb(const ColorSpec& in, Rgb* out)
{
    switch (in.model) {
    case 0: *out = Rgb{255, 255, 255}; return true;                 // never set: white
    // RGB255 stores blue in c[0] and red in c[2], as ColorMakeRGB does.
    case COLOR_MODEL_RGB255: *out = Rgb{in.c[2], in.c[1], in.c[0]}; return true;
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100: *out = CmykToRgb(in.c[0], in.c[1], in.c[2], in.c[3]); return true;
    case COLOR_MODEL_GRAY255: *out = Rgb{in.c[0], in.c[0], in.c[0]}; return true;
    case COLOR_MODEL_BW: { int v = Word(in) ? 255 : 0; *out = Rgb{v, v, v}; return true; }
    case COLOR_MODEL_LAB255: *out = Rgb{in.c[2], in.c[1], in.c[0]}; return true;  // rows copied unchanged
    case COLOR_MODEL_HSB: {
        int16_t hue;
        std::memcpy(&hue, in.c, 2);
        HsbToRgb(hue, in.c[2], in.c[3], out);
        return true;
    }
    default: return false;
    }
}

}  // namespace

extern "C" void ColorConvert(ColorSpec* out, int targetModel, const ColorSpec* in)
{
    if (!out || !in) return;
    // in is copied first because out may be the same record.
    ColorSpec src = *in;
    ColorSpec r;
    std::memset(&r, 0, sizeof r);
    r.model = static_cast<int16_t>(targetModel);
    r.source = 5;
    // Same model: the components are kept as given, but source is forced to 5 and index to 0.
    if (src.model == targetModel) {
        r = src;
        r.source = 5;
        r.index = 0;
        *out = r;
        return;
    }
    // A few direct paths that keep the value exactly.
    if (targetModel == COLOR_MODEL_GRAY255 && src.model == COLOR_MODEL_BW) {
        // Any nonzero byte in the black-and-white record counts as white.
        r.c[0] = Word(src) ? 255 : 0;
        *out = r;
        return;
    }
    if (targetModel == COLOR_MODEL_GRAY255 && src.model == COLOR_MODEL_HSB) {
        // Grey from HSB is the brightness byte, not the weighted sum used on the RGB path.
        r.c[0] = src.c[3];
        *out = r;
        return;
    }
    if ((targetModel == COLOR_MODEL_CMYK255 || targetModel == COLOR_MODEL_CMYK100) &&
        (src.model == COLOR_MODEL_CMYK255 || src.model == COLOR_MODEL_CMYK100)) {
        // Between the two CMYK models the bytes are copied unchanged.
        std::memcpy(r.c, src.c, 4);
        *out = r;
        return;
    }
    if (targetModel == COLOR_MODEL_BW && src.model == COLOR_MODEL_GRAY255) {
        // Grey 128 and above becomes 1, below becomes 0.
        r.c[0] = src.c[0] >> 7;
        *out = r;
        return;
    }
    Rgb p;
    // An unknown source model returns here with out unwritten.
    if (!ToRgb(src, &p)) return;
    switch (targetModel) {
    case COLOR_MODEL_RGB255:
        r.c[0] = (uint8_t)p.b; r.c[1] = (uint8_t)p.g; r.c[2] = (uint8_t)p.r;
        break;
    case COLOR_MODEL_GRAY255:
        r.c[0] = (uint8_t)RgbToGray(p);
        break;
    case COLOR_MODEL_BW:
        // Black-and-white output is 0 or 1 in c[0], by the same 128 threshold.
        r.c[0] = (uint8_t)(RgbToGray(p) >> 7);
        break;
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100: {
        int c = 255 - p.r, m = 255 - p.g, y = 255 - p.b;
        // Grey component removed into black: RGB (255,128,0) gives c 0, m 127, y 255, k 0.
        int k = Min3(c, m, y);
        r.c[0] = (uint8_t)(c - k); r.c[1] = (uint8_t)(m - k); r.c[2] = (uint8_t)(y - k); r.c[3] = (uint8_t)k;
        break;
    }
    case COLOR_MODEL_LAB255:
        r.c[0] = (uint8_t)p.b; r.c[1] = (uint8_t)p.g; r.c[2] = (uint8_t)p.r;
        break;
    case COLOR_MODEL_HSB: {
        int mx = p.r > p.g ? (p.r > p.b ? p.r : p.b) : (p.g > p.b ? p.g : p.b);
        int mn = Min3(p.r, p.g, p.b);
        // Saturation scaled to 0..255 against the maximum, which becomes brightness; black gives
        // saturation 0 and hue 0.
        int s = mx ? (mx - mn) * 255 / mx : 0;
        int hue = 0;
        if (s) {
            int d = mx - mn;
            long long gR = ((long long)(mx - p.r) << 16) / d;
            long long gG = ((long long)(mx - p.g) << 16) / d;
            long long gB = ((long long)(mx - p.b) << 16) / d;
            long long h;
            // Fractions in 1/65536; 131072 and 262144 are sector offsets 2 and 4. Pure blue
            // (0,0,255) gives h = 262144, so hue (60 * 262144 + 32768) >> 16 = 240.
            if (p.r == mx) h = gB - gG;
            else if (p.g == mx) h = gR - gB + 131072;
            else h = gG - gR + 262144;
            hue = (int)((60 * h + 32768) >> 16);
            if (hue < 0) hue += 360;
        }
        int16_t h16 = (int16_t)hue;
        std::memcpy(r.c, &h16, 2);
        r.c[2] = (uint8_t)s;
        r.c[3] = (uint8_t)mx;
        break;
    }
    default:
        // Out stays unwritten, as for an unknown source.
        return;   // not a target this module produces
    }
    *out = r;
}

extern "C" ColorSpec ColorMakeRGB(int red, int green, int blue)
{
    ColorSpec c;
    // The whole record is zeroed first so index and unused bytes are 0; each value is truncated to
    // 8 bits, so 256 becomes 0.
    std::memset(&c, 0, sizeof c);
    c.model = COLOR_MODEL_RGB255;
    c.source = 5;
    c.c[0] = (uint8_t)blue; c.c[1] = (uint8_t)green; c.c[2] = (uint8_t)red;
    return c;
}

extern "C" ColorSpec ColorMakeGrey(int grey)
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    c.model = COLOR_MODEL_GRAY255;
    c.source = 5;
    c.c[0] = (uint8_t)grey;
    return c;
}

extern "C" ColorSpec ColorMakeCMYK(int cy, int m, int y, int k)
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    c.model = COLOR_MODEL_CMYK255;
    c.source = 5;
    c.c[0] = (uint8_t)cy; c.c[1] = (uint8_t)m; c.c[2] = (uint8_t)y; c.c[3] = (uint8_t)k;
    return c;
}
