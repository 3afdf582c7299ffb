// The scroll slider's geometry, ruler, value under the pointer and ramp colours, without windows.
#include <gtest/gtest.h>

#include <limits.h>

#include <vector>

#include "controls/scrlslid.h"

namespace {

// Checks the scroll slider's window-free helpers with tables of cases. The cases cover the layout
// of thumb, bar and ticks from the client size, the tick plan and its walk, and the mapping
// between values and pixel offsets in both directions. They also cover the stripe, hue and
// two-colour ramp colours. ScrollSliderPlanTicks builds the tick plan. ScrollSliderNextTick reads
// that plan through a walk state that starts zeroed, and ScrollSliderTickOffset places each tick
// along the usable length.
TEST(ScrollSliderLayout, ThumbBarAndTicksFromTheClientSize) {
    // The thumb is large while a, the size across the bar less 1, is at least 23. The usable
    // length is the length along the bar less 14 for the large thumb, or less 10 for the small
    // one, e.g. 200 - 14 = 186.
    struct Case {
        int32_t w, h;
        int vertical;
        int32_t large, along, across, margin, bar, usable, full;
    } cases[] = {
        // 30 high: the large thumb, bar edge 13 made even, ticks in rows 13 to 29.
        {200, 30, 0, 1, 15, 14, 7, 12, 186, 17},
        {100, 24, 0, 1, 15, 14, 7, 6, 86, 17},    // a = 23: still large; 7 made even
        {100, 23, 0, 0, 10, 10, 5, 10, 90, 12},   // a = 22: small
        {30, 213, 1, 1, 15, 14, 7, 12, 199, 17},  // vertical: across is the width
        {16, 120, 1, 0, 10, 10, 5, 2, 110, 13},   // 15 - 10 - 2 = 3, made even
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.vertical ? " vertical" : ""));
        ScrollSliderGeometry g = ScrollSliderLayout(c.w, c.h, c.vertical);
        EXPECT_EQ(g.large, c.large);
        EXPECT_EQ(g.thumbLength, c.along);
        EXPECT_EQ(g.thumbDepth, c.across);
        EXPECT_EQ(g.margin, c.margin);
        EXPECT_EQ(g.barEdge, c.bar);
        EXPECT_EQ(g.usable, c.usable);
        EXPECT_EQ(g.tickLength, c.full);
    }
}

// The step grows as there are fewer pixels per value: 101 values keep step 1 over 600 pixels but
// take 2 over 200, and 1001 values take 25 over 186 pixels and 100 over 10. Zero values gives 1.
// The 2^32 case only passes if pixels times values is formed in 64 bits.
TEST(ScrollSliderRuler, NiceStepTable) {
    struct Case {
        int32_t pixels;
        int64_t values;
        int32_t step;
    } cases[] = {
        {200, 101, 2},  {600, 101, 1},   {186, 1001, 25}, {10, 1001, 100}, {200, 256, 4},
        {100, 256, 8},  {40, 256, 16},   {600, 256, 2},   {200, 0, 1},     {4, 2, 2},
        {200, 4294967296LL, 100},  // the widest range: no 32-bit product
    };
    for (const Case& c : cases) EXPECT_EQ(NiceStep(c.pixels, c.values), c.step) << c.pixels << " " << c.values;
}

// Kinds of all ticks of a plan, in order.
std::vector<int> Kinds(const ScrollSliderTickPlan& plan) {
    std::vector<int> out;
    ScrollSliderTickWalk walk = {};
    while (int k = ScrollSliderNextTick(&plan, &walk)) out.push_back(k);
    return out;
}

