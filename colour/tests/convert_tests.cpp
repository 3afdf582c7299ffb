// Conversions between colour models, with colour management unavailable.
#include "testutil.h"
#include "clrcms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_lastResult = -1;   // what the last Conv's ColorConvert answered

ColorSpec Conv(const ColorSpec& in, int target)
{
    ColorSpec out = Make(99, 0xEE, 0xEE, 0xEE, 0xEE, 0x7777, 1234);   // marks "unwritten"
    g_lastResult = ColorConvert(&out, target, &in);
    return out;
}

// Only the model, source and index that Conv sets are checked, not the components, so a conversion
// that writes any one of those three counts as having written.
bool Unwritten(const ColorSpec& c) { return c.model == 99 && c.source == 0x7777 && c.index == 1234; }

std::string Str(const ColorSpec& c)
{
    return "m" + std::to_string(c.model) + " s" + std::to_string(c.source) + " i" + std::to_string(c.index) + " [" +
           std::to_string(c.c[0]) + "," + std::to_string(c.c[1]) + "," + std::to_string(c.c[2]) + "," +
           std::to_string(c.c[3]) + "]";
}

// Compares model and the components the model uses.
void ExpectColour(const ColorSpec& got, const ColorSpec& want, const std::string& what)
{
    EXPECT_EQ(got.model, want.model) << what << ": " << Str(got);
    // Giving the wanted record the model actually got keeps a model mismatch, already reported
    // above, from also failing the component check; ColorEqual then compares only what that model
    // uses.
    ColorSpec w = want;
    w.model = got.model;
    // For model 19 the ColorEqual answer is ignored, and the first three bytes of c are compared
    // directly below instead.
    EXPECT_TRUE(ColorEqual(&got, &w) || got.model == 19) << what << ": got " << Str(got) << " want " << Str(want);
    if (got.model == 19) {
        EXPECT_EQ(std::memcmp(got.c, want.c, 3), 0) << what << ": " << Str(got);
    }
}

// A spot ink catalogue: ink 185 is RGB (200, 100, 50), ink 300 CMYK percent
// (0, 50, 100, 0), inks 10 and 20 are both pure green; every other ink absent.
int SpotInks(int ink, ColorSpec* out)
{
    // Returns 1 with the ink's colour, or 0 for an ink the catalogue lacks, which the conversions
    // then treat as black.
    switch (ink) {
    case 185: *out = Rgb(200, 100, 50); return 1;
    case 300: *out = Make(COLOR_MODEL_CMYK, 0, 50, 100, 0); return 1;
    case 10: case 20: *out = Rgb(0, 255, 0); return 1;
    default: return 0;
    }
}

// Knows only hexachrome ink 3, whose colour is a grey equal to the tint, so tint 40 gives (40, 40,
// 40).
int HexInks(int ink, int tint, ColorSpec* out)
{
    if (ink != 3) return 0;
    *out = Rgb(tint, tint, tint);
    return 1;
}

// A palette with one entry at index 0: components 50, 100, 200, tint 100, source 5, index 0. Any
// other index returns 0, which makes a model-22 conversion fail.
int UserInks(int index, ColorSpec* out)
{
    if (index != 0) return 0;
    *out = Make(COLOR_MODEL_USERINK, 50, 100, 200, 100, 5, 0);
    return 1;
}

class Inks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers all three catalogues before each test. TearDown passes nullptr, so tests
        // outside the fixture see every ink absent.
        ColorInkSource inks = {SpotInks, HexInks, UserInks};
        ColorSetInkSource(&inks);
    }
    void TearDown() override { ColorSetInkSource(nullptr); }
};

}  // namespace

