// Fill styles of every type: creation, change, stops, midpoint, release.
#include <gtest/gtest.h>

#include <vector>

#include "fillstyle.h"
#include "qheap.h"

namespace {

// Builds n RGB stops whose channel arguments come from the index, masked to 8 bits, so every stop
// differs while stops stay below 256. For example, index 1 gives ColorMakeRGB(1, 3, 7).
std::vector<ColorSpec> Stops(int n)
{
    std::vector<ColorSpec> v;
    for (int i = 0; i < n; ++i) v.push_back(ColorMakeRGB(i & 0xFF, (i * 3) & 0xFF, 7));
    return v;
}

// Wraps FillStyleCreate with steps 8, fill rule 1 and no end colours; CreationDefaults reads these
// back. The helper takes centre before angle, while FillStyleCreate takes angle, cx, cy, pad in
// that order.
FillStyle* Make(uint32_t type, uint32_t n, const ColorSpec* stops, const uint32_t* pos = nullptr,
                int cx = 0, int cy = 0, uint32_t angle = 0, uint32_t pad = 0,
                GfxImage* tex = nullptr, FillCallback cb = nullptr)
{
    return FillStyleCreate(type, 8, n, stops, pos, nullptr, nullptr, angle, cx, cy, pad, tex, cb, 1);
}

// Returns the texture unchanged. The tests only compare this function's address with the stored
// callback field.
GfxImage* Callback(int, GfxContext*, GfxImage* t, int, int) { return t; }

// Stop arrays hold at most 256 entries. With 257, FillStyleCreate returns null, and FillStyleSet
// returns 0 and leaves the existing style as it was. FillStyleSet also returns 0 for a null style.
TEST(FillStyle, StopCountLimit)
{
    auto stops = Stops(257);
    EXPECT_EQ(Make(FILL_LINEAR, 257, stops.data()), nullptr);
    FillStyle* s = Make(FILL_LINEAR, 256, stops.data());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stopCount, 256u);
    EXPECT_EQ(s->stops[255].c[2], 255);
    EXPECT_EQ(FillStyleSet(s, FILL_LINEAR, 1, 257, stops.data(), nullptr, nullptr, nullptr, 0, 0, 0,
                           0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(s->stopCount, 256u);   // refused: unchanged
    EXPECT_EQ(FillStyleSet(nullptr, FILL_LINEAR, 1, 1, stops.data(), nullptr, nullptr, nullptr, 0, 0,
                           0, 0, nullptr, nullptr, 0), 0);
    FillStyleFree(s);
}

// A style made with only a type and stops gets midpoint 50 and RGB255 end colours, and its angle,
// pad, centre and callback data are zero.
TEST(FillStyle, CreationDefaults)
{
    auto stops = Stops(3);
    FillStyle* s = Make(FILL_UNIFORM, 3, stops.data());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, (uint32_t)FILL_UNIFORM);
    EXPECT_EQ(s->midpoint, 50u);
    EXPECT_EQ(s->centreX, 0);
    EXPECT_EQ(s->edgePad, 0u);
    EXPECT_EQ(s->angle, 0u);
    EXPECT_EQ(s->fromColor.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(s->fromColor.source, 5);
    EXPECT_EQ(s->toColor.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(s->callbackData, 0);
    EXPECT_EQ(s->fillRule, 1u);
    EXPECT_EQ(s->steps, 8);
    // Without a positions array, each stop's position is its index.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(s->stopPositions[i], i);   // no positions: 0, 1, 2
    FillStyleFree(s);
}

// Each type stores only the parameters it uses, and every other parameter reads back as zero. For
// example, a linear style keeps angle 33 and pad 12 but has centre 0,0. The callback pointer is
// stored for every type.
TEST(FillStyle, FieldsByType)
{
    // The test only compares this pointer with the stored texture field.
    static uint8_t dummyImage;
    GfxImage* tex = reinterpret_cast<GfxImage*>(&dummyImage);
    ColorSpec red = ColorMakeRGB(255, 0, 0);
    struct Case {
        uint32_t type;
        bool angle, pad, centre, texture;
    } cases[] = {
        {FILL_HOLLOW, false, false, false, false},  {FILL_UNIFORM, false, false, false, false},
        {FILL_LINEAR, true, true, false, false},    {FILL_RADIAL, false, true, true, false},
        {FILL_RECT_FITTED, false, true, true, false}, {FILL_RECT_SIMILAR, false, true, true, false},
        {FILL_CONICAL, true, false, true, false},   {FILL_TEXTURE, false, false, false, true},
        {FILL_CALLBACK, false, false, false, true},
    };
    for (auto& c : cases) {
        FillStyle* s = FillStyleCreate(c.type, 4, 1, &red, nullptr, nullptr, nullptr, 33, 20, -30, 12,
                                       tex, Callback, 0);
        ASSERT_NE(s, nullptr) << c.type;
        EXPECT_EQ(s->angle, c.angle ? 33u : 0u) << c.type;
        EXPECT_EQ(s->edgePad, c.pad ? 12u : 0u) << c.type;
        EXPECT_EQ(s->centreX, c.centre ? 20 : 0) << c.type;
        EXPECT_EQ(s->centreY, c.centre ? -30 : 0) << c.type;
        EXPECT_EQ(s->texture, c.texture ? tex : nullptr) << c.type;
        EXPECT_EQ(s->callback, &Callback);
        FillStyleFree(s);
    }
}

// The centre is clamped to -100..100, so 250 becomes 100 and -101 becomes -100. Changing the type
// with FillStyleSet overwrites only the fields the new type uses. Here the radial centre survives
// the switch to linear, even though 7,7 is passed.
TEST(FillStyle, CentreClampAndSettingKeepsOtherFields)
{
    ColorSpec red = ColorMakeRGB(255, 0, 0);
    FillStyle* s = Make(FILL_RADIAL, 1, &red, nullptr, 250, -250, 0, 10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->centreX, 100);
    EXPECT_EQ(s->centreY, -100);
    ColorSpec from = ColorMakeGrey(3), to = ColorMakeGrey(200);
    ASSERT_EQ(FillStyleSet(s, FILL_LINEAR, 2, 1, &red, nullptr, &from, &to, 45, 7, 7, 5, nullptr,
                           nullptr, 0), 1);
    EXPECT_EQ(s->type, (uint32_t)FILL_LINEAR);
    EXPECT_EQ(s->centreX, 100);   // the radial setting's centre stays
    EXPECT_EQ(s->centreY, -100);
    EXPECT_EQ(s->angle, 45u);
    EXPECT_EQ(s->edgePad, 5u);
    EXPECT_EQ(s->fromColor.model, COLOR_MODEL_GRAY255);
    EXPECT_EQ(s->toColor.c[0], 200);
    // null end colours keep the current ones
    FillStyleSet(s, FILL_LINEAR, 2, 1, &red, nullptr, nullptr, nullptr, 45, 0, 0, 5, nullptr, nullptr, 0);
    EXPECT_EQ(s->toColor.c[0], 200);
    uint32_t pos[2] = {10, 40};
    ColorSpec two[2] = {red, to};
    // A conical style takes a centre, so -101 and 101 are clamped to -100 and 100. The angle is
    // kept unclamped.
    FillStyleSet(s, FILL_CONICAL, 2, 2, two, pos, nullptr, nullptr, 400, -101, 101, 0, nullptr, nullptr, 1);
    EXPECT_EQ(s->stopPositions[1], 40u);
    EXPECT_EQ(s->angle, 400u);    // normalised only when drawn
    EXPECT_EQ(s->centreX, -100);
    EXPECT_EQ(s->centreY, 100);
    FillStyleFree(s);
}

// Stop indices run from 0 to stopCount - 1. Out of range, FillStyleGetStop writes nothing, and
// FillStyleSetStop changes no stop and only zeroes the model word of the old-value output. A null
// old-value pointer still lets the stop be replaced.
TEST(FillStyle, StopAccess)
{
    auto stops = Stops(3);
    FillStyle* s = Make(FILL_LINEAR, 3, stops.data());
    ASSERT_NE(s, nullptr);
    ColorSpec out = ColorMakeGrey(99);
    FillStyleGetStop(&out, s, 1);
    EXPECT_EQ(out.c[1], 3);
    ColorSpec untouched = ColorMakeGrey(99);
    FillStyleGetStop(&untouched, s, 3);   // index == stopCount
    EXPECT_EQ(untouched.model, COLOR_MODEL_GRAY255);
    EXPECT_EQ(untouched.c[0], 99);

    ColorSpec blue = ColorMakeRGB(0, 0, 255), old = ColorMakeGrey(5);
    FillStyleSetStop(&old, s, &blue, 2);
    EXPECT_EQ(old.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(old.c[2], 2);               // the previous stop
    EXPECT_EQ(s->stops[2].c[0], 255);

    ColorSpec other = ColorMakeGrey(5);
    FillStyleSetStop(&other, s, &blue, 3);   // out of range: only the model word is cleared
    EXPECT_EQ(other.model, 0);
    EXPECT_EQ(other.c[0], 5);
    FillStyleSetStop(nullptr, s, &blue, 0);
    EXPECT_EQ(s->stops[0].c[0], 255);
    FillStyleFree(s);
}

// The midpoint is clamped to 0..100 and the previous value is returned. Tracing the cases: 120
// stores 100 and returns 50, then -5 stores 0 and returns 100. A null style returns 50.
TEST(FillStyle, Midpoint)
{
    // Zero stops with a null array are accepted.
    FillStyle* s = Make(FILL_LINEAR, 0, nullptr);
    ASSERT_NE(s, nullptr);
    struct { int in; int stored; } cases[] = {{120, 100}, {-5, 0}, {30, 30}, {100, 100}, {0, 0}};
    int previous = 50;
    for (auto& c : cases) {
        EXPECT_EQ(FillStyleSetMidpoint(s, c.in), previous);
        EXPECT_EQ(s->midpoint, (uint32_t)c.stored);
        previous = c.stored;
    }
    EXPECT_EQ(FillStyleSetMidpoint(nullptr, 10), 50);
    FillStyleFree(s);
}

// FillStyleFree returns 1, also for null. QHeapFailAfter(0, 0) makes the next allocation fail, so
// creation returns null. -1 restores normal allocation. The equal live-block count shows the
// failed create releases everything it took.
TEST(FillStyle, ReleaseAndFailure)
{
    size_t before = QHeapLiveBlocks();
    FillStyle* s = Make(FILL_HOLLOW, 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FillStyleFree(s), 1);
    EXPECT_EQ(FillStyleFree(nullptr), 1);
    QHeapFailAfter(0, 0);
    EXPECT_EQ(Make(FILL_HOLLOW, 0, nullptr), nullptr);
    QHeapFailAfter(-1, 0);
    EXPECT_EQ(QHeapLiveBlocks(), before);
}

}  // namespace
