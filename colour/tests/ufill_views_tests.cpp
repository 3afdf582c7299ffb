// The Uniform Fill dialog's tables without a window: the view code of a colour, the view-code
// table, the boxes and panel of each view, the wheel kinds, the box arithmetic with its roundings
// and the measured L*a*b* readings.
#include "ufill.h"
#include "ufill_test_support.h"

#include <gtest/gtest.h>

#include <vector>

// Each case gives a model, a source, a colour-management flag and a stored fallback view, and
// UfViewFromColor must choose the expected view code. Model 0 and the models it does not list give
// the fallback. With the flag at 0, the L*a*b* models 18 and 12 give view 1 instead of 3 or 24.
TEST(UfillViews, ViewFromColourTable)
{
    struct Case {
        int model, source, cms, fallback, expected;
    } cases[] = {
        {0, 0, 1, 7, 7},              // no colour: the stored view
        {1, 3, 1, 0, 11},             // PANTONE spot
        {6, 5, 1, 0, 2}, {7, 5, 1, 0, 7}, {8, 5, 1, 0, 4}, {9, 5, 1, 0, 4}, {11, 5, 1, 0, 6},
        {14, 12, 1, 0, 23}, {20, 5, 1, 0, 21}, {22, 16, 1, 0, 27},
        {2, 1, 1, 0, 13},             // TRUMATCH CMYK opens the TRUMATCH palette
        {2, 0x0105, 1, 0, 13},        // ... also from the custom palette
        {2, 5, 1, 0, 0},              // plain CMYK opens the CMYK view
        {13, 5, 1, 0, 0}, {3, 5, 1, 0, 5}, {4, 5, 1, 0, 8},
        {2, 2, 1, 0, 12}, {2, 8, 1, 0, 17}, {2, 10, 1, 0, 15}, {2, 11, 1, 0, 16}, {2, 14, 1, 0, 25},
        {3, 15, 1, 0, 26}, {2, 0x0E05, 1, 0, 25},
        {2, 9, 1, 0, 0},              // SpectraMaster CMYK: no CMYK palette view of its own
        {5, 5, 1, 0, 1}, {5, 7, 1, 0, 10}, {5, 0x0705, 1, 0, 10}, {5, 0x0701, 1, 0, 1},
        {18, 5, 1, 0, 3}, {12, 9, 1, 0, 14}, {18, 0x0D05, 1, 0, 24}, {12, 13, 1, 0, 24},
        {18, 5, 0, 0, 1},             // without colour management L*a*b* shows as RGB
        {12, 13, 0, 0, 1},
        {19, 5, 1, 4, 4}, {15, 5, 1, 3, 3}, {21, 5, 1, 2, 2},   // others: the stored view
    };
    for (const Case& k : cases) {
        // MakeColour leaves c[] at zero, so only the model and source can decide the view here.
        const ColorSpec c = MakeColour(k.model, k.source);
        // The streamed text names the failing case, since every case runs inside one test.
        EXPECT_EQ(UfViewFromColor(&c, k.cms, k.fallback), k.expected)
            << "model " << k.model << " source " << k.source << " cms " << k.cms;
    }
    // A reported colour takes its palette type from the high byte alone.
    const ColorSpec trumatch = MakeColour(2, 1), custom = MakeColour(2, 0x0105);
    // Source 1 has high byte 0, so the reported path finds no palette type and gives CMYK view 0,
    // where UfViewFromColor gave 13 for the same colour.
    EXPECT_EQ(UfViewFromReported(&trumatch, 1, 0), 0);
    // Source 0x0105 has high byte 1, which gives palette view 13.
    EXPECT_EQ(UfViewFromReported(&custom, 1, 0), 13);
    // A null colour returns the fallback unchanged.
    EXPECT_EQ(UfViewFromColor(nullptr, 1, 6), 6);
}

