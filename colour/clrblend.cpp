// Blend steps (direct, through hue, custom stops) and the ordered-dither pattern brushes that
// show colours a palette display cannot hold.
#include "clrblend.h"
#include "clrpriv.h"
#include "clrscreen.h"

#include <cstring>
#include <initializer_list>

namespace {

// Masks the red, green and blue bytes of a COLORREF, stripping flag bits held in the high byte.
const COLORREF kWhite = 0x00FFFFFF;

COLORREF Flag(int paletteFlag)
{
    return paletteFlag ? BLEND_PALETTE_FLAG : 0;
}

// In a COLORREF, shift 0 is red, 8 green and 16 blue.
int Channel(COLORREF c, int shift)
{
    return int((c >> shift) & 0xFF);
}

// a + (b - a) x h / n, truncating toward zero, below 0 taken as 0, low byte kept.
int Step(int a, int b, int h, int n)
{
    // With a = 200, b = 100, h = 1 and n = 3 this gives 200 + (-100 / 3) = 167.
    int v = a + (b - a) * h / n;
    if (v < 0) v = 0;
    return v & 0xFF;
}

// Each of the three channels is stepped on its own; the high bytes of a and b are dropped and only
// `flag` is put back.
COLORREF StepRef(COLORREF a, COLORREF b, int h, int n, COLORREF flag)
{
    COLORREF out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= COLORREF(Step(Channel(a, shift), Channel(b, shift), h, n)) << shift;
    return out | flag;
}

// Calls f(position, h, n) for the colours between the two ends: position 1 to count - 2 lies at
// h / n of the way.  Without a midpoint the steps are even; with one, the halfway colour lands at
// position g and each half is stepped on its own.
template <class F>
void ForEachBetween(int count, int midpointOn, int midpoint, F f)
{
    if (count <= 2) return;
    // Any midpointOn other than 1, or a midpoint of exactly 50, gives even steps: count 5 puts
    // positions 1 to 3 at 1/4, 2/4 and 3/4.
    const int m = midpointOn == 1 ? midpoint : 50;
    if (m == 50) {
        for (int h = 1; h <= count - 2; ++h) f(h, h, count - 1);
        return;
    }
    // With count 10 and midpoint 25, g = 11 x 25 / 100 = 2, so positions 1 and 2 sit at 1/4 and
    // 2/4, making position 2 the halfway colour. Then r = 7 and positions 3 to 8 take 8/14 to
    // 13/14.
    int g = int(int64_t(count + 1) * m / 100);
    // Clamping g to 1 through count - 2 keeps the halfway colour off both ends; with count 3 it
    // sits at position 1 and the second loop runs no times.
    if (g >= count - 1) g = count - 2;
    if (g <= 0) g = 1;
    for (int h = 1; h <= g; ++h) f(h, h, 2 * g);
    const int r = count - g - 1;
    for (int h = r + 1; h <= 2 * r - 1; ++h) f(g + h - r, h, 2 * r);
}

struct Hsb {
    int hue, sat, bri;
};

Hsb ToHsb(const ColorSpec* c)
{
    // An unconvertible colour reads as hue 0, black.
    ColorSpec hsb = ColorMakeRGB(0, 0, 0);
    hsb.model = COLOR_MODEL_HSB;
    ColorConvertInContext(nullptr, &hsb, COLOR_MODEL_HSB, c);
    // The hue is the 16-bit value at component 0, while saturation and brightness are components 2
    // and 3. The conversion's result is not checked, so a failed conversion leaves the black
    // record built above.
    return Hsb{colour::GetInt16(hsb, 0), hsb.c[2], hsb.c[3]};
}

COLORREF HsbRef(int hue, int sat, int bri, int paletteFlag)
{
    ColorSpec c = ColorMakeRGB(0, 0, 0);
    c.model = COLOR_MODEL_HSB;
    colour::SetInt16(&c, 0, hue);
    c.c[2] = uint8_t(sat);
    c.c[3] = uint8_t(bri);
    // The palette flag is handed to the conversion, so hue-blend words carry whatever it adds.
    return ColorToColorRef(nullptr, &c, paletteFlag);
}

int StopCount(const BlendSpec* spec)
{
    // Clamped to 2 through 101, so even a stop count of 0 uses stops 0 and 1 as start and end.
    int n = spec->stopCount;
    if (n < BLEND_MIN_STOPS) n = BLEND_MIN_STOPS;
    if (n > BLEND_MAX_STOPS) n = BLEND_MAX_STOPS;
    return n;
}

int Position(const BlendStop& stop)
{
    // Positions above 100 count as 100.
    return stop.position > 100 ? 100 : int(stop.position);
}

// The custom blend: the stops laid out over k x 100 + 1 work entries by their positions, then
// sampled at `count` even places.
int BlendCustom(int paletteFlag, const BlendSpec* spec, int count, COLORREF* out, HeapBlock* given)
{
    // k work entries per percent of position: counts 2 to 101 give k = 1 and 101 entries, while
    // count 102 gives k = 2 and 201 entries.
    const int k = (count + 98) / 100;
    const uint32_t entries = uint32_t(k) * 100 + 1;
    // BlendWorkBytes gives 400 bytes per k plus 12, which covers the 100k + 1 four-byte entries.
    const uint32_t bytes = BlendWorkBytes(count);
    HeapBlock* own = nullptr;
    HeapBlock* work = given;
    // The caller's block is used only when it is large enough; otherwise a block of its own is
    // made and freed before returning.
    if (!work || work->size < bytes) {
        own = HeapBlockAlloc(bytes);
        if (!own) return 0;
        work = own;
    }
    COLORREF* w = static_cast<COLORREF*>(HeapBlockLock(work));
    // Entries that no span reaches stay 0, black without the palette flag.
    std::memset(w, 0, size_t(entries) * sizeof *w);
    const COLORREF flag = Flag(paletteFlag);
    const int n = StopCount(spec);
    int64_t at = 0;
    // Writes past the last entry are dropped, but `at` still advances, so later spans and the
    // final stop are placed from where the walk would have been.
    auto put = [&](COLORREF v) {
        if (at < int64_t(entries)) w[at] = v;
        ++at;
    };
    for (int i = 0; i + 1 < n; ++i) {
        const COLORREF c = ColorToColorRef(nullptr, &spec->stops[i].color, paletteFlag);
        const COLORREF b = ColorToColorRef(nullptr, &spec->stops[i + 1].color, paletteFlag);
        const int diff = Position(spec->stops[i + 1]) - Position(spec->stops[i]);
        // A 1-percent span takes k copies of its own stop colour, with no step toward the next
        // stop.
        if (diff == 1) {
            for (int j = 0; j < k; ++j) put(c | flag);
        } else if (diff > 1) {
            // Wider spans run from c toward b without reaching b, which the next span starts on.
            // With k = 1 and stops at 0, 50 and 100, entries 0 to 49 step over the first span and
            // 50 to 99 over the second.
            const int steps = k * diff;
            for (int j = 0; j < steps; ++j) put(StepRef(c, b, j, steps, flag));
        } else if (diff < 0) {
            // Back by as many entries as that span of positions took going forward.
            at += int64_t(k) * diff;
            if (at < 0) at = 0;
        }
    }
    // The last stop's colour goes where the walk ended, held to the last entry.
    if (at > int64_t(entries) - 1) at = int64_t(entries) - 1;
    w[at] = ColorToColorRef(nullptr, &spec->stops[n - 1].color, paletteFlag) | flag;
    // Colour j samples entry j x k x 100 / count: count 5 with k = 1 reads entries 0, 20, 40 and
    // 60.
    for (int j = 0; j + 1 < count; ++j) out[j] = w[int64_t(j) * k * 100 / count];
    // The last colour always reads the final entry, 100k.
    out[count - 1] = w[int64_t(k) * 100];
    HeapBlockUnlock(work);
    if (own) HeapBlockFree(own);
    return 1;
}

// A plain CMYK-percent record (model 2, source 5, index 0).
ColorSpec CmykPercent(int c, int m, int y, int k)
{
    ColorSpec out = ColorMakeCMYK(c, m, y, k);
    out.model = COLOR_MODEL_CMYK;
    return out;
}

// On failure *block is left null.
bool Alloc(HeapBlock** block, uint32_t bytes)
{
    *block = HeapBlockAlloc(bytes);
    return *block != nullptr;
}

int BlendModel(const BlendSpec* spec)
{
    // A GRAY255 first stop takes the last stop's model instead, and PANTONE or Hexachrome inks
    // fall back to RGB255.
    int model = spec->stops[0].color.model;
    if (model == COLOR_MODEL_GRAY255) model = spec->stops[StopCount(spec) - 1].color.model;
    if (model == COLOR_MODEL_PANTONE || model == COLOR_MODEL_HEXACHROME) model = COLOR_MODEL_RGB255;
    return model;
}

// Largest L with L x L x L <= v.
int CubeRoot(int v)
{
    int l = 0;
    while ((l + 1) * (l + 1) * (l + 1) <= v) ++l;
    return l;
}

// The threshold count of a channel value v on N levels: how many of the 64 matrix cells take
// the level above lo.
int Thresholds(int v, int levels, int* lo)
{
    const int top = levels - 1;
    *lo = v * top / 255;
    // At the top level there is no level above, so no cell moves up; v = 255 lands here.
    if (*lo == top) return 0;
    const int below = *lo * 255 / top, above = (*lo + 1) * 255 / top;
    return ((v - below) * 64) / (above - below);
}

}  // namespace

