// The colour record: defaults, validation, equality, palette colour names.
#include "testutil.h"

#include <gtest/gtest.h>

#include <string>

TEST(ColorRecord, LayoutIsTwelveBytesWithFixedOffsets)
{
    // Pins the binary layout: model, source and index fill the first 8 bytes and the four
    // components start at byte 8, so reordering or resizing any field fails here.
    EXPECT_EQ(sizeof(ColorSpec), 12u);
    EXPECT_EQ(offsetof(ColorSpec, model), 0u);
    EXPECT_EQ(offsetof(ColorSpec, source), 2u);
    EXPECT_EQ(offsetof(ColorSpec, index), 4u);
    EXPECT_EQ(offsetof(ColorSpec, c), 8u);
    EXPECT_EQ(sizeof(PaletteEntry), 44u);
}

TEST(ColorRecord, BlackAndWhiteResetTheWholeRecord)
{
    ColorSpec c = Make(COLOR_MODEL_HSB, 9, 9, 9, 9, 0x0305, 77);
    // ColorSetWhite returns the record it was given, and the expectations below show it replaces
    // the model, source and index as well as the components.
    EXPECT_EQ(ColorSetWhite(&c), &c);
    EXPECT_EQ(c.model, COLOR_MODEL_RGB255);
    EXPECT_EQ(c.source, 5);
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.c[0], 255); EXPECT_EQ(c.c[1], 255); EXPECT_EQ(c.c[2], 255); EXPECT_EQ(c.c[3], 0);
    ColorSetBlack(&c);
    EXPECT_EQ(c.model, COLOR_MODEL_RGB255);
    // Black uses the same RGB255 model with all four component bytes zero.
    EXPECT_EQ(c.c[0] | c.c[1] | c.c[2] | c.c[3], 0);
}

TEST(ColorRecord, BuildersMakePlainColours)
{
    // Each builder's record must match the expected one byte for byte; for RGB the expected
    // components list the three arguments in reverse order, with the fourth byte zero.
    struct Case { ColorSpec got, want; } cases[] = {
        {ColorMakeRGB(10, 20, 30), Make(COLOR_MODEL_RGB255, 30, 20, 10, 0)},
        {ColorMakeGrey(77), Make(COLOR_MODEL_GRAY255, 77)},
        {ColorMakeCMYK(1, 2, 3, 4), Make(COLOR_MODEL_CMYK255, 1, 2, 3, 4)},
    };
    for (const Case& k : cases) EXPECT_EQ(std::memcmp(&k.got, &k.want, sizeof k.got), 0) << k.want.model;
}

TEST(ColorRecord, ValidateCapsComponentsByModel)
{
    // Model 1 caps its tint at 100, model 2 caps all four components at 100, models 6 and 7 cap
    // the wide first component at 360 but keep a negative one, model 8 caps a positive first byte
    // at 1, and model 3 allows the full byte range.
    struct Case { ColorSpec in; ColorSpec want; } cases[] = {
        {MakeTint(1, 185, 150), MakeTint(1, 185, 100)},
        {Make(2, 120, 50, 0, 255), Make(2, 100, 50, 0, 100)},
        {MakeWide(6, 400, 10, 20), MakeWide(6, 360, 10, 20)},
        {MakeWide(7, 361, 10, 20), MakeWide(7, 360, 10, 20)},
        {MakeWide(6, -40, 10, 20), MakeWide(6, -40, 10, 20)},     // negative hue left alone
        {Make(8, 7, 0, 0, 0), Make(8, 1, 0, 0, 0)},
        {Make(8, 0, 0, 0, 0x80), Make(8, 0, 0, 0, 0x80)},          // negative value stays
        {Make(3, 255, 254, 253, 252), Make(3, 255, 254, 253, 252)},
    };
    for (const Case& k : cases) {
        ColorSpec c = k.in;
        // ColorValidate still returns 1 after capping a value, so capping does not count as a
        // failure.
        EXPECT_EQ(ColorValidate(&c), 1) << "model " << k.in.model;
        EXPECT_EQ(std::memcmp(c.c, k.want.c, 4), 0) << "model " << k.in.model;
    }
    // Validation also rewrites the source of this model 1 record, and the test expects 3
    // afterwards.
    ColorSpec pantone = MakeWide(1, 185, 50, 0, 5);
    ColorValidate(&pantone);
    EXPECT_EQ(pantone.source, 3);
}

