// The one-line text form: writing, reading back and reading damaged text.
#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the record by value because ColorToText may rewrite the record it is given (model 0 comes
// back as model 2), so the caller's copy is never changed by writing it.
std::string ToText(ColorSpec c)
{
    char out[COLOR_TEXT_MAX];
    ColorToText(&c, out, sizeof out);
    return out;
}

// The default start is a grey with source 5 and index 9, so a test can tell which fields a parse
// overwrites and which it keeps (the index survives every successful parse). The line is copied so
// the parser reads from a buffer owned by this helper.
ColorSpec FromText(const std::string& text, ColorSpec start = Make(COLOR_MODEL_GRAY255, 42, 0, 0, 0, 5, 9))
{
    std::string buf = text;
    ColorFromText(&start, &buf[0]);
    return start;
}

// Compares the four record fields separately, so a failure names the field. The component bytes
// are printed as integers because the raw bytes would print as characters.
void ExpectSame(const ColorSpec& got, const ColorSpec& want, const std::string& what)
{
    EXPECT_EQ(got.model, want.model) << what;
    EXPECT_EQ(got.source, want.source) << what;
    EXPECT_EQ(got.index, want.index) << what;
    EXPECT_EQ(std::memcmp(got.c, want.c, 4), 0)
        << what << ": " << int(got.c[0]) << "," << int(got.c[1]) << "," << int(got.c[2]) << "," << int(got.c[3]);
}

}  // namespace

TEST(ColorText, WritesEachModelsForm)
{
    // Each record is paired with its expected line. RGB keeps its bytes as blue, green, red, so
    // Make(5, 30, 20, 10) writes 10,20,30. The low byte of the source picks the first keyword, and
    // that choice also depends on the model: source 1 gives TRU for CMYK but USER for CMYK255. For
    // CMYK and RGB the high byte adds a second keyword: 0x0305 gives PAN_SPOT and 0x0005 gives
    // USER. Models 19 to 21 write an empty line.
    struct Case { ColorSpec c; const char* want; } cases[] = {
        {MakeTint(1, 185, 50), "PANTONE,185,50,PAN_SPOT"},
        {MakeTint(14, 12, 80), "PANTONE,12,80,PAN_HEX"},
        {Make(2, 10, 20, 30, 40, 1), "CMYK,10,20,30,40,TRU"},
        {Make(2, 10, 20, 30, 40, 12), "CMYK,10,20,30,40,USER"},
        {Make(2, 10, 20, 30, 40, 0x0305), "CMYK,10,20,30,40,USER,PAN_SPOT"},
        {Make(2, 10, 20, 30, 40, 0x0C05), "CMYK,10,20,30,40,USER,PAN_HEX"},
        {Make(2, 10, 20, 30, 40, 0x0005), "CMYK,10,20,30,40,USER,USER"},
        {Rgb(10, 20, 30), "RGB255,10,20,30,USER,USER"},
        {Make(5, 30, 20, 10, 0, 0x0305), "RGB255,10,20,30,USER,PAN_SPOT"},
        {Make(5, 30, 20, 10, 0, 0x0605), "RGB255,10,20,30,USER,CUSFIXED"},
        {Make(5, 30, 20, 10, 0, 14), "RGB255,10,20,30,NETSCAPE"},
        {Make(5, 30, 20, 10, 0, 77), "RGB255,10,20,30,USER"},
        {Make(3, 1, 2, 3, 4, 1), "CMYK255,1,2,3,4,USER"},
        {Make(13, 1, 2, 3, 4), "CMYK100,1,2,3,4,USER"},
        {Make(4, 1, 2, 3), "CMY255,1,2,3,USER"},
        {MakeWide(6, -40, 100, 200), "HSB,-40,100,200,USER"},
        {MakeWide(7, 300, 100, 200), "HLS,300,100,200,USER"},
        {Make(8, 0xFF, 0xFF, 0xFF, 0xFF), "BW,-1,USER"},
        {Make(9, 128), "GRAY255,128,USER"},
        {Make(11, 1, 2, 3), "YIQ255,1,2,3,USER"},
        {Make(12, 200, uint8_t(-20), 35), "LAB,200,-20,35,USER"},
        {Make(18, 200, 108, 163), "LAB255,200,108,163,USER"},
        {Make(19, 1, 2, 3), ""},
        {Make(20, 100, 100, 100, 100), ""},
        {Make(21, 1, 2, 3, 50), ""},
    };
    // Streams the model number so a failure shows which row broke.
    for (const Case& k : cases) EXPECT_EQ(ToText(k.c), k.want) << "model " << k.c.model;
}

