// The rules behind Pigmora's dialog controls: the seed field and Randomize, the style names Save As
// accepts, the variation pages' labels and the Center dialog's thumbnail and its fractions.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "filters/pigdlg.h"

TEST(PigmoraDialogRules, TheSeedField) {
    struct Case {
        const char* text;
        int32_t seed;
        int changed, rewrite;
        int32_t result;
    };
    const Case cases[] = {
        {"7", 7, 0, 0, 7},        // as it is
        {" 7 ", 7, 0, 0, 7},
        {"8", 7, 1, 0, 8},
        {"999", 7, 1, 0, 999},
        {"0", 7, 1, 1, 1},        // 0 becomes 1
        {"2000", 7, 1, 1, 999},   // 1000 or more becomes 999
        {"1000", 7, 1, 1, 999},
        {"99999999999999999999", 7, 1, 1, 999},
        {"", 7, 1, 1, 1},         // not a number
        {"-5", 7, 1, 1, 1},
        {"12a", 7, 1, 1, 1},
        {"abc", 7, 1, 1, 1},
        {"1", 1, 0, 0, 1},
        {"0", 1, 1, 1, 1},        // rewritten even when the value stays
    };
    for (const Case& c : cases) {
        const SeedEdit e = PigmoraSeedEdit(c.text, c.seed);
        EXPECT_EQ(e.changed, c.changed) << "\"" << c.text << "\"";
        EXPECT_EQ(e.rewrite, c.rewrite) << "\"" << c.text << "\"";
        EXPECT_EQ(e.seed, c.result) << "\"" << c.text << "\"";
    }
}

TEST(PigmoraDialogRules, ShownSeedsAndRandomizeStayInOneTo999) {
    const int32_t shown[][2] = {{-3, 1}, {0, 1}, {1, 1}, {13, 13}, {999, 999}, {1000, 1}, {INT32_MAX, 1}};
    for (const auto& c : shown) EXPECT_EQ(PigmoraSeedShown(c[0]), c[1]) << c[0];
    const int32_t draws[][2] = {{0, 1}, {1, 1}, {33, 2}, {16384, 500}, {32766, 999}, {32767, 999}};
    for (const auto& c : draws) EXPECT_EQ(PigmoraRandomSeed(c[0]), c[1]) << c[0];
    for (int32_t d = 0; d <= 32767; ++d) {
        const int32_t s = PigmoraRandomSeed(d);
        ASSERT_GE(s, 1);
        ASSERT_LE(s, 999) << d;
    }
}

TEST(PigmoraDialogRules, StyleNamesThatCanBecomeSections) {
    const char* accepted[] = {"Mine", "My style 2", "Impasto (soft)", "presets", "Brush", "a.b;c"};
    for (const char* name : accepted) EXPECT_TRUE(PigmoraStyleNameAcceptable(name)) << name;
    const char* refused[] = {"",         " Mine",       "Mine ",   "\tMine", "PresetList", "presetlist",
                             "BRUSHES",  "Brushes",     "[Mine",   "Mine]",  "a=b",        "x[y]z"};
    for (const char* name : refused) EXPECT_FALSE(PigmoraStyleNameAcceptable(name)) << "\"" << name << "\"";
    EXPECT_FALSE(PigmoraStyleNameAcceptable(nullptr));
}

