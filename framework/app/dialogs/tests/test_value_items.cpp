// The value items' arithmetic without a window: slider steps and scales, the widget's wrap and
// blend, the rotation dial's angles and beam, the opacity percentage and background ring, the
// checkerboard, and the pickers' steps.
#include "app/dialogs/VxValueItems.h"

#include "foundation/CMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

long F(const char* s) {
    return static_cast<long>(static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
                             static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
                             static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 |
                             static_cast<unsigned char>(s[3]));
}

TEST(SliderArithmetic, WidgetWrapsOrClampsAtItsEnds) {
    struct Case {
        long value, step, minimum, maximum;
        bool wrap;
        long expected;
        bool changed;
    };
    const Case cases[] = {
        {358, 3, 0, 359, true, 0, true},     // past the maximum: the minimum, not 1
        {0, -1, 0, 359, true, 359, true},    // below the minimum: the maximum
        {10, 0, 0, 359, true, 10, true},     // a wrapping widget always reports
        {100, 5, -100, 100, false, 100, false},
        {-100, -1, -100, 100, false, -100, false},
        {-50, 7, -100, 100, false, -43, true},
        {0x7FFFFFF0L, 0x100, 0, 0x7FFFFFFFL, false, 0x7FFFFFFFL, true},  // no overflow on the way
    };
    for (const Case& c : cases) {
        bool changed = !c.changed;
        EXPECT_EQ(vx::WidgetStep(c.value, c.step, c.minimum, c.maximum, c.wrap, changed), c.expected) << c.value;
        EXPECT_EQ(changed, c.changed) << c.value;
    }
    EXPECT_EQ(vx::SliderStep(95, 20, 0, 100), 100);
    EXPECT_EQ(vx::SliderStep(5, -20, 0, 100), 0);
}

TEST(SliderArithmetic, WidgetBlendScalesToTheMaximumAndStaysAByte) {
    struct Case {
        long value, maximum;
        unsigned long blend;
    };
    const Case cases[] = {
        {-50, 100, 127}, {50, 100, 127}, {100, 100, 255}, {0, 100, 0},
        {-200, 100, 255},  // beyond the maximum (a value set from outside): still a byte
        {40, 0, 40},       // no maximum: |value| itself
        {-300, 0, 255},    // ... kept within 0..255
        {10, -100, 0},     // a negative maximum gives no blend below zero
    };
    for (const Case& c : cases) EXPECT_EQ(vx::WidgetBlend(c.value, c.maximum), c.blend) << c.value << "/" << c.maximum;
}

TEST(SliderArithmetic, RealScaleBothWays) {
    EXPECT_FLOAT_EQ(vx::ScaledValue(25, 1, 10), 2.5f);
    EXPECT_FLOAT_EQ(vx::ScaledValue(25, 0, 10), 25.0f);
    EXPECT_FLOAT_EQ(vx::ScaledValue(25, 1, 0), 25.0f);
    EXPECT_EQ(vx::UnscaledValue(2.59f, 1, 10), 25);
    EXPECT_EQ(vx::UnscaledValue(-2.59f, 1, 10), -25);  // toward zero
    EXPECT_EQ(vx::UnscaledValue(7.9f, 0, 0), 7);
    EXPECT_EQ(vx::UnscaledValue(NAN, 0, 0), static_cast<long>(0x80000000UL));  // defined, not undefined
}

TEST(RotationArithmetic, DirectionsOfDragsAndSnapping) {
    struct Case {
        long dx, dyUp;
        long rotation;
    };
    const Case cases[] = {
        {0, 20, 270}, {20, 0, 0}, {0, -20, 90}, {-20, 0, 180}, {0, 0, 0}, {20, 20, 315}, {-20, -20, 135},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::AngleToRotation(vx::PointAngle(c.dx, c.dyUp)), c.rotation) << c.dx << "," << c.dyUp;
    // A pointer 30 degrees counter-clockwise from the right snaps to 45 degrees: rotation 315.
    const float thirty = vx::PointAngle(1000, 577);
    EXPECT_NEAR(thirty, CMath::pir_ / 6, 0.01);
    EXPECT_EQ(vx::AngleToRotation(vx::SnapAngle(thirty)), 315);
    // Every snapped angle is a whole multiple of 45 degrees once turned into a rotation.
    for (long deg = 0; deg < 360; deg += 7) {
        const float a = static_cast<float>(deg) * CMath::pir_ / 180.0f;
        EXPECT_EQ(vx::AngleToRotation(vx::SnapAngle(a)) % 45, 0) << deg;
    }
    EXPECT_EQ(vx::AngleToRotation(vx::SnapAngle(6.2f)), 0);  // just below a full turn: right
}

