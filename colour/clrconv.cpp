// Conversions of single colours between the colour models.
//
// Every step writes into a destination record in place.  The model converters
// give the destination source 5 and index 0; the steps through the pixel-row
// transforms write only the model word and the components, so the destination
// keeps its source and index.
#include "clrmain.h"
#include "clrcms.h"
#include "clrpriv.h"

#include <cstdlib>
#include <cstring>

using namespace colour;

namespace {

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// MulDiv for non-negative operands: a x b / c rounded to nearest.
inline int MulDivRound(int a, int b, int c) { return int((int64_t(a) * b + c / 2) / c); }

// Starts a converter's result: model, source 5, index 0; components kept.
void Begin(ColorSpec* d, int model)
{
    // Only the model, source and index change; the components stay. That is why the converters
    // below read the source into locals before calling Begin: callers pass the destination itself
    // as the source, as in Cmyk255ToPercent(d, *d).
    d->model = int16_t(model);
    d->source = COLOR_SOURCE_USER;
    d->index = 0;
}

void SetRgb(ColorSpec* d, int r, int g, int b)
{
    Begin(d, COLOR_MODEL_RGB255);
    // Components are kept blue first: c[0] is blue, c[1] green and c[2] red, and c[3] is left
    // alone. Arguments are cut to 8 bits, so callers clamp first wherever a value can leave 0 to
    // 255.
    d->c[0] = uint8_t(b); d->c[1] = uint8_t(g); d->c[2] = uint8_t(r);
}

// Hue brought into 0 to 359 (a negative hue counts back from 360).
int NormalHue(int hue) { return ((hue % 360) + 360) % 360; }

// ---- model converters ----

void CmykPercentTo255(ColorSpec* d, const ColorSpec& s)
{
    // Percent to 0-255, rounded, with anything over 100 percent held at 255. For example, 50 gives
    // (12750 + 50) / 100 = 128, and 101 gives 258, which is held to 255.
    uint8_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = uint8_t(Min(255, MulDivRound(s.c[i], 255, 100)));
    Begin(d, COLOR_MODEL_CMYK255);
    std::memcpy(d->c, c, 4);
}

void Cmyk255ToPercent(ColorSpec* d, const ColorSpec& s)
{
    uint8_t c[4];
    // Back to percent, rounded: 128 gives (12800 + 127) / 255 = 50 and 255 gives 100. A 0-255
    // value therefore round-trips only to the nearest percent.
    for (int i = 0; i < 4; ++i) c[i] = uint8_t(MulDivRound(s.c[i], 100, 255));
    Begin(d, COLOR_MODEL_CMYK);
    std::memcpy(d->c, c, 4);
}

void RgbToCmy(ColorSpec* d, const ColorSpec& s)
{
    int r = s.c[2], g = s.c[1], b = s.c[0];
    Begin(d, COLOR_MODEL_CMY255);
    d->c[0] = uint8_t(255 - r); d->c[1] = uint8_t(255 - g); d->c[2] = uint8_t(255 - b);
}

void CmyToRgb(ColorSpec* d, const ColorSpec& s) { SetRgb(d, 255 - s.c[0], 255 - s.c[1], 255 - s.c[2]); }

// Luma in thousandths, truncated: white gives 255 and pure red gives 299 x 255 / 1000 = 76.
int RgbGray(const ColorSpec& s) { return (299 * s.c[2] + 587 * s.c[1] + 114 * s.c[0]) / 1000; }

void RgbToGray(ColorSpec* d, const ColorSpec& s)
{
    int g = RgbGray(s);
    Begin(d, COLOR_MODEL_GRAY255);
    d->c[0] = uint8_t(g);
}

void GrayToRgb(ColorSpec* d, const ColorSpec& s) { int g = s.c[0]; SetRgb(d, g, g, g); }

void GrayToBw(ColorSpec* d, const ColorSpec& s)
{
    // Only the top bit survives: gray 128 to 255 becomes 1, and 0 to 127 becomes 0.
    int v = s.c[0] >> 7;
    Begin(d, COLOR_MODEL_BW);
    SetInt32(d, v);
}

void BwToGray(ColorSpec* d, const ColorSpec& s)
{
    // Any non-zero 32-bit value counts as white.
    int v = GetInt32(s) ? 255 : 0;
    Begin(d, COLOR_MODEL_GRAY255);
    d->c[0] = uint8_t(v);
}

void BwToRgb(ColorSpec* d, const ColorSpec& s) { int v = GetInt32(s) ? 255 : 0; SetRgb(d, v, v, v); }

void HsbToGray(ColorSpec* d, const ColorSpec& s)
{
    // Gray is the brightness byte alone; hue and saturation are ignored. So full red at brightness
    // 200 gives gray 200 here, but 59 through RGB.
    int v = s.c[3];
    Begin(d, COLOR_MODEL_GRAY255);
    d->c[0] = uint8_t(v);
}

void RgbToHsb(ColorSpec* d, const ColorSpec& s)
{
    int r = s.c[2], g = s.c[1], b = s.c[0];
    int mx = Max(r, Max(g, b)), mn = Min(r, Min(g, b));
    // Saturation is the spread over the maximum, on 0-255, and brightness is the maximum itself.
    // With no spread the hue stays 0.
    int sat = mx ? (mx - mn) * 255 / mx : 0;
    int hue = 0;
    if (sat) {
        int64_t dd = mx - mn;
        // Hue is worked in 16.16 fixed point: each g term is that channel's distance from the
        // maximum over the spread. 131072 and 262144 are 2 and 4, which after the x60 become the
        // 120 and 240 degree offsets. Example: r 255, g 128, b 0 gives gG = 32639, gB = 65536, h =
        // 32897, and hue = (60h + 32768) >> 16 = 30.
        int64_t gR = (int64_t(mx - r) << 16) / dd, gG = (int64_t(mx - g) << 16) / dd, gB = (int64_t(mx - b) << 16) / dd;
        int64_t h;
        if (r == mx) h = gB - gG;
        else if (g == mx) h = gR - gB + 131072;
        else h = gG - gR + 262144;
        hue = int((60 * h + 32768) >> 16);
        // When red is the maximum and blue is above green, h is negative. The shift rounds toward
        // minus infinity, so r 255, g 0, b 128 yields -30, stored as 330.
        if (hue < 0) hue += 360;
    }
    Begin(d, COLOR_MODEL_HSB);
    // Hue takes the 16-bit word at offset 0 (bytes 0 and 1), saturation goes in c[2] and
    // brightness in c[3].
    SetInt16(d, 0, hue);
    d->c[2] = uint8_t(sat);
    d->c[3] = uint8_t(mx);
}

void HsbToRgb(ColorSpec* d, const ColorSpec& s)
{
    int hue = NormalHue(GetInt16(s, 0)), sat = s.c[2], v = s.c[3];
    if (sat == 0) { SetRgb(d, v, v, v); return; }
    int sector = (hue / 60) % 6;
    // F is the hue's place within its 60-degree sector and f is the saturation, both as fractions
    // of 65536. p, q and t are v(1 - f), v(1 - fF) and v(1 - f(1 - F)); each product is taken on
    // halved operands and shifted by 14, which gives the same 16-bit fraction. Example: hue 30,
    // sat 255, v 255 gives F = 32768, f = 65536, p = 0 and t = 128, so RGB 255, 128, 0.
    int64_t F = int64_t(hue % 60) * 65536 / 60;
    int64_t f = int64_t(sat) * 65536 / 255;
    int p = int(((65536 - f) * v + 32768) >> 16);
    int q = int(((65536 - (((f >> 1) * (F >> 1)) >> 14)) * v + 32768) >> 16);
    int t = int(((65536 - (((f >> 1) * ((65536 - F) >> 1)) >> 14)) * v + 32768) >> 16);
    switch (sector) {
    case 0: SetRgb(d, v, t, p); break;
    case 1: SetRgb(d, q, v, p); break;
    case 2: SetRgb(d, p, v, t); break;
    case 3: SetRgb(d, p, q, v); break;
    case 4: SetRgb(d, t, p, v); break;
    default: SetRgb(d, v, p, q); break;
    }
}

void RgbToHls(ColorSpec* d, const ColorSpec& s)
{
    int r = s.c[2], g = s.c[1], b = s.c[0];
    int mx = Max(r, Max(g, b)), mn = Min(r, Min(g, b));
    // Lightness is the mid-point of the extremes. Saturation divides the spread by their sum below
    // 128, and by 510 minus that sum from 128 up. Hue is in whole degrees truncated toward zero,
    // unlike RgbToHsb's rounding. Example: r 255, g 128, b 0 gives l 127, sat 255 and hue 7680 /
    // 255 = 30.
    int l = (mx + mn) / 2, sat = 0, hue = 0;
    if (mx != mn) {
        int dd = mx - mn;
        sat = l < 128 ? dd * 255 / (mx + mn) : dd * 255 / (510 - mx - mn);
        if (r == mx) hue = 60 * (g - b) / dd;
        else if (g == mx) hue = 60 * (b - r) / dd + 120;
        else hue = 60 * (r - g) / dd + 240;
        if (hue < 0) hue += 360;
    }
    Begin(d, COLOR_MODEL_HLS);
    SetInt16(d, 0, hue);
    // Lightness goes in c[2] and saturation in c[3]; HSB puts saturation in c[2].
    d->c[2] = uint8_t(l);
    d->c[3] = uint8_t(sat);
}

int HlsValue(int m1, int m2, int h)
{
    // Folds the plus and minus 120 hue offsets back into 0 to 359 once; HlsToRgb's arguments are
    // never more than 120 outside that range.
    if (h < 0) h += 360;
    else if (h >= 360) h -= 360;
    if (h < 60) return m1 + h * (m2 - m1) / 60;
    if (h < 180) return m2;
    if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
    return m1;
}

void HlsToRgb(ColorSpec* d, const ColorSpec& s)
{
    int hue = NormalHue(GetInt16(s, 0)), l = s.c[2], sat = s.c[3];
    if (sat == 0) { SetRgb(d, l, l, l); return; }
    // m2 is the upper and m1 the lower bound of the channels. Example: l 127, sat 255, hue 30
    // gives m2 = 510 x 127 / 255 = 254 and m1 = 0. That yields red 254, green 30 x 254 / 60 = 127
    // and blue 0, one step off the RGB that produced it.
    int m2 = l < 128 ? (sat + 255) * l / 255 : sat + l - sat * l / 255;
    int m1 = 2 * l - m2;
    // Clamped before SetRgb, because SetRgb only cuts values to 8 bits.
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    SetRgb(d, clamp(HlsValue(m1, m2, hue + 120)), clamp(HlsValue(m1, m2, hue)), clamp(HlsValue(m1, m2, hue - 120)));
}

// Clamps, then truncates; the callers add 0.5 first so the result rounds.
int Limit255(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

void RgbToYiq(ColorSpec* d, const ColorSpec& s)
{
    double r = s.c[2], g = s.c[1], b = s.c[0];
    int y = Limit255(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
    int i = Limit255((0.596 * r - 0.274 * g - 0.322 * b + 200) * 0.5 + 0.5);
    int q = Limit255((0.211 * r - 0.523 * g + 0.312 * b + 200) * 0.5 + 0.5);
    Begin(d, COLOR_MODEL_YIQ255);
    d->c[0] = uint8_t(y); d->c[1] = uint8_t(i); d->c[2] = uint8_t(q);
}

void YiqToRgb(ColorSpec* d, const ColorSpec& s)
{
    double y = s.c[0] + 0.5, i = 2.0 * s.c[1] - 200 + 0.5, q = 2.0 * s.c[2] - 200 + 0.5;
    SetRgb(d, Limit255(y + 0.956 * i + 0.621 * q), Limit255(y - 0.272 * i - 0.647 * q),
           Limit255(y - 1.106 * i + 1.703 * q));
}

void LabToLab255(ColorSpec* d, const ColorSpec& s)
{
    // LAB keeps a and b as signed bytes; LAB255 shifts them by 128, while L is unchanged. So a =
    // -20 (byte 236) is stored as 108.
    uint8_t l = s.c[0], a = uint8_t(s.c[1] + 128), b = uint8_t(s.c[2] + 128);
    Begin(d, COLOR_MODEL_LAB255);
    d->c[0] = l; d->c[1] = a; d->c[2] = b;
}

void Lab255ToLab(ColorSpec* d, const ColorSpec& s)
{
    uint8_t l = s.c[0], a = uint8_t(s.c[1] - 128), b = uint8_t(s.c[2] - 128);
    Begin(d, COLOR_MODEL_LAB);
    d->c[0] = l; d->c[1] = a; d->c[2] = b;
}

// ---- steps through the row transforms (one pixel) ----

using RowFn = int (*)(const CmsSettings*, uint8_t*, const uint8_t*, int, int);

// Runs a one-pixel row transform from the source's components into the
// destination's, setting only the model word.
void RowStep(ColorSpec* d, const ColorSpec& s, RowFn fn, const CmsSettings* settings, int model)
{
    // out starts from the destination's own components, so any bytes the transform does not write
    // keep their value. The source is copied into in first, so d and s may be the same record. The
    // transform's return value is not checked.
    uint8_t in[4], out[4] = {0, 0, 0, 0};
    std::memcpy(in, s.c, 4);
    std::memcpy(out, d->c, 4);
    fn(settings, out, in, 1, 1);
    std::memcpy(d->c, out, 4);
    d->model = int16_t(model);
}

// These plain steps pass no settings; ConvertWithSettings passes its own to the same transforms.
void RgbToLab255(ColorSpec* d, const ColorSpec& s) { RowStep(d, s, CmsRgbToLab, nullptr, COLOR_MODEL_LAB255); }
void Lab255ToRgb(ColorSpec* d, const ColorSpec& s) { RowStep(d, s, CmsLabToRgb, nullptr, COLOR_MODEL_RGB255); }

void RgbToLab(ColorSpec* d, const ColorSpec& s)
{
    RgbToLab255(d, s);
    Lab255ToLab(d, *d);
}

void LabToRgb(ColorSpec* d, const ColorSpec& s)
{
    LabToLab255(d, s);
    Lab255ToRgb(d, *d);
}

// XYZ is stored scaled by 100 (truncated, at most 255) so that it keeps two digits.
void LabToXyz(ColorSpec* d, const ColorSpec& s)
{
    // Only signed LAB is accepted. Any other model leaves a zeroed record, model and components
    // included, marked as user source.
    if (s.model != COLOR_MODEL_LAB) {
        std::memset(d, 0, sizeof *d);
        d->source = COLOR_SOURCE_USER;
        return;
    }
    // The L byte is scaled to 0-100, and a and b are read as signed and scaled so that 127 becomes
    // 60. The inverse CIE curve is linear below L of about 8 and below the f threshold in g. X and
    // Z take the white-point factors 0.95 and 1.0877.
    double L = s.c[0] * 100.0 / 255, a = int8_t(s.c[1]) * 60.0 / 127, b = int8_t(s.c[2]) * 60.0 / 127;
    double fy, Y;
    if (L > 7.9996247999999985) { fy = (L + 16) / 116; Y = fy * fy * fy; }
    else { Y = L / 903.3; fy = 7.787 * Y + 16.0 / 116; }
    auto g = [](double f) { return f > 0.2068927064827586 ? f * f * f : (f - 16.0 / 116) / 7.787; };
    double X = 0.95 * g(fy + a / 500), Z = 1.0877 * g(fy - b / 200);
    // Each value is stored times 100, truncated and held to 0-255. White (L byte 255, a = b = 0)
    // gives X 95, Y 100, Z 108.
    auto store = [](double v) { double x = v * 100; return uint8_t(x < 0 ? 0 : x > 255 ? 255 : int(x)); };
    Begin(d, COLOR_MODEL_XYZ);
    d->c[0] = store(X); d->c[1] = store(Y); d->c[2] = store(Z); d->c[3] = 0;
}

void Registration(ColorSpec* d)
{
    Begin(d, COLOR_MODEL_REGISTRATION);
    // All four components are 100, the full-ink value in percent.
    std::memset(d->c, 100, 4);
}

// ---- ink colours ----

// A tint above 100 would darken past black; such channels stop at 0.
void ApplyTintRgb(ColorSpec* c, int t)
{
    // Moves each of the three colour channels toward white by the tint. Channel 55 at tint 50
    // gives 255 - 50 x 200 / 100 = 155, and tint 0 gives white. Tint 200 would give -145, which is
    // held at 0. The fourth byte is untouched.
    for (int i = 0; i < 3; ++i) c->c[i] = uint8_t(Max(0, 255 - t * (255 - c->c[i]) / 100));
}

void ApplyTintCmykPercent(ColorSpec* c, int t)
{
    // Scales each percent ink by the tint and holds it at 100: ink 80 at tint 150 gives 100.
    for (int i = 0; i < 4; ++i) c->c[i] = uint8_t(Min(t * c->c[i] / 100, 100));
}

// A spot ink's stored colour (black RGB when absent).
ColorSpec SpotInkColour(int ink)
{
    ColorSpec c;
    if (!g_inks.spotInk || !g_inks.spotInk(ink, &c)) ColorSetBlack(&c);
    return c;
}

// Resolves an ink colour (models 1, 14, 21, 22) into a plain colour; false when
// nothing can be written (a user ink past the end of the user-ink palette).
bool ResolveInk(const ColorSpec& s, ColorSpec* out)
{
    switch (s.model) {
    case COLOR_MODEL_PANTONE: {
        *out = SpotInkColour(GetInt16(s, 0));
        // The ink number is the word at offset 0 and the tint is the word at offset 2, read
        // unsigned; a tint of 100 leaves the stored colour as it is. A CMYK-percent ink is tinted
        // per ink; any other stored model is tinted as RGB channels.
        int tint = uint16_t(GetInt16(s, 2));
        if (tint != 100) {
            if (out->model == COLOR_MODEL_CMYK) ApplyTintCmykPercent(out, tint);
            else ApplyTintRgb(out, tint);
        }
        return true;
    }
    case COLOR_MODEL_HEXACHROME:
        // The hook gets the ink and its tint and writes the colour itself. Without a hook, or when
        // it fails, the colour is black, and the case still succeeds.
        if (!g_inks.hexachromeInk || !g_inks.hexachromeInk(GetInt16(s, 0), uint16_t(GetInt16(s, 2)), out))
            ColorSetBlack(out);
        return true;
    case COLOR_MODEL_USERINK:
        *out = s;
        // The record carries its own colour in c[0] to c[2] and its tint in c[3]. The copy is
        // relabelled RGB255 with source 5 and index 0 and has c[3] cleared, then the source's tint
        // is applied.
        Begin(out, COLOR_MODEL_RGB255);
        out->c[3] = 0;
        ApplyTintRgb(out, s.c[3]);
        return true;
    case COLOR_MODEL_USERINK_INDEX: {
        ColorSpec entry;
        // The index names an entry of the user-ink palette. A missing hook or entry fails the
        // conversion, and this is the only ink case that can fail.
        if (!g_inks.userInk || !g_inks.userInk(uint16_t(GetInt16(s, 0)), &entry)) return false;
        entry.model = COLOR_MODEL_USERINK;
        // The entry takes the index record's tint from c[2] and then resolves as a user ink.
        entry.c[3] = s.c[2];
        return ResolveInk(entry, out);
    }
    default:
        return false;
    }
}

bool IsInk(int model)
{
    return model == COLOR_MODEL_PANTONE || model == COLOR_MODEL_HEXACHROME || model == COLOR_MODEL_USERINK ||
           model == COLOR_MODEL_USERINK_INDEX;
}

// CMYK percent 100, 100, 100, 100 on the 0-255 scale.
ColorSpec FullInkCmyk255()
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    Begin(&c, COLOR_MODEL_CMYK255);
    std::memset(c.c, 255, 4);
    return c;
}

// The path of a non-ink source to RGB255 in ColorConvert; false for a model without one.
bool ToRgb(ColorSpec* d, const ColorSpec& s)
{
    switch (s.model) {
    // No model reads as white. An RGB255 source is copied whole, keeping its source and index, and
    // Registration is resolved as all four inks full through the CMYK transform.
    case COLOR_MODEL_NONE: ColorSetWhite(d); return true;
    case COLOR_MODEL_CMYK: CmykPercentTo255(d, s); RowStep(d, *d, CmsCmykToRgb, nullptr, COLOR_MODEL_RGB255); return true;
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100: RowStep(d, s, CmsCmykToRgb, nullptr, COLOR_MODEL_RGB255); return true;
    case COLOR_MODEL_CMY255: CmyToRgb(d, s); return true;
    case COLOR_MODEL_RGB255: *d = s; return true;
    case COLOR_MODEL_HSB: HsbToRgb(d, s); return true;
    case COLOR_MODEL_HLS: HlsToRgb(d, s); return true;
    case COLOR_MODEL_BW: BwToRgb(d, s); return true;
    case COLOR_MODEL_GRAY255: GrayToRgb(d, s); return true;
    case COLOR_MODEL_YIQ255: YiqToRgb(d, s); return true;
    case COLOR_MODEL_LAB: LabToRgb(d, s); return true;
    case COLOR_MODEL_LAB255: Lab255ToRgb(d, s); return true;
    case COLOR_MODEL_REGISTRATION: {
        ColorSpec full = FullInkCmyk255();
        *d = full;
        RowStep(d, full, CmsCmykToRgb, nullptr, COLOR_MODEL_RGB255);
        return true;
    }
    default: return false;
    }
}

bool Convert(ColorSpec* d, int target, const ColorSpec& s, int depth);

// The source's path to RGB255, then the target's converter from RGB.
bool ConvertVia(ColorSpec* d, const ColorSpec& s, int depth, void (*last)(ColorSpec*, const ColorSpec&))
{
    if (!Convert(d, COLOR_MODEL_RGB255, s, depth + 1)) return false;
    last(d, *d);
    return true;
}

bool Convert(ColorSpec* d, int target, const ColorSpec& s, int depth)
{
    if (depth > 4) return false;   // ink entries resolve to plain colours; never deeper
    // An ink converted to its own model is copied unchanged. For any other target the ink is first
    // resolved into a plain colour, which then takes the usual path.
    if (IsInk(s.model)) {
        if (target == s.model) { *d = s; return true; }
        ColorSpec resolved;
        if (!ResolveInk(s, &resolved)) return false;
        return Convert(d, target, resolved, depth + 1);
    }
    switch (target) {
    case COLOR_MODEL_PANTONE: {
        // The RGB step works on a copy of the destination, and NearestPantoneInk then overwrites
        // the destination whole.
        ColorSpec rgb = *d;
        if (!Convert(&rgb, COLOR_MODEL_RGB255, s, depth + 1)) return false;
        NearestPantoneInk(d, &rgb);
        return true;
    }
    case COLOR_MODEL_CMYK:
        if (s.model == COLOR_MODEL_CMYK) { *d = s; return true; }
        // Registration maps straight to 100 percent in every ink. Other sources pass through
        // CMYK255 and are rounded back to percent.
        if (s.model == COLOR_MODEL_REGISTRATION) {
            Begin(d, COLOR_MODEL_CMYK);
            std::memset(d->c, 100, 4);
            return true;
        }
        if (!Convert(d, COLOR_MODEL_CMYK255, s, depth + 1)) return false;
        Cmyk255ToPercent(d, *d);
        return true;
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100:
        switch (s.model) {
        case COLOR_MODEL_CMYK: CmykPercentTo255(d, s); break;
        case COLOR_MODEL_CMYK255:
        case COLOR_MODEL_CMYK100: *d = s; break;
        case COLOR_MODEL_RGB255: RowStep(d, s, CmsRgbToCmyk, nullptr, target); break;
        case COLOR_MODEL_LAB: LabToLab255(d, s); RowStep(d, *d, CmsLabToCmyk, nullptr, target); break;
        case COLOR_MODEL_LAB255: RowStep(d, s, CmsLabToCmyk, nullptr, target); break;
        case COLOR_MODEL_REGISTRATION: *d = FullInkCmyk255(); break;
        default:
            if (!Convert(d, COLOR_MODEL_RGB255, s, depth + 1)) return false;
            RowStep(d, *d, CmsRgbToCmyk, nullptr, target);
            break;
        }
        // Every branch ends here, so both 0-255 CMYK models come out labelled with the target that
        // was asked for, even when the source copied was the other one.
        d->model = int16_t(target);
        return true;
    case COLOR_MODEL_CMY255:
        if (s.model == COLOR_MODEL_CMY255) { *d = s; return true; }
        return ConvertVia(d, s, depth, RgbToCmy);
    case COLOR_MODEL_RGB255:
        return ToRgb(d, s);
    case COLOR_MODEL_HSB:
        if (s.model == COLOR_MODEL_HSB) { *d = s; return true; }
        return ConvertVia(d, s, depth, RgbToHsb);
    case COLOR_MODEL_HLS:
        if (s.model == COLOR_MODEL_HLS) { *d = s; return true; }
        return ConvertVia(d, s, depth, RgbToHls);
    case COLOR_MODEL_BW:
        if (s.model == COLOR_MODEL_BW) { *d = s; return true; }
        if (s.model == COLOR_MODEL_GRAY255) { GrayToBw(d, s); return true; }
        // HSB reaches BW through its brightness alone, as in the GRAY255 case below: brightness
        // 128 gives 1.
        if (s.model == COLOR_MODEL_HSB) { HsbToGray(d, s); GrayToBw(d, *d); return true; }
        if (!ConvertVia(d, s, depth, RgbToGray)) return false;
        GrayToBw(d, *d);
        return true;
    case COLOR_MODEL_GRAY255:
        if (s.model == COLOR_MODEL_GRAY255) { *d = s; return true; }
        if (s.model == COLOR_MODEL_BW) { BwToGray(d, s); return true; }
        if (s.model == COLOR_MODEL_HSB) { HsbToGray(d, s); return true; }
        return ConvertVia(d, s, depth, RgbToGray);
    case COLOR_MODEL_YIQ255:
        if (s.model == COLOR_MODEL_YIQ255) { *d = s; return true; }
        return ConvertVia(d, s, depth, RgbToYiq);
    case COLOR_MODEL_LAB:
        switch (s.model) {
        case COLOR_MODEL_LAB: *d = s; return true;
        case COLOR_MODEL_LAB255: Lab255ToLab(d, s); return true;
        case COLOR_MODEL_CMYK:
            CmykPercentTo255(d, s);
            RowStep(d, *d, CmsCmykToLab, nullptr, COLOR_MODEL_LAB255);
            Lab255ToLab(d, *d);
            return true;
        case COLOR_MODEL_CMYK255:
        case COLOR_MODEL_CMYK100:
            RowStep(d, s, CmsCmykToLab, nullptr, COLOR_MODEL_LAB255);
            Lab255ToLab(d, *d);
            return true;
        default:
            return ConvertVia(d, s, depth, RgbToLab);
        }
    case COLOR_MODEL_LAB255:
        switch (s.model) {
        case COLOR_MODEL_LAB255: *d = s; return true;
        case COLOR_MODEL_LAB: LabToLab255(d, s); return true;
        case COLOR_MODEL_CMYK:
            CmykPercentTo255(d, s);
            RowStep(d, *d, CmsCmykToLab, nullptr, COLOR_MODEL_LAB255);
            return true;
        case COLOR_MODEL_CMYK255:
        case COLOR_MODEL_CMYK100:
            RowStep(d, s, CmsCmykToLab, nullptr, COLOR_MODEL_LAB255);
            return true;
        default:
            return ConvertVia(d, s, depth, RgbToLab255);
        }
    case COLOR_MODEL_XYZ:
        if (s.model == COLOR_MODEL_XYZ) { *d = s; return true; }
        if (s.model == COLOR_MODEL_LAB) { LabToXyz(d, s); return true; }
        if (!Convert(d, COLOR_MODEL_LAB, s, depth + 1)) return false;
        LabToXyz(d, *d);
        return true;
    case COLOR_MODEL_REGISTRATION:
        Registration(d);
        return true;
    default:
        return false;   // 0, 10, 14 to 17, 21, 22 and above: nothing to write
    }
}

// ---- conversion through settings ----

const CmsSettings* g_monitorSettings = nullptr;

int ConvertWithSettings(ColorSpec* d, const CmsSettings* settings, int target, const ColorSpec& s, int depth)
{
    // A source already in the target model, or a CMYK-percent source for either printer CMYK
    // target, is copied whole with its source and index.
    if (s.model == target ||
        (s.model == COLOR_MODEL_CMYK && (target == COLOR_TARGET_PRINTER_CMYK || target == COLOR_TARGET_PRINTER_CMYK2))) {
        *d = s;
        return 1;
    }
    if (IsInk(s.model)) {
        ColorSpec resolved;
        // Inks resolve as in Convert, and the depth check stops the recursion after four
        // resolutions.
        if (depth > 4 || !ResolveInk(s, &resolved)) return 0;
        return ConvertWithSettings(d, settings, target, resolved, depth + 1);
    }

    ColorSpec work = s;         // the RGB255 working colour
    bool cmykDisplay = false;   // the destination already holds the display colour of a CMYK source
    ColorSpec cmyk;
    bool isCmyk = false;
    switch (s.model) {
    case COLOR_MODEL_CMYK:
        if (target == COLOR_MODEL_CMYK255 || target == COLOR_MODEL_CMYK100) {
            CmykPercentTo255(d, s);
            d->model = int16_t(target);
            return 1;
        }
        // Every CMYK source is brought to the 0-255 scale in cmyk, which is the input of the CMYK
        // transforms below.
        CmykPercentTo255(&cmyk, s);
        isCmyk = true;
        break;
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100:
        cmyk = s;
        isCmyk = true;
        break;
    case COLOR_MODEL_CMY255: CmyToRgb(&work, s); break;
    case COLOR_MODEL_HSB: HsbToRgb(&work, s); break;
    case COLOR_MODEL_HLS: HlsToRgb(&work, s); break;
    case COLOR_MODEL_BW: BwToRgb(&work, s); break;
    case COLOR_MODEL_GRAY255: GrayToRgb(&work, s); break;
    case COLOR_MODEL_YIQ255: YiqToRgb(&work, s); break;
    case COLOR_MODEL_RGB255: break;
    case COLOR_MODEL_LAB:
        if (target == COLOR_MODEL_LAB255) { LabToLab255(d, s); return 1; }
        LabToRgb(&work, s);
        break;
    case COLOR_MODEL_LAB255:
        if (target == COLOR_MODEL_LAB) { Lab255ToLab(d, s); return 1; }
        Lab255ToRgb(&work, s);
        break;
    case COLOR_MODEL_REGISTRATION:
        if (target == COLOR_TARGET_PRINTER_CMYK || target == COLOR_TARGET_PRINTER_CMYK2) { *d = s; return 1; }
        // All four inks full, handled as a CMYK source.
        cmyk = FullInkCmyk255();
        isCmyk = true;
        break;
    default:
        return 0;
    }
    if (isCmyk) {
        switch (target) {
        // CMYK and Lab targets are served from the CMYK values directly; only the remaining
        // targets go through RGB.
        case COLOR_MODEL_CMYK: Cmyk255ToPercent(d, cmyk); return 1;
        case COLOR_MODEL_CMYK255:
        case COLOR_MODEL_CMYK100:
            std::memcpy(d->c, cmyk.c, 4);
            Begin(d, target);
            return 1;
        case COLOR_MODEL_LAB:
            RowStep(d, cmyk, CmsCmykToLab, settings, COLOR_MODEL_LAB255);
            Lab255ToLab(d, *d);
            return 1;
        case COLOR_MODEL_LAB255:
            RowStep(d, cmyk, CmsCmykToLab, settings, COLOR_MODEL_LAB255);
            return 1;
        case COLOR_TARGET_DISPLAY_RGB:
            // The display colour is written into the destination now; its model word is left as it
            // was until the second stage sets RGB255. The flag makes that stage skip the RGB
            // monitor step.
            RowStep(d, cmyk, CmsCmykToMonitor, settings, d->model);
            cmykDisplay = true;
            break;
        default:
            RowStep(&work, cmyk, CmsCmykToRgb, settings, COLOR_MODEL_RGB255);
            break;
        }
    }

    // Sets the model to 0 and gives the destination source 5 and index 0. The components stay, so
    // the display colour of a CMYK source survives. Each case below sets the model again, except
    // printer RGB, which leaves it at 0.
    Begin(d, 0);
    switch (target) {
    case COLOR_MODEL_CMYK:
    case COLOR_TARGET_PRINTER_CMYK:
    case COLOR_TARGET_PRINTER_CMYK2:
        // Both printer CMYK targets and CMYK percent go through CMYK255 and are rounded to
        // percent. Only the second printer target uses the printer-CMYK transform.
        RowStep(d, work, target == COLOR_TARGET_PRINTER_CMYK2 ? CmsRgbToRgbPrinterCmyk : CmsRgbToCmyk, settings,
                COLOR_MODEL_CMYK255);
        Cmyk255ToPercent(d, *d);
        break;
    case COLOR_MODEL_CMYK255:
    case COLOR_MODEL_CMYK100: RowStep(d, work, CmsRgbToCmyk, settings, target); break;
    case COLOR_MODEL_CMY255: RgbToCmy(d, work); break;
    // Only the components are copied, so the result keeps source 5 and index 0 from Begin. When
    // the source is already RGB255, the first check copies the whole record instead.
    case COLOR_MODEL_RGB255: std::memcpy(d->c, work.c, 4); d->model = COLOR_MODEL_RGB255; break;
    case COLOR_MODEL_HSB: RgbToHsb(d, work); break;
    case COLOR_MODEL_HLS: RgbToHls(d, work); break;
    case COLOR_MODEL_BW: RgbToGray(d, work); GrayToBw(d, *d); break;
    case COLOR_MODEL_GRAY255: RgbToGray(d, work); break;
    case COLOR_MODEL_YIQ255: RgbToYiq(d, work); break;
    case COLOR_MODEL_LAB: RgbToLab(d, work); break;
    case COLOR_MODEL_LAB255: RgbToLab255(d, work); break;
    case COLOR_MODEL_REGISTRATION: Registration(d); break;
    case COLOR_TARGET_PRINTER_RGB: RowStep(d, work, CmsRgbToRgbPrinter, settings, 0); break;
    case COLOR_TARGET_DISPLAY_RGB:
        // A CMYK source holds its display colour already.
        if (!cmykDisplay) {
            RowFn display = CmsRgbToMonitor;
            // With printer simulation 1 in the settings, the display shows the printer's
            // rendition; which transform is used depends on whether the printer is CMYK.
            if (settings && settings->printerSim == 1)
                display = CmsPrinterIsCmyk() ? CmsRgbToMonitorCmykPrinter : CmsRgbToMonitorRgbPrinter;
            RowStep(d, work, display, settings, COLOR_MODEL_RGB255);
        }
        d->model = COLOR_MODEL_RGB255;
        break;
    default:
        return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

void ColorSetMonitorSettings(const CmsSettings* settings)
{
    // The pointer is kept as given, not copied. NearestPantoneInk converts its non-RGB spot inks
    // with it.
    g_monitorSettings = settings;
}

const CmsSettings* ColorGetMonitorSettings(void)
{
    return g_monitorSettings;
}

int ColorConvert(ColorSpec* out, int targetModel, const ColorSpec* in)
{
    if (!out || !in) return 0;
    // Works on copies and writes out only on success, so a failed conversion leaves *out as it
    // was, and in and out may be the same record. d starts from *out, so the steps that keep
    // source and index keep out's.
    ColorSpec s = *in, d = *out;
    if (!Convert(&d, targetModel, s, 0)) return 0;
    *out = d;
    return 1;
}

int ColorConvertWithSettings(ColorSpec* out, const CmsSettings* settings, int targetModel, const ColorSpec* in)
{
    if (!out || !in) return 0;
    // Only the source is copied, so in and out may alias. out is written in place, and a 0 from
    // the second stage comes after Begin has already cleared its model.
    ColorSpec s = *in;
    return ConvertWithSettings(out, settings, targetModel, s, 0);
}

void NearestPantoneInk(ColorSpec* out, const ColorSpec* rgb)
{
    if (!out || !rgb) return;
    const int b = rgb->c[0], g = rgb->c[1], r = rgb->c[2];
    // 765 is the largest possible distance (three channels of 255), and only a strictly smaller
    // distance replaces the best. So ties keep the lowest ink number, and ink 1 is kept when no
    // ink comes closer.
    int best = 765, bestInk = 1;
    for (int ink = 1; ink <= 999; ++ink) {
        ColorSpec c = SpotInkColour(ink);
        // Inks stored in another model are compared through their RGB under the monitor settings,
        // and are skipped when that conversion fails. Inks without a stored colour come back black
        // and compete as black.
        if (c.model != COLOR_MODEL_RGB255) {
            ColorSpec conv = c;
            if (!ColorConvertWithSettings(&conv, g_monitorSettings, COLOR_MODEL_RGB255, &c)) continue;
            c = conv;
        }
        // The distance is the sum of the channel differences: red 200, green 100, blue 0 against
        // an ink of 190, 120, 5 scores 10 + 20 + 5 = 35.
        int dist = uint16_t(std::abs(c.c[0] - b) + std::abs(c.c[1] - g) + std::abs(c.c[2] - r));
        if (dist < best) { best = dist; bestInk = ink; }
    }
    // The result is a fresh Pantone spot record, with the found ink at offset 0 and full tint 100
    // at offset 2.
    std::memset(out, 0, sizeof *out);
    out->model = COLOR_MODEL_PANTONE;
    out->source = COLOR_SOURCE_PANTONE_SPOT;
    SetInt16(out, 0, bestInk);
    SetInt16(out, 2, 100);
}

}  // extern "C"
