// The least colour conversion: RGB, grey, black and white, CMYK, HSB (the
// stand-in the engine linked before the colour library).
#include <gtest/gtest.h>

#include <cstring>

#include "colour_min.h"

namespace {

// Builds a black-and-white spec by zeroing every byte and then copying v's four bytes into the
// start of c, where the test later reads it back as one 32-bit word. The cases below expect 0 to
// give black and any other value, negative included, to give white.
ColorSpec Bw(int32_t v)
{
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    c.model = COLOR_MODEL_BW;
    std::memcpy(c.c, &v, 4);
    return c;
}

// Each case is converted twice from the same input, first to RGB255 and then to GRAY255. The CMYK
// case traces as 255 - (ink + K) per channel: 255 - 55 = 200, 255 - 155 = 100 and 255 - 205 = 50,
// which is the RGB case's colour and so also its grey of 124.
TEST(ColourMin, ToRgbAndGrey)
{
    struct Case {
        ColorSpec in;
        int r, g, b;
        int grey;
    } cases[] = {
        {ColorMakeRGB(200, 100, 50), 200, 100, 50, 124},
        {ColorMakeGrey(77), 77, 77, 77, 77},
        {ColorMakeCMYK(0, 100, 150, 55), 200, 100, 50, 124},
        {ColorMakeCMYK(200, 200, 200, 200), 0, 0, 0, 0},    // sums beyond 255 clamp
        {Bw(1), 255, 255, 255, 255},
        {Bw(0), 0, 0, 0, 0},
        {Bw(-7), 255, 255, 255, 255},
    };
    for (auto& c : cases) {
        ColorSpec out;
        // Filling the output with 0xEE first means a field the converter leaves unwritten, such as
        // source or index, fails its check instead of passing by chance.
        std::memset(&out, 0xEE, sizeof out);
        ColorConvert(&out, COLOR_MODEL_RGB255, &c.in);
        EXPECT_EQ(out.model, COLOR_MODEL_RGB255);
        EXPECT_EQ(out.source, 5);
        EXPECT_EQ(out.index, 0);
        // RGB255 keeps its channels in reverse order, with blue in c[0], green in c[1] and red in
        // c[2].
        EXPECT_EQ(out.c[2], c.r) << c.in.model;
        EXPECT_EQ(out.c[1], c.g) << c.in.model;
        EXPECT_EQ(out.c[0], c.b) << c.in.model;
        // out is reused here, so the grey conversion must overwrite the model that the RGB
        // conversion just set.
        ColorConvert(&out, COLOR_MODEL_GRAY255, &c.in);
        EXPECT_EQ(out.model, COLOR_MODEL_GRAY255);
        EXPECT_EQ(out.c[0], c.grey) << c.in.model;
    }
}

TEST(ColourMin, ModelZeroIsWhiteAndUnknownLeavesOutput)
{
    ColorSpec unset;
    std::memset(&unset, 0, sizeof unset);
    ColorSpec out;
    ColorConvert(&out, COLOR_MODEL_RGB255, &unset);
    // The AND of the three channels is 255 only when every channel is 255, which is white.
    EXPECT_EQ(out.c[0] & out.c[1] & out.c[2], 255);
    ColorConvert(&out, COLOR_MODEL_CMYK255, &unset);
    EXPECT_EQ(out.c[0] | out.c[1] | out.c[2] | out.c[3], 0);   // the separation of white

    ColorSpec pantone;
    std::memset(&pantone, 0, sizeof pantone);
    // keep is prefilled as grey 33 so that output the converter leaves untouched can be told apart
    // from output it writes.
    pantone.model = 1;
    ColorSpec keep = ColorMakeGrey(33);
    ColorConvert(&keep, COLOR_MODEL_RGB255, &pantone);   // not handled here: unwritten
    EXPECT_EQ(keep.model, COLOR_MODEL_GRAY255);
    ColorSpec rgb = ColorMakeRGB(1, 2, 3);
    ColorConvert(&keep, 14, &rgb);                        // not a target here: unwritten
    EXPECT_EQ(keep.c[0], 33);
}

TEST(ColourMin, BlackAndWhiteAndCmyk)
{
    // Grey to BW splits between 127 and 128, and the cases test both sides of the split and both
    // ends of the range.
    struct { int grey; int bw; } bw[] = {{127, 0}, {128, 1}, {0, 0}, {255, 1}};
    for (auto& c : bw) {
        ColorSpec g = ColorMakeGrey(c.grey), out;
        ColorConvert(&out, COLOR_MODEL_BW, &g);
        int32_t v;
        std::memcpy(&v, out.c, 4);
        EXPECT_EQ(v, c.bw) << c.grey;
    }
    ColorSpec black = ColorMakeGrey(0), out;
    ColorConvert(&out, COLOR_MODEL_CMYK255, &black);
    EXPECT_EQ(out.c[3], 255);
    EXPECT_EQ(out.c[0] | out.c[1] | out.c[2], 0);
    // Input and output are the same spec, so the converter must read everything it needs before it
    // writes. index is set to 9 to check that the conversion resets it. The expected values fit K
    // = 255 - 30 = 225, taken from the largest channel, and c[0] = 255 - 10 - 225 = 20.
    ColorSpec same = ColorMakeRGB(10, 20, 30);
    same.index = 9;
    ColorConvert(&same, COLOR_MODEL_CMYK255, &same);   // in place
    EXPECT_EQ(same.model, COLOR_MODEL_CMYK255);
    EXPECT_EQ(same.index, 0);
    EXPECT_EQ(same.c[3], 225);
    EXPECT_EQ(same.c[0], 20);
}

TEST(ColourMin, Hsb)
{
    struct { int r, g, b, hue, s, v; } cases[] = {
        {0, 0, 0, 0, 0, 0}, {255, 0, 0, 0, 255, 255}, {0, 255, 0, 120, 255, 255}, {0, 0, 255, 240, 255, 255},
    };
    for (auto& c : cases) {
        ColorSpec in = ColorMakeRGB(c.r, c.g, c.b), out;
        ColorConvert(&out, COLOR_MODEL_HSB, &in);
        int16_t hue;
        // The hue is read as a 16-bit value from the first two bytes of c. Pure red, green and
        // blue are expected at 0, 120 and 240, and each result must convert back to its starting
        // channels.
        std::memcpy(&hue, out.c, 2);
        EXPECT_EQ(hue, c.hue);
        EXPECT_EQ(out.c[2], c.s);
        EXPECT_EQ(out.c[3], c.v);
        ColorSpec back;
        ColorConvert(&back, COLOR_MODEL_RGB255, &out);
        EXPECT_EQ(back.c[2], c.r);
        EXPECT_EQ(back.c[1], c.g);
        EXPECT_EQ(back.c[0], c.b);
    }
}

}  // namespace
