/*
 * The HSB conversions of the hue, saturation and value modes.
 */
#include <string.h>

#include <gtest/gtest.h>

#include "gfx/kernels/kernels.h"
#include "gfx/kernels/mergemodes.h"
#include "reference_model.h"

namespace {

int HueOf(const ColorSpec& c)
{
    int16_t h;
    memcpy(&h, c.c, 2);
    return h;
}

ColorSpec Hsb(int h, int s, int v)
{
    ColorSpec c{};
    c.model = 6;
    c.source = 5;
    int16_t h16 = (int16_t)h;
    memcpy(c.c, &h16, 2);
    c.c[2] = (uint8_t)s;
    c.c[3] = (uint8_t)v;
    return c;
}

TEST(RgbToHsv, KnownColours)
{
    struct Case {
        int r, g, b, h, s, v;
    } cases[] = {
        {255, 0, 85, 341, 255, 255},  /* negative sector value truncates before 360 is added */
        {255, 128, 0, 30, 255, 255},  {200, 200, 200, 0, 0, 200}, {0, 0, 0, 0, 0, 0},
        {121, 66, 189, 267, 165, 189}, {0, 255, 0, 120, 255, 255}, {0, 0, 255, 240, 255, 255},
    };
    for (const Case& c : cases) {
        ColorSpec out;
        memset(&out, 0xCC, sizeof out);
        RgbToHsv(&out, c.r, c.g, c.b);
        EXPECT_EQ(6, out.model);
        EXPECT_EQ(5, out.source);
        EXPECT_EQ(0, out.index);
        EXPECT_EQ(c.h, HueOf(out)) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(c.s, out.c[2]);
        EXPECT_EQ(c.v, out.c[3]);
    }
}

TEST(HsvToRgb, KnownColours)
{
    struct Case {
        int h, s, v, r, g, b;
    } cases[] = {
        {30, 255, 255, 255, 128, 0}, {120, 128, 200, 100, 200, 100}, {359, 255, 255, 255, 0, 4},
        {267, 165, 189, 122, 67, 189}, /* the round trip of (121, 66, 189) is off by one */
        {77, 0, 90, 90, 90, 90},       /* no saturation: grey, hue unused */
    };
    for (const Case& c : cases) {
        ColorSpec in = Hsb(c.h, c.s, c.v), out;
        memset(&out, 0xCC, sizeof out);
        HsvToRgb(&out, &in);
        EXPECT_EQ(5, out.model);
        EXPECT_EQ(5, out.source);
        EXPECT_EQ(0, out.index);
        EXPECT_EQ(c.b, out.c[0]) << c.h << "," << c.s << "," << c.v;
        EXPECT_EQ(c.g, out.c[1]);
        EXPECT_EQ(c.r, out.c[2]);
    }
}

/* Every colour: the routines agree with the plainly written model, the hue
   stays in 0..359 and the way back stays within bytes. */
TEST(HsbConversions, EveryColourMatchesTheModel)
{
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                kern::Hsb h = kern::RgbToHsb(r, g, b);
                ref::Hsb want = ref::ToHsb(r, g, b);
                ASSERT_TRUE(h.h == want.h && (int)h.s == want.s && (int)h.v == want.v) << r << "," << g << "," << b;
                ASSERT_GE(h.h, 0);
                ASSERT_LE(h.h, 359);
                kern::Bgr back = kern::HsbToBgr(h.h, h.s, h.v);
                int rr, gg, bb;
                ref::FromHsb(want, &rr, &gg, &bb);
                ASSERT_TRUE(back.r == rr && back.g == gg && back.b == bb) << r << "," << g << "," << b;
            }
}

} // namespace
