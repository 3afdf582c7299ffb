// Blend steps (direct with and without a midpoint, through hue, custom stops, CMYK) and the
// dither tables and brushes of colours on palette displays described through the device seam.
#include "clrblend.h"
#include "clrscreen.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

BlendSpec Spec2(const ColorSpec& from, const ColorSpec& to, int steps, int kind = BLEND_DIRECT)
{
    BlendSpec s;
    std::memset(&s, 0, sizeof s);
    s.steps = int16_t(steps);
    s.kind = int16_t(kind);
    s.stopCount = 2;
    s.stops[0].color = from;
    s.stops[1].color = to;
    s.stops[1].position = 100;
    return s;
}

std::vector<COLORREF> Colors(const BlendSpec& spec, int count = 0, int paletteFlag = 0)
{
    HeapBlock* block = nullptr;
    std::vector<COLORREF> out;
    if (!BlendMakeColors(paletteFlag, &spec, count, &block)) {
        EXPECT_EQ(block, nullptr);
        return out;
    }
    EXPECT_EQ(HeapBlockLockCount(block), 0) << "handed back unlocked";
    const int n = int(block->size / sizeof(COLORREF));
    const COLORREF* p = static_cast<const COLORREF*>(HeapBlockLock(block));
    out.assign(p, p + n);
    HeapBlockUnlock(block);
    HeapBlockFree(block);
    return out;
}

std::vector<int> Reds(const std::vector<COLORREF>& refs)
{
    std::vector<int> out;
    for (COLORREF c : refs) out.push_back(GetRValue(c));
    return out;
}

std::vector<ColorSpec> Records(HeapBlock* block)
{
    std::vector<ColorSpec> out;
    if (!block) return out;
    const ColorSpec* p = static_cast<const ColorSpec*>(HeapBlockLock(block));
    out.assign(p, p + block->size / sizeof(ColorSpec));
    HeapBlockUnlock(block);
    HeapBlockFree(block);
    return out;
}

int Hue(COLORREF c)
{
    const ColorSpec rgb = Rgb(GetRValue(c), GetGValue(c), GetBValue(c));
    ColorSpec hsb = rgb;
    EXPECT_EQ(ColorConvert(&hsb, COLOR_MODEL_HSB, &rgb), 1);
    return Word16(hsb, 0);
}

}  // namespace

TEST(Blend, DirectStepsWithAndWithoutMidpoint)
{
    struct Case {
        int midpointOn, midpoint;
        std::vector<int> greys;
    } cases[] = {
        {0, 30, {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255}},   // midpoint off: 50
        {1, 50, {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255}},
        {1, 30, {0, 42, 85, 127, 145, 163, 182, 200, 218, 236, 255}},   // halfway colour at 3
        {1, 100, {0, 14, 28, 42, 56, 70, 85, 99, 113, 127, 255}},       // g pulled back to count - 2
        {1, 0, {0, 127, 141, 155, 170, 184, 198, 212, 226, 240, 255}},  // g raised to 1
    };
    for (const Case& c : cases) {
        BlendSpec spec = Spec2(Rgb(0, 0, 0), Rgb(255, 255, 255), 11);
        spec.midpointOn = int16_t(c.midpointOn);
        spec.midpoint = int16_t(c.midpoint);
        const std::vector<COLORREF> refs = Colors(spec);
        ASSERT_EQ(refs.size(), 11u);
        EXPECT_EQ(Reds(refs), c.greys) << "midpoint " << c.midpointOn << "/" << c.midpoint;
        for (COLORREF r : refs) EXPECT_TRUE(GetRValue(r) == GetGValue(r) && GetGValue(r) == GetBValue(r));
    }
}