// Checks every field of UfViewInfoOf for each view code. Codes 9, 18 and 40 give control -1 and
// UFILL_LIST_NONE. The test then checks the ordered code lists behind the model, palette and blend
// choices.
TEST(UfillViews, ViewCodeTable)
{
    struct Case {
        int code, control, keepModel, boxModel, list, kind, paletteType;
        uint32_t text;
    } cases[] = {
        {0, -1, 13, 2, UFILL_LIST_MODELS, 2, 0, 14353},
        {1, -1, 5, 5, UFILL_LIST_MODELS, 5, 0, 14355},
        {2, -1, 6, 6, UFILL_LIST_MODELS, 6, 0, 14356},
        {3, -1, 18, 12, UFILL_LIST_MODELS, 12, 0, 14364},
        {4, 6, 9, 9, UFILL_LIST_MODELS, 0, 0, 14357},
        {5, -1, 3, 3, UFILL_LIST_MODELS, 3, 0, 14354},
        {6, -1, 11, 11, UFILL_LIST_MODELS, 11, 0, 14366},
        {7, -1, 7, 7, UFILL_LIST_MODELS, 7, 0, 14367},
        {8, -1, 4, 4, UFILL_LIST_MODELS, 4, 0, 14348},
        {10, 4, 0, 5, UFILL_LIST_PALETTES, 0, 7, 14358},
        {11, 4, 0, 2, UFILL_LIST_PALETTES, 0, 3, 14359},
        {12, 4, 0, 2, UFILL_LIST_PALETTES, 0, 2, 14360},
        {13, 4, 0, 2, UFILL_LIST_PALETTES, 0, 1, 14361},
        {14, 4, 0, 2, UFILL_LIST_PALETTES, 0, 9, 14372},
        {15, 4, 0, 2, UFILL_LIST_PALETTES, 0, 10, 14373},
        {16, 4, 0, 2, UFILL_LIST_PALETTES, 0, 11, 14374},
        {17, 4, 0, 2, UFILL_LIST_PALETTES, 0, 8, 14362},
        {19, 12, 0, -1, UFILL_LIST_MIXERS, 0, 0, 0},
        {20, 13, 0, -1, UFILL_LIST_MIXERS, 0, 0, 0},
        {21, 14, 20, 0, UFILL_LIST_MODELS, 0, 0, 14371},
        {22, -1, 19, 19, UFILL_LIST_MODELS, 0, 0, 0},
        {23, 4, 0, 2, UFILL_LIST_PALETTES, 0, 12, 14434},
        {24, 4, 0, 12, UFILL_LIST_PALETTES, 0, 13, 14670},
        {25, 4, 0, 2, UFILL_LIST_PALETTES, 0, 14, 14496},
        {26, 4, 0, 2, UFILL_LIST_PALETTES, 0, 15, 14497},
        {27, 4, 0, 2, UFILL_LIST_PALETTES, 0, 16, 14739},
        {9, -1, 0, 0, UFILL_LIST_NONE, 0, 0, 0},
        {18, -1, 0, 0, UFILL_LIST_NONE, 0, 0, 0},
        {40, -1, 0, 0, UFILL_LIST_NONE, 0, 0, 0},
    };
    for (const Case& k : cases) {
        const UfViewInfo i = UfViewInfoOf(k.code);
        // The view code is streamed with each field so a failure names its row.
        EXPECT_EQ(i.control, k.control) << k.code;
        EXPECT_EQ(i.keepModel, k.keepModel) << k.code;
        EXPECT_EQ(i.boxModel, k.boxModel) << k.code;
        EXPECT_EQ(i.list, k.list) << k.code;
        EXPECT_EQ(i.kind, k.kind) << k.code;
        EXPECT_EQ(i.paletteType, k.paletteType) << k.code;
        EXPECT_EQ(i.comboText, k.text) << k.code;
    }
    const int* codes = nullptr;
    // ASSERT rather than EXPECT, so a wrong count stops the test before the vector reads ten
    // entries from codes. With argument 0 the list drops view 3 and keeps the rest in order.
    ASSERT_EQ(UfModelList(1, &codes), 10);
    EXPECT_EQ(std::vector<int>(codes, codes + 10), (std::vector<int>{8, 0, 5, 1, 2, 7, 3, 6, 4, 21}));
    ASSERT_EQ(UfModelList(0, &codes), 9);
    EXPECT_EQ(std::vector<int>(codes, codes + 9), (std::vector<int>{8, 0, 5, 1, 2, 7, 6, 4, 21}));
    // Argument 0 drops views 23, 14, 15 and 24 from the thirteen and keeps the others' order.
    ASSERT_EQ(UfPaletteList(1, &codes), 13);
    EXPECT_EQ(std::vector<int>(codes, codes + 13),
              (std::vector<int>{10, 17, 11, 23, 12, 13, 25, 26, 14, 15, 16, 24, 27}));
    ASSERT_EQ(UfPaletteList(0, &codes), 9);
    EXPECT_EQ(std::vector<int>(codes, codes + 9), (std::vector<int>{10, 17, 11, 12, 13, 25, 26, 16, 27}));
    // These three kinds are the blend arguments used in the box and panel tests below.
    ASSERT_EQ(UfBlendKinds(&codes), 3);
    EXPECT_EQ(std::vector<int>(codes, codes + 3), (std::vector<int>{5, 2, 6}));
}

