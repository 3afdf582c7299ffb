/*
 * Blends one row of wrapping tile pixels into a row of source pixels in nine modes, each with an
 * opaque and a weighted routine. Every routine opens a Walk through OPEN_WALK, which returns
 * without writing on null pointers or empty sizes. It then hands a per-pixel functor to Run, which
 * visits count output pixels and steps through the tile row with wraparound, optionally adding a
 * fractional or extra step. The per-channel modes apply one formula to each byte, while the colour
 * modes work on an R, G, B triple through shared saturation and luminance helpers. The lookup
 * functions map modes 1 to 9 to routines, and TileBlendDistance and TileBlendWeight turn an
 * opacity into the weight the weighted routines take.
 */
#include "filters/tileblend.h"

#include <stddef.h>

#include <algorithm>

namespace {

// The walk through a tile row, shared by all eighteen routines. Positions are byte offsets from the
// row's start; the row holds tileWidth x tileBytes bytes, kept in 32 bits however wide the tile.
struct Walk {
    // Start of the tile row, one byte in for the skip-first layout.
    const uint8_t* row;
    int32_t length;
    int32_t position;
    int32_t pixel;
    // Fraction of an extra pixel stepped per output pixel, in units of 1/100000; 50000 steps one
    // extra pixel on every second output pixel.
    int32_t stepFraction;
    // Bytes added to every step on top of one pixel.
    int32_t extraStep;
};

bool OpenWalk(Walk* w, const uint8_t* tile, int32_t tileWidth, int32_t tileRowBytes, int32_t startColumn,
              int32_t tileRow, int16_t tileMode, int32_t count, int32_t stepFraction, int32_t extraStep,
              int32_t tileBytes) {
    // No tile, nothing to write, or a tile with no width or no bytes per pixel: the routine writes
    // nothing.
    if (!tile || count <= 0 || tileWidth <= 0 || tileBytes <= 0) return false;
    // The skip-first layout starts one byte in, so the tile's three used bytes line up with dst +
    // 1 and src + 1 in the four-byte run.
    w->row = tile + ptrdiff_t(tileRow) * tileRowBytes + (tileMode == kTileRowSkipFirst ? 1 : 0);
    w->length = tileWidth * tileBytes;
    // startColumn is not wrapped here, only the later steps are, so it must lie in 0..tileWidth-1
    // for the first read to stay inside the row.
    w->position = startColumn * tileBytes;
    w->pixel = tileBytes;
    w->stepFraction = stepFraction;
    w->extraStep = extraStep;
    return true;
}

// Calls px(destination, source, tile pixel) for count output pixels of Bytes bytes each; dst and
// src point at the first channel the layout uses.
template <int Bytes, class Px>
inline void Run(const Walk& w, int32_t count, uint8_t* dst, const uint8_t* src, const Px& px) {
    const uint8_t* row = w.row;
    const int32_t length = w.length, last = w.length - 1, pixel = w.pixel;
    int32_t position = w.position;
    // With no fractional and no extra step, every output pixel advances exactly one tile pixel.
    if (w.stepFraction == 0 && w.extraStep == 0) {
        for (int32_t i = 0; i < count; ++i) {
            px(dst, src, row + position);
            position += pixel;
            // One subtraction is enough because position was below length before the step: with
            // length 15 (five 3-byte pixels), 12 + 3 wraps to 0.
            if (position > last) position -= length;
            dst += Bytes;
            src += Bytes;
        }
        return;
    }
    // The accumulator starts a whole pixel below zero and gains stepFraction for each pixel;
    // reaching zero adds one more pixel and drops it by 100000 again.
    int32_t accumulator = -100000;
    for (int32_t i = 0; i < count; ++i) {
        px(dst, src, row + position);
        accumulator += w.stepFraction;
        position += w.extraStep + pixel;
        if (accumulator >= 0) {
            position += pixel;
            accumulator -= 100000;
        }
        while (position > last) position -= length;
        dst += Bytes;
        src += Bytes;
    }
}

// Per-channel formulas (t tile, s source, w weight).
struct NormalOp {
    int operator()(int t, int) const { return t; }
};
struct NormalWeightedOp {
    int w;
    // Weight 0 keeps the tile and 255 lands within a step of the source: t 200, s 100, w 128 gives
    // 200 + (-12800 >> 8) = 150.
    int operator()(int t, int s) const { return t + ((w * (s - t)) >> 8); }
};
struct DarkenOp {
    int operator()(int t, int s) const { return std::min(s, t); }
};
// The weighted Darken and Lighten compute both sides and pick one by a mask, so that the choice
// is no branch for noise to defeat.
struct DarkenWeightedOp {
    int w;
    int operator()(int t, int s) const {
        // pick is all ones when the source is darker, so the source passes unchanged; otherwise it
        // is zero and the tile mixed toward the source passes.
        const int mixed = t + ((w * (s - t)) >> 8), pick = -int(s < t);
        return (s & pick) | (mixed & ~pick);
    }
};
struct LightenOp {
    int operator()(int t, int s) const { return std::max(s, t); }
};
struct LightenWeightedOp {
    int w;
    int operator()(int t, int s) const {
        // Here pick is all ones when the source is lighter, so the source passes unchanged;
        // otherwise the mix passes.
        const int mixed = t + ((w * (s - t)) >> 8), pick = -int(t < s);
        return (s & pick) | (mixed & ~pick);
    }
};
struct MultiplyOp {
    // Dividing by 256 rather than 255 leaves white on white at 255 x 255 >> 8 = 254.
    int operator()(int t, int s) const { return (t * s) >> 8; }
};
// The opaque product moved toward the source by d = 255 - the weight passed, as the other modes
// move toward it: at opacity 1 the source, not a tile darkened by 1/256.
struct MultiplyWeightedOp {
    int w;
    int operator()(int t, int s) const {
        const int r = (t * s) >> 8;
        // t 128, s 200, w 155 (so 255 - w = 100): r = 100, then 100 + (100 x 100 >> 8) = 139.
        return r + (((255 - w) * (s - r)) >> 8);
    }
};
struct ScreenOp {
    // The source raised by the tile's share of its headroom: s 100, t 128 gives 100 + (155 x 128
    // >> 8) = 177.
    int operator()(int t, int s) const { return s + (((255 - s) * t) >> 8); }
};
struct ScreenWeightedOp {
    int w;
    // Only the raise is scaled by w, which TileBlendWeight makes 255 minus the distance for this
    // mode, so opacity 100 keeps nearly all of it and opacity 1 almost none.
    int operator()(int t, int s) const { return s + ((w * (((255 - s) * t) >> 8)) >> 8); }
};

template <int Channels, class Op>
struct PerChannel {
    Op op;
    void operator()(uint8_t* d, const uint8_t* s, const uint8_t* t) const {
        // Only the first Channels bytes of each pixel are written; the pixel stride comes from
        // Run.
        for (int k = 0; k < Channels; ++k) d[k] = uint8_t(op(t[k], s[k]));
    }
};

template <class Op>
void PerChannelRow(const Walk& w, int32_t count, int16_t layout, uint8_t* dst, const uint8_t* src, const Op& op) {
    switch (layout) {
    case kTileRowGrey: Run<1>(w, count, dst, src, PerChannel<1, Op>{op}); break;
    case kTileRowThree: Run<3>(w, count, dst, src, PerChannel<3, Op>{op}); break;
    case kTileRowFour: Run<4>(w, count, dst, src, PerChannel<4, Op>{op}); break;
    // Skip-first rows shift to byte 1 and blend three of the four bytes, leaving byte 0 of each
    // destination pixel as it was.
    case kTileRowSkipFirst: Run<4>(w, count, dst + 1, src + 1, PerChannel<3, Op>{op}); break;
    // Any other layout writes nothing.
    default: break;
    }
}

// Colour modes. Channels in the order R, G, B.
constexpr int kW8[3] = {77, 151, 28};
// The same weights in 1/65536, summing to 65536; they are not exactly 256 times the 8-bit ones (77
// x 256 is 19712, not 19661).
constexpr int kW16[3] = {19661, 38666, 7209};

// The 8-bit weights sum to 256, so this is luminance times 256, from 0 to 65280, and a grey of
// value v gives 256 v.
inline int Lum(const int* x) { return kW8[0] * x[0] + kW8[1] * x[1] + kW8[2] * x[2]; }

inline int Sat(const int* x) { return std::max({x[0], x[1], x[2]}) - std::min({x[0], x[1], x[2]}); }

// Smallest, middle and largest channel, named by the tests in this order (equal channels get the
// names these tests give them, which matters because the 8-bit and 16-bit weights differ).
inline void Name(const int* x, int* lo, int* mid, int* hi) {
    const int r = x[0], g = x[1], b = x[2];
    if (r < g) {
        if (g < b) *lo = 0, *mid = 1, *hi = 2;
        else if (b < r) *lo = 2, *mid = 0, *hi = 1;
        else *lo = 0, *mid = 2, *hi = 1;
    } else {
        if (r < b) *lo = 1, *mid = 0, *hi = 2;
        else if (b < g) *lo = 2, *mid = 1, *hi = 0;
        else *lo = 1, *mid = 2, *hi = 0;
    }
}

inline bool AllEqual(const int* x) { return x[0] == x[1] && x[1] == x[2]; }

// The middle channel's place between the smallest and the largest, in 1/256.
inline int Place(const int* x, int lo, int mid, int hi) { return uint16_t(((x[mid] - x[lo]) * 256) / (x[hi] - x[lo])); }

inline void SetSaturation(int* x, int s) {
    // A grey has no spread to set and stays as it is.
    if (AllEqual(x)) return;
    int lo, mid, hi;
    Name(x, &lo, &mid, &hi);
    // Callers check AllEqual first, so hi - lo is never zero; {10, 60, 110} gives 50 x 256 / 100 =
    // 128, and p ranges from 0 to 256.
    const int p = Place(x, lo, mid, hi);
    // The largest channel is kept, the smallest moves to top - s and the middle keeps its place:
    // {10, 60, 110} with s 50 becomes {60, 85, 110}.
    const int top = x[hi];
    x[lo] = top - s;
    x[mid] = (top - s) + ((s * p + 128) >> 8);
}

// Shifts x by y - l (l the luminance of x) and brings a result outside 0..255 back, keeping the
// luminance y.
inline void SetLuminance(int* x, int y, int l) {
    for (int k = 0; k < 3; ++k) x[k] += y - l;
    int lo, mid, hi;
    Name(x, &lo, &mid, &hi);
    // Below zero: the smallest channel is pinned at 0 and the largest is solved so that, with the
    // middle at its place p, the luminance comes back to y.
    if (x[lo] < 0) {
        if (AllEqual(x)) {
            x[0] = x[1] = x[2] = 0;
            return;
        }
        const int p = Place(x, lo, mid, hi);
        // y << 16 divided by the 16-bit weight of the largest plus p/256 of the middle's weight,
        // the latter taken from the 8-bit table times p.
        const int top = int(uint32_t(y << 16) / uint32_t(p * kW8[mid] + kW16[hi]));
        x[hi] = top;
        x[mid] = (p * top) >> 8;
        x[lo] = 0;
    } else if (x[hi] > 255) {
        if (AllEqual(x)) {
            x[0] = x[1] = x[2] = 255;
            return;
        }
        const int p = Place(x, lo, mid, hi);
        // Above 255: the largest is pinned at 255 and the smallest is solved from the same
        // balance, with the middle again at place p between them.
        const int bottom =
            (y * 65536 - p * 255 * kW8[mid] - 255 * kW16[hi]) / (65536 - kW16[hi] - p * kW8[mid]);
        x[lo] = bottom;
        x[hi] = 255;
        x[mid] = (((255 - bottom) * p) >> 8) + bottom;
    }
}

// The four colour modes on (t, s) giving x.
struct HueMode {
    static void Blend(const int* t, const int* s, int* x) {
        x[0] = t[0], x[1] = t[1], x[2] = t[2];
        SetSaturation(x, Sat(s));
        // The tile's channels take the source's saturation, then the source's luminance, both
        // luminances rounded to the nearest.
        SetLuminance(x, (Lum(s) + 128) >> 8, (Lum(x) + 128) >> 8);
    }
    static int Grey(int, int s) { return s; }
};
struct SaturationMode {
    static void Blend(const int* t, const int* s, int* x) {
        // The source's channels take the tile's saturation, then get back the source's own
        // luminance.
        x[0] = s[0], x[1] = s[1], x[2] = s[2];
        SetSaturation(x, Sat(t));
        SetLuminance(x, (Lum(s) + 128) >> 8, (Lum(x) + 128) >> 8);
    }
    static int Grey(int, int s) { return s; }
};
struct ColorMode {
    static void Blend(const int* t, const int* s, int* x) {
        x[0] = t[0], x[1] = t[1], x[2] = t[2];
        // The tile's colour at the source's luminance; both luminances truncate here rather than
        // round.
        SetLuminance(x, Lum(s) >> 8, Lum(t) >> 8);
    }
    static int Grey(int, int s) { return s; }
};
struct LuminosityMode {
    static void Blend(const int* t, const int* s, int* x) {
        x[0] = s[0], x[1] = s[1], x[2] = s[2];
        // The source's colour at the tile's luminance, again truncated.
        SetLuminance(x, Lum(t) >> 8, Lum(s) >> 8);
    }
    static int Grey(int t, int) { return t; }
};

// Bytes R, G, B at offsets Ri, Gi, Bi of the pixel (the tile's in the same order).
template <class Mode, int Ri, int Gi, int Bi, bool Weighted>
struct ColourPixel {
    int w;
    void operator()(uint8_t* d, const uint8_t* s, const uint8_t* t) const {
        // The channels are read at Ri, Gi, Bi and written back there, so a fourth byte in the
        // pixel is never touched.
        const int tc[3] = {t[Ri], t[Gi], t[Bi]};
        const int sc[3] = {s[Ri], s[Gi], s[Bi]};
        int x[3];
        Mode::Blend(tc, sc, x);
        // The weighted form moves the mode's result toward the source by w/256.
        if (Weighted)
            for (int k = 0; k < 3; ++k) x[k] += (w * (sc[k] - x[k])) >> 8;
        d[Ri] = uint8_t(x[0]);
        d[Gi] = uint8_t(x[1]);
        d[Bi] = uint8_t(x[2]);
    }
};

// A grey row has no colour: Hue, Saturation and Color keep the source, Luminosity takes the tile.
template <class Mode, bool Weighted>
struct GreyOp {
    int w;
    int operator()(int t, int s) const {
        const int r = Mode::Grey(t, s);
        return Weighted ? r + ((w * (s - r)) >> 8) : r;
    }
};

template <class Mode, bool Weighted>
void ColourRow(const Walk& walk, int32_t count, int16_t layout, uint8_t* dst, const uint8_t* src, int w, int order) {
    switch (layout) {
    case kTileRowGrey: Run<1>(walk, count, dst, src, PerChannel<1, GreyOp<Mode, Weighted>>{{w}}); break;
    case kTileRowThree:
        // A non-zero order reads three-byte pixels as B, G, R; four-byte and skip-first rows
        // always read R, G, B from their first three used bytes.
        if (order) Run<3>(walk, count, dst, src, ColourPixel<Mode, 2, 1, 0, Weighted>{w});
        else Run<3>(walk, count, dst, src, ColourPixel<Mode, 0, 1, 2, Weighted>{w});
        break;
    case kTileRowFour: Run<4>(walk, count, dst, src, ColourPixel<Mode, 0, 1, 2, Weighted>{w}); break;
    case kTileRowSkipFirst: Run<4>(walk, count, dst + 1, src + 1, ColourPixel<Mode, 0, 1, 2, Weighted>{w}); break;
    default: break;
    }
}

}  // namespace