TEST(ColorConvert, WorkedValues)
{
    // Each want is traced by hand. Rgb(255, 0, 128) has hue 60 x (0 - 128) / 255 = -30.1,
    // truncated to -30 and wrapped to 330. Grey for model 9 is (29900 + 88050 + 22800) / 1000 =
    // 140. Model 9 becomes 8 as 0 below 128 and 1 from 128. Percent 50 scales to 127.5, rounded to
    // 128, and back 128 x 100 / 255 = 50.2 gives 50. Model 12 to 18 flips the top bit of the
    // second and third bytes, 0xF0 to 0x70. Model 3 to 5 clamps 255 - 200 - 100 to 0.
    struct Case { ColorSpec in; int target; ColorSpec want; } cases[] = {
        {Rgb(0, 0, 0), 6, MakeWide(6, 0, 0, 0)},
        {Rgb(255, 0, 0), 6, MakeWide(6, 0, 255, 255)},
        {Rgb(0, 255, 0), 6, MakeWide(6, 120, 255, 255)},
        {Rgb(0, 0, 255), 6, MakeWide(6, 240, 255, 255)},
        {Rgb(255, 0, 128), 6, MakeWide(6, 330, 255, 255)},
        {Make(9, 127), 8, Make(8, 0)},
        {Make(9, 128), 8, Make(8, 1)},
        {Make(8, 0, 0, 0, 0x80), 9, Make(9, 255)},            // any non-zero value is white
        {Make(8, 0), 5, Rgb(0, 0, 0)},
        {MakeWide(6, 200, 0, 77), 9, Make(9, 77)},             // brightness byte
        {MakeWide(6, 200, 0, 200), 8, Make(8, 1)},
        {Rgb(100, 150, 200), 9, Make(9, (299 * 100 + 587 * 150 + 114 * 200) / 1000)},
        {Rgb(255, 255, 255), 8, Make(8, 1)},
        {Make(0, 1, 2, 3, 4), 5, Rgb(255, 255, 255)},
        {Make(0, 1, 2, 3, 4), 3, Make(3, 0, 0, 0, 0)},
        {Make(0, 1, 2, 3, 4), 2, Make(2, 0, 0, 0, 0)},
        {Make(20, 1, 1, 1, 1), 3, Make(3, 255, 255, 255, 255)},
        {Make(20, 1, 1, 1, 1), 13, Make(13, 255, 255, 255, 255)},
        {Make(20, 1, 1, 1, 1), 2, Make(2, 100, 100, 100, 100)},
        {Make(20, 1, 1, 1, 1), 5, Rgb(0, 0, 0)},
        {Rgb(9, 9, 9), 20, Make(20, 100, 100, 100, 100)},
        {Make(2, 100, 50, 1, 0), 3, Make(3, 255, 128, 3, 0)},
        {Make(2, 100, 50, 1, 0), 13, Make(13, 255, 128, 3, 0)},
        {Make(2, 120, 255, 0, 101), 3, Make(3, 255, 255, 0, 255)},  // unvalidated percent stops at full ink
        {Make(3, 255, 128, 3, 0), 2, Make(2, 100, 50, 1, 0)},
        {Make(3, 1, 2, 3, 4), 13, Make(13, 1, 2, 3, 4)},
        {Make(13, 1, 2, 3, 4), 3, Make(3, 1, 2, 3, 4)},
        {Rgb(255, 128, 0), 3, Make(3, 0, 127, 255, 0)},
        {Make(3, 200, 0, 100, 100), 5, Rgb(0, 155, 55)},
        {Rgb(10, 20, 30), 4, Make(4, 245, 235, 225)},
        {Make(4, 245, 235, 225), 5, Rgb(10, 20, 30)},
        {Rgb(255, 0, 0), 7, MakeWide(7, 0, 127, 255)},
        {Rgb(0, 0, 255), 7, MakeWide(7, 240, 127, 255)},
        {Rgb(100, 100, 100), 7, MakeWide(7, 0, 100, 0)},
        {MakeWide(7, 0, 100, 0), 5, Rgb(100, 100, 100)},
        {Rgb(255, 255, 255), 11, Make(11, 255, 100, 100)},
        {Rgb(0, 0, 0), 11, Make(11, 0, 100, 100)},
        {Make(11, 255, 100, 100), 5, Rgb(255, 255, 255)},
        {Make(12, 10, 0xF0, 0x10), 18, Make(18, 10, 0x70, 0x90)},
        {Make(18, 10, 0x70, 0x90), 12, Make(12, 10, 0xF0, 0x10)},
        {Rgb(1, 2, 3), 18, Make(18, 3, 2, 1)},                 // the Lab row is the RGB row, copied
        {Make(18, 3, 2, 1), 5, Rgb(1, 2, 3)},
        {Make(3, 200, 0, 100, 100), 18, Make(18, 55, 155, 0)}, // basic RGB bytes in the Lab positions
        {Make(18, 0, 128, 255), 3, Make(3, 0, 127, 255, 0)},   // Lab bytes separated as RGB
        {Make(12, 255, 0, 0), 19, Make(19, 95, 100, 108)},
        {Make(12, 0, 0, 0), 19, Make(19, 0, 0, 0)},
    };
    // Every listed conversion must also report 1 through g_lastResult.
    for (const Case& k : cases) {
        const std::string what = Str(k.in) + " -> " + std::to_string(k.target);
        ExpectColour(Conv(k.in, k.target), k.want, what);
        EXPECT_EQ(g_lastResult, 1) << what;
    }
}