// For each view and blend kind, UfBoxesOf fills five boxes. A box counts as shown when its label
// is non-zero, and only shown boxes have their range and disabled flag checked. View 3 reports one
// decimal in five characters for its -60..60 boxes; every other view reports 0 and 3.
TEST(UfillViews, BoxesPerView)
{
    struct Case {
        int code, blend;
        int shown[5];       // 1 when the box shows
        int minimum[5], maximum[5];
        // disabled holds for every shown box of a case; only view 21 has it set.
        int disabled, precision, chars;
    } cases[] = {
        {0, 5, {1, 1, 1, 1, 0}, {0, 0, 0, 0, 0}, {100, 100, 100, 100, 0}, 0, 0, 3},
        {1, 5, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {255, 255, 255, 0, 0}, 0, 0, 3},
        {2, 5, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {360, 100, 100, 0, 0}, 0, 0, 3},
        {3, 5, {1, 1, 1, 0, 0}, {0, -60, -60, 0, 0}, {100, 60, 60, 0, 0}, 0, 1, 5},
        {4, 5, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 255, 0}, 0, 0, 3},
        {5, 5, {1, 1, 1, 1, 0}, {0, 0, 0, 0, 0}, {255, 255, 255, 255, 0}, 0, 0, 3},
        {6, 5, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {255, 255, 255, 0, 0}, 0, 0, 3},
        {7, 5, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {360, 100, 100, 0, 0}, 0, 0, 3},
        {8, 5, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {255, 255, 255, 0, 0}, 0, 0, 3},
        {11, 5, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 100}, 0, 0, 3},
        {23, 5, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 100}, 0, 0, 3},
        {27, 5, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 100}, 0, 0, 3},
        {13, 5, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0, 0, 3},
        {19, 2, {1, 1, 1, 1, 0}, {0, 0, 0, 0, 0}, {100, 100, 100, 100, 0}, 0, 0, 3},
        {20, 5, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {255, 255, 255, 0, 0}, 0, 0, 3},
        {20, 6, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {360, 100, 100, 0, 0}, 0, 0, 3},
        {21, 5, {1, 1, 1, 1, 0}, {0, 0, 0, 0, 0}, {100, 100, 100, 100, 0}, 1, 0, 3},
        {22, 5, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {100, 100, 100, 0, 0}, 0, 0, 3},
    };
    for (const Case& k : cases) {
        UfBox boxes[5];
        // Both start at -1, so a call that leaves them unwritten fails the check.
        int precision = -1, chars = -1;
        UfBoxesOf(k.code, k.blend, boxes, &precision, &chars);
        for (int i = 0; i < 5; ++i) {
            // Comparing label against zero, not against a value, tests only whether the box shows.
            EXPECT_EQ(boxes[i].label != 0, k.shown[i] != 0) << k.code << " box " << i;
            if (!k.shown[i]) continue;
            EXPECT_EQ(boxes[i].minimum, k.minimum[i]) << k.code << " box " << i;
            EXPECT_EQ(boxes[i].maximum, k.maximum[i]) << k.code << " box " << i;
            EXPECT_EQ(boxes[i].disabled, k.disabled) << k.code << " box " << i;
        }
        EXPECT_EQ(precision, k.precision) << k.code;
        EXPECT_EQ(chars, k.chars) << k.code;
    }
    // Labels: the L*a*b* view's and the grey level's.
    UfBox boxes[5];
    // Null precision and chars pointers are passed when only the labels are wanted.
    UfBoxesOf(3, 5, boxes, nullptr, nullptr);
    EXPECT_EQ(boxes[1].label, 14386u);
    UfBoxesOf(4, 5, boxes, nullptr, nullptr);
    // The grey view 4 shows only its fourth box, so the label is read there.
    EXPECT_EQ(boxes[3].label, 14388u);
}