TEST(ColorText, ModelZeroIsWrittenAsCmykAndKeepsThatModel)
{
    // Model 0 has no keyword of its own. The two checks below show that it is written in the CMYK
    // form and that the record itself is changed to model 2.
    ColorSpec c = Make(0, 1, 2, 3, 4);
    char out[COLOR_TEXT_MAX];
    ColorToText(&c, out, sizeof out);
    EXPECT_STREQ(out, "CMYK,1,2,3,4,USER,USER");
    EXPECT_EQ(c.model, 2);
}

TEST(ColorText, OutputIsCutToTheBuffer)
{
    // The full line would start "RGB255,255,255,255"; ten bytes hold only nine characters plus the
    // terminator.
    ColorSpec c = Make(5, 255, 255, 255, 0, 0x0E05);
    char out[10];
    // Filling the buffer with 'x' first proves that the writer puts in the terminator itself
    // instead of relying on a zero already there.
    std::memset(out, 'x', sizeof out);
    ColorToText(&c, out, sizeof out);
    EXPECT_STREQ(out, "RGB255,25");
}

TEST(ColorText, RoundTripsEveryModelWithAForm)
{
    // The list covers every model that writes a non-empty line, with several sources, high-byte
    // second keys, both BW values and the signed ends of a*. Models 19 to 21 are left out because
    // they write nothing to read back.
    const ColorSpec colours[] = {
        MakeWide(1, 185, 50, 0, 3), MakeWide(14, 12, 80, 0, 12), Make(2, 10, 20, 30, 40, 1),
        Make(2, 0, 100, 50, 100, 0x0305), Make(2, 1, 1, 1, 1, 0x1005), Make(5, 30, 20, 10, 0, 0x0205),
        Make(5, 30, 20, 10, 0, 0x0F05), Make(5, 1, 2, 3, 0, 9), Make(5, 255, 0, 128), Make(3, 255, 0, 1, 2),
        Make(13, 1, 2, 3, 4), Make(4, 1, 2, 3), MakeWide(6, 359, 255, 0), MakeWide(7, 0, 128, 255),
        Make(8, 1), Make(8, 0), Make(9, 255), Make(11, 0, 255, 7), Make(12, 255, uint8_t(-128), 127),
        Make(18, 0, 255, 128)};
    for (const ColorSpec& c : colours) {
        std::string line = ToText(c);
        // The text carries no index, so the start record supplies the colour's own index to let
        // ExpectSame demand full equality.
        ColorSpec back = FromText(line, Make(9, 0, 0, 0, 0, 5, c.index));
        ExpectSame(back, c, line);
    }
}

