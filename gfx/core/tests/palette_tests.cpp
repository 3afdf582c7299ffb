// Palettes: standard contents, nearest-entry searches, colours for images.
#include <gtest/gtest.h>

#include <cstring>

#include "image.h"
#include "invmap.h"
#include "palette.h"
#include "qheap.h"

namespace {

// Entries are stored three bytes each in blue, green, red order, so entry i starts at byte 3 * i
// and its red is the third byte.
void Entry(const GfxPalette* p, int i, int* r, int* g, int* b)
{
    *b = p->entries[3 * i];
    *g = p->entries[3 * i + 1];
    *r = p->entries[3 * i + 2];
}

// Fixed kinds keep their own count whatever is asked: a black-and-white palette asked for 99 still
// has 2. The two sized kinds take the requested count as is.
TEST(Palette, StandardKindsAndCounts)
{
    struct Case { int kind, count, askCount, expectCount; } cases[] = {
        {PALETTE_BW, 2, 99, 2}, {PALETTE_GREY, 256, 0, 256}, {PALETTE_UNIFORM, 236, 1, 236},
        {PALETTE_SIXTEEN, 16, 300, 16}, {PALETTE_SIZED_A, 0, 10, 10}, {PALETTE_SIZED_B, 0, 256, 256},
    };
    for (auto& c : cases) {
        GfxPalette* p = GfxPaletteCreate(c.kind, c.askCount);
        ASSERT_NE(p, nullptr) << c.kind;
        EXPECT_EQ(p->kind, c.kind);
        EXPECT_EQ(p->count, c.expectCount);
        EXPECT_EQ(p->mapKind, 0);
        EXPECT_EQ(p->inverseMap, nullptr);
        EXPECT_EQ(GfxPaletteGetKind(p), c.kind);
        GfxPaletteFree(p);
    }
    // Kinds 7 and 0 are not palette kinds. A sized kind asked for zero or a negative count is
    // refused, as is one asked for more than 256.
    EXPECT_EQ(GfxPaletteCreate(7, 10), nullptr);
    EXPECT_EQ(GfxPaletteCreate(0, 10), nullptr);
    EXPECT_EQ(GfxPaletteCreate(PALETTE_SIZED_A, 0), nullptr);
    EXPECT_EQ(GfxPaletteCreate(PALETTE_SIZED_A, -3), nullptr);
    // More entries than an 8-bit index can name are refused.
    EXPECT_EQ(GfxPaletteCreate(PALETTE_SIZED_A, 257), nullptr);
    EXPECT_EQ(GfxPaletteCreate(PALETTE_SIZED_B, 40000), nullptr);
    // Without a palette the kind reads as 0.
    EXPECT_EQ(GfxPaletteGetKind(nullptr), 0);
}

TEST(Palette, StandardContents)
{
    int r, g, b;
    GfxPalette* bw = GfxPaletteCreate(PALETTE_BW, 0);
    Entry(bw, 0, &r, &g, &b);
    // Black sums to 0 and white to 765, which is 3 × 255.
    EXPECT_EQ(r + g + b, 0);
    Entry(bw, 1, &r, &g, &b);
    EXPECT_EQ(r + g + b, 765);
    GfxPaletteFree(bw);

    GfxPalette* grey = GfxPaletteCreate(PALETTE_GREY, 0);
    for (int i = 0; i < 256; ++i) {
        Entry(grey, i, &r, &g, &b);
        ASSERT_TRUE(r == i && g == i && b == i);
    }
    GfxPaletteFree(grey);

    GfxPalette* u = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    // The first 216 entries form a 6 × 6 × 6 cube with index 36r + 6g + b in steps of 51. For
    // example 36 × 2 + 6 × 3 + 4 = 94 gives red 102, green 153 and blue 204.
    struct { int index, r, g, b; } uniform[] = {
        {0, 0, 0, 0}, {215, 255, 255, 255}, {180, 255, 0, 0}, {36, 51, 0, 0}, {6, 0, 51, 0},
        {1, 0, 0, 51}, {36 * 2 + 6 * 3 + 4, 102, 153, 204},
    };
    for (auto& e : uniform) {
        Entry(u, e.index, &r, &g, &b);
        EXPECT_EQ(r, e.r) << e.index;
        EXPECT_EQ(g, e.g) << e.index;
        EXPECT_EQ(b, e.b) << e.index;
    }
    // Entries 216 to 235 are a grey ramp whose values match 255 × k / 19 rounded down. For k = 4
    // that is 53.68, giving 53.
    const int greys[20] = {0, 13, 26, 40, 53, 67, 80, 93, 107, 120, 134, 147, 161, 174, 187, 201, 214, 228, 241, 255};
    for (int k = 0; k < 20; ++k) {
        Entry(u, 216 + k, &r, &g, &b);
        EXPECT_TRUE(r == greys[k] && g == greys[k] && b == greys[k]) << k;
    }
    GfxPaletteFree(u);

    GfxPalette* s = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    // Entries 1 to 7 are the dark colours at 128. Entry 8 is light grey 192, and entries 9 to 15
    // are the full-strength colours at 255.
    const int sixteen[16][3] = {
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
        {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    };
    for (int i = 0; i < 16; ++i) {
        Entry(s, i, &r, &g, &b);
        EXPECT_EQ(r, sixteen[i][0]) << i;
        EXPECT_EQ(g, sixteen[i][1]) << i;
        EXPECT_EQ(b, sixteen[i][2]) << i;
    }
    GfxPaletteFree(s);
}

TEST(Palette, CopyFitsAndMaps)
{
    GfxPalette* u = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    // Map kind 1 builds the inverse map. The copy gets the entries but neither the map nor its
    // kind.
    ASSERT_EQ(GfxPaletteSetMap(u, 1), 1);
    GfxPalette* c = GfxPaletteCopy(u);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, u->kind);
    EXPECT_EQ(c->count, u->count);
    EXPECT_EQ(c->mapKind, 0);
    EXPECT_EQ(c->inverseMap, nullptr);
    // 236 entries of three bytes each.
    EXPECT_EQ(std::memcmp(c->entries, u->entries, 3 * 236), 0);
    EXPECT_EQ(GfxPaletteCopy(nullptr), nullptr);
    EXPECT_EQ(GfxPaletteSetMap(u, 2), 0);   // any other kind: no change
    EXPECT_EQ(u->mapKind, 1);
    // Freeing the map resets the kind to 0. Freeing a null map reports 0, while freeing a null
    // palette reports 1.
    EXPECT_EQ(GfxPaletteFreeMap(u), 1);
    EXPECT_EQ(u->mapKind, 0);
    EXPECT_EQ(u->inverseMap, nullptr);
    EXPECT_EQ(GfxPaletteFreeMap(nullptr), 0);
    GfxPaletteFree(c);
    GfxPaletteFree(u);
    EXPECT_EQ(GfxPaletteFree(nullptr), 1);

    GfxPalette* p20 = GfxPaletteCreate(PALETTE_SIZED_A, 20);
    // A 20-entry palette fits single-plane 8-bit and 24-bit images but not 1-bit or 4-bit ones,
    // which name at most 2 and 16 entries. It fits no two-plane image.
    struct { int bits, planes, fits; } fits[] = {
        {4, 1, 0}, {8, 1, 1}, {1, 1, 0}, {24, 1, 1}, {8, 2, 0}, {4, 2, 0}, {24, 2, 0},
    };
    for (auto& f : fits) EXPECT_EQ(GfxPaletteFits(p20, f.bits, f.planes), f.fits) << f.bits << "/" << f.planes;
    GfxPalette* bw = GfxPaletteCreate(PALETTE_BW, 0);
    // Two entries fit a single-plane 1-bit image.
    EXPECT_EQ(GfxPaletteFits(bw, 1, 1), 1);
    EXPECT_EQ(GfxPaletteFits(nullptr, 8, 1), 0);
    GfxPaletteFree(bw);
    GfxPaletteFree(p20);
}

TEST(Palette, UniformIndex)
{
    // Each channel is clamped to 0..255 and rounded to the nearest cube step, then combined as 36r
    // + 6g + b. Red 25 stays on step 0 and red 26 moves to step 1, index 36. (-40, 400, 0) clamps
    // to green step 5, index 30. Some greys are answered from the ramp instead: 128 gives 226, and
    // 1 gives 216.
    struct { int r, g, b, index; } cases[] = {
        {0, 0, 0, 0}, {255, 255, 255, 215}, {128, 128, 128, 226}, {249, 249, 249, 215},
        {255, 0, 0, 180}, {26, 0, 0, 36}, {25, 0, 0, 0}, {-10, -10, -10, 0}, {300, 300, 300, 215},
        {1, 1, 1, 216}, {0, 255, 0, 30}, {0, 0, 255, 5}, {-40, 400, 0, 30},
    };
    for (auto& c : cases) EXPECT_EQ(UniformPaletteIndex(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
}

TEST(Palette, SixteenColourIndexBothForms)
{
    struct { int r, g, b, index; } cases[] = {
        {200, 200, 200, 8}, {255, 0, 0, 9}, {100, 0, 0, 1}, {0, 0, 0, 0}, {130, 130, 130, 7},
        {255, 255, 255, 15}, {0, 0, 200, 12}, {0, 0, 140, 4}, {64, 0, 0, 1}, {63, 0, 0, 0}, {0, 255, 255, 14}, {0, 128, 128, 6},
    };
    // The pointer sits 255 entries into the storage, so indices -255 to 255 are valid. Each slot
    // holds the square of its index: 17 gives 289 and -255 gives 65025.
    int32_t storage[511];
    int32_t* squares = SquaresTableInit(storage + 255);
    EXPECT_EQ(squares[-255], 65025);
    EXPECT_EQ(squares[0], 0);
    EXPECT_EQ(squares[17], 289);
    for (auto& c : cases) {
        EXPECT_EQ(SixteenColorIndex(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(SixteenColorIndexTable(squares, c.r, c.g, c.b), c.index);
    }
    // The table form is checked against the direct form over a grid of colours stepped by 5, 7 and
    // 11.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 7)
            for (int b = 0; b < 256; b += 11)
                ASSERT_EQ(SixteenColorIndexTable(squares, r, g, b), SixteenColorIndex(r, g, b));
}

TEST(Palette, NearestGrey)
{
    GfxPalette* s = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    // Grey 100 is nearest entry 7 (128), and 255 is nearest entry 15 (white).
    EXPECT_EQ(GfxPaletteNearestGrey(s, 100), 7);
    EXPECT_EQ(GfxPaletteNearestGrey(s, 255), 15);
    EXPECT_EQ(GfxPaletteNearestGrey(s, 160), 7);    // tie 128/192: the first wins
    EXPECT_EQ(GfxPaletteNearestGrey(s, 161), 8);
    GfxPaletteFree(s);
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIZED_A, 3);
    const uint8_t colours[9] = {1, 2, 3, 10, 20, 30, 0, 0, 255};
    // None of the three entries has equal components, so no grey exists to match.
    std::memcpy(p->entries, colours, 9);
    EXPECT_EQ(GfxPaletteNearestGrey(p, 50), 4);     // no grey entry: count + 1
    // Without a palette the answer is 0.
    EXPECT_EQ(GfxPaletteNearestGrey(nullptr, 50), 0);
    GfxPaletteFree(p);
}

TEST(Palette, NearestThroughTheMap)
{
    GfxPalette* u = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    EXPECT_EQ(GfxPaletteNearest(u, 255, 255, 255), 215);   // white cube entry before the grey ramp's white
    EXPECT_EQ(u->mapKind, 1);                              // built on first use
    EXPECT_EQ(GfxPaletteNearest(u, 0, 0, 0), 0);
    EXPECT_EQ(GfxPaletteNearest(u, 250, 2, 3), 180);
    EXPECT_EQ(GfxPaletteNearest(u, 134, 134, 134), 226);
    GfxPaletteFree(u);

    GfxPalette* g = GfxPaletteCreate(PALETTE_GREY, 0);
    // With the first allocation failing, the inverse map cannot be built and the search answers 0.
    // Once allocation succeeds again, the grey palette maps 100 to its own index 100.
    QHeapFailAfter(0, 1);
    EXPECT_EQ(GfxPaletteNearest(g, 100, 100, 100), 0);     // no map: 0
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(GfxPaletteNearest(g, 100, 100, 100), 100);
    GfxPaletteFree(g);
    // Without a palette the search answers 0.
    EXPECT_EQ(GfxPaletteNearest(nullptr, 1, 2, 3), 0);
}

TEST(Palette, ColourForImageTypes)
{
    struct { int type; int model; } cases[] = {
        {IMAGE_RGB, COLOR_MODEL_RGB255}, {IMAGE_PALETTE, COLOR_MODEL_RGB255}, {IMAGE_CMYK, COLOR_MODEL_CMYK255},
        {IMAGE_GREY, COLOR_MODEL_GRAY255}, {IMAGE_MASK, COLOR_MODEL_GRAY255}, {IMAGE_BITS, COLOR_MODEL_BW},
        {IMAGE_LAB, COLOR_MODEL_LAB255},
    };
    ColorSpec red = ColorMakeRGB(255, 0, 0);
    for (auto& c : cases) {
        GfxImage im = {};
        im.type = c.type;
        ColorSpec out;
        // Filling with 0xEE makes every checked field prove it was written.
        std::memset(&out, 0xEE, sizeof out);
        ColorForImageType(&out, &im, &red);
        EXPECT_EQ(out.model, c.model) << c.type;
        // Palette images take RGB colours, masks take grey, 1-bit images take black and white, and
        // every result has source 5.
        EXPECT_EQ(out.source, 5);
    }
    GfxImage odd = {};
    odd.type = 42;
    ColorSpec out = ColorMakeGrey(7);
    ColorForImageType(&out, &odd, &red);
    EXPECT_EQ(out.model, COLOR_MODEL_GRAY255);   // nothing written for other types
    EXPECT_EQ(out.c[0], 7);

    GfxImage grey = {};
    grey.type = IMAGE_GREY;
    ColorSpec g = ColorMakeGrey(77);
    g.index = 12;   // copied unchanged when already in the model
    ColorForImageType(&out, &grey, &g);
    EXPECT_EQ(out.c[0], 77);
    EXPECT_EQ(out.index, 12);
}

TEST(Palette, PaletteIndexColours)
{
    GfxPalette* s = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    ColorSpec idx;
    ColorSpec yellow = ColorMakeRGB(250, 250, 5);
    ColorToPaletteIndex(&idx, s, &yellow);
    EXPECT_EQ(idx.model, COLOR_MODEL_INDEX);
    EXPECT_EQ(idx.source, 5);
    // The index is split across two bytes, low byte in c[0] and high byte in c[1]. (250, 250, 5)
    // lands on entry 11, which is yellow (255, 255, 0).
    EXPECT_EQ(idx.c[0] | idx.c[1] << 8, 11);

    ColorSpec outside;
    std::memset(&outside, 0, sizeof outside);
    outside.model = COLOR_MODEL_INDEX;
    outside.c[0] = 0x2C;
    // 0x012C is 300.
    outside.c[1] = 0x01;   // 300: outside the palette, kept
    ColorToPaletteIndex(&idx, s, &outside);
    EXPECT_EQ(idx.c[0] | idx.c[1] << 8, 300);

    ColorSpec rgb;
    ColorSpec nine;
    std::memset(&nine, 0, sizeof nine);
    nine.model = COLOR_MODEL_INDEX;
    nine.c[0] = 9;
    // Entry 9 is pure red. RGB colours keep red in c[2], matching the blue, green, red order of
    // the entries.
    PaletteColorToRGB(&rgb, s, &nine);
    EXPECT_EQ(rgb.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(rgb.c[2], 255);
    EXPECT_EQ(rgb.c[1], 0);
    PaletteColorToRGB(&rgb, s, &outside);   // beyond the entries: black, nothing read past them
    EXPECT_EQ(rgb.c[0] | rgb.c[1] | rgb.c[2], 0);
    ColorSpec grey = ColorMakeGrey(40);
    // A colour that is not an index is converted by its own model: grey 40 gives 40 in every
    // channel.
    PaletteColorToRGB(&rgb, s, &grey);
    EXPECT_EQ(rgb.c[0], 40);
    EXPECT_EQ(rgb.c[2], 40);
    GfxPaletteFree(s);
}

}  // namespace