TEST(ColorRecord, ValidateSetsAMissingSource)
{
    // A source of 0 or 0x0300 is treated as missing and becomes 5, while 0x0305 and 12 are kept as
    // they are.
    struct Case { int source, want; } cases[] = {{0x0300, 5}, {0x0305, 0x0305}, {0, 5}, {12, 12}};
    for (const Case& k : cases) {
        ColorSpec c = Rgb(1, 2, 3);
        c.source = int16_t(k.source);
        ColorValidate(&c);
        EXPECT_EQ(c.source, k.want) << std::hex << k.source;
    }
}

namespace {
// Catalogue lookup for this test: it knows only ink 185, answering 1 and filling in a colour, and
// answers 0 for any other ink.
int HasOnlyInk185(int ink, ColorSpec* out)
{
    if (ink != 185) return 0;
    *out = Rgb(200, 100, 50);
    return 1;
}
}  // namespace

TEST(ColorRecord, ValidateRejectsAnInkTheCatalogueDoesNotHold)
{
    // Only the first callback is supplied; the ink source is global, so the test clears it again
    // before it ends.
    ColorInkSource inks = {HasOnlyInk185, nullptr, nullptr};
    ColorSetInkSource(&inks);
    ColorSpec held = MakeTint(1, 185, 100), missing = MakeTint(1, 186, 100);
    EXPECT_EQ(ColorValidate(&held), 1);
    // Ink 186 is absent from the installed catalogue, so validation fails with 0.
    EXPECT_EQ(ColorValidate(&missing), 0);
    ColorSetInkSource(nullptr);
    EXPECT_EQ(ColorValidate(&missing), 1);   // without a catalogue nothing is judged absent
}

TEST(ColorRecord, EqualComparesTheComponentsTheModelUses)
{
    // Model 5 ignores byte 3, source and index; model 3 compares all four bytes; model 9 compares
    // only the first; models 19 and 20 match whatever their components; records of different
    // models never match; model 21 compares byte 3 while model 12 does not.
    struct Case { ColorSpec a, b; int want; } cases[] = {
        {Make(5, 1, 2, 3, 4), Make(5, 1, 2, 3, 99), 1},            // RGB leaves byte 3 alone
        {Make(5, 1, 2, 3, 0, 5, 0), Make(5, 1, 2, 3, 0, 0x0305, 12), 1},
        {Make(5, 1, 2, 3), Make(5, 1, 2, 4), 0},
        {Make(3, 1, 2, 3, 4), Make(3, 1, 2, 3, 5), 0},
        {Make(9, 7, 1, 1, 1), Make(9, 7, 2, 2, 2), 1},
        {Make(9, 7), Make(9, 8), 0},
        {Make(19, 1, 2, 3), Make(19, 9, 9, 9), 1},
        {Make(20, 1, 2, 3), Make(20, 9, 9, 9), 1},
        {Make(5, 1, 2, 3), Make(18, 1, 2, 3), 0},
        {Make(21, 1, 2, 3, 50), Make(21, 1, 2, 3, 60), 0},
        {Make(12, 1, 2, 3, 50), Make(12, 1, 2, 3, 60), 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ColorEqual(&k.a, &k.b), k.want) << "model " << k.a.model << "/" << k.b.model;
}

TEST(ColorRecord, PaletteColorNamePutsTheCataloguePrefix)
{
    // Types with no prefix in the table, and types out of range such as 0, 99 or -1, give the bare
    // name.
    struct Case { int type; const char* want; } cases[] = {
        {1, "TRUMATCH 12-a"}, {2, "PANTONE S12-a"}, {3, "12-a"}, {5, "12-a"}, {7, "RGB 12-a"},
        {8, "FOCOLTONE 12-a"}, {9, "SpectraMaster\xAE 12-a"}, {10, "TOYO 12-a"}, {11, "DIC 12-a"},
        {13, "L*a*b* 12-a"}, {16, "12-a"}, {0, "12-a"}, {99, "12-a"}, {-1, "12-a"}};
    for (const Case& k : cases) {
        char out[64];
        PaletteColorName(out, sizeof out, "12-a", k.type);
        EXPECT_STREQ(out, k.want) << k.type;
    }
    char small[6] = "xxxxx";
    // A 6-byte buffer holds five characters and the terminator, so the prefixed name is cut to its
    // first five characters.
    PaletteColorName(small, sizeof small, "12-a", 1);
    EXPECT_STREQ(small, "TRUMA");
    // A null output buffer must be survived without any write.
    PaletteColorName(nullptr, 10, "a", 1);
    char untouched[4] = "abc";
    // A null name leaves the output buffer as it was.
    PaletteColorName(untouched, sizeof untouched, nullptr, 1);
    EXPECT_STREQ(untouched, "abc");
}