TEST(Blend, StepCountsFlagsAndShortRuns)
{
    BlendSpec spec = Spec2(Rgb(10, 20, 30), Rgb(200, 100, 0), 0);
    // Steps 0: the caller's count; the palette flag on every word.
    std::vector<COLORREF> refs = Colors(spec, 3, 1);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0], 0x021E140Au);
    EXPECT_EQ(refs[1], COLORREF(0x02000000u | RGB(105, 60, 15)));
    EXPECT_EQ(refs[2], 0x020064C8u);
    // One step: the start colour only; two: both ends, even with a midpoint.
    EXPECT_EQ(Colors(spec, 1), (std::vector<COLORREF>{RGB(10, 20, 30)}));
    spec.midpointOn = 1;
    spec.midpoint = 10;
    EXPECT_EQ(Colors(spec, 2), (std::vector<COLORREF>{RGB(10, 20, 30), RGB(200, 100, 0)}));
    // Fewer than one step: nothing, and no block.
    for (int steps : {0, -1, -32768}) {
        spec.steps = int16_t(steps);
        HeapBlock* block = reinterpret_cast<HeapBlock*>(1);
        EXPECT_EQ(BlendMakeColors(0, &spec, 0, &block), 0) << steps;
        EXPECT_EQ(block, nullptr);
        block = reinterpret_cast<HeapBlock*>(1);
        EXPECT_EQ(BlendCmyk(&spec, -5, &block), 0);
        EXPECT_EQ(block, nullptr);
        block = reinterpret_cast<HeapBlock*>(1);
        EXPECT_EQ(BlendColorSpecs(0, &spec, 0, &block), 0);
        EXPECT_EQ(block, nullptr);
    }
}

TEST(Blend, HueBlendsGoTheAskedWayRound)
{
    // Two colours of hue 0: increasing runs through 359 degrees.
    BlendSpec spec = Spec2(Rgb(255, 0, 0), Rgb(255, 0, 0), 11, BLEND_HUE_INCREASING);
    std::vector<COLORREF> refs = Colors(spec);
    ASSERT_EQ(refs.size(), 11u);
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(Hue(refs[size_t(i)]), i * 359 / 10, 2) << i;
    // Decreasing from hue 0 to hue 0 runs backwards from 359.
    spec.kind = BLEND_HUE_DECREASING;
    refs = Colors(spec);
    for (int i = 1; i < 10; ++i) EXPECT_NEAR(Hue(refs[size_t(i)]), 359 - i * 359 / 10, 2) << i;
    // Red (0) to blue (240): increasing passes green (120), decreasing passes magenta (300).
    spec = Spec2(Rgb(255, 0, 0), Rgb(0, 0, 255), 3, BLEND_HUE_INCREASING);
    EXPECT_EQ(Colors(spec), (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}));
    spec.kind = BLEND_HUE_DECREASING;
    EXPECT_EQ(Colors(spec), (std::vector<COLORREF>{RGB(255, 0, 0), RGB(255, 0, 255), RGB(0, 0, 255)}));
}

TEST(Blend, CustomStopsAtTheirPositions)
{
    BlendSpec spec = Spec2(Rgb(0, 0, 0), Rgb(255, 255, 255), 11, BLEND_CUSTOM);
    spec.stopCount = 3;
    spec.stops[1].color = Rgb(200, 100, 0);
    spec.stops[1].position = 40;
    spec.stops[2].color = Rgb(255, 255, 255);
    spec.stops[2].position = 100;
    // Work entries 0-99 step 0 -> (200,100,0) over 40 and on to white over 60; entry 100 is white;
    // colour j is entry j x 100 / 11: 0, 9, 18, 27, 36, 45, 54, 63, 72, 81, then 100.
    const int reds[] = {0, 45, 90, 135, 180, 204, 212, 221, 229, 237, 255};
    const int greens[] = {0, 22, 45, 67, 90, 112, 136, 159, 182, 205, 255};
    const int blues[] = {0, 0, 0, 0, 0, 21, 59, 97, 136, 174, 255};
    std::vector<COLORREF> refs = Colors(spec);
    ASSERT_EQ(refs.size(), 11u);
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(refs[i], RGB(reds[i], greens[i], blues[i])) << i;

    // A caller's work block of the right size gives the same; stale contents do not show.
    HeapBlock* work = HeapBlockAlloc(BlendWorkBytes(11));
    std::memset(HeapBlockLock(work), 0x5A, work->size);
    HeapBlockUnlock(work);
    std::vector<COLORREF> again(11);
    EXPECT_EQ(BlendFill(0, &spec, 0, again.data(), work), 1);
    EXPECT_EQ(again, refs);
    HeapBlockFree(work);
}