// The caller learns that nothing was written.
TEST(ColorConvert, TargetsWithoutAResultLeaveTheDestinationUnwritten)
{
    // Targets 1005 and 1006 are answered by ColorConvertWithSettings but not here; like -1 and the
    // other gaps, they must return 0 and leave Conv's sentinel in place.
    const int targets[] = {0, 10, 14, 15, 16, 17, 21, 22, 23, 1005, 1006, -1};
    for (int t : targets) {
        EXPECT_TRUE(Unwritten(Conv(Rgb(1, 2, 3), t))) << t;
        EXPECT_EQ(g_lastResult, 0) << t;
    }
    const int sources[] = {10, 15, 16, 17, 19, 23, 99};
    for (int m : sources) {
        EXPECT_TRUE(Unwritten(Conv(Make(m, 1, 2, 3), 5))) << m;
        EXPECT_EQ(g_lastResult, 0) << m;
    }
    ColorSpec c = Rgb(1, 2, 3);
    // A null destination and a null source are each answered with 0.
    EXPECT_EQ(ColorConvert(nullptr, 5, &c), 0);
    EXPECT_EQ(ColorConvert(&c, 5, nullptr), 0);
}

TEST(ColorConvert, SourceAndIndexFollowTheStep)
{
    // Model converters give source 5 and index 0.
    ColorSpec c = Make(5, 1, 2, 3, 0, 0x0305, 17);
    // Source and destination may be the same record; converting in place to 6 still replaces
    // source 0x0305 with 5 and index 17 with 0.
    ColorConvert(&c, 6, &c);
    EXPECT_EQ(c.source, 5);
    EXPECT_EQ(c.index, 0);
    // A row transform writes only the model and components: the destination keeps its own.
    ColorSpec src = Make(5, 1, 2, 3, 0, 0x0305, 17);
    ColorSpec dst = Make(9, 0, 0, 0, 0, 0x0405, 33);
    // Target 3 is reached by a row transform, so dst keeps source 0x0405 and index 33 even though
    // its model changes from 9.
    ColorConvert(&dst, 3, &src);
    EXPECT_EQ(dst.model, 3);
    EXPECT_EQ(dst.source, 0x0405);
    EXPECT_EQ(dst.index, 33);
    // In place, the record keeps its source and index.
    ColorConvert(&src, 3, &src);
    EXPECT_EQ(src.source, 0x0305);
    EXPECT_EQ(src.index, 17);
    // A source already in the target model is copied whole.
    ColorSpec same = Make(9, 5, 0, 0, 0, 0x0205, 4);
    ColorSpec out = Conv(same, 9);
    // memcmp covers the whole record, so the copy must match byte for byte, not only in the fields
    // ColorEqual looks at.
    EXPECT_EQ(std::memcmp(&out, &same, sizeof out), 0);
}

TEST(ColorConvert, RoundTrips)
{
    // Steps of 17, 15 and 51 each land exactly on 255, so both ends of every channel are covered:
    // 16 x 18 x 6 = 1728 colours.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 51) {
                const ColorSpec rgb = Rgb(r, g, b);
                const std::string what = Str(rgb);
                // Exact: CMY, CMYK255 (full black replacement), Lab255 and Lab.
                for (int model : {4, 3, 13, 18, 12}) {
                    ColorSpec x = Conv(rgb, model), back = Conv(x, 5);
                    ExpectColour(back, rgb, what + " via " + std::to_string(model));
                }
                // HSB, HLS and YIQ keep whole degrees and truncate: a few steps per channel.
                for (int model : {6, 7, 11}) {
                    ColorSpec x = Conv(rgb, model), back = Conv(x, 5);
                    EXPECT_EQ(back.model, 5);
                    // HLS, model 7, is allowed twice the drift of HSB and YIQ.
                    const int tolerance = model == 7 ? 6 : 3;
                    for (int i = 0; i < 3; ++i)
                        EXPECT_LE(std::abs(back.c[i] - rgb.c[i]), tolerance)
                            << what << " via " << model << ": " << Str(back);
                }
            }
    for (int v = 0; v <= 100; ++v) {
        // Percent CMYK through model 3 and back must be exact for every percent from 0 to 100. v /
        // 2 and v % 7 keep the other components from moving in step.
        ColorSpec p = Make(2, v, 100 - v, v / 2, v % 7);
        ExpectColour(Conv(Conv(p, 3), 2), p, Str(p));
    }
    for (int v = -128; v < 128; v += 5) {
        // The casts spread a and b over all 256 byte values, and -v - 1 makes c[2] the bitwise
        // complement of c[1], so the top-bit flip between 12 and 18 is exercised on both halves.
        ColorSpec lab = Make(12, 128, uint8_t(v), uint8_t(-v - 1));
        ExpectColour(Conv(Conv(lab, 18), 12), lab, Str(lab));
    }
}

