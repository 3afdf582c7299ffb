// The eighteen tile blend routines: the walk through the tile row, the per-channel modes over
// every (tile, source) pair, and the colour modes against a slow reference.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filters/tileblend.h"

namespace {

// Indexed by mode number for failure messages; slot 0 stays empty because mode 0 has no routine.
const char* kModeNames[10] = {"", "Normal", "Darken", "Lighten", "Hue", "Saturation", "Color", "Luminosity",
                              "Multiply", "Screen"};

// Pixel size in bytes: layout 1 is one byte and layout 3 three; every other layout, 4 and 10 among
// them, is four.
int Bytes(int layout) { return layout == 1 ? 1 : layout == 3 ? 3 : 4; }

// Runs mode at opacity over a whole row: the opaque routine at 100, else the weighted one with the
// weight the renderer passes.
void Blend(int mode, int opacity, const uint8_t* tile, int tileWidth, int tileRowBytes, int startColumn, int tileRow,
           int layout, int count, uint8_t* dst, const uint8_t* src, int order = 1, int stepFraction = 0,
           int extraStep = 0) {
    // The same layout goes to both layout arguments, and Bytes(layout) is the pixel size, so tile,
    // source and destination rows share one pixel format.
    const int16_t lay = int16_t(layout);
    if (opacity == 100)
        TileBlendOpaqueRoutine(mode)(tile, tileWidth, tileRowBytes, startColumn, tileRow, lay, count, lay, dst, src,
                                     stepFraction, extraStep, Bytes(layout), order);
    else
        TileBlendWeightedRoutine(mode)(tile, tileWidth, tileRowBytes, startColumn, tileRow, lay, count, lay, dst, src,
                                       TileBlendWeight(mode, opacity), stepFraction, extraStep, Bytes(layout), order);
}

// The distance is (100 - opacity) * 255 / 100, truncated, so 99 gives 2, 50 gives 127 and 1 gives
// 252. Normal and Luminosity take it as their weight, Multiply and Screen take its complement, and
// modes outside 1 to 9 have no routine at all.
TEST(TileBlendWeights, FromOpacity) {
    struct Case {
        int opacity, d;
    };
    for (const Case& c : {Case{100, 0}, Case{99, 2}, Case{50, 127}, Case{1, 252}}) {
        EXPECT_EQ(TileBlendDistance(c.opacity), c.d) << c.opacity;
        EXPECT_EQ(TileBlendWeight(kTileBlendNormal, c.opacity), c.d);
        EXPECT_EQ(TileBlendWeight(kTileBlendLuminosity, c.opacity), c.d);
        EXPECT_EQ(TileBlendWeight(kTileBlendMultiply, c.opacity), 255 - c.d);
        EXPECT_EQ(TileBlendWeight(kTileBlendScreen, c.opacity), 255 - c.d);
    }
    for (int mode : {0, 10, -1}) {
        EXPECT_EQ(TileBlendOpaqueRoutine(mode), nullptr);
        EXPECT_EQ(TileBlendWeightedRoutine(mode), nullptr);
    }
    EXPECT_EQ(TileBlendOpaqueRoutine(8), TileBlendMultiply);
    EXPECT_EQ(TileBlendWeightedRoutine(4), TileBlendHueWeighted);
}

// The per-channel formulas; Multiply's weighted form moves the opaque product toward the source
// by d, as every other mode does.
int PerChannel(int mode, int opacity, int t, int s) {
    // The same distance as TileBlendDistance: opacity 50 gives 127.
    const int d = (100 - opacity) * 255 / 100;
    // Flipped for Multiply and Screen to match TileBlendWeight, so w is the value the weighted
    // routine receives.
    const int w = (mode == 8 || mode == 9) ? 255 - d : d;
    const bool opaque = opacity == 100;
    switch (mode) {
    // Weighted Normal moves t toward s by w/256: at opacity 50, t 0 and s 200 give (127 * 200) >>
    // 8 = 99.
    case 1: return opaque ? t : t + ((w * (s - t)) >> 8);
    // Below opacity 100, a source darker than the tile is kept whole; only otherwise is t moved
    // toward s.
    case 2: return opaque ? std::min(s, t) : s < t ? s : t + ((w * (s - t)) >> 8);
    // The mirror of Darken: a lighter source is kept whole.
    case 3: return opaque ? std::max(s, t) : t < s ? s : t + ((w * (s - t)) >> 8);
    case 8: {
        // The product is shifted by 8, not divided by 255, so 255 times 255 gives 254.
        const int r = (t * s) >> 8;
        return opaque ? r : r + ((d * (s - r)) >> 8);
    }
    // The opaque form adds (255 - s) * t / 256 to s, and the weighted form scales that addition by
    // w = 255 - d, so at opacity 1 (w 3) almost nothing is added.
    case 9: return opaque ? s + (((255 - s) * t) >> 8) : s + ((w * (((255 - s) * t) >> 8)) >> 8);
    }
    // The colour modes 4 to 7 have no per-channel formula here and are never passed.
    return -1;
}

// Every (tile, source) pair of every per-channel mode in every layout: a 256-pixel tile row whose
// channels run through the values, a 65,536-pixel row whose source channels change every 256.
TEST(TileBlendPerChannel, EveryPairAtFourOpacities) {
    // Layout 10 is four bytes with three channels from byte 1; layout 4 has four channels from
    // byte 0; layouts 1 and 3 have one and three channels from byte 0.
    for (int layout : {1, 3, 4, 10}) {
        const int bytes = Bytes(layout);
        const int first = layout == 10 ? 1 : 0, channels = layout == 1 ? 1 : layout == 4 ? 4 : 3;
        // Bytes outside the channels keep 0xEE.
        std::vector<uint8_t> tile(256 * size_t(bytes), 0xEE);
        std::vector<uint8_t> src(65536 * size_t(bytes), 0xEE);
        // Each channel applies its own one-to-one map of 0 to 255, so the channels of one pixel
        // differ: t 10 gives 10, 245, 80 and 70.
        auto tv = [](int t, int k) { return uint8_t(k == 0 ? t : k == 1 ? 255 - t : k == 2 ? t ^ 0x5A : (t * 7) & 255); };
        for (int t = 0; t < 256; ++t)
            for (int k = 0; k < channels; ++k) tile[size_t(t) * bytes + first + k] = tv(t, k);
        for (int i = 0; i < 65536; ++i)
            for (int k = 0; k < channels; ++k) src[size_t(i) * bytes + first + k] = tv(i >> 8, (k + 1) % 4);
        for (int mode : {1, 2, 3, 8, 9})
            for (int opacity : {100, 99, 50, 1}) {
                std::vector<uint8_t> dst(src.size(), 0xC3);
                // Tile width 256 from column 0, with no fraction or extra step, so the walk wraps
                // every 256 pixels and pixel i reads tile column i & 255.
                Blend(mode, opacity, tile.data(), 256, 256 * bytes, 0, 0, layout, 65536, dst.data(), src.data());
                int wrong = 0;
                for (int i = 0; i < 65536; ++i) {
                    for (int k = 0; k < channels; ++k) {
                        const int t = tile[size_t(i & 255) * bytes + first + k], s = src[size_t(i) * bytes + first + k];
                        // The formula's result is cut to a byte, as the routine's output would be.
                        wrong += dst[size_t(i) * bytes + first + k] != uint8_t(PerChannel(mode, opacity, t, s));
                    }
                    // Byte 0 of a layout-10 pixel must keep the destination's fill.
                    if (first) wrong += dst[size_t(i) * bytes] != 0xC3;
                }
                EXPECT_EQ(wrong, 0) << kModeNames[mode] << " at " << opacity << " layout " << layout;
            }
    }
}

TEST(TileBlendPerChannel, EveryModeTendsToTheSourceAsOpacityFalls) {
    std::vector<uint8_t> tile(256), src(65536), dst(65536);
    for (int t = 0; t < 256; ++t) tile[size_t(t)] = uint8_t(t);
    for (int i = 0; i < 65536; ++i) src[size_t(i)] = uint8_t(i >> 8);
    for (int mode : {1, 2, 3, 8, 9}) {
        // Opacity 1 in layout 1, over the same all-pairs rows as the test above.
        Blend(mode, 1, tile.data(), 256, 256, 0, 0, 1, 65536, dst.data(), src.data());
        int worst = 0;
        // The largest gap between output and source over all 65,536 pairs.
        for (int i = 0; i < 65536; ++i) worst = std::max(worst, abs(dst[size_t(i)] - src[size_t(i)]));
        EXPECT_LE(worst, 4) << kModeNames[mode];
    }
    // Multiply at opacity 1 with weight 3: near the source, not the tile darkened by 1/256.
    const uint8_t t[1] = {40}, s[1] = {200};
    uint8_t d[1] = {0};
    // Called directly with weight 3, which is TileBlendWeight(Multiply, 1) = 255 - 252, on a
    // one-pixel layout-1 row.
    TileBlendMultiplyWeighted(t, 1, 1, 0, 0, 1, 1, 1, d, s, 3, 0, 0, 1, 0);
    // 40 * 200 >> 8 is 31, and moving it toward 200 by 252/256 gives 31 + 166 = 197.
    EXPECT_EQ(d[0], 31 + ((252 * (200 - 31)) >> 8));
}

// The colour modes written from their steps, slowly: channels by name, the naming table, the
// saturation and luminance steps.
struct Rgb {
    // Plain ints, so channels may leave 0 to 255 during the luminance shift, before clipping.
    int r, g, b;
};

// The weights sum to 256, so this is 256 times the luminance: white gives 65,280, and callers
// shift by 8.
int LumOf(Rgb x) { return 77 * x.r + 151 * x.g + 28 * x.b; }

// Pointers to the lowest, middle and highest channel of one colour, with their 8-bit weights and
// the highest channel's 16-bit weight; the 16-bit weights sum to 65,536.
struct Named {
    int *lo, *mid, *hi;
    int wlo8, wmid8, whi8, whi16;
};

Named NameChannels(Rgb& x) {
    const int w8[3] = {77, 151, 28}, w16[3] = {19661, 38666, 7209};
    int* c[3] = {&x.r, &x.g, &x.b};
    int lo, mid, hi;
    // Ties fall to the later branches: an all-equal colour names g as lo, b as mid and r as hi,
    // and (200, 40, 10) names b, g and r.
    if (x.r < x.g && x.g < x.b) lo = 0, mid = 1, hi = 2;
    else if (x.r < x.g && x.b < x.r) lo = 2, mid = 0, hi = 1;
    else if (x.r < x.g) lo = 0, mid = 2, hi = 1;
    else if (x.r < x.b) lo = 1, mid = 0, hi = 2;
    else if (x.b < x.g) lo = 2, mid = 1, hi = 0;
    else lo = 1, mid = 2, hi = 0;
    return Named{c[lo], c[mid], c[hi], w8[lo], w8[mid], w8[hi], w16[hi]};
}

Rgb RefSetSaturation(Rgb x, int s) {
    // A grey is returned as it is; it would also make hi - lo zero below.
    if (x.r == x.g && x.g == x.b) return x;
    Named n = NameChannels(x);
    // The middle channel's place between lo and hi in 1/256 steps: (200, 40, 10) gives (30 * 256)
    // / 190 = 40.
    const int p = ((*n.mid - *n.lo) * 256) / (*n.hi - *n.lo);
    // hi keeps its value and lo drops to hi - s, which goes below 0 when s exceeds hi; mid is set
    // at fraction p of the new span, rounded.
    const int top = *n.hi;
    *n.lo = top - s;
    *n.mid = (top - s) + ((s * p + 128) >> 8);
    return x;
}

Rgb RefSetLuminance(Rgb x, int y, int l) {
    // Each channel moves by y - l, the wanted luminance minus the current one, before any
    // clipping.
    x.r += y - l, x.g += y - l, x.b += y - l;
    // Taken before the clipping branches, where an all-equal colour has hi - lo zero and goes
    // straight to black or white.
    const bool equal = x.r == x.g && x.g == x.b;
    Named n = NameChannels(x);
    // With lo clipped to 0 and mid kept at fraction p of hi, 65,536 times the luminance is hi * (p
    // * wmid8 + whi16), so hi is solved from y.
    if (*n.lo < 0) {
        if (equal) return Rgb{0, 0, 0};
        const int p = ((*n.mid - *n.lo) << 8) / (*n.hi - *n.lo);
        const int hi = int(unsigned(y << 16) / unsigned(p * n.wmid8 + n.whi16));
        *n.hi = hi;
        *n.mid = (p * hi) >> 8;
        *n.lo = 0;
    } else if (*n.hi > 255) {
        if (equal) return Rgb{255, 255, 255};
        const int p = ((*n.mid - *n.lo) << 8) / (*n.hi - *n.lo);
        // Here hi is pinned to 255 and mid is kept at fraction p of the span above lo; the
        // luminance equation for y is then solved for lo.
        const int lo = (y * 65536 - p * 255 * n.wmid8 - 255 * n.whi16) / (65536 - n.whi16 - p * n.wmid8);
        *n.lo = lo;
        *n.hi = 255;
        *n.mid = (((255 - lo) * p) >> 8) + lo;
    }
    // A colour already within 0 to 255 is returned shifted and unclipped.
    return x;
}

int SatOf(Rgb x) { return std::max({x.r, x.g, x.b}) - std::min({x.r, x.g, x.b}); }

// Hue puts the source's saturation on the tile and Saturation puts the tile's on the source, each
// then given the source's rounded luminance; Color gives the tile the source's luminance and
// Luminosity, the default, gives the source the tile's, both truncated.
Rgb RefColour(int mode, Rgb t, Rgb s) {
    switch (mode) {
    case 4: {
        const Rgb x = RefSetSaturation(t, SatOf(s));
        // A grey tile (90, 90, 90) over (200, 40, 10) keeps its channels; (21,720 + 128) >> 8 = 85
        // against 90 then shifts it to (85, 85, 85).
        return RefSetLuminance(x, (LumOf(s) + 128) >> 8, (LumOf(x) + 128) >> 8);
    }
    case 5: {
        const Rgb x = RefSetSaturation(s, SatOf(t));
        return RefSetLuminance(x, (LumOf(s) + 128) >> 8, (LumOf(x) + 128) >> 8);
    }
    case 6: return RefSetLuminance(t, LumOf(s) >> 8, LumOf(t) >> 8);
    default: return RefSetLuminance(s, LumOf(t) >> 8, LumOf(s) >> 8);
    }
}

// One pixel through a routine in layout 3 with B, G, R order.
Rgb OnePixel(int mode, int opacity, Rgb t, Rgb s) {
    // Order 1, the default of Blend, keeps B in byte 0 and R in byte 2.
    const uint8_t tile[3] = {uint8_t(t.b), uint8_t(t.g), uint8_t(t.r)}, src[3] = {uint8_t(s.b), uint8_t(s.g), uint8_t(s.r)};
    uint8_t dst[3] = {};
    // A one-pixel tile row of three bytes and a run of one pixel, at the given opacity.
    Blend(mode, opacity, tile, 1, 3, 0, 0, 3, 1, dst, src);
    // Read back from B, G, R order.
    return Rgb{dst[2], dst[1], dst[0]};
}

std::string Str(Rgb x) { return std::to_string(x.r) + "," + std::to_string(x.g) + "," + std::to_string(x.b); }

TEST(TileBlendColour, WorkedValues) {
    struct Case {
        const char* what;
        int mode;
        Rgb t, s;
        const char* expected;
    };
    const Case cases[] = {
        // The shifted colour (434, 179, 179) is clipped to white.
        {"red source under a white tile, Luminosity", 7, {255, 255, 255}, {255, 0, 0}, "255,255,255"},
        {"a grey tile under Hue gives the source's luminance as grey", 4, {90, 90, 90}, {200, 40, 10}, "85,85,85"},
        {"Hue of a grey tile over a grey source", 4, {10, 10, 10}, {128, 128, 128}, "128,128,128"},
        {"Luminosity of black: all channels below 0 after the shift", 7, {0, 0, 0}, {30, 200, 90}, "0,0,0"},
        {"Color: the shifted red (307, 52, 52) is clipped", 6, {255, 0, 0}, {128, 128, 128}, "255,73,73"},
        {"Saturation of a grey tile greys the source", 5, {60, 60, 60}, {200, 40, 10}, "85,85,85"},
    };
    for (const Case& c : cases) {
        // Both the routine and the reference must match the worked value, which pins the reference
        // that the random test relies on.
        EXPECT_EQ(Str(OnePixel(c.mode, 100, c.t, c.s)), c.expected) << c.what;
        EXPECT_EQ(Str(RefColour(c.mode, c.t, c.s)), c.expected) << c.what;
    }
}

// 100,000 random (tile, source) pairs per colour mode and layout against the reference, opaque and
// weighted; byte 3 of CMYK rows and byte 0 of layout-10 rows are left alone.
TEST(TileBlendColour, RandomPairsAgainstTheReference) {
    const int n = 100000;
    // A fixed seed, so every run uses the same pairs.
    uint32_t state = 12345;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        // A linear congruential step; only the top byte is taken.
        return int(state >> 24);
    };
    for (int layout : {3, 4, 10})
        for (int order : {0, 1}) {
            // Order matters only for three-byte rows; layouts 4 and 10 run with order 1 alone.
            if (layout != 3 && order == 0) continue;
            const int bytes = Bytes(layout), first = layout == 10 ? 1 : 0;
            // Channel bytes of R, G, B in the row.
            const int at[3] = {layout == 3 && order ? 2 : first, first + 1, layout == 3 && order ? 0 : first + 2};
            std::vector<uint8_t> tile(size_t(n) * bytes), src(size_t(n) * bytes);
            for (uint8_t& v : tile) v = uint8_t(next());
            for (uint8_t& v : src) v = uint8_t(next());
            // Equal channels, greys and extremes in the first pixels.
            for (int i = 0; i < 64; ++i)
                for (int k = 0; k < 3; ++k) {
                    // Odd pixels get a grey tile of (i * 4) & 255 and even ones pure blue; source
                    // pixels with bit 1 set are grey of (i * 5) & 255, the rest red 255 with g and
                    // b both i.
                    tile[size_t(i) * bytes + at[k]] = uint8_t(i & 1 ? (i * 4) & 255 : k == 2 ? 255 : 0);
                    src[size_t(i) * bytes + at[k]] = uint8_t(i & 2 ? (i * 5) & 255 : k == 0 ? 255 : i);
                }
            for (int mode = 4; mode <= 7; ++mode)
                for (int opacity : {100, 60}) {
                    std::vector<uint8_t> dst(src.size(), 0x3C);
                    // The tile row is as wide as the run, so pixel i reads tile pixel i and
                    // nothing wraps.
                    Blend(mode, opacity, tile.data(), n, n * bytes, 0, 0, layout, n, dst.data(), src.data(), order);
                    const int w = TileBlendWeight(mode, opacity);
                    int wrong = 0, untouched = 0;
                    for (int i = 0; i < n; ++i) {
                        const uint8_t* t = &tile[size_t(i) * bytes];
                        const uint8_t* s = &src[size_t(i) * bytes];
                        const Rgb sc{s[at[0]], s[at[1]], s[at[2]]};
                        Rgb r = RefColour(mode, Rgb{t[at[0]], t[at[1]], t[at[2]]}, sc);
                        if (opacity != 100) {
                            // Each reference channel moves toward the source by w/256, truncating
                            // as the per-channel formulas do.
                            r.r += (w * (sc.r - r.r)) >> 8;
                            r.g += (w * (sc.g - r.g)) >> 8;
                            r.b += (w * (sc.b - r.b)) >> 8;
                        }
                        const uint8_t* d = &dst[size_t(i) * bytes];
                        // A pixel counts once, however many of its channels differ.
                        wrong += d[at[0]] != uint8_t(r.r) || d[at[1]] != uint8_t(r.g) || d[at[2]] != uint8_t(r.b);
                        // The destination fill 0x3C must survive in the byte outside the colour
                        // channels.
                        if (layout == 4) untouched += d[3] == 0x3C;
                        if (layout == 10) untouched += d[0] == 0x3C;
                    }
                    EXPECT_EQ(wrong, 0) << kModeNames[mode] << " at " << opacity << " layout " << layout << " order "
                                        << order;
                    if (layout != 3) {
                        EXPECT_EQ(untouched, n) << kModeNames[mode] << " layout " << layout;
                    }
                }
        }
}