TEST(RotationArithmetic, BeamTableAndPicture) {
    unsigned char t[1024];
    vx::BeamTable(0.0f, t);
    EXPECT_EQ(t[0], 255);  // the centre line
    EXPECT_EQ(t[1023], 247);  // one step before a full turn, seen across the wrap
    EXPECT_EQ(t[200], 0);
    const float width = 0.2f;
    long lit = 0;
    for (int i = 0; i < 1024; ++i) lit += t[i] ? 1 : 0;
    EXPECT_NEAR(lit, 2 * width / (CMath::pir_ / 512), 3);  // 0.2 radians on each side

    // Angle 0: the beam lights the right half's middle row and leaves the left dark; angle 1 (57
    // degrees up) lights the upper right.
    const long w = 64, h = 48;
    std::vector<unsigned char> g(static_cast<std::size_t>(w * h), 0xAA);
    vx::BeamGreys(0.0f, w, h, g.data());
    for (unsigned char v : g) ASSERT_NE(v, 0xAA);  // every pixel written
    EXPECT_GT(g[24 * w + 63], 200);
    EXPECT_EQ(g[24 * w + 0], 0);
    EXPECT_EQ(g[0], 0);
    EXPECT_NEAR(g[23 * w + 63], g[24 * w + 63], 10);  // mirrored about the middle, within a table step
    vx::BeamGreys(1.0f, w, h, g.data());
    // The pixel on the beam's line at 1 radian from the centre (31.5, 23.5) in the picture's scale.
    const long x = 31 + static_cast<long>(std::cos(1.0) * 30), y = 23 - static_cast<long>(std::sin(1.0) * 22);
    EXPECT_GT(g[y * w + x], 100) << x << "," << y;
    EXPECT_EQ(g[47 * w + 0], 0);
}

TEST(OpacityArithmetic, PercentRingAndCheckerboard) {
    struct Case {
        long blend, percent;
    };
    const Case cases[] = {{0, 100}, {255, 0}, {20, 92}, {128, 49}, {127, 50}};
    for (const Case& c : cases) EXPECT_EQ(vx::OpacityPercent(c.blend), c.percent) << c.blend;
    EXPECT_EQ(vx::ClampBlend(-5), 0);
    EXPECT_EQ(vx::ClampBlend(300), 255);
    EXPECT_EQ(vx::ClampBlend(77), 77);

    EXPECT_EQ(vx::OpacityRingStep(F("csel"), 0), F("blck"));
    EXPECT_EQ(vx::OpacityRingStep(F("csel"), 1), 7005);
    EXPECT_EQ(vx::OpacityRingStep(7005, 0), F("csel"));
    EXPECT_EQ(vx::OpacityRingStep(F("lgck"), 0), 7000);
    EXPECT_EQ(vx::OpacityRingStep(F("zzzz"), 0), F("zzzz"));
    long s = F("csel");
    for (int i = 0; i < 11; ++i) s = vx::OpacityRingStep(s, 0);
    EXPECT_EQ(s, F("csel"));

    // Size 8 on 64 x 48: the top-left square takes the first colour, its neighbours the second.
    EXPECT_FALSE(vx::CheckerSecond(0, 0, 8));
    EXPECT_FALSE(vx::CheckerSecond(7, 7, 8));
    EXPECT_TRUE(vx::CheckerSecond(8, 0, 8));
    EXPECT_TRUE(vx::CheckerSecond(15, 7, 8));
    EXPECT_TRUE(vx::CheckerSecond(0, 8, 8));
    EXPECT_FALSE(vx::CheckerSecond(8, 8, 8));
    EXPECT_TRUE(vx::CheckerSecond(63, 32, 8));
}

TEST(PickerArithmetic, CountsAndSteps) {
    EXPECT_EQ(vx::PickerCount(15000, 15009), 10);
    EXPECT_EQ(vx::PickerCount(15000, 15000), 1);
    EXPECT_EQ(vx::PickerCount(15000, 14000), 1);  // reversed: still one choice
    EXPECT_EQ(vx::PickerCount(0, 0), 1);

    struct Glue {
        long selection, value, expected;
    };
    const Glue glue[] = {
        {10, 0, 1},  {1, -1, 10}, {4, 0, 5}, {4, -1, 3},
        {1, 3, 2},  // menu index 3: 'prcd'
        {1, 2, 2},  // the separator's index: also 'prcd'
        {1, 1, 1},  {1, 11, 10},
        {1, 40, 10},  // beyond the menu: the last mode
        {1, -7, 1},
    };
    for (const Glue& c : glue) EXPECT_EQ(vx::GlueSelection(c.selection, c.value, 10), c.expected) << c.value;
    EXPECT_EQ(vx::GlueSelection(1, 0, 0), 1);  // no modes counted: one
    EXPECT_EQ(vx::GlueMenuIndex(1), 1);
    EXPECT_EQ(vx::GlueMenuIndex(2), 3);
    EXPECT_EQ(vx::GlueMenuIndex(10), 11);
    EXPECT_EQ(vx::GlueDragSteps(25, 0), 2);
    EXPECT_EQ(vx::GlueDragSteps(0, 25), -2);
    EXPECT_EQ(vx::GlueDragSteps(9, 0), 0);

    struct Effect {
        long index, value, expected;
    };
    const Effect effects[] = {
        {3, 0, 0}, {0, -1, 3}, {1, 0, 2}, {2, -1, 1}, {0, 2, 2}, {0, 3, 3},
        {0, 6, 2},    // outside the count: wrapped into it
        {0, -6, 2},
        {9, 0, 0},    // an index left outside by an earlier count steps back in
        {9, -1, 3},
    };
    for (const Effect& c : effects) EXPECT_EQ(vx::EffectSelection(c.index, c.value, 4), c.expected) << c.value;
    EXPECT_EQ(vx::EffectSelection(0, 0, 0), 0);
    EXPECT_EQ(vx::EffectSelection(0, 5, -3), 0);
}

}  // namespace