TEST(ColorConvert, NegativeAndFullCircleHues)
{
    // A negative hue counts back from 360; 360 is the same as 0.
    ExpectColour(Conv(MakeWide(6, -120, 255, 255), 5), Conv(MakeWide(6, 240, 255, 255), 5), "HSB -120");
    // 360 must land on red, the same as hue 0.
    ExpectColour(Conv(MakeWide(6, 360, 255, 255), 5), Rgb(255, 0, 0), "HSB 360");
    ExpectColour(Conv(MakeWide(7, -120, 127, 255), 5), Conv(MakeWide(7, 240, 127, 255), 5), "HLS -120");
}

TEST(ColorCms, BuiltInRowsWithoutAProfileLibrary)
{
    // With null settings the built-in rows run: CMY is 255 minus each byte taken last to first, so
    // {0, 128, 255} gives C 0, M 127, Y 255 and K 0.
    uint8_t rgb[4] = {0, 128, 255, 0}, cmyk[4] = {};
    CmsRgbToCmyk(nullptr, cmyk, rgb, 1, 1);
    EXPECT_EQ(cmyk[0], 0); EXPECT_EQ(cmyk[1], 127); EXPECT_EQ(cmyk[2], 255); EXPECT_EQ(cmyk[3], 0);
    uint8_t in[4] = {200, 0, 100, 100}, out[4] = {};
    // Each channel is 255 minus ink minus K, clamped at 0 and written last to first: out[2] = 255
    // - 200 - 100, stopped at 0; out[1] = 255 - 0 - 100 = 155; out[0] = 255 - 100 - 100 = 55.
    CmsCmykToRgb(nullptr, out, in, 1, 1);
    EXPECT_EQ(out[2], 0); EXPECT_EQ(out[1], 155); EXPECT_EQ(out[0], 55);
    // Row bytes round up to a multiple of 4: five RGB pixels need 15 bytes, padded to 16, while
    // five CMYK pixels need exactly 20.
    EXPECT_EQ(CmsRowBytesRgb(5), 16);
    EXPECT_EQ(CmsRowBytesCmyk(5), 20);
    // Two padded rows of two pixels: the padding bytes are left alone.
    uint8_t src[16] = {1, 2, 3, 4, 5, 6, 0xAA, 0xAA, 7, 8, 9, 10, 11, 12, 0xAA, 0xAA};
    uint8_t dst[16];
    std::memset(dst, 0x55, sizeof dst);
    // RGB to Lab copies the pixel bytes here, while the two padding bytes of each 8-byte row keep
    // their 0x55.
    CmsRgbToLab(nullptr, dst, src, 2, 2);
    const uint8_t want[16] = {1, 2, 3, 4, 5, 6, 0x55, 0x55, 7, 8, 9, 10, 11, 12, 0x55, 0x55};
    EXPECT_EQ(std::memcmp(dst, want, 16), 0);
}