// Declares walk from the routine's own parameters by name and returns without writing when a
// pointer is null or OpenWalk refuses.
#define OPEN_WALK                                                                                                \
    Walk walk;                                                                                                   \
    if (!dst || !src ||                                                                                          \
        !OpenWalk(&walk, tile, tileWidth, tileRowBytes, startColumn, tileRow, tileMode, count, stepFraction,     \
                  extraStep, tileBytes))                                                                         \
        return;

// The per-channel modes treat every byte alike, so channel order has no effect on them.
TILE_BLEND_OPAQUE(TileBlendNormal) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, NormalOp{});
}

TILE_BLEND_OPAQUE(TileBlendDarken) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, DarkenOp{});
}

TILE_BLEND_OPAQUE(TileBlendLighten) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, LightenOp{});
}

TILE_BLEND_OPAQUE(TileBlendMultiply) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, MultiplyOp{});
}

TILE_BLEND_OPAQUE(TileBlendScreen) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, ScreenOp{});
}

TILE_BLEND_OPAQUE(TileBlendHue) {
    // Opaque colour modes pass a weight of 0, which the unweighted pixel code never reads.
    OPEN_WALK
    ColourRow<HueMode, false>(walk, count, layout, dst, src, 0, channelOrder);
}

TILE_BLEND_OPAQUE(TileBlendSaturation) {
    OPEN_WALK
    ColourRow<SaturationMode, false>(walk, count, layout, dst, src, 0, channelOrder);
}