TEST(Blend, CustomStopsOutOfRangeStayInsideTheWorkBlock)
{
    // Positions past 100, a step back, and more stops than a spec holds: taken into range.
    BlendSpec spec = Spec2(Rgb(0, 0, 0), Rgb(0, 0, 0), 250, BLEND_CUSTOM);
    spec.stopCount = 500;
    for (int i = 0; i < BLEND_MAX_STOPS; ++i) {
        spec.stops[i].color = Rgb(i % 2 ? 255 : 0, 0, 0);
        spec.stops[i].position = uint16_t(i % 3 == 0 ? 0 : 65535);
    }
    std::vector<COLORREF> refs = Colors(spec);
    ASSERT_EQ(refs.size(), 250u);
    EXPECT_EQ(refs.back(), RGB(0, 0, 0));   // the last stop (100, even) sits at entry k x 100
    // One position above 100 alone reads as 100: the run ends on the end colour.
    spec = Spec2(Rgb(0, 0, 0), Rgb(255, 255, 255), 5, BLEND_CUSTOM);
    spec.stops[1].position = 4000;
    spec.stopCount = 1;   // fewer than two stops reads as two
    EXPECT_EQ(Reds(Colors(spec)), (std::vector<int>{0, 51, 102, 153, 255}));
}

TEST(Blend, ColorSpecsTakeTheModelOfTheStops)
{
    struct Case {
        ColorSpec from, to;
        int model;
    } cases[] = {
        {Rgb(0, 0, 0), Rgb(255, 255, 255), COLOR_MODEL_RGB255},
        {MakeWide(COLOR_MODEL_HSB, 0, 0, 0), Rgb(255, 255, 255), COLOR_MODEL_HSB},
        {Make(COLOR_MODEL_GRAY255, 0), Make(COLOR_MODEL_LAB, 255, 0, 0), COLOR_MODEL_LAB},
        {MakeTint(COLOR_MODEL_PANTONE, 185, 100), Rgb(255, 255, 255), COLOR_MODEL_RGB255},
        {MakeTint(COLOR_MODEL_HEXACHROME, 1, 100), Rgb(255, 255, 255), COLOR_MODEL_RGB255},
    };
    for (const Case& c : cases) {
        BlendSpec spec = Spec2(c.from, c.to, 3);
        HeapBlock* block = nullptr;
        ASSERT_EQ(BlendColorSpecs(0, &spec, 0, &block), 1);
        EXPECT_EQ(HeapBlockLockCount(block), 0);
        const std::vector<ColorSpec> recs = Records(block);
        ASSERT_EQ(recs.size(), 3u);
        for (const ColorSpec& r : recs) {
            EXPECT_EQ(r.model, c.model);
            EXPECT_EQ(r.source, COLOR_SOURCE_USER);
            EXPECT_EQ(r.index, 0);
        }
    }
    // RGB255 records carry the words' channels as blue, green, red.
    BlendSpec spec = Spec2(Rgb(10, 20, 30), Rgb(200, 100, 0), 3);
    HeapBlock* block = nullptr;
    ASSERT_EQ(BlendColorSpecs(1, &spec, 0, &block), 1);
    const std::vector<ColorSpec> recs = Records(block);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(std::memcmp(recs[1].c, Rgb(105, 60, 15).c, 3), 0);
}

TEST(Blend, CmykStepsTruncateTowardZero)
{
    BlendSpec spec = Spec2(Make(COLOR_MODEL_CMYK, 10, 50, 0, 100), Make(COLOR_MODEL_CMYK, 0, 0, 33, 7), 4);
    spec.midpointOn = 1;
    spec.midpoint = 10;   // not used
    HeapBlock* block = nullptr;
    ASSERT_EQ(BlendCmyk(&spec, 0, &block), 1);
    EXPECT_EQ(HeapBlockLockCount(block), 0);
    const std::vector<ColorSpec> recs = Records(block);
    ASSERT_EQ(recs.size(), 4u);
    const int expected[4][4] = {{10, 50, 0, 100}, {7, 34, 11, 69}, {4, 17, 22, 38}, {0, 0, 33, 7}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recs[i].model, COLOR_MODEL_CMYK) << i;
        for (int c = 0; c < 4; ++c) EXPECT_EQ(recs[i].c[c], expected[i][c]) << i << "/" << c;
    }
    EXPECT_EQ(recs[1].source, COLOR_SOURCE_USER);
    EXPECT_EQ(recs[1].index, 0);
    // The ends are converted to CMYK percent: RGB white to RGB black.
    spec = Spec2(Rgb(255, 255, 255), Rgb(0, 0, 0), 2);
    block = nullptr;
    ASSERT_EQ(BlendCmyk(&spec, 0, &block), 1);
    const std::vector<ColorSpec> ends = Records(block);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].model, COLOR_MODEL_CMYK);
    EXPECT_EQ(ends[1].model, COLOR_MODEL_CMYK);
    EXPECT_EQ(ends[0].c[3], 0);
    EXPECT_GT(ends[1].c[3], 0);
}