extern "C" {

// Used as the pattern's pixel values, so a pixel whose value is t takes colour-table entry t.
// Entries below the threshold count hold the upper level, so that count of cells in the pattern
// shows it.
const uint8_t kBrushDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},   {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

int BlendStepCount(const BlendSpec* spec, int count)
{
    if (!spec) return 0;
    // A spec asking for a negative count returns it unchanged, which callers then refuse as below
    // 1.
    return spec->steps ? spec->steps : count;
}

uint32_t BlendWorkBytes(int steps)
{
    if (steps < 1) steps = 1;
    // 250 steps give k = 3 and 1212 bytes, room for the 301 entries of 4 bytes.
    return uint32_t((steps + 98) / 100) * 400 + 12;
}

void BlendDirect(int paletteFlag, const ColorSpec* start, const ColorSpec* end, int count, int midpointOn,
                 int midpoint, COLORREF* out)
{
    if (count < 1) return;
    const COLORREF flag = Flag(paletteFlag);
    // The two ends are converted once; every middle colour is stepped between these two words.
    const COLORREF d = ColorToColorRef(nullptr, start, paletteFlag);
    const COLORREF e = ColorToColorRef(nullptr, end, paletteFlag);
    // The ends are the converted colours exactly, and only the middle colours are stepped.
    out[0] = d | flag;
    if (count == 1) return;
    out[count - 1] = e | flag;
    ForEachBetween(count, midpointOn, midpoint, [&](int at, int h, int n) { out[at] = StepRef(d, e, h, n, flag); });
}

void BlendHue(int paletteFlag, const ColorSpec* start, const ColorSpec* end, int count, int midpointOn,
              int midpoint, int kind, COLORREF* out)
{
    if (count < 1) return;
    Hsb a = ToHsb(start), b = ToHsb(end);
    // Equal hues still travel almost the whole way round: increasing raises the end by 359 and
    // decreasing raises the start by 359.
    if (a.hue == b.hue) {
        if (kind == BLEND_HUE_INCREASING) b.hue += 359;
        else a.hue += 359;
    } else if (kind == BLEND_HUE_DECREASING) {
        // Decreasing raises a start below the end by 360, so hue falls from start to end. Start 30
        // and end 300 step from 390 down to 300, and the wrap below takes values of 360 and above
        // back into range.
        if (a.hue < b.hue) a.hue += 360;
    } else if (b.hue < a.hue) {
        // Any other kind takes the increasing path: start 300 and end 30 step from 300 up to 390.
        b.hue += 360;
    }
    out[0] = HsbRef(a.hue, a.sat, a.bri, paletteFlag);
    if (count == 1) return;
    out[count - 1] = HsbRef(b.hue, b.sat, b.bri, paletteFlag);
    ForEachBetween(count, midpointOn, midpoint, [&](int at, int h, int n) {
        int hue = a.hue + (b.hue - a.hue) * h / n;
        if (hue >= 360) hue -= 360;
        int sat = a.sat + (b.sat - a.sat) * h / n;
        int bri = a.bri + (b.bri - a.bri) * h / n;
        out[at] = HsbRef(hue, sat < 0 ? 0 : sat, bri < 0 ? 0 : bri, paletteFlag);
    });
}

int BlendFill(int paletteFlag, const BlendSpec* spec, int count, COLORREF* out, HeapBlock* work)
{
    // BlendStepCount refuses a null spec with 0, before the spec is read.
    const int steps = BlendStepCount(spec, count);
    if (steps < 1 || !out) return 0;
    const int n = StopCount(spec);
    const ColorSpec* start = &spec->stops[0].color;
    const ColorSpec* end = &spec->stops[n - 1].color;
    // A single colour is the start stop's colour, whatever the kind.
    if (steps == 1) {
        out[0] = ColorToColorRef(nullptr, start, paletteFlag) | Flag(paletteFlag);
        return 1;
    }
    switch (spec->kind) {
    case BLEND_HUE_DECREASING:
    case BLEND_HUE_INCREASING:
        BlendHue(paletteFlag, start, end, steps, spec->midpointOn, spec->midpoint, spec->kind, out);
        return 1;
    case BLEND_CUSTOM:
        return BlendCustom(paletteFlag, spec, steps, out, work);
    // Kinds other than the hue and custom kinds fall through to the direct blend.
    default:
        BlendDirect(paletteFlag, start, end, steps, spec->midpointOn, spec->midpoint, out);
        return 1;
    }
}

int BlendMakeColors(int paletteFlag, const BlendSpec* spec, int count, HeapBlock** block)
{
    if (!block) return 0;
    *block = nullptr;
    const int steps = BlendStepCount(spec, count);
    if (steps < 1) return 0;
    if (!Alloc(block, uint32_t(steps) * sizeof(COLORREF))) return 0;
    COLORREF* out = static_cast<COLORREF*>(HeapBlockLock(*block));
    // BlendFill works out the same step count from `count`, so the block just made is exactly
    // large enough; custom blends get no work block here and make their own.
    const int ok = BlendFill(paletteFlag, spec, count, out, nullptr);
    HeapBlockUnlock(*block);
    // On failure the block is released, leaving *block null as the declaration promises.
    if (!ok) HeapBlockRelease(block);
    return ok;
}

int BlendColorSpecs(int paletteFlag, const BlendSpec* spec, int count, HeapBlock** block)
{
    HeapBlock* refs = nullptr;
    const int result = BlendMakeColors(paletteFlag, spec, count, &refs);
    if (block) *block = nullptr;
    if (!result || !block) {
        HeapBlockRelease(&refs);
        // A null `block` still returns 0 even when the colours were made; they are released either
        // way.
        return result && block ? result : 0;
    }
    const int steps = BlendStepCount(spec, count);
    if (!Alloc(block, uint32_t(steps) * sizeof(ColorSpec))) {
        HeapBlockRelease(&refs);
        return 0;
    }
    const int model = BlendModel(spec);
    const COLORREF* in = static_cast<const COLORREF*>(HeapBlockLock(refs));
    ColorSpec* out = static_cast<ColorSpec*>(HeapBlockLock(*block));
    for (int i = 0; i < steps; ++i) {
        const ColorSpec rgb = ColorMakeRGB(GetRValue(in[i]), GetGValue(in[i]), GetBValue(in[i]));
        out[i] = rgb;
        // RGB255 skips conversion, and a colour that fails to convert stays as its RGB record.
        if (model != COLOR_MODEL_RGB255 && !ColorConvertInContext(nullptr, &out[i], model, &rgb)) out[i] = rgb;
    }
    HeapBlockUnlock(*block);
    HeapBlockUnlock(refs);
    HeapBlockRelease(&refs);
    return result;
}

int BlendCmyk(const BlendSpec* spec, int count, HeapBlock** block)
{
    if (!block) return 0;
    *block = nullptr;
    const int steps = BlendStepCount(spec, count);
    if (steps < 1) return 0;
    if (!Alloc(block, uint32_t(steps) * sizeof(ColorSpec))) return 0;
    ColorSpec start = CmykPercent(0, 0, 0, 0), end = CmykPercent(0, 0, 0, 0);
    // An end that fails to convert becomes the all-zero CMYK record.
    if (!ColorConvert(&start, COLOR_MODEL_CMYK, &spec->stops[0].color)) start = CmykPercent(0, 0, 0, 0);
    if (!ColorConvert(&end, COLOR_MODEL_CMYK, &spec->stops[StopCount(spec) - 1].color))
        end = CmykPercent(0, 0, 0, 0);
    ColorSpec* out = static_cast<ColorSpec*>(HeapBlockLock(*block));
    out[0] = start;
    for (int i = 1; i + 1 < steps; ++i) {
        ColorSpec& r = out[i];
        r = CmykPercent(0, 0, 0, 0);
        for (int c = 0; c < 4; ++c) {
            // From a start of 10 to an end of 90 over 5 steps, step 2 is 10 + 80 x 2 / 4 = 50.
            const int v = start.c[c] + (end.c[c] - start.c[c]) * i / (steps - 1);
            r.c[c] = uint8_t(v < 0 ? 0 : v);
        }
    }
    // With one step only the start is written.
    if (steps > 1) out[steps - 1] = end;
    HeapBlockUnlock(*block);
    return 1;
}

int ColorBrushDitherTable(int paletteEntries, COLORREF colour, uint16_t table[64])
{
    int n = paletteEntries;
    // Palettes whose entries x 4 + 8 pass 64000 are taken as 16000 entries.
    if (int64_t(n) * 4 + 8 > 64000) n = 16000;
    if (n < 32) return 0;
    const int levels = CubeRoot(n - 20);
    // A 256-entry palette gives cube root of 236 = 6 levels, a 216-entry cube and 20 greys placed
    // right after the cube.
    int greys = n - levels * levels * levels - 20;
    if (greys > 256) greys = 256;
    const int cube = levels * levels * levels;
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    auto extreme = [](int v) { return v == 0 || v == 255; };
    // Colours whose every channel is 0 or 255 return 0 and get a solid brush.
    if (extreme(r) && extreme(g) && extreme(b)) return 0;
    if (r == g && g == b) {
        // A ramp of fewer than two greys has no steps to dither between.
        if (greys < 2) return 0;
        int lo = 0;
        // Grey 100 on 20 greys gives lo = 7 and 32 cells above, so half the pattern shows entry
        // 223 and half entry 224.
        const int count = Thresholds(r, greys, &lo);
        for (int t = 0; t < 64; ++t) table[t] = uint16_t(cube + lo + (t < count ? 1 : 0));
        return 1;
    }
    // A cube needs two levels to have steps to dither between.
    if (levels < 2) return 0;
    uint16_t entries[64] = {};
    for (int v : {r, g, b}) {
        int lo = 0;
        const int count = Thresholds(v, levels, &lo);
        // Each pass multiplies by the levels before adding, so red ends up the most significant
        // digit of the cube index: (red x levels + green) x levels + blue.
        for (int t = 0; t < 64; ++t) entries[t] = uint16_t(entries[t] * levels + lo + (t < count ? 1 : 0));
    }
    // The grey path and this copy write `table` only once every refusal check has passed, so a 0
    // result leaves it alone.
    std::memcpy(table, entries, sizeof entries);
    return 1;
}

HBRUSH ColorBrushCreate(const ColourContext* context, HDC dc, const ColorSpec* colour, int mode)
{
    if (mode == BRUSH_MODE_NONE || !colour) return nullptr;
    // RGB255 black and CMYK at full black get a solid black brush without conversion.
    if ((colour->model == COLOR_MODEL_RGB255 && !colour->c[0] && !colour->c[1] && !colour->c[2]) ||
        (colour->model == COLOR_MODEL_CMYK && colour->c[3] == 100))
        return CreateSolidBrush(RGB(0, 0, 0));
    COLORREF c = ColorToColorRefForDc(context, dc, colour, mode == BRUSH_MODE_PALETTE);
    const bool ditherFlag = context && context->ditherOnPalette;
    // Pure white without a colour correction is never dithered.
    const bool plainWhite = (c & kWhite) == kWhite && !ColourContextGetCorrection(context);
    // Dithering needs a colour without the palette flag, a mode other than the palette one, a
    // context not asking for palette dithering, and a raster display with a palette.
    if (!plainWhite && !(c & BLEND_PALETTE_FLAG) && mode != BRUSH_MODE_PALETTE && !ditherFlag &&
        ColourDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY && (ColourDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
        uint16_t table[64];
        if (ColorBrushDitherTable(ColourDeviceCaps(dc, SIZEPALETTE), c & kWhite, table)) {
            // The header, then 64 two-byte palette indices as the colour table (DIB_PAL_COLORS),
            // then 64 pixel bytes: 8 rows of 8, already a multiple of 4.
            const SIZE_T bytes = sizeof(BITMAPINFOHEADER) + sizeof table + 64;
            HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
            // A failed allocation or lock returns null rather than falling back to a solid brush.
            if (!memory) return nullptr;
            uint8_t* p = static_cast<uint8_t*>(GlobalLock(memory));
            if (!p) {
                GlobalFree(memory);
                return nullptr;
            }
            BITMAPINFOHEADER header = {};
            header.biSize = sizeof header;
            header.biWidth = 8;
            header.biHeight = 8;
            header.biPlanes = 1;
            header.biBitCount = 8;
            header.biCompression = BI_RGB;
            header.biClrUsed = 64;
            header.biClrImportant = 64;
            std::memcpy(p, &header, sizeof header);
            std::memcpy(p + sizeof header, table, sizeof table);
            std::memcpy(p + sizeof header + sizeof table, kBrushDitherMatrix, 64);
            HBRUSH brush = CreateDIBPatternBrushPt(p, DIB_PAL_COLORS);
            GlobalUnlock(memory);
            GlobalFree(memory);
            return brush;
        }
    }
    // Metafiles, and palette dithering outside the palette mode, get the flag bits stripped,
    // leaving a plain RGB solid brush.
    if (ColourDeviceCaps(dc, TECHNOLOGY) == DT_METAFILE || (ditherFlag && mode != BRUSH_MODE_PALETTE))
        c &= kWhite;
    return CreateSolidBrush(c);
}

}  // extern "C"
