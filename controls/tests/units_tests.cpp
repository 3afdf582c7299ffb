/*
 * Checks the unit conversion, formatting, parsing, naming and list routines of controls/units.h
 * against fixed tables and randomized round trips. A fake locale source replaces the system one:
 * TestLocale answers from whichever LocaleItems g_items points at, and g_localeFails makes every
 * lookup fail. The Units fixture installs the English set before each test and clears the source
 * afterwards, so tests that switch locale or fail it cannot leak into later ones. Internal values
 * are 254000 per inch, so a millimetre is 10000 and a centimetre 100000. The final test fills real
 * combo, list and static controls in a hidden window.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "controls/units.h"
#include "test_support.h"

namespace {

// The four locale strings TestLocale hands out for LOCALE_SLIST, LOCALE_SDECIMAL, LOCALE_ILZERO
// and LOCALE_SNEGATIVESIGN; the list separator is what two-part units print between whole and
// twelfths.
struct LocaleItems {
    const char* list;
    const char* decimal;
    const char* leadingZero;
    const char* negative;
};

const LocaleItems kEnglish = {",", ".", "1", "-"};
const LocaleItems kGerman = {";", ",", "1", "-"};
const LocaleItems kNoLeadingZero = {",", ".", "0", "-"};
// Shared by TestLocale and UseLocale; tests change it only through UseLocale, except
// LocaleFailureIsRetried, which sets g_localeFails directly.
const LocaleItems* g_items = &kEnglish;
bool g_localeFails = false;

// Follows the GetLocaleInfo convention: the character count including the terminator on success, 0
// on failure or when the text would not fit, leaving the buffer untouched then.
int TestLocale(LCTYPE item, char* buffer, int capacity) {
    if (g_localeFails) return 0;
    const char* text = item == LOCALE_SLIST          ? g_items->list
                       : item == LOCALE_SDECIMAL     ? g_items->decimal
                       : item == LOCALE_ILZERO       ? g_items->leadingZero
                       : item == LOCALE_SNEGATIVESIGN ? g_items->negative
                                                      : nullptr;
    // Needs strlen strictly below capacity so the terminator fits; an unknown item yields null and
    // fails.
    if (!text || int(strlen(text)) >= capacity) return 0;
    strcpy(buffer, text);
    return int(strlen(text)) + 1;
}

// Clears the failure flag as well, and re-registers the source so the units code reads the new
// strings rather than ones it has already fetched.
void UseLocale(const LocaleItems& items) {
    g_items = &items;
    g_localeFails = false;
    UnitSetLocaleSource(TestLocale);
}

struct Units : ::testing::Test {
    void SetUp() override { UseLocale(kEnglish); }
    // Passing nullptr returns the units code to its own locale source, so later suites do not call
    // into this file's globals.
    void TearDown() override { UnitSetLocaleSource(nullptr); }
};

// One inch in internal units; the other factors follow from it, e.g. 254000 / 25.4 = 10000 per
// millimetre.
const double kInch = 254000;

// Wraps UnitFormatEx (value, type, resolution, precision, trim) with the argument order the tables
// use, and turns a null result into "<null>" so EXPECT_EQ can still print a mismatch.
std::string Format(double value, UnitType type, int precision, int trim = 0, double resolution = 0) {
    const char* text = UnitFormatEx(value, type, resolution, precision, trim);
    return text ? text : "<null>";
}

// Each row gives how much one amount in the unit is internally. Pixels use a resolution in pixels
// per kilometre: 0 or a value no higher than 1e-6 selects 11811024 (300 per inch), giving 1e10 /
// 11811024, about 846.67 internal per pixel. Rows with internal 0 are types that convert
// everything to 0, including the unknown types 24 and -1.
TEST_F(Units, Conversions) {
    struct Case {
        UnitType type;
        double resolution;
        double value;  // in the unit
        double internal;
    } cases[] = {
        {kUnitInch, 0, 1, 254000},
        {kUnitMillimetre, 0, 25.4, 254000},
        {kUnitPicas, 0, 6, 254000},
        {kUnitPoint, 0, 72, 254000},
        {kUnitCentimetre, 0, 2.54, 254000},
        {kUnitPixel, 0, 1, 1e10 / 11811024},
        {kUnitPixel, 1e-7, 1, 1e10 / 11811024},  // not above 1e-6: 300 dots per inch
        {kUnitPixel, 2834645.669, 1, 1e10 / 2834645.669},  // 72 dots per inch
        {kUnitFoot, 0, 1, 3048000},
        {kUnitMile, 0, 1, 1.609344e10},
        {kUnitMetre, 0, 1, 1e7},
        {kUnitKilometre, 0, 1, 1e10},
        {kUnitDegree, 0, 45, 45},
        {kUnitCiceros, 0, 1, 45118.7},
        {kUnitDidot, 0, 1, 3759.2},
        {kUnitAgate, 0, 14, 254000},
        {kUnitInchDecimal, 0, 10, 254000},
        {kUnitYard, 0, 1, 9144000},
        {kUnitNumber, 0, 17, 17},
        {kUnitTenthInch, 0, 10, 254000},
        {kUnitHundredthInch, 0, 100, 254000},
        {kUnitThousandthInch, 0, 1000, 254000},
        {kUnitNull, 0, 5, 0},
        {kUnitPlain, 0, 3, 3},
        {kUnitPlainInteger, 0, 3, 3},
        {24, 0, 5, 0},
        {-1, 0, 5, 0},
    };
    for (const Case& c : cases) {
        // The tolerance is relative to the expected value, so a row expecting 0 must convert
        // exactly to 0.
        EXPECT_NEAR(UnitToInternal(c.type, c.resolution, c.value), c.internal, 1e-9 * fabs(c.internal)) << c.type;
        // Zero rows are checked with a nonzero input, 123, since converting 0 back would give 0
        // for any type and prove nothing.
        if (c.internal != 0) {
            EXPECT_NEAR(UnitFromInternal(c.type, c.resolution, c.internal), c.value, 1e-9 * fabs(c.value)) << c.type;
        } else {
            EXPECT_EQ(UnitFromInternal(c.type, c.resolution, 123), 0) << c.type;
        }
    }
    EXPECT_NEAR(UnitToInternal(kUnitPixel, 0, 1), 846.67, 0.01);
    // UnitConvert takes the target type first, then the source: 1 inch read as millimetres is
    // 25.4.
    EXPECT_NEAR(UnitConvert(kUnitMillimetre, kUnitInch, 0, 1), 25.4, 1e-12);
    EXPECT_NEAR(UnitConvert(kUnitPixel, kUnitInch, 0, 1), 254000.0 * 11811024 / 1e10, 1e-9);  // about 300
    // Degrees and plain values have a factor of 1, so mixing them with a length leaves the number
    // as it is; a null type on either side gives 0.
    EXPECT_EQ(UnitConvert(kUnitMillimetre, kUnitDegree, 0, 7), 7);   // unchanged when either passes through
    EXPECT_EQ(UnitConvert(kUnitPlain, kUnitInch, 0, 7), 7);
    EXPECT_EQ(UnitConvert(kUnitNull, kUnitInch, 0, 7), 0);
}

TEST_F(Units, PrecisionStepsAndTwoPart) {
    EXPECT_EQ(UnitDefaultPrecision(kUnitInch), 5);
    EXPECT_EQ(UnitDefaultPrecision(kUnitMile), 9);
    EXPECT_EQ(UnitDefaultPrecision(kUnitInternal), 3);
    EXPECT_EQ(UnitIsTwoPart(kUnitPicas), 1);
    EXPECT_EQ(UnitIsTwoPart(kUnitCiceros), 1);
    EXPECT_EQ(UnitIsTwoPart(kUnitPoint), 0);

    // The index picks a step and the direction picks its sign: direction 0 yields the negative
    // step.
    EXPECT_EQ(UnitStepSize(kUnitInch, 1, 1), double(0.05f));  // stored in single precision
    EXPECT_EQ(UnitStepSize(kUnitInch, 0, 0), -0.01);
    EXPECT_EQ(UnitStepSize(kUnitCiceros, 0, 1), 0.08333);
    EXPECT_EQ(UnitStepSize(kUnitPixel, 2, 0), -5);
    // Internal values step by one unit whatever the index and direction; pixels step by whole
    // pixels, as -5 shows.
    EXPECT_EQ(UnitStepSize(kUnitInternal, 2, 0), 1.0);  // whatever the index and direction
    EXPECT_EQ(UnitStepSize(kUnitThousandthInch, 0, 1), 0.001);

    // The nudges start from exactly one inch; the first adds 0.3 inch (76200 internal) and the
    // second takes away 0.5 mm (5000 internal), both checked to 1e-6.
    double v = kInch;  // 1 inch
    UnitNudge(kUnitInch, &v, 2, 3, 1, 0, 1.0);
    EXPECT_NEAR(v, 1.3 * kInch, 1e-6);
    UnitNudge(kUnitMillimetre, &v, 1, 2, 0, 0, 0.5);
    EXPECT_NEAR(v, 1.3 * kInch - 5000, 1e-6);
}

// Precision 0 takes the unit's default, e.g. five decimals for inches, so 0.123456 in shows as
// "0.12346". Trim 1 drops trailing zeros but keeps one decimal, giving "2.5" and "2.0". Small
// negative millimetre values show "0.00" rather than "-0.00". Degrees drop the fraction: 2.7 shows
// "2". Two-part units print whole units, the list separator and twelfths: 1.9 picas is 1 pica and
// 10.8 points and shows "1,11", while 1.95 and 1.99 both show "2,0". A precision on a two-part
// unit adds decimals to the twelfths, as in "1,6.00".
TEST_F(Units, Formatting) {
    struct Case {
        double internal;
        UnitType type;
        int precision;
        int trim;
        const char* text;
    } cases[] = {
        {0.123456 * kInch, kUnitInch, 0, 0, "0.12346"},
        {2.5 * kInch, kUnitInch, 3, 1, "2.5"},
        {2.0 * kInch, kUnitInch, 3, 1, "2.0"},
        {2.5 * kInch, kUnitInch, 3, 0, "2.500"},
        {-0.004 * 10000, kUnitMillimetre, 2, 0, "0.00"},
        {-0.006 * 10000, kUnitMillimetre, 2, 0, "0.00"},
        {-0.012 * 10000, kUnitMillimetre, 2, 0, "-0.01"},
        {2.7, kUnitDegree, 0, 0, "2"},
        {-2.7, kUnitDegree, 0, 0, "-2"},
        {2.5 * 1e10 / 11811024, kUnitPixel, 0, 0, "3"},
        {-0.5 * 1e10 / 11811024, kUnitPixel, 0, 0, "0"},
        {-1.5 * 1e10 / 11811024, kUnitPixel, 0, 0, "-1"},
        {1.5 * kInch / 6, kUnitPicas, 0, 0, "1,6"},
        {1.99 * kInch / 6, kUnitPicas, 0, 0, "2,0"},
        {1.95 * kInch / 6, kUnitPicas, 0, 0, "2,0"},
        {1.9 * kInch / 6, kUnitPicas, 0, 0, "1,11"},
        {-1.5 * kInch / 6, kUnitPicas, 0, 0, "-1,6"},
        {1.5 * kInch / 6, kUnitPicas, 2, 0, "1,6.00"},
        {2.5 * 45118.7, kUnitCiceros, 0, 0, "2,6"},
        {12.4, kUnitNumber, 0, 0, "12"},
        {12.5, kUnitPlainInteger, 0, 0, "13"},
        {1234.5678, kUnitInternal, 0, 0, "1234.568"},
        {1.5 * kInch, kUnitInch, 10000, 0, "1"},       // no decimals: truncated
        {1.0 / 3 * kInch, kUnitInch, 12, 0, "0.333333333"},  // at most nine
        {0.1 * kInch, kUnitInch, 1, 1, "0.1"},
        {0.0, kUnitInch, 2, 1, "0.0"},
        {1e6 * kInch, kUnitInch, 2, 0, "1000000.00"},
        {5.0, kUnitPlain, 0, 0, "5"},
        {7.0, kUnitNull, 0, 0, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.internal, c.type, c.precision, c.trim), c.text)
            << c.internal << " type " << c.type << " precision " << c.precision;
    }
    // UnitFormat takes the precision last and never trims, so the trailing zero stays.
    EXPECT_STREQ(UnitFormat(0.5 * kInch, kUnitInch, 0, 2), "0.50");
}

// With leading zeros off, 0.5 cm prints ".5" and -0.5 cm "-.5", while 1.5 keeps its "1". In the
// German set the comma becomes the decimal mark and the semicolon separates the two parts of
// picas.
TEST_F(Units, FormattingFollowsTheLocale) {
    UseLocale(kNoLeadingZero);
    EXPECT_EQ(Format(0.5 * 100000, kUnitCentimetre, 1), ".5");
    EXPECT_EQ(Format(-0.5 * 100000, kUnitCentimetre, 1), "-.5");
    EXPECT_EQ(Format(1.5 * 100000, kUnitCentimetre, 1), "1.5");

    UseLocale(kGerman);
    EXPECT_EQ(Format(1234.5 * 10000, kUnitMillimetre, 2), "1234,50");
    EXPECT_EQ(Format(1.5 * kInch / 6, kUnitPicas, 0), "1;6");
    EXPECT_EQ(Format(1.25 * kInch / 6, kUnitPicas, 1), "1;3,0");
}

// BoxRecorder captures every message box raised during the test. UnitFormat and UnitFormatEx raise
// boxes with different captions for an unknown type, and the empty text shows the result buffer
// was reset rather than still holding "1.00".
TEST_F(Units, BadTypeRaisesTheBoxAndGivesAnEmptyText) {
    BoxRecorder recorder;
    ASSERT_STREQ(UnitFormat(kInch, kUnitInch, 0, 2), "1.00");
    const char* text = UnitFormat(kInch, 24, 0, 2);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");  // not the previous result
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption, "  Condition #5002-UNITS-0647");
    UnitFormatEx(kInch, 99, 0, 2, 1);
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[1].caption, "  Condition #5002-UNITS-0746");
}

// A failed locale lookup makes formatting return null and parsing return 0 without writing; once
// lookups succeed again, both work, so the failure is not cached.
TEST_F(Units, LocaleFailureIsRetried) {
    g_localeFails = true;
    UnitSetLocaleSource(TestLocale);
    EXPECT_EQ(UnitFormat(kInch, kUnitInch, 0, 2), nullptr);
    double v = 42;
    EXPECT_EQ(UnitParse("1", kUnitInch, &v, 0), 0);
    EXPECT_EQ(v, 42);
    g_localeFails = false;
    EXPECT_STREQ(UnitFormat(kInch, kUnitInch, 0, 2), "1.00");
    EXPECT_EQ(UnitParse("1", kUnitInch, &v, 0), 1);
    EXPECT_EQ(v, 1);
}

struct ParseCase {
    const char* text;
    UnitType type;
    int ok;
    double value;
};

// Starts from the sentinel -12345 so a failed parse that still wrote to the value is caught.
void CheckParse(const ParseCase& c, double resolution = 0) {
    double v = -12345;
    EXPECT_EQ(UnitParse(c.text, c.type, &v, resolution), c.ok) << "'" << c.text << "' type " << c.type;
    if (c.ok) {
        EXPECT_NEAR(v, c.value, 1e-9) << "'" << c.text << "' type " << c.type;
    } else {
        EXPECT_EQ(v, -12345) << "'" << c.text << "' changed the value on failure";
    }
}

// A trailing suffix converts into the field's unit ("1in" into centimetres gives 2.54) and "1in
// 5mm" adds up to 30.4 mm. Two bare numbers are added ("1 2" gives 3), three are rejected. A lone
// sign, an empty string and "1." all parse, to 0, 0 and 1. The comma pair is accepted only by
// two-part units, and "1pc,6" puts the suffix on the whole part only. A suffix the field's type
// cannot take, as "5px" in a number field, is rejected.
TEST_F(Units, Parsing) {
    const ParseCase cases[] = {
        {"1,6", kUnitPicas, 1, 1.5},
        {"1,6", kUnitMillimetre, 0, 0},
        {",6", kUnitPicas, 1, 0.5},
        {"1,6", kUnitCiceros, 1, 1.5},
        {"5'6\"", kUnitFoot, 1, 5.5},
        {"1in 5mm", kUnitMillimetre, 1, 30.4},
        {"abc", kUnitInch, 0, 0},
        {"1.x", kUnitInch, 0, 0},
        {"1 2 3", kUnitInch, 0, 0},
        {"1 2", kUnitInch, 1, 3},
        {"  -3.5  ", kUnitInch, 1, -3.5},
        {"-", kUnitInch, 1, 0},
        {"5px", kUnitNumber, 0, 0},
        {"5px", kUnitPixel, 1, 5},
        {"5", kUnitNumber, 1, 5},
        {".25", kUnitInch, 1, 0.25},
        {"+ 2", kUnitInch, 1, 2},
        {"- 2", kUnitInch, 1, -2},
        {"-1,6", kUnitPicas, 1, -1.5},  // the sign applies to both numbers
        {"2in", kUnitInch, 1, 2},
        {"1in", kUnitCentimetre, 1, 2.54},
        {"72pt", kUnitInch, 1, 1},
        {"1ft", kUnitInch, 1, 12},
        {"1yd", kUnitFoot, 1, 3},
        {"1cm", kUnitMillimetre, 1, 10},
        {"1m", kUnitMillimetre, 1, 1000},
        {"1km", kUnitMetre, 1, 1000},
        {"12pt", kUnitPicas, 1, 1},
        {"3deg", kUnitInch, 1, 3},          // degrees pass unchanged
        {"1in decimal", kUnitInch, 1, 0.1},  // tenths, not inches
        {"10 in decimal", kUnitInchDecimal, 1, 10},
        {"1xyz", kUnitInch, 0, 0},
        {"2 zz", kUnitInch, 0, 0},
        {"1.", kUnitInch, 1, 1},
        {"", kUnitInch, 1, 0},
        {"1,6pt", kUnitPicas, 0, 0},
        {"1pc,6", kUnitPicas, 1, 1.5},
        {"1in,6", kUnitInch, 0, 0},
        {"0.000000000000000000001", kUnitInch, 1, 0},
        {"123456789012", kUnitNumber, 1, 123456789012.0},
    };
    for (const ParseCase& c : cases) CheckParse(c);
    // A null output pointer is allowed on success; a null text fails.
    EXPECT_EQ(UnitParse("2", kUnitInch, nullptr, 0), 1);
    EXPECT_EQ(UnitParse(nullptr, kUnitInch, nullptr, 0), 0);
}

TEST_F(Units, SuffixesConvertAtTheFieldsResolution) {
    // 72 per inch expressed as pixels per kilometre, 72 / 2.54e-5, which is about 2834645.669, the
    // resolution the conversion table also uses.
    const double dpi72 = 72 / 2.54e-5;  // pixels per kilometre
    CheckParse({"1in", kUnitPixel, 1, 72}, dpi72);
    CheckParse({"1in", kUnitPixel, 1, 254000.0 * 11811024 / 1e10}, 0);  // the default: about 300
    CheckParse({"36px", kUnitInch, 1, 0.5}, dpi72);
}

TEST_F(Units, ParsingInAGermanLocale) {
    // The semicolon takes the place of the comma as the separator of two-part values, so "1;6"
    // fails in millimetres and "1.5" fails where the comma is the decimal mark.
    UseLocale(kGerman);
    const ParseCase cases[] = {
        {"1,5", kUnitMillimetre, 1, 1.5},
        {"1;6", kUnitPicas, 1, 1.5},
        {"1;6", kUnitMillimetre, 0, 0},
        {"1.5", kUnitMillimetre, 0, 0},
        {"-0,25in", kUnitMillimetre, 1, -6.35},
        {";6", kUnitPicas, 1, 0.5},
    };
    for (const ParseCase& c : cases) CheckParse(c);
}

// What UnitFormat writes, UnitParse reads back to the formatted precision, in both locales.
TEST_F(Units, FormatThenParseRoundTrips) {
    // Fixed seeds keep every run on the same inputs. The range ±2e7 internal is about ±78.7
    // inches.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> magnitude(-2e7, 2e7);
    for (const LocaleItems* items : {&kEnglish, &kGerman, &kNoLeadingZero}) {
        UseLocale(*items);
        for (UnitType type = 0; type < kUnitTypeCount; ++type) {
            if (type == kUnitNull) continue;
            for (int i = 0; i < 50; ++i) {
                const double internal = magnitude(random);
                const int precision = 1 + int(random() % 6);
                // Precision 10000 gives two-part units no decimals, so their text is only whole
                // units and twelfths.
                const char* text = UnitFormat(internal, type, 0, UnitIsTwoPart(type) ? 10000 : precision);
                ASSERT_NE(text, nullptr);
                // Copied because the returned pointer refers to the units code's buffer, which
                // later calls may overwrite.
                const std::string copy = text;
                double parsed = 0;
                ASSERT_EQ(UnitParse(copy.c_str(), type, &parsed, 0), 1) << "'" << copy << "' type " << type;
                const double inUnit = UnitFromInternal(type, 0, internal);
                // Twelfths above 11 carry to the next whole unit; small negative values show as 0.
                double tolerance;
                if (UnitIsTwoPart(type)) {
                    tolerance = 1.0 / 12 + 1e-9;
                } else if (type == kUnitPixel || type == kUnitNumber || type == kUnitPlainInteger) {
                    tolerance = 0.5 + 1e-9;
                } else {
                    // For precision 2 the step is 0.01: a value such as -0.004 prints as 0.00 and
                    // reads back as 0, a whole step away, so such values get a full step; the
                    // others get half.
                    const double step = pow(0.1, precision);
                    tolerance = (inUnit < 0 && inUnit > -step ? step : step / 2) + 1e-9 * fabs(inUnit);
                }
                EXPECT_NEAR(parsed, inUnit, tolerance) << "'" << copy << "' type " << type;
            }
        }
    }
}

// Arbitrary text never crashes the parser, and a failed parse leaves the value alone.
TEST_F(Units, ParsingArbitraryText) {
    std::mt19937 random(11);
    const char alphabet[] = "0123456789.,;-+ '\"inmptcxdkgyae\t";
    for (const LocaleItems* items : {&kEnglish, &kGerman}) {
        UseLocale(*items);
        for (int i = 0; i < 20000; ++i) {
            char text[24];
            // Lengths run from 0 to 22, leaving text[23] for the terminator; the alphabet's size
            // minus one keeps its own terminator out of the picks.
            const int length = int(random() % (sizeof text - 1));
            for (int k = 0; k < length; ++k) text[k] = alphabet[random() % (sizeof alphabet - 1)];
            text[length] = '\0';
            // Any type below kUnitTypeCount is drawn, kUnitNull included.
            const UnitType type = UnitType(random() % kUnitTypeCount);
            double v = -777;
            if (!UnitParse(text, type, &v, 0)) {
                ASSERT_EQ(v, -777) << text;
            } else {
                ASSERT_FALSE(std::isnan(v)) << text;
            }
        }
    }
}

// Form 3 is past the known name forms and yields an empty string; types without a unit, such as
// internal values and numbers, also have empty names.
TEST_F(Units, Names) {
    struct Case {
        UnitType type;
        int form;
        const char* name;
    } cases[] = {
        {kUnitInch, kUnitNamePlural, "inches"},
        {kUnitInch, kUnitNameSingular, "inch"},
        {kUnitInch, kUnitNameAbbrev, "in"},
        {kUnitPicas, kUnitNamePlural, "picas, points"},
        {kUnitCiceros, kUnitNamePlural, "ciceros, didots"},
        {kUnitAgate, kUnitNameAbbrev, "agates"},
        {kUnitInchDecimal, kUnitNameAbbrev, "in decimal"},
        {kUnitYard, kUnitNameSingular, "yard"},
        {kUnitInternal, kUnitNamePlural, ""},
        {kUnitNumber, kUnitNamePlural, ""},
        {kUnitInch, 3, ""},
    };
    // The list separator joins the two names of a two-part unit, so the German locale gives
    // "picas; points".
    for (const Case& c : cases) EXPECT_STREQ(UnitName(c.type, c.form), c.name) << c.type << "/" << c.form;
    UseLocale(kGerman);
    EXPECT_STREQ(UnitName(kUnitPicas, kUnitNamePlural), "picas; points");
}

// Each list ends with -1; flags 8 | 4 give a one-entry list, and flag 16 matches no list and
// returns null.
TEST_F(Units, ListsForFlags) {
    const int32_t* list = UnitListForFlags(8 | 4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], 22);
    EXPECT_EQ(list[1], -1);
    list = UnitListForFlags(8);
    std::vector<int32_t> units;
    for (; *list != -1; ++list) units.push_back(*list);
    EXPECT_EQ(units, (std::vector<int32_t>{1, 2, 3, 4, 12, 13, 7, 16, 8, 5, 9, 10}));
    EXPECT_EQ(UnitListForFlags(2)[5], kUnitPixel);
    EXPECT_EQ(UnitListForFlags(1)[4], kUnitCiceros);
    EXPECT_EQ(UnitListForFlags(16), nullptr);
}

// The dialog routines on real controls in a hidden window.
TEST_F(Units, DialogRoutinesFillAndReadControls) {
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    // Creating a window can fail where no window station is available, so the test is skipped
    // rather than failed.
    if (!parent) GTEST_SKIP() << "no window station";
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 200, parent,
                                 reinterpret_cast<HMENU>(101), nullptr, nullptr);
    HWND box = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 100, 100, parent, reinterpret_cast<HMENU>(102),
                               nullptr, nullptr);
    HWND label = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 20, parent, reinterpret_cast<HMENU>(103),
                                 nullptr, nullptr);
    ASSERT_TRUE(combo && box && label);
    // The list for flag 2 has eight entries, with kUnitPixel at index 5 and centimetres at index
    // 4, which the counts and indexes below rely on.
    const int32_t* list = UnitListForFlags(2);

    UnitFillControl(parent, 101, list, kUnitCtlCombo);  // abbreviations
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 8);
    char text[64];
    SendMessageA(combo, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "px");
    UnitFillControl(parent, 101, list, kUnitCtlCombo);  // emptied first
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 8);
    // With nothing selected yet, the first entry of the list is returned.
    EXPECT_EQ(UnitGetSelected(parent, 101, list, kUnitCtlCombo), kUnitInch);  // no selection: the first
    UnitSelect(parent, 101, kUnitCtlCombo, kUnitCentimetre);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(UnitGetSelected(parent, 101, list, kUnitCtlCombo), kUnitCentimetre);

    UnitFillControl(parent, 102, list, kUnitCtlList | kUnitCtlPlural);
    ASSERT_EQ(SendMessageA(box, LB_GETCOUNT, 0, 0), 8);
    SendMessageA(box, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "picas, points");
    // Selecting uses the control flags but reading back needs only the control kind, as the
    // name-form flag does not affect which entry is chosen.
    UnitSelect(parent, 102, kUnitCtlList | kUnitCtlPlural, kUnitCiceros);
    EXPECT_EQ(UnitGetSelected(parent, 102, list, kUnitCtlList), kUnitCiceros);

    // A static control shows the singular name of the list's first entry, and reading it back
    // gives that entry, or 0 when no list is passed.
    UnitFillControl(parent, 103, list, kUnitCtlOther | kUnitCtlSingular);
    GetWindowTextA(label, text, sizeof text);
    EXPECT_STREQ(text, "inch");
    EXPECT_EQ(UnitGetSelected(parent, 103, list, kUnitCtlOther), kUnitInch);
    EXPECT_EQ(UnitGetSelected(parent, 103, nullptr, kUnitCtlOther), 0);
    DestroyWindow(parent);
}

}  // namespace