// UfPanelOf returns 1 and fills four group models for views that set the panel. It returns 0 for
// views 9, 17, 18 and 22, which keep the panel as it is; their models go unchecked. The blend kind
// matters for view 20: blend 6 gives {2, 5, 12} where blend 5 gives {2, 6, 12}.
TEST(UfillViews, PanelPerView)
{
    struct Case {
        int code, blend, keeps;
        int32_t models[4];
    } cases[] = {
        {0, 5, 0, {5, 6, 12, 0}}, {5, 5, 0, {5, 6, 12, 0}}, {8, 5, 0, {5, 6, 12, 0}},
        {1, 5, 0, {2, 6, 12, 0}}, {3, 5, 0, {2, 5, 6, 0}}, {4, 5, 0, {0, 0, 0, 0}}, {21, 5, 0, {0, 0, 0, 0}},
        {19, 2, 0, {5, 6, 12, 0}}, {20, 5, 0, {2, 6, 12, 0}}, {20, 6, 0, {2, 5, 12, 0}},
        {23, 5, 0, {14, 2, 12, 6}}, {2, 5, 0, {2, 5, 12, 0}}, {13, 5, 0, {2, 5, 12, 0}},
        {9, 5, 1, {}}, {17, 5, 1, {}}, {18, 5, 1, {}}, {22, 5, 1, {}},
    };
    for (const Case& k : cases) {
        // The -1 fills show any group the call leaves unwritten, even where 0 is expected.
        int32_t models[4] = {-1, -1, -1, -1};
        const int set = UfPanelOf(k.code, k.blend, models);
        EXPECT_EQ(set, k.keeps ? 0 : 1) << k.code;
        if (k.keeps) continue;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(models[i], k.models[i]) << k.code << " group " << i;
    }
    const char* const* labels = nullptr;
    // Model 14 has six rows with "O" second, model 2 has four rows, and model 9 has none.
    EXPECT_EQ(UfPanelRows(14, &labels), 6);
    EXPECT_STREQ(labels[1], "O");
    EXPECT_EQ(UfPanelRows(2, &labels), 4);
    EXPECT_EQ(UfPanelRows(9, &labels), 0);

    // Values: percent CMYK as stored, RGB in reading order, HSB and L*a*b* scaled.
    int32_t v[6];
    const ColorSpec rgb = MakeColour(5, 5, 30, 20, 10);
    // v[0] is c[2] = 10 and v[2] is c[0] = 30: the panel reads the stored bytes backwards.
    ASSERT_EQ(UfPanelValues(5, &rgb, v), 3);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[2], 30);
    // Hue is a little-endian word in c[0] and c[1]: 0x68 + 0x01 × 256 = 360. Saturation 128 × 100
    // / 255 = 50.2 gives 50, and brightness 255 gives 100.
    const ColorSpec hsb = MakeColour(6, 5, 0x68, 0x01, 128, 255);   // hue 360
    ASSERT_EQ(UfPanelValues(6, &hsb, v), 3);
    EXPECT_EQ(v[0], 360);
    EXPECT_EQ(v[1], 50);
    EXPECT_EQ(v[2], 100);
    // L 255 shows 100; a and b scale by 60/127, so -127 gives -60 and 64 gives 30.2, which becomes
    // 30.
    const ColorSpec lab = MakeColour(12, 5, 255, uint8_t(-127), 64);
    ASSERT_EQ(UfPanelValues(12, &lab, v), 3);
    EXPECT_EQ(v[0], 100);
    EXPECT_EQ(v[1], -60);
    EXPECT_EQ(v[2], 30);
}