TEST(PigmoraDialogRules, VariationLabels) {
    struct Case {
        int page;
        int32_t type;
        const char *first, *second, *details;
        int centre;
    };
    const Case cases[] = {
        {kPigPageSize, kVaryNone, "Size:", nullptr, "Set brush size", 0},
        {kPigPageAngle, kVaryNone, "Angle:", nullptr, "Set brush angle", 0},
        {kPigPageTrans, kVaryNone, "Transparency:", nullptr, "Set brush transparency", 0},
        {kPigPageTrans, 7, "Transparency:", nullptr, "Set brush transparency", 0},  // any other value
        {kPigPageSize, 1150, "Size:", nullptr, "Set brush size", 0},
        {kPigPageSize, kVaryRandom, "This:", "That:", "Between this and that", 0},
        {kPigPageAngle, kVaryRadial, "Center:", "Edge:", "From center to edge", 1},
        {kPigPageSize, kVaryVertical, "Top:", "Bottom:", "From top to bottom", 0},
        {kPigPageSize, kVaryHorizontal, "Left:", "Right:", "From left to right", 0},
        {kPigPageTrans, kVaryHue, "Warm:", "Cool:", "From warm to cool", 0},
        {kPigPageSize, kVarySaturation, "Unsaturated:", "Saturated:", "From unsaturated to saturated", 0},
        {kPigPageAngle, kVaryBrightness, "Dark:", "Bright:", "From dark to bright", 0},
    };
    for (const Case& c : cases) {
        const VariationText t = PigmoraVariationText(c.page, c.type);
        EXPECT_STREQ(t.first, c.first) << c.type;
        EXPECT_STREQ(t.second, c.second) << c.type;
        EXPECT_STREQ(t.details, c.details) << c.type;
        EXPECT_EQ(t.setCenter, c.centre) << c.type;
    }
}

TEST(PigmoraDialogRules, TheCenterThumbnailAndItsFractions) {
    // A wide image in a 200 x 150 frame: 150 wide, 75 high, centred.
    RECT wide = CenterThumbRect(200, 150, 400, 200);
    EXPECT_EQ(wide.left, 25);
    EXPECT_EQ(wide.right - wide.left, 150);
    EXPECT_EQ(wide.top, 38);
    EXPECT_EQ(wide.bottom - wide.top, 75);
    // A tall image: 113 high, 56 wide.
    RECT tall = CenterThumbRect(200, 150, 100, 200);
    EXPECT_EQ(tall.bottom - tall.top, 113);
    EXPECT_EQ(tall.right - tall.left, 56);
    EXPECT_EQ(tall.left, 72);
    EXPECT_EQ(tall.top, 19);

    // Clicks map through the thumbnail, held to 0-1: the frame's right edge is the picture's.
    struct Case {
        POINT p;
        double x, y;
    };
    const Case cases[] = {
        {{25, 38}, 0, 0},  {{175, 113}, 1, 1}, {{100, 75}, 0.5, 37 / 75.0},
        {{199, 0}, 1, 0},  {{0, 149}, 0, 1},   {{62, 50}, 37 / 150.0, 12 / 75.0},
    };
    for (const Case& c : cases) {
        double x, y;
        CenterFromPoint(c.p, wide, &x, &y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.p.x;
        EXPECT_DOUBLE_EQ(y, c.y) << c.p.y;
        // The mark goes where the picture's point is, and back to the same fractions.
        const POINT back = CenterToPoint(x, y, wide);
        EXPECT_EQ(back.x, c.p.x < 25 ? 25 : c.p.x > 175 ? 175 : c.p.x);
        EXPECT_EQ(back.y, c.p.y < 38 ? 38 : c.p.y > 113 ? 113 : c.p.y);
    }
    const POINT centre = CenterToPoint(0.5, 0.5, wide);
    EXPECT_EQ(centre.x, 100);
    EXPECT_EQ(centre.y, 76);  // 38 + (int)(37.5 + 0.5)
    EXPECT_EQ(CenterToPoint(7, -2, wide).x, 175);  // stored values outside 0-1 are held to the picture
    EXPECT_EQ(CenterToPoint(7, -2, wide).y, 38);

    // No image or no frame: an empty thumbnail, and clicks give the middle.
    const RECT none = CenterThumbRect(200, 150, 0, 0);
    EXPECT_EQ(none.right - none.left, 0);
    double x, y;
    CenterFromPoint(POINT{10, 10}, none, &x, &y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.5);
}