TEST(ColorText, ReadsWorkedLines)
{
    // Worked values: "RGB255,300,0,0" stores 300 & 0xFF = 44 in c[2], the red byte. A hex model
    // number such as "0x5" is accepted. A minus sign before a component is dropped, so -40 reads
    // as hue 40. For PANTONE lines the fourth token picks the model: PAN_HEX gives model 14 with
    // source 12. Unknown keywords leave source 5. The CUSFIXED key that the writer produces for
    // RGB is not read back here; the source stays 5.
    struct Case { const char* line; ColorSpec want; } cases[] = {
        {"RGB255,10,20,30,USER,PAN_SPOT", Make(5, 30, 20, 10, 0, 0x0305, 9)},
        {"RGB255,10,20,30,USER,CUSFIXED", Make(5, 30, 20, 10, 0, 5, 9)},
        {"CMYK,10,20,30,40,USER", Make(2, 10, 20, 30, 40, 5, 9)},
        {"LAB,200,-20,35,USER", Make(12, 200, uint8_t(-20), 35, 0, 5, 9)},
        {"HSB,-40,100,200,USER", MakeWide(6, 40, 100, 200)},
        {"RGB255,300,0,0", Make(5, 0, 0, 44, 0, 5, 9)},
        {"0x5,1,2,3", Make(5, 3, 2, 1, 0, 5, 9)},
        {"0x5,1,2,3,TRU", Make(5, 3, 2, 1, 0, 5, 9)},       // source keys do not count without a keyword
        {"PANTONE,185,50", MakeTint(1, 185, 50)},
        {"PANTONE,185,50,PAN_HEX", MakeWide(14, 185, 50, 0, 12)},
        {"PANTONE,185,50,PAN_SPOT", MakeWide(1, 185, 50, 0, 3)},
        {",,GRAY255,,7,,IMAGE", Make(9, 7, 0, 0, 0, 4, 9)},  // empty tokens vanish
        {"BW,-1,USER", Make(8, 1)},                        // the minus is skipped with the non-digits
        {"CMYK,1,2,3,4,DIC", Make(2, 1, 2, 3, 4, 11, 9)},
        {"CMYK,1,2,3,4,USER,PAN_HEX", Make(2, 1, 2, 3, 4, 0x0C05, 9)},
        {"CMYK,1,2,3,4,USER,BOGUS", Make(2, 1, 2, 3, 4, 5, 9)},
        {"CMYK,1,2,3,4,NOSUCH", Make(2, 1, 2, 3, 4, 5, 9)},
        {"CMYK,1,2", Make(2, 1, 2, 0, 0, 5, 9)},             // missing components give 0
        {"GRAY255,v12x", Make(9, 12, 0, 0, 0, 5, 9)},       // non-digits before the value are skipped
        {"CMYK255,1,2,3,4,EXPLORER", Make(3, 1, 2, 3, 4, 15, 9)},
    };
    for (Case& k : cases) {
        // Make and MakeWide default the index to 0, while the default start carries 9, so each
        // expected record is given 9 before comparing.
        k.want.index = 9;   // the parse keeps the record's index
        ExpectSame(FromText(k.line), k.want, k.line);
    }
}

TEST(ColorText, DamagedTextGivesWhiteOrTheValidatedRecord)
{
    // Expected result for text with a keyword that is not a known model, an unknown upper-case
    // word or an invalid model number: opaque white, source 5 and index 0. Unlike a successful
    // parse, this case does not keep the record's index.
    const ColorSpec white = Make(5, 255, 255, 255, 0, 5, 0);
    // A CMYK component of 120 and a source of 0 let the test see validation: 120 is capped at 100
    // and the source becomes 5.
    const ColorSpec start = Make(2, 120, 5, 6, 7, 0, 9);   // validation caps it and sets the source
    const ColorSpec validated = Make(2, 100, 5, 6, 7, 5, 9);
    struct Case { const char* line; ColorSpec want; } cases[] = {
        {"", validated},
        {",,,", validated},
        {"rgb255,1,2,3,USER", validated},   // lower case without 'x'
        {"RGB255", white},                  // keyword alone
        {"0x5", white},
        {"Rgb255,1,2,3,USER", white},       // upper-case start, no keyword matches
        {"WHITE,1", white},
        {"0x10,1,2,3", white},              // not a model
        {"x,1,2,3", white},                 // 'x' with nothing after: model 0
        {"0x15,1,2,3,4", white},
        {"0x19,1,2,3", white},
    };
    // Text with no model token at all (empty, commas only, or lower case without an 'x') only
    // validates the start record. The case of the first letter decides between the two outcomes.
    for (const Case& k : cases) ExpectSame(FromText(k.line, start), k.want, k.line);
}