TEST(BrushTable, DitherOfA256EntryPalette)
{
    uint16_t table[64];
    // Mid grey: grey ramp entries 216 + 10 and 216 + 9; 36 cells of 64 take the upper one.
    ASSERT_EQ(ColorBrushDitherTable(256, RGB(128, 128, 128), table), 1);
    for (int t = 0; t < 64; ++t) EXPECT_EQ(table[t], t < 36 ? 226 : 225) << t;
    // A colour: cube index (red level x 6 + green level) x 6 + blue level per cell.  Red 100 on six
    // levels lies between 1 and 2 (49 x 64 / 51: 61 cells up); green 10 between 0 and 1 (12 cells
    // up); blue 200 between 3 and 4 (47 x 64 / 51: 58 cells up).
    ASSERT_EQ(ColorBrushDitherTable(256, RGB(100, 10, 200), table), 1);
    for (int t = 0; t < 64; ++t) {
        const int red = t < 61 ? 2 : 1, green = t < 12 ? 1 : 0, blue = t < 58 ? 4 : 3;
        EXPECT_EQ(table[t], (red * 6 + green) * 6 + blue) << t;
    }
    // Solid: every channel 0 or 255.
    for (COLORREF c : {RGB(255, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 255, 255)})
        EXPECT_EQ(ColorBrushDitherTable(256, c, table), 0) << std::hex << c;
}

TEST(BrushTable, PaletteSizes)
{
    uint16_t table[64];
    struct Case {
        int entries;
        COLORREF colour;
        int dithered;
        int first, last;   // table[0], table[63]
    } cases[] = {
        {31, RGB(100, 10, 200), 0, 0, 0},          // too small
        {32, RGB(128, 128, 128), 1, 8 + 2, 8 + 1}, // L 2, G 4: grey 1 of 0-3, 43 x 64 / 85 = 32 up
        {48, RGB(128, 128, 128), 0, 0, 0},         // L 3, G 1: no grey ramp to dither on
        {48, RGB(128, 0, 0), 1, 1 * 9, 1 * 9},     // L 3: red 128 at level 1, no cell up
        {20000, RGB(128, 128, 128), 1, 0, 0},      // taken as 16000: L 25, G 256
    };
    for (const Case& c : cases) {
        std::memset(table, 0, sizeof table);
        EXPECT_EQ(ColorBrushDitherTable(c.entries, c.colour, table), c.dithered) << c.entries;
        if (c.dithered && c.first) {
            EXPECT_EQ(table[0], c.first) << c.entries;
            EXPECT_EQ(table[63], c.last) << c.entries;
        }
    }
    // 16000 entries: a 25 x 25 x 25 cube, then 256 greys; 128 is grey 128 exactly.
    ASSERT_EQ(ColorBrushDitherTable(20000, RGB(128, 128, 128), table), 1);
    for (int t = 0; t < 64; ++t) EXPECT_EQ(table[t], 15625 + 128) << t;
}

namespace {

struct Device {
    int rasterCaps, sizePalette, technology;
};
Device g_device;

int DeviceCaps(HDC, int index)
{
    switch (index) {
    case RASTERCAPS: return g_device.rasterCaps;
    case SIZEPALETTE: return g_device.sizePalette;
    case TECHNOLOGY: return g_device.technology;
    case BITSPIXEL: return g_device.rasterCaps & RC_PALETTE ? 8 : 24;
    case PLANES: return 1;
    default: return 0;
    }
}

UINT BrushStyle(HBRUSH brush, COLORREF* colour = nullptr)
{
    LOGBRUSH lb = {};
    EXPECT_NE(GetObjectA(brush, sizeof lb, &lb), 0);
    if (colour) *colour = lb.lbColor;
    return lb.lbStyle;
}

class Brush : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_device = Device{RC_PALETTE | RC_BITBLT, 256, DT_RASDISPLAY};
        ColourSetDeviceCapsSource(DeviceCaps);
        dc_ = CreateCompatibleDC(nullptr);
    }
    void TearDown() override
    {
        DeleteDC(dc_);
        ColourSetDeviceCapsSource(nullptr);
    }
    // The brush's style and colour; the brush is deleted.
    UINT Style(const ColorSpec& c, int mode, COLORREF* colour = nullptr, const ColourContext* context = nullptr)
    {
        HBRUSH b = ColorBrushCreate(context, dc_, &c, mode);
        EXPECT_NE(b, nullptr);
        if (!b) return 0;
        const UINT style = BrushStyle(b, colour);
        DeleteObject(b);
        return style;
    }
    HDC dc_ = nullptr;
};

}  // namespace