// The row forms with row bytes of their own: each pixel as the packed form
// converts it alone, the bytes between the rows untouched.
TEST(ColorCms, RowFormsFollowTheirRowBytes)
{
    using Rows = int (*)(const CmsSettings*, uint8_t*, int, const uint8_t*, int, int, int);
    using Packed = int (*)(const CmsSettings*, uint8_t*, const uint8_t*, int, int);
    struct Case { const char* name; Rows rows; Packed packed; int in, out; } cases[] = {
        {"RgbToCmyk", CmsRgbToCmykRows, CmsRgbToCmyk, 3, 4},
        {"CmykToRgb", CmsCmykToRgbRows, CmsCmykToRgb, 4, 3},
        {"LabToCmyk", CmsLabToCmykRows, CmsLabToCmyk, 3, 4},
        {"CmykToLab", CmsCmykToLabRows, CmsCmykToLab, 4, 3},
        {"LabToRgb", CmsLabToRgbRows, CmsLabToRgb, 3, 3},
        {"RgbToLab", CmsRgbToLabRows, CmsRgbToLab, 3, 3},
    };
    // 17 and 19 are neither multiples of 4 nor the packed width of three pixels, so any conversion
    // that used packed row bytes would misplace row 1.
    const int width = 3, height = 2, srcRowBytes = 17, dstRowBytes = 19;
    for (const Case& c : cases) {
        std::vector<uint8_t> src(srcRowBytes * height), dst(dstRowBytes * height, 0x5A);
        // i x 67 + 13, kept to a byte, gives each of the 34 source bytes a different value,
        // padding included.
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 67 + 13);
        EXPECT_EQ(c.rows(nullptr, dst.data(), dstRowBytes, src.data(), srcRowBytes, width, height), 1) << c.name;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t in[4] = {}, out[4] = {};
                std::memcpy(in, &src[y * srcRowBytes + x * c.in], c.in);
                // The packed form with null settings gives the reference result for a single
                // pixel.
                c.packed(nullptr, out, in, 1, 1);
                EXPECT_EQ(std::memcmp(&dst[y * dstRowBytes + x * c.out], out, c.out), 0)
                    << c.name << " pixel " << x << "," << y;
            }
            // The bytes from width x out to the end of the row were filled with 0x5A and must keep
            // that value.
            for (int k = width * c.out; k < dstRowBytes; ++k)
                EXPECT_EQ(dst[y * dstRowBytes + k], 0x5A) << c.name << " row " << y << " byte " << k;
        }
        // Nothing to convert: nothing written.
        std::vector<uint8_t> keep(dst);
        // A width of 0 or a negative height still returns 1 but writes nothing.
        EXPECT_EQ(c.rows(nullptr, dst.data(), dstRowBytes, src.data(), srcRowBytes, 0, height), 1);
        EXPECT_EQ(c.rows(nullptr, dst.data(), dstRowBytes, src.data(), srcRowBytes, width, -1), 1);
        EXPECT_EQ(dst, keep) << c.name;
    }
    // CMYK to colour in place, rows closer together than the CMYK rows.
    uint8_t block[2 * 8] = {0, 100, 200, 30, 255, 0, 0, 0, 10, 20, 30, 240, 0, 0, 0, 0};
    // In place, the 8-byte CMYK rows become 6-byte RGB rows, and each RGB pixel starts at or
    // before the CMYK pixel it comes from. Row 1's first pixel (10, 20, 30, 240) gives 0, 0 and
    // 255 - 10 - 240 = 5.
    CmsCmykToRgbRows(nullptr, block, 6, block, 8, 2, 2);
    const uint8_t want[12] = {25, 125, 225, 255, 255, 0, 0, 0, 5, 255, 255, 255};
    EXPECT_EQ(std::memcmp(block, want, 12), 0);
}

TEST_F(Inks, SpotInkWithTintResolvesThroughTheCatalogue)
{
    // Tinting moves toward white and rounds: 255 - (255 - 200) x 50 / 100 = 227.5 gives 228, and
    // likewise 178 and 153. Tint 0 is white.
    ExpectColour(Conv(MakeTint(1, 185, 50), 5), Rgb(228, 178, 153), "185 tint 50");
    ExpectColour(Conv(MakeTint(1, 185, 100), 5), Rgb(200, 100, 50), "185 tint 100");
    ExpectColour(Conv(MakeTint(1, 185, 0), 5), Rgb(255, 255, 255), "185 tint 0");
    // 999 is not in SpotInks, so at full tint it is black.
    ExpectColour(Conv(MakeTint(1, 999, 100), 5), Rgb(0, 0, 0), "absent ink");
    // A CMYK-percent ink is tinted in percent, then converted.
    ExpectColour(Conv(MakeTint(1, 300, 50), 2), Make(2, 0, 25, 50, 0), "300 tint 50");
    // The same model is copied, not resolved.
    ColorSpec p = MakeWide(1, 185, 50, 0, 0x0305);
    ColorSpec out = Conv(p, 1);
    EXPECT_EQ(std::memcmp(&out, &p, sizeof p), 0);
    ColorSpec h = MakeTint(14, 3, 40);
    out = Conv(h, 14);
    EXPECT_EQ(std::memcmp(&out, &h, sizeof h), 0);
}