// UfBalanceWheels swaps the wheel in use with the stashed one as the view enters or leaves the
// CMYK views 0 and 5. Entering view 0 stashes wheel 3 and shows 5. Moving between 0 and 5 keeps
// the user's choice. Leaving for RGB saves 2 as the CMYK wheel, restores 3 and clears the stash to
// -1.
TEST(UfillViews, WheelKindsComeBackAcrossCmyk)
{
    UfWheels w = {3, 5, -1};
    UfBalanceWheels(&w, 0);   // CMYK: the CMYK wheel in use, the other put aside
    EXPECT_EQ(UfControlView(0, &w), 5);
    EXPECT_EQ(w.stashed, 3);
    w.wheel = 2;              // the user picks another wheel in CMYK
    UfBalanceWheels(&w, 5);   // CMYK255 keeps it
    EXPECT_EQ(w.wheel, 2);
    UfBalanceWheels(&w, 1);   // RGB: the models' wheel comes back
    EXPECT_EQ(UfControlView(1, &w), 3);
    EXPECT_EQ(w.cmykWheel, 2);
    EXPECT_EQ(w.stashed, -1);
    UfBalanceWheels(&w, 0);
    EXPECT_EQ(UfControlView(0, &w), 2);
    // Leaving CMYK for a palette view restores the models' wheel, as leaving for RGB did.
    UfBalanceWheels(&w, 13);  // a palette view
    EXPECT_EQ(w.wheel, 3);
    // Palette and grey views report the fixed controls from the view-code table, 4 and 6, whatever
    // the wheels hold.
    EXPECT_EQ(UfControlView(13, &w), 4);
    EXPECT_EQ(UfControlView(4, &w), 6);
}

TEST(UfillViews, BoxArithmetic)
{
    double v[5] = {};
    // HSB: a saturation byte of 128 shows 50; 50 typed back gives 128.
    const ColorSpec hsb = MakeColour(6, 5, 200, 0, 128, 64);
    // Hue word 200 shows as it is, because c[1] is 0. Saturation 128 shows 50.2, so 50, and
    // brightness 64 shows 25.1, so 25.
    ASSERT_EQ(UfBoxValues(2, 5, &hsb, v), 1);
    EXPECT_EQ(v[0], 200);
    EXPECT_EQ(v[1], 50);
    EXPECT_EQ(v[2], 25);
    ColorSpec out;
    // Back to bytes: 50 × 2.55 = 127.5, which rounds half away from zero to 128; 25 gives 63.75,
    // which becomes 64.
    ASSERT_EQ(UfColourFromBoxes(2, 5, v, &out), 1);
    EXPECT_EQ(out.model, 6);
    EXPECT_EQ(out.source, 5);
    EXPECT_EQ(out.c[0], 200);
    EXPECT_EQ(out.c[2], 128);
    EXPECT_EQ(out.c[3], 64);

    // L*a*b*: a of -127 shows -60.0; 60 typed gives 127 before the colour becomes LAB255.
    const ColorSpec lab = MakeColour(12, 5, 255, uint8_t(-127), 0);
    ASSERT_EQ(UfBoxValues(3, 5, &lab, v), 1);
    EXPECT_DOUBLE_EQ(v[0], 100.0);
    EXPECT_DOUBLE_EQ(v[1], -60.0);
    EXPECT_DOUBLE_EQ(v[2], 0.0);
    v[1] = 60;
    // View 22 stops at signed model 12, where 60 × 127 / 60 = 127. View 3 goes on to model 18,
    // which stores a plus 128, so 127 becomes 255 and -127 becomes 1.
    ASSERT_EQ(UfColourFromBoxes(22, 5, v, &out), 1);   // the model-12 step without conversion
    EXPECT_EQ(out.model, 12);
    EXPECT_EQ(int8_t(out.c[1]), 127);
    EXPECT_EQ(out.c[0], 255);
    ASSERT_EQ(UfColourFromBoxes(3, 5, v, &out), 1);
    EXPECT_EQ(out.model, 18);
    EXPECT_EQ(out.c[1], 255);   // a* + 128
    v[1] = -60;
    ASSERT_EQ(UfColourFromBoxes(3, 5, v, &out), 1);
    EXPECT_EQ(out.c[1], 1);

    // RGB in reading order; CMYK percent becomes CMYK100; grey in the fourth box.
    double rgbBoxes[5] = {255, 128, 0, 0, 100};
    // The reversal holds on the way back: the first box, 255, lands in c[2] and the third, 0, in
    // c[0].
    ASSERT_EQ(UfColourFromBoxes(1, 5, rgbBoxes, &out), 1);
    EXPECT_EQ(out.c[2], 255);
    EXPECT_EQ(out.c[0], 0);
    double cmyk[5] = {100, 0, 50, 0, 100};
    // View 0 stores percents as model 13 bytes: 100 gives 255, and 50 gives 127.5, which rounds to
    // 128. View 19 with blend 2 keeps the percent 50 in model 2.
    ASSERT_EQ(UfColourFromBoxes(0, 5, cmyk, &out), 1);
    EXPECT_EQ(out.model, 13);
    EXPECT_EQ(out.c[0], 255);
    EXPECT_EQ(out.c[2], 128);
    ASSERT_EQ(UfColourFromBoxes(19, 2, cmyk, &out), 1);
    EXPECT_EQ(out.model, 2);
    EXPECT_EQ(out.c[2], 50);
    double grey[5] = {0, 0, 0, 77, 100};
    // Grey view 4 reads only the fourth box; 77 goes into c[0] of model 9.
    ASSERT_EQ(UfColourFromBoxes(4, 5, grey, &out), 1);
    EXPECT_EQ(out.model, 9);
    EXPECT_EQ(out.c[0], 77);
    ASSERT_EQ(UfColourFromBoxes(19, 9, grey, &out), 1);   // an unknown blend kind: black RGB
    EXPECT_EQ(out.model, 5);
    EXPECT_EQ(out.c[0] | out.c[1] | out.c[2], 0);
    EXPECT_EQ(UfColourFromBoxes(13, 5, grey, &out), 0);   // palettes: nothing from the boxes

    // Registration shows 100 everywhere; palette views of CMYK show percent.
    ASSERT_EQ(UfBoxValues(21, 5, &out, v), 1);
    EXPECT_EQ(v[3], 100);
    // View 9 and the unlisted code 30 have no boxes, so both return 0.
    EXPECT_EQ(UfBoxValues(9, 5, &out, v), 0);
    EXPECT_EQ(UfBoxValues(30, 5, &out, v), 0);

    // Rounding is half away from zero.
    EXPECT_EQ(UfRound(2.5), 3);
    EXPECT_EQ(UfRound(-2.5), -3);
    EXPECT_EQ(UfRound(-2.4), -2);
}