// Grey rows have no colour: Hue, Saturation and Color give the source, Luminosity the tile, each
// weighted by the opacity.
TEST(TileBlendColour, GreyRows) {
    // Layout-1 rows of single bytes, with every (tile, source) pair, as in the per-channel test.
    std::vector<uint8_t> tile(256), src(65536);
    for (int t = 0; t < 256; ++t) tile[size_t(t)] = uint8_t(t);
    for (int i = 0; i < 65536; ++i) src[size_t(i)] = uint8_t(i >> 8);
    for (int mode = 4; mode <= 7; ++mode)
        for (int opacity : {100, 99, 50, 1}) {
            std::vector<uint8_t> dst(65536, 0x99);
            Blend(mode, opacity, tile.data(), 256, 256, 0, 0, 1, 65536, dst.data(), src.data());
            // Colour modes take the distance itself as their weight.
            const int w = TileBlendDistance(opacity);
            int wrong = 0;
            for (int i = 0; i < 65536; ++i) {
                const int t = i & 255, s = i >> 8;
                // Luminosity alone takes the tile; the weighted form then moves r toward s, so
                // Hue, Saturation and Color give exactly s at any opacity.
                const int r = mode == 7 ? t : s;
                wrong += dst[size_t(i)] != uint8_t(opacity == 100 ? r : r + ((w * (s - r)) >> 8));
            }
            EXPECT_EQ(wrong, 0) << kModeNames[mode] << " at " << opacity;
        }
}