TEST_F(Brush, PaletteDisplaysDitherWhatThePaletteCannotHold)
{
    COLORREF colour = 0;
    EXPECT_EQ(Style(Rgb(128, 128, 128), BRUSH_MODE_DEFAULT), UINT(BS_DIBPATTERN));
    EXPECT_EQ(Style(Rgb(255, 0, 0), BRUSH_MODE_DEFAULT, &colour), UINT(BS_SOLID));
    EXPECT_EQ(colour, RGB(255, 0, 0));
    EXPECT_EQ(Style(Rgb(0, 0, 0), BRUSH_MODE_DEFAULT, &colour), UINT(BS_SOLID));
    EXPECT_EQ(colour, RGB(0, 0, 0));
    EXPECT_EQ(Style(Make(COLOR_MODEL_CMYK, 10, 20, 30, 100), BRUSH_MODE_DEFAULT, &colour), UINT(BS_SOLID));
    EXPECT_EQ(colour, RGB(0, 0, 0));
    // Mode 2: a palette-relative solid colour, never a dither.
    EXPECT_EQ(Style(Rgb(128, 128, 128), BRUSH_MODE_PALETTE, &colour), UINT(BS_SOLID));
    EXPECT_EQ(colour, COLORREF(0x02808080u));
    // Mode 1: no brush.
    const ColorSpec grey = Rgb(128, 128, 128);
    EXPECT_EQ(ColorBrushCreate(nullptr, dc_, &grey, BRUSH_MODE_NONE), nullptr);
}

TEST_F(Brush, OtherDevicesGetSolidBrushes)
{
    const Device devices[] = {
        {RC_BITBLT, 0, DT_RASDISPLAY},                  // no palette
        {RC_PALETTE | RC_BITBLT, 16, DT_RASDISPLAY},    // too few entries
        {RC_PALETTE | RC_BITBLT, 48, DT_RASDISPLAY},    // one grey level
        {RC_PALETTE | RC_BITBLT, 256, DT_RASPRINTER},   // not a display
        {RC_PALETTE | RC_BITBLT, 256, DT_METAFILE},
    };
    for (const Device& d : devices) {
        g_device = d;
        COLORREF colour = 0;
        EXPECT_EQ(Style(Rgb(128, 128, 128), BRUSH_MODE_DEFAULT, &colour), UINT(BS_SOLID)) << d.sizePalette;
        if (d.technology == DT_RASDISPLAY) {
            EXPECT_EQ(colour, RGB(128, 128, 128)) << d.sizePalette;
        }
    }
    // A context that dithers through the display's own palette gets plain solid colours.
    g_device = Device{RC_PALETTE | RC_BITBLT, 256, DT_RASDISPLAY};
    ColourContext context;
    std::memset(&context, 0, sizeof context);
    context.ditherOnPalette = 1;
    COLORREF plain = 0;
    EXPECT_EQ(Style(Rgb(128, 128, 128), BRUSH_MODE_DEFAULT, &plain, &context), UINT(BS_SOLID));
    EXPECT_EQ(plain, RGB(128, 128, 128));
    EXPECT_EQ(Style(Rgb(128, 128, 128), BRUSH_MODE_PALETTE, &plain, &context), UINT(BS_SOLID));
    EXPECT_EQ(plain, COLORREF(0x02808080u));
    // A metafile never gets the palette flag.
    g_device = Device{RC_PALETTE | RC_BITBLT, 256, DT_METAFILE};
    COLORREF colour = 0;
    EXPECT_EQ(Style(Rgb(128, 128, 128), BRUSH_MODE_PALETTE, &colour), UINT(BS_SOLID));
    EXPECT_EQ(colour, RGB(128, 128, 128));
}