TILE_BLEND_OPAQUE(TileBlendColor) {
    OPEN_WALK
    ColourRow<ColorMode, false>(walk, count, layout, dst, src, 0, channelOrder);
}

TILE_BLEND_OPAQUE(TileBlendLuminosity) {
    OPEN_WALK
    ColourRow<LuminosityMode, false>(walk, count, layout, dst, src, 0, channelOrder);
}

TILE_BLEND_WEIGHTED(TileBlendNormalWeighted) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, NormalWeightedOp{weight});
}

TILE_BLEND_WEIGHTED(TileBlendDarkenWeighted) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, DarkenWeightedOp{weight});
}

TILE_BLEND_WEIGHTED(TileBlendLightenWeighted) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, LightenWeightedOp{weight});
}

TILE_BLEND_WEIGHTED(TileBlendMultiplyWeighted) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, MultiplyWeightedOp{weight});
}

TILE_BLEND_WEIGHTED(TileBlendScreenWeighted) {
    (void)channelOrder;
    OPEN_WALK
    PerChannelRow(walk, count, layout, dst, src, ScreenWeightedOp{weight});
}

TILE_BLEND_WEIGHTED(TileBlendHueWeighted) {
    OPEN_WALK
    ColourRow<HueMode, true>(walk, count, layout, dst, src, weight, channelOrder);
}