TEST_F(Inks, HexachromeAndUserInks)
{
    ExpectColour(Conv(MakeTint(14, 3, 40), 5), Rgb(40, 40, 40), "hexachrome 3");
    ExpectColour(Conv(MakeTint(14, 4, 40), 5), Rgb(0, 0, 0), "absent hexachrome ink");
    // Model 21 holds the ink in its first three components and the tint in the fourth, so 50, 100,
    // 200 at tint 50 matches spot 185 at tint 50.
    ExpectColour(Conv(Make(21, 50, 100, 200, 50), 5), Rgb(228, 178, 153), "user ink tint 50");
    // Tints are not capped by the conversions; one past 100 darkens but never wraps past black.
    ExpectColour(Conv(Make(21, 50, 100, 200, 200), 5), Rgb(145, 0, 0), "user ink tint 200");
    // 255 - 55 x 1.5 = 172.5 gives 173, and 255 - 155 x 1.5 = 22.5 gives 23; blue stops at 0.
    ExpectColour(Conv(MakeTint(1, 185, 150), 5), Rgb(173, 23, 0), "spot tint 150");
    // Model 22 looks up UserInks by its first component and tints the entry by its third.
    ExpectColour(Conv(Make(22, 0, 0, 50), 5), Rgb(228, 178, 153), "user ink 0 tint 50");
    EXPECT_TRUE(Unwritten(Conv(Make(22, 1, 0, 50), 5))) << "past the end of the user-ink palette";
    EXPECT_EQ(g_lastResult, 0);
    ColorSpec u = Make(22, 0, 0, 50);
    // A model-22 colour cannot be turned into model 21; the call returns 0.
    EXPECT_TRUE(Unwritten(Conv(u, 21)));
    EXPECT_EQ(g_lastResult, 0);
}

TEST_F(Inks, NearestPantoneInk)
{
    // (201, 99, 50) differs from ink 185 by 1 + 1 + 0, so it still picks 185. The black case
    // matches every absent ink exactly.
    struct Case { ColorSpec rgb; int ink; } cases[] = {
        {Rgb(200, 100, 50), 185},
        {Rgb(201, 99, 50), 185},
        {Rgb(0, 255, 0), 10},           // inks 10 and 20 are equal: the lower wins
        {Rgb(255, 128, 0), 300},        // the CMYK ink converted to RGB
        {Rgb(0, 0, 0), 1},              // absent inks are black; ink 1 is the first of them
    };
    for (const Case& k : cases) {
        ColorSpec out;
        NearestPantoneInk(&out, &k.rgb);
        // Each answer is a model-1 spot ink at tint 100, with source 3 and index 0.
        EXPECT_EQ(out.model, 1);
        EXPECT_EQ(out.source, 3);
        EXPECT_EQ(out.index, 0);
        EXPECT_EQ(Word16(out, 0), k.ink) << Str(k.rgb);
        EXPECT_EQ(Word16(out, 2), 100);
    }
    // ColorConvert to model 1 reaches the same search: (199, 100, 51) is 1 + 0 + 1 away from ink
    // 185.
    ColorSpec viaConvert = Conv(Rgb(199, 100, 51), 1);
    EXPECT_EQ(Word16(viaConvert, 0), 185);
}

TEST(ColorInks, WithoutCataloguesEveryInkIsAbsent)
{
    // Clears any catalogue, since this test runs without the Inks fixture.
    ColorSetInkSource(nullptr);
    ExpectColour(Conv(MakeTint(1, 185, 100), 5), Rgb(0, 0, 0), "spot");
    // An absent ink is black, so tint 50 gives 255 - 255 x 50 / 100 = 127.5, rounded to 128.
    ExpectColour(Conv(MakeTint(1, 185, 50), 5), Rgb(128, 128, 128), "spot tint 50 of black");
    ExpectColour(Conv(MakeTint(14, 3, 100), 5), Rgb(0, 0, 0), "hexachrome");
    // With no palette, even index 0 is absent, so model 22 gives nothing.
    EXPECT_TRUE(Unwritten(Conv(Make(22, 0, 0, 50), 5)));
    ColorSpec w = Rgb(255, 255, 255), out;
    NearestPantoneInk(&out, &w);
    EXPECT_EQ(Word16(out, 0), 1);   // 765 from every ink
}