// The walk: which tile column each output pixel takes, read back through Normal on grey rows
// whose tile holds its own column numbers.
std::vector<int> Walk(int tileWidth, int startColumn, int count, int stepFraction, int extraStep) {
    // Two tile rows with row 0 left zero, so reading row 1 checks that the row offset is applied.
    std::vector<uint8_t> tile(size_t(tileWidth) * 2);
    for (int c = 0; c < tileWidth; ++c) tile[size_t(tileWidth) + c] = uint8_t(c);  // row 1
    std::vector<uint8_t> src(size_t(count), 0), dst(size_t(count), 0);
    // Opaque Normal over a zero source writes the tile byte itself in one-byte layout 1, so each
    // output byte is the column read.
    TileBlendNormal(tile.data(), tileWidth, tileWidth, startColumn, 1, 1, count, 1, dst.data(), src.data(), stepFraction,
                    extraStep, 1, 0);
    return std::vector<int>(dst.begin(), dst.end());
}

TEST(TileBlendWalk, PositionsThroughTheTileRow) {
    struct Case {
        const char* what;
        int width, start, count, step, extra;
        std::vector<int> columns;
    };
    // As these cases show, step fraction 50000 adds one column every second pixel and 25000 every
    // fourth; an extra step adds its bytes, here columns, to each move; and every position wraps
    // modulo the width, so a step of 8 in a width of 3 moves by 2.
    const Case cases[] = {
        {"one tile pixel per output pixel, wrapping", 4, 1, 7, 0, 0, {1, 2, 3, 0, 1, 2, 3}},
        {"from the last column: the second pixel is column 0", 5, 4, 3, 0, 0, {4, 0, 1}},
        {"a tile row of width 1 repeats its pixel", 1, 0, 4, 0, 0, {0, 0, 0, 0}},
        {"step fraction 50000: 1, 2, 1, 2 ...", 20, 0, 7, 50000, 0, {0, 1, 3, 4, 6, 7, 9}},
        {"step fraction 50000 wraps too", 5, 3, 5, 50000, 0, {3, 4, 1, 2, 4}},
        {"an extra step of two bytes", 10, 0, 5, 0, 2, {0, 3, 6, 9, 2}},
        {"extra step and fraction together", 10, 0, 5, 25000, 1, {0, 2, 4, 6, 9}},
        {"an extra step past several row lengths", 3, 0, 3, 0, 7, {0, 2, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Walk(c.width, c.start, c.count, c.step, c.extra), c.columns) << c.what;
}

// A tile row longer than 32,767 bytes (9,000 four-byte pixels) wraps at its true length.
TEST(TileBlendWalk, WideTileRows) {
    // 9,000 pixels of 4 bytes are 36,000 bytes, past the int16 range.
    const int width = 9000;
    std::vector<uint8_t> tile(size_t(width) * 4);
    for (int c = 0; c < width; ++c)
        for (int k = 0; k < 4; ++k) tile[size_t(c) * 4 + k] = uint8_t((c >> (k * 4)) & 15);
    std::vector<uint8_t> src(4 * 4, 0), dst(4 * 4, 0);
    for (int layout : {4, 10}) {
        // Starting two columns before the end, a run of four reads the last two columns and then
        // columns 0 and 1.
        TileBlendNormal(tile.data(), width, width * 4, width - 2, 0, int16_t(layout), 4, int16_t(layout), dst.data(),
                        src.data(), 0, 0, 4, 0);
        const int expected[4] = {width - 2, width - 1, 0, 1};
        // Byte 0 of layout 10 is not a channel and is left unchecked.
        for (int i = 0; i < 4; ++i)
            for (int k = layout == 10 ? 1 : 0; k < 4; ++k)
                EXPECT_EQ(dst[size_t(i) * 4 + k], (expected[i] >> (k * 4)) & 15) << "layout " << layout << " pixel " << i;
    }
    // The same for a wide three-byte tile under a colour mode.
    const int w3 = 12000;
    // 12,000 three-byte pixels are also 36,000 bytes.
    std::vector<uint8_t> t3(size_t(w3) * 3, 0);
    t3[size_t(w3 - 1) * 3] = 255;  // the last pixel is blue in B, G, R order
    std::vector<uint8_t> s3(2 * 3, 128), d3(2 * 3, 0);
    // Color over a grey source for two pixels: the blue last column, then column 0, which is
    // black.
    TileBlendColor(t3.data(), w3, w3 * 3, w3 - 1, 0, 3, 2, 3, d3.data(), s3.data(), 0, 0, 3, 1);
    EXPECT_GT(d3[0], d3[2]);  // blue above red: the last column's colour
    EXPECT_EQ(d3[3], d3[5]);  // then column 0: grey
}

TEST(TileBlendWalk, UnknownLayoutsAndEmptyRunsWriteNothing) {
    // The destination is filled with 0xAB, so a write by any call below would show.
    std::vector<uint8_t> tile(16, 7), src(16, 9), dst(16, 0xAB);
    for (int mode = 1; mode <= 9; ++mode) {
        // Layouts other than 1, 3, 4 and 10.
        for (int layout : {0, 2, 5, 11}) {
            TileBlendOpaqueRoutine(mode)(tile.data(), 4, 16, 0, 0, int16_t(layout), 4, int16_t(layout), dst.data(),
                                         src.data(), 0, 0, 4, 0);
            TileBlendWeightedRoutine(mode)(tile.data(), 4, 16, 0, 0, int16_t(layout), 4, int16_t(layout), dst.data(),
                                           src.data(), 100, 0, 0, 4, 0);
        }
        // A tile width of 0 writes nothing.
        TileBlendOpaqueRoutine(mode)(tile.data(), 0, 16, 0, 0, 4, 4, 4, dst.data(), src.data(), 0, 0, 4, 0);
        // A count of 0 writes nothing.
        TileBlendOpaqueRoutine(mode)(tile.data(), 4, 16, 0, 0, 4, 0, 4, dst.data(), src.data(), 0, 0, 4, 0);
    }
    for (uint8_t v : dst) EXPECT_EQ(v, 0xAB);
}

}  // namespace