TILE_BLEND_WEIGHTED(TileBlendSaturationWeighted) {
    OPEN_WALK
    ColourRow<SaturationMode, true>(walk, count, layout, dst, src, weight, channelOrder);
}

TILE_BLEND_WEIGHTED(TileBlendColorWeighted) {
    OPEN_WALK
    ColourRow<ColorMode, true>(walk, count, layout, dst, src, weight, channelOrder);
}

TILE_BLEND_WEIGHTED(TileBlendLuminosityWeighted) {
    OPEN_WALK
    ColourRow<LuminosityMode, true>(walk, count, layout, dst, src, weight, channelOrder);
}

TileBlendFn TileBlendOpaqueRoutine(int mode) {
    static const TileBlendFn kRoutines[9] = {TileBlendNormal,     TileBlendDarken,     TileBlendLighten,
                                             TileBlendHue,        TileBlendSaturation, TileBlendColor,
                                             TileBlendLuminosity, TileBlendMultiply,   TileBlendScreen};
    // Modes 1 to 9 in table order: Normal, Darken, Lighten, Hue, Saturation, Color, Luminosity,
    // Multiply, Screen; any other mode, such as 0 or 10, gives null.
    return mode >= 1 && mode <= 9 ? kRoutines[mode - 1] : nullptr;
}

TileBlendWeightedFn TileBlendWeightedRoutine(int mode) {
    static const TileBlendWeightedFn kRoutines[9] = {
        TileBlendNormalWeighted,    TileBlendDarkenWeighted, TileBlendLightenWeighted,
        TileBlendHueWeighted,       TileBlendSaturationWeighted, TileBlendColorWeighted,
        TileBlendLuminosityWeighted, TileBlendMultiplyWeighted, TileBlendScreenWeighted};
    // Same order as the opaque table, so a mode picks the matching pair of routines.
    return mode >= 1 && mode <= 9 ? kRoutines[mode - 1] : nullptr;
}

// Distance toward the source: opacity 100 gives 0, 60 gives 102 and 1 gives 252.
uint8_t TileBlendDistance(int opacity) { return uint8_t((100 - opacity) * 255 / 100); }

uint8_t TileBlendWeight(int mode, int opacity) {
    const uint8_t d = TileBlendDistance(opacity);
    // Multiply and Screen take 255 minus the distance, as their weighted formulas expect: opacity
    // 35 gives distance 165 and weight 90 for them.
    return mode == kTileBlendMultiply || mode == kTileBlendScreen ? uint8_t(255 - d) : d;
}