TEST(ColorText, FromTextLeavesTheCallersTextAndToleratesNull)
{
    // Short lines, and lines longer than the copy kept on the stack, read the same and stay whole.
    const std::string padded = "CMYK,10,20,30,40,USER,PAN_SPOT" + std::string(300, ',');
    // The start record in this test is Make(9, 0), so the expected records keep the helper
    // defaults of source 5 and index 0. A hue of two hundred nines is expected to read as -1.
    struct Case { std::string line; ColorSpec want; } cases[] = {
        {"RGB255,1,2,3,USER", Rgb(1, 2, 3)},
        {",,LAB,200,-20,35,USER", Make(12, 200, uint8_t(-20), 35)},
        {"0x5,1,2,3", Rgb(1, 2, 3)},
        {padded, Make(2, 10, 20, 30, 40, 0x0305)},
        {"HSB," + std::string(200, '9') + ",1,2,USER", MakeWide(6, -1, 1, 2)},
    };
    for (const Case& k : cases) {
        // A writable, terminated copy lets the check after the parse prove that the parser did not
        // write into the caller's text.
        std::vector<char> line(k.line.begin(), k.line.end());
        line.push_back('\0');
        ColorSpec c = Make(9, 0);
        ColorFromText(&c, line.data());
        EXPECT_EQ(std::string(line.data()), k.line);
        ExpectSame(c, k.want, k.line);
    }
    const char* constant = "GRAY255,77,USER";
    ColorSpec g = Make(5, 0);
    // A string literal is passed straight in, so the parser takes read-only text.
    ColorFromText(&g, constant);
    EXPECT_EQ(g.model, COLOR_MODEL_GRAY255);
    EXPECT_EQ(g.c[0], 77);
    // A null record must simply be survived; there is nothing to check afterwards.
    ColorFromText(nullptr, constant);
    ColorSpec d = Make(2, 150, 0, 0, 0, 0);
    // Null text still validates the record: 150 is capped to the CMYK limit of 100, as with empty
    // text.
    ColorFromText(&d, nullptr);
    EXPECT_EQ(d.c[0], 100);
}

TEST(ColorText, ReadableOnlyWhenTheLineNamesAModel)
{
    struct Case { const char* line; int readable; } cases[] = {
        {"RGB255,0,255,0,USER", 1}, {"HSB,120,255,255,USER", 1}, {"0x5,1,2,3", 1}, {"GRAY255,7", 1},
        {"PANTONE,185,50", 1},      {"", 0},                     {",,,", 0},         {"RGB255", 0},
        {"GREEN,1,2,3", 0},         {"rgb255,1,2,3", 0},         {"0x10,1,2,3", 0},  {"x,1,2", 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ColorTextReadable(k.line), k.readable) << k.line;
        // Asking twice shows that the answer does not depend on an earlier call.
        EXPECT_EQ(ColorTextReadable(k.line), k.readable) << k.line << " (asked again)";
    }
    EXPECT_EQ(ColorTextReadable(nullptr), 0);
}

TEST(ColorText, TextParseInt)
{
    // The pointer is advanced past whatever was read. A lone "-" consumes one character and gives
    // 0, text without digits consumes nothing, and leading zeros are read as decimal, so "007"
    // gives 7.
    struct Case { const char* text; int value; int consumed; } cases[] = {
        {"123abc", 123, 3}, {"-45,", -45, 3}, {"abc", 0, 0}, {"-", 0, 1}, {"", 0, 0}, {"007", 7, 3}};
    for (const Case& k : cases) {
        const char* p = k.text;
        EXPECT_EQ(TextParseInt(&p), k.value) << k.text;
        EXPECT_EQ(p - k.text, k.consumed) << k.text;
    }
}