TEST(ColorConvertWithSettings, TargetsAndResults)
{
    // Targets 1007 and 1008 keep a percent source as it is and turn RGB into percent CMYK; for
    // example, 255 - 128 = 127 becomes 127 x 100 / 255 = 49.8, rounded to 50. Target 1006 gives
    // RGB.
    struct Case { ColorSpec in; int target; int result; ColorSpec want; } cases[] = {
        {Make(20, 100, 100, 100, 100), 1007, 1, Make(20, 100, 100, 100, 100)},
        {Make(20, 100, 100, 100, 100), 1008, 1, Make(20, 100, 100, 100, 100)},
        {Make(20, 100, 100, 100, 100), 3, 1, Make(3, 255, 255, 255, 255)},
        {Make(20, 100, 100, 100, 100), 2, 1, Make(2, 100, 100, 100, 100)},
        {Make(20, 100, 100, 100, 100), 5, 1, Rgb(0, 0, 0)},
        {Make(20, 100, 100, 100, 100), 1006, 1, Rgb(0, 0, 0)},
        {Make(2, 10, 20, 30, 40), 1007, 1, Make(2, 10, 20, 30, 40)},
        {Make(2, 100, 50, 1, 0), 3, 1, Make(3, 255, 128, 3, 0)},
        {Make(2, 100, 50, 1, 0), 13, 1, Make(13, 255, 128, 3, 0)},
        {Make(3, 255, 128, 3, 0), 2, 1, Make(2, 100, 50, 1, 0)},
        {Make(3, 200, 0, 100, 100), 5, 1, Rgb(0, 155, 55)},
        {Make(3, 200, 0, 100, 100), 1006, 1, Rgb(0, 155, 55)},
        {Make(3, 200, 0, 100, 100), 18, 1, Make(18, 55, 155, 0)},
        {Rgb(255, 128, 0), 1007, 1, Make(2, 0, 50, 100, 0)},
        {Rgb(255, 128, 0), 1008, 1, Make(2, 0, 50, 100, 0)},
        {Rgb(255, 128, 0), 1006, 1, Rgb(255, 128, 0)},
        {Rgb(255, 0, 0), 6, 1, MakeWide(6, 0, 255, 255)},
        {Make(12, 10, 0xF0, 0x10), 18, 1, Make(18, 10, 0x70, 0x90)},
        {Make(9, 128), 8, 1, Make(8, 1)},
        {Rgb(1, 2, 3), 20, 1, Make(20, 100, 100, 100, 100)},
    };
    for (const Case& k : cases) {
        // Same sentinel as Conv, except that the components are zeroed.
        ColorSpec out = Make(99, 0, 0, 0, 0, 0x7777, 1234);
        const std::string what = Str(k.in) + " -> " + std::to_string(k.target);
        EXPECT_EQ(ColorConvertWithSettings(&out, nullptr, k.target, &k.in), k.result) << what;
        ExpectColour(out, k.want, what);
    }
    // The printer rendition fills only the components; the model word is 0.
    ColorSpec in = Rgb(10, 20, 30), out = Make(99, 0);
    EXPECT_EQ(ColorConvertWithSettings(&out, nullptr, 1005, &in), 1);
    EXPECT_EQ(out.model, 0);
    EXPECT_EQ(out.c[0], 30); EXPECT_EQ(out.c[1], 20); EXPECT_EQ(out.c[2], 10);
}

TEST(ColorConvertWithSettings, UnhandledSourcesAndTargetsReturnZero)
{
    // Source 0, which ColorConvert accepts, is rejected here.
    const int sources[] = {0, 10, 15, 16, 17, 19, 23};
    for (int m : sources) {
        ColorSpec in = Make(m, 1, 2, 3), out = Make(99, 0);
        EXPECT_EQ(ColorConvertWithSettings(&out, nullptr, 5, &in), 0) << m;
    }
    // Target 1, which ColorConvert answers with a spot ink, returns 0 here, as do 21 and 1009.
    const int targets[] = {1, 10, 14, 15, 16, 17, 19, 21, 22, 1009};
    for (int t : targets) {
        ColorSpec in = Rgb(1, 2, 3), out = Make(99, 0);
        EXPECT_EQ(ColorConvertWithSettings(&out, nullptr, t, &in), 0) << t;
        EXPECT_EQ(out.source, 5);   // the target step had begun
    }
}