// UfMeasuredLab builds a model-12 colour. L is multiplied by 2.55, rounded and clamped to 0..255.
// a and b are multiplied by 127/60, rounded and clamped to -128..127. For example, 30 gives 63.5,
// which rounds to 64, and 70 gives 148.2, which is held at 127.
TEST(UfillViews, MeasuredLabIsClampedNotWrapped)
{
    struct Case {
        double l, a, b;
        int c0, c1, c2;
    } cases[] = {
        {50, 0, 0, 128, 0, 0},          // 127.5 rounds up
        {100, 30, -30, 255, 64, -64},   // 63.5 -> 64
        {100.2, 0, 0, 255, 0, 0},       // 255.51 would round to 256
        {120, 70, -70, 255, 127, -128}, // past both ends of a* and b*
        {-3, 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        const ColorSpec c = UfMeasuredLab(k.l, k.a, k.b);
        EXPECT_EQ(c.model, 12);
        EXPECT_EQ(c.c[0], k.c0) << k.l;
        // c[1] and c[2] are read as int8_t because a and b are stored as two's-complement bytes.
        EXPECT_EQ(int8_t(c.c[1]), k.c1) << k.a;
        EXPECT_EQ(int8_t(c.c[2]), k.c2) << k.b;
    }
}

TEST(UfillViews, ControlHelpByView)
{
    // Help identifiers follow the view code; views 22 and 9 share the same value.
    EXPECT_EQ(UfControlHelp(15), 0x38000421u);   // TOYO
    EXPECT_EQ(UfControlHelp(0), 0x38000415u);
    EXPECT_EQ(UfControlHelp(27), 0x38000427u);
    EXPECT_EQ(UfControlHelp(22), 0x380003F3u);
    EXPECT_EQ(UfControlHelp(9), 0x380003F3u);
}