TEST(ScrollSliderRuler, PlansAndTickPatterns) {
    // Ticks fall every step from the minimum: medium ones every medium, long ones every longEvery,
    // and long wins where both fall. When the step does not divide the range, the plan rounds up:
    // 0 to 255 with step 4 gives 64 intervals, with the last tick at 256.
    struct Case {
        const char* what;
        int32_t usable, minimum, maximum;
        int32_t step, medium, longEvery, intervals;
        std::vector<int32_t> longAt, mediumAt;  // values, relative to the minimum
    } cases[] = {
        {"0 to 100 over 200 pixels", 200, 0, 100, 2, 10, 50, 50, {0, 50, 100}, {10, 20, 30, 40, 60, 70, 80, 90}},
        {"255 ruled as 256 (step 4)", 200, 0, 255, 4, 16, 64, 64, {0, 64, 128, 192, 256},
         {16, 32, 48, 80, 96, 112, 144, 160, 176, 208, 224, 240}},
        {"255 with step 8: medium every 32", 100, 0, 255, 8, 32, 64, 32, {0, 64, 128, 192, 256}, {32, 96, 160, 224}},
        {"360", 360, 0, 360, 5, 30, 60, 72, {0, 60, 120, 180, 240, 300, 360}, {30, 90, 150, 210, 270, 330}},
        {"1000 from -500", 200, -500, 500, 25, 50, 250, 40, {0, 250, 500, 750, 1000},
         {50, 100, 150, 200, 300, 350, 400, 450, 550, 600, 650, 700, 800, 850, 900, 950}},
        {"3600", 300, 0, 3600, 50, 300, 600, 72, {0, 600, 1200, 1800, 2400, 3000, 3600},
         {300, 900, 1500, 2100, 2700, 3300}},
        // The nice step (2) exceeds the range: still one interval, both ends long (the second
        // tick, at the range's end, is counted here as one step on).
        {"range 1 over 4 pixels", 4, 0, 1, 2, 10, 50, 1, {0, 2}, {}},
        {"empty range counts as 1", 4, 7, 7, 2, 10, 50, 1, {0, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollSliderTickPlan plan = ScrollSliderPlanTicks(c.usable, c.minimum, c.maximum);
        EXPECT_EQ(plan.step, c.step);
        EXPECT_EQ(plan.medium, c.medium);
        EXPECT_EQ(plan.longEvery, c.longEvery);
        ASSERT_EQ(plan.intervals, c.intervals);
        std::vector<int> kinds = Kinds(plan);
        // The walk yields intervals + 1 kinds, both ends included.
        ASSERT_EQ(kinds.size(), static_cast<size_t>(plan.intervals) + 1);
        std::vector<int32_t> longs, mediums;
        for (size_t i = 0; i < kinds.size(); ++i) {
            int32_t value = static_cast<int32_t>(i) * plan.step;
            if (kinds[i] == kTickLong) longs.push_back(value);
            if (kinds[i] == kTickMedium) mediums.push_back(value);
        }
        EXPECT_EQ(longs, c.longAt);
        EXPECT_EQ(mediums, c.mediumAt);
        // The first tick is pinned to offset 0 and the last to the full usable length, even when
        // the last tick's value passes the maximum.
        EXPECT_EQ(ScrollSliderTickOffset(&plan, c.usable, 0), 0);
        EXPECT_EQ(ScrollSliderTickOffset(&plan, c.usable, plan.intervals), c.usable);
    }
    // Against a full length of 17, short and medium ticks take 5 and 10, and long ticks take all
    // of it.
    EXPECT_EQ(ScrollSliderTickSize(kTickShort, 17), 5);
    EXPECT_EQ(ScrollSliderTickSize(kTickMedium, 17), 10);
    EXPECT_EQ(ScrollSliderTickSize(kTickLong, 17), 17);
}

TEST(ScrollSliderRuler, WideRangesAreRuledIn64Bits) {
    // INT_MIN to INT_MAX spans 2^32 - 1 values; with step 100 that gives 4294967295 / 100 =
    // 42949672 intervals.
    ScrollSliderTickPlan plan = ScrollSliderPlanTicks(200, INT_MIN, INT_MAX);
    EXPECT_EQ(plan.step, 100);
    EXPECT_EQ(plan.intervals, 42949672);
    EXPECT_EQ(ScrollSliderTickOffset(&plan, 200, plan.intervals / 2), 100);
    EXPECT_EQ(ScrollSliderTickOffset(&plan, 200, plan.intervals), 200);
    // Value 0 sits 2^31 above INT_MIN, so it maps to half of 200. For -2e9 to 2e9, the value 1e9
    // is 3e9 of 4e9, giving offset 150. Both products pass 32 bits, and an empty range maps to 0.
    struct {
        int32_t minimum, maximum, value, offset;
    } offsets[] = {
        {INT_MIN, INT_MAX, 0, 100}, {INT_MIN, INT_MAX, INT_MAX, 200}, {INT_MIN, INT_MAX, INT_MIN, 0},
        {0, 100, 50, 100},          {0, 0, 5, 0},  // empty range
        {-2000000000, 2000000000, 1000000000, 150},
    };
    for (const auto& o : offsets)
        EXPECT_EQ(ScrollSliderOffset(200, o.minimum, o.maximum, o.value), o.offset) << o.minimum << ".." << o.maximum;
}

// Positions outside 0 to usable clamp to the ends, and an empty range or zero length gives the
// minimum. With 1000 values over 200 pixels, p 100 holds a multiple of the step 25 and gives 500.
// Otherwise the result is the first value that reaches the pixel: over 186 pixels, 9 * 186 / 300 =
// 5.58 reaches pixel 5, while 8 gives only 4.96.
TEST(ScrollSliderPointer, ValueUnderThePointer) {
    struct Case {
        const char* what;
        int32_t usable, minimum, maximum, p, value;
    } cases[] = {
        {"left end", 200, 0, 100, 0, 0},
        {"middle", 200, 0, 100, 100, 50},
        {"near the right end", 200, 0, 100, 199, 100},
        {"past the right end", 200, 0, 100, 201, 100},
        {"before the left end", 200, 0, 100, -10, 0},
        {"range of one value: no half step", 200, 0, 1, 100, 0},
        {"range of one value at the end", 200, 0, 1, 200, 1},
        {"more values than pixels: snapped to the nice step 25", 200, 0, 1000, 100, 500},
        {"no multiple of 25 on this pixel", 200, 0, 1000, 101, 507},
        {"the first value that reaches the pixel", 186, 0, 300, 5, 9},
        {"negative minimum", 200, -500, 500, 100, 0},
        {"widest range, middle", 200, INT_MIN, INT_MAX, 100, 10737400},
        {"wide range past the end", 100, 0, INT_MAX, 150, INT_MAX},
        {"empty range", 200, 3, 3, 50, 3},
        {"no length", 0, 0, 100, 50, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollSliderValueAt(c.usable, c.minimum, c.maximum, c.p), c.value) << c.what;
}

// Stripe n of 0 to 39 blends each channel by n / 39, truncated. n 13 gives 255 * 13 / 39 = 85.
// From red to blue, n 20 gives red 255 * 19 / 39 = 124 and blue 255 * 20 / 39 = 130.
TEST(ScrollSliderRamps, StripeHueAndRampColours) {
    struct Stripe {
        COLORREF first, last;
        int n;
        COLORREF colour;
    } stripes[] = {
        {RGB(0, 0, 0), RGB(255, 255, 255), 0, RGB(0, 0, 0)},
        {RGB(0, 0, 0), RGB(255, 255, 255), 13, RGB(85, 85, 85)},
        {RGB(0, 0, 0), RGB(255, 255, 255), 39, RGB(255, 255, 255)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 20, RGB(124, 0, 130)},
        {RGB(128, 128, 128), RGB(0, 0, 255), 39, RGB(0, 0, 255)},
    };
    for (const Stripe& s : stripes) EXPECT_EQ(ScrollSliderStripeColour(s.first, s.last, s.n), s.colour) << s.n;

    // Hue is in tenths of a degree, and 3600 comes back to red; 30.0 degrees lies half way from
    // red to yellow, so green truncates to 127.
    struct Hue {
        int32_t tenths;
        COLORREF colour;
    } hues[] = {{0, RGB(255, 0, 0)},      {300, RGB(255, 127, 0)},  {600, RGB(255, 255, 0)},
                {1200, RGB(0, 255, 0)},   {1800, RGB(0, 255, 255)}, {2400, RGB(0, 0, 255)},
                {3000, RGB(255, 0, 255)}, {3600, RGB(255, 0, 0)}};
    for (const Hue& h : hues) EXPECT_EQ(ScrollSliderHueColour(h.tenths), h.colour) << h.tenths;

    const COLORREF from = RGB(1, 2, 3), to = RGB(4, 5, 6);
    // In these cases the 0xF0 bits pick the ramp. 0x00, 0x10, 0xC0, 0xE0 and 0xF1 take the
    // caller's two colours, the other two-colour styles have fixed ends, and a return of 0 leaves
    // the outputs unchecked.
    struct Ramp {
        uint32_t style;
        int two;
        COLORREF first, last;
    } ramps[] = {
        {0x00, 1, from, to},
        {0x10, 1, from, to},
        {0xC0, 1, from, to},
        {0xE0, 1, from, to},
        {0xF1, 1, from, to},  // the vertical bit is not the ramp's
        {0x20, 1, RGB(0, 0, 0), RGB(255, 255, 255)},
        {0xA0, 1, RGB(0, 0, 0), RGB(255, 255, 255)},
        {0x60, 1, RGB(0, 0, 0), RGB(255, 0, 0)},
        {0x70, 1, RGB(0, 0, 0), RGB(0, 255, 0)},
        {0x80, 1, RGB(0, 0, 0), RGB(0, 0, 255)},
        {0xB0, 1, RGB(128, 128, 128), RGB(0, 0, 255)},
        {0x30, 0, 0, 0},
        {0xD0, 0, 0, 0},
        {0x40, 0, 0, 0},
        {0x50, 0, 0, 0},
        {0x90, 0, 0, 0},
    };
    for (const Ramp& r : ramps) {
        // Both outputs start at a marker value, so an end that is left unwritten shows up as a
        // mismatch.
        COLORREF a = 0xABCDEF, b = 0xABCDEF;
        EXPECT_EQ(ScrollSliderRampEnds(r.style, from, to, &a, &b), r.two) << r.style;
        if (r.two) {
            EXPECT_EQ(a, r.first) << r.style;
            EXPECT_EQ(b, r.last) << r.style;
        }
    }
}

}  // namespace
