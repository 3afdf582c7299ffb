// Pigmora's engine: the random sequence, the grid, the per-stroke values and their variations, the
// painting of turned brushes, layering, and whole runs through the driver.
#include <gtest/gtest.h>

#include <windows.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "controls/msgbox.h"
#include "filters/driver.h"
#include "filters/fltdlg.h"
#include "filters/pigdlg.h"
#include "filters/pigengine.h"
#include "filters/pigmora.h"
#include "filters/pigparams.h"
#include "test_env.h"
#include "test_host.h"

namespace {

// Builds a folder under the temp path whose name carries the process id, so concurrent test
// processes do not write over each other's brushes. CreateDirectoryA simply fails when the folder
// already exists, so every call returns the same path.
std::string BrushFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "q62brush-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// A brush file of the given coverage (top row first), written once per name.
std::string BrushFile(const std::string& name, int w, int h, const std::vector<uint8_t>& coverage) {
    // The BMP is built from the coverage bytes and written on every call, replacing any earlier
    // file of that name.
    const std::string path = BrushFolder() + name;
    WriteBytes(path, BuildBmp(BrushSpec(w, h, coverage)));
    return path;
}

// Full coverage (255) everywhere. The size is part of the file name, so for example SolidBrush(3,
// 3) and SolidBrush(7, 7) give solid3x3.bmp and solid7x7.bmp and never share a file.
std::string SolidBrush(int w, int h) { return BrushFile("solid" + std::to_string(w) + "x" + std::to_string(h) + ".bmp", w, h, std::vector<uint8_t>(size_t(w) * h, 255)); }

// A round soft brush.
std::string SoftBrush() {
    // A 9 x 9 brush centred on pixel (4, 4). With d = distance / 4.5, coverage is 255 x (1 - d²):
    // the centre gets 255, a pixel 3 away gets 141, and the corners (d about 1.26) get 0.
    const int n = 9;
    std::vector<uint8_t> c(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double d = hypot(x - 4.0, y - 4.0) / 4.5;
            c[size_t(y) * n + x] = uint8_t(d >= 1 ? 0 : 255 * (1 - d * d));
        }
    return BrushFile("soft.bmp", n, n, c);
}

// The base style that every case edits field by field. It starts from a zeroed block, so every
// unset field is 0. It uses ordered layering, density 50, seed 7, no size, angle or transparency
// variation, 100 % size at both ends, the centre in the middle, and user RGB black for both
// colours.
PigmoraParams Style(const std::string& brush) {
    PigmoraParams p = {};
    p.head = {kFilterPigmora, kParamPigmora};
    strcpy(p.styleName, "Test");
    snprintf(p.brushPath, sizeof p.brushPath, "%s", brush.c_str());
    p.layering = kLayerOrdered;
    p.density = 50;
    p.seed = 7;
    p.brushColour = {COLOR_MODEL_RGB255, COLOR_SOURCE_USER, 0, {0, 0, 0, 0}};
    p.backgroundColour = p.brushColour;
    p.sizeType = p.angleType = p.transparencyType = kVaryNone;
    p.sizeFirst = p.sizeSecond = 100;
    p.centreX = p.centreY = 0.5;
    p.writeable = 1;
    return p;
}

// The block a host keeps from an earlier run, holding the values.
PigmoraParams* UsePigmora(TestHost& host, const PigmoraParams& values) {
    // Creates the host's block only when the record has none yet, and expects creation to answer
    // 1. The whole block is then overwritten with `values`, head included, so a block left by an
    // earlier run is reused with the new settings.
    if (!PigmoraParamsOf(&host.rec)) {
        EXPECT_EQ(PigmoraParamsCreate(&host.rec, nullptr, kFilterPigmora), 1);
    }
    PigmoraParams* p = PigmoraParamsOf(&host.rec);
    *p = values;
    return p;
}

// A gradient, so strokes sample different colours across the picture. Red is x × 5 and wraps past
// x = 51; green is y × 7; blue is 128 + x - y. For example (10, 2) is (50, 14, 136).
void Picture(TestHost& host) {
    for (int y = 0; y < host.height; ++y)
        for (int x = 0; x < host.width; ++x) {
            host.At(x, y, 0) = uint8_t(x * 5);
            host.At(x, y, 1) = uint8_t(y * 7);
            host.At(x, y, 2) = uint8_t(128 + x - y);
        }
}

// The engine keeps its state in globals. After each test this releases that state and puts back
// the default clock and stroke allocator (nullptr), so one test's strokes or overrides cannot
// reach the next.
class PigmoraEngineTest : public ::testing::Test {
protected:
    void TearDown() override {
        PigmoraRelease();
        PigmoraSetClock(nullptr);
        PigmoraSetStrokeAllocator(nullptr);
    }
};

TEST_F(PigmoraEngineTest, TheFirstDrawsOfASeed) {
    struct Case {
        uint32_t seed;
        std::vector<int32_t> draws;
    };
    const Case cases[] = {
        {0, {38, 7719, 21238, 2437, 8855}},
        {1, {41, 18467, 6334, 26500, 19169}},
        {7, {61, 17422, 15215, 7040, 15521}},
        {999, {3300, 30241, 8985, 22743, 23963}},
    };
    for (const Case& c : cases) {
        PigmoraSeed(c.seed);
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.draws.size(); ++i) got.push_back(PigmoraDraw());
        EXPECT_EQ(got, c.draws) << c.seed;
    }
    // Each of R and S takes one draw. After seed 1, R uses the first draw, 41, giving a value in
    // 0-1. S uses the second draw, 18467, mapped to -1..1 as 2R - 1.
    PigmoraSeed(1);
    EXPECT_DOUBLE_EQ(PigmoraR(), 41 / 32767.0);
    EXPECT_DOUBLE_EQ(PigmoraS(), 2 * (18467 / 32767.0) - 1);
}

// Grid size: s = sqrt(density × m² × 0.00056), where m is the longer side. Columns are round(w / m
// × s) and rows round(h / m × s), each at least 1, with density held to 1-100. For 100 x 50 at
// density 50: s = 16.73, giving 17 columns and 8.37 rows, rounded to 8.
TEST_F(PigmoraEngineTest, GridOfTheFilterArea) {
    struct Case {
        int32_t w, h, density, columns, rows;
    };
    const Case cases[] = {
        {100, 50, 50, 17, 8},       // s = sqrt(50 x 10000 x 0.00056) = 16.73
        {1000, 10, 1, 24, 1},       // 23.66 columns; 0.24 rows raised to 1
        {50, 100, 50, 8, 17},
        {1, 1, 100, 1, 1},
        {100, 50, -20, 2, 1},       // below 1: as 1
        {100, 50, 1000000, 24, 12}, // above 100: as 100
        {30000, 20000, 1 << 30, 7099, 4733},
    };
    for (const Case& c : cases) {
        int32_t columns, rows;
        StrokeGridSize(c.w, c.h, c.density, &columns, &rows);
        EXPECT_EQ(columns, c.columns) << c.w << "x" << c.h << " density " << c.density;
        EXPECT_EQ(rows, c.rows) << c.w << "x" << c.h << " density " << c.density;
        // The count is always the product of the two sides.
        EXPECT_EQ(StrokeCountFor(c.w, c.h, c.density), c.columns * c.rows);
    }
    // The dialog's count is the current record's filter area's.
    FilterRecord* held = g_filterModule.currentRecord;
    TestHost host(200, 100, 3);
    host.SetFilterRect(50, 20, 150, 70);
    g_filterModule.currentRecord = &host.rec;
    // The filter rect (50, 20)-(150, 70) is a 100 x 50 area, so the count is 17 × 8 = 136.
    EXPECT_EQ(StrokeCount(50), 136);
    g_filterModule.currentRecord = nullptr;
    // With no current record the count falls back to 1.
    EXPECT_EQ(StrokeCount(50), 1);
    g_filterModule.currentRecord = held;
}

TEST_F(PigmoraEngineTest, VariationCodes) {
    const std::pair<int32_t, int>
        rows[] = {{1142, 0}, {1143, 1}, {1144, 2}, {1145, 3}, {1146, 4}, {1147, 6}, {1148, 7}, {1149, 8},
                  {0, -1142}, {1150, 8}, {1000, -142}, {INT32_MIN, INT32_MIN}};
    // The table fixes the mapping for values outside the named types as well. 0 gives -1142, and
    // INT32_MIN comes back unchanged instead of wrapping.
    for (auto& r : rows) EXPECT_EQ(VariationCode(r.first), r.second) << r.first;
}

// Components are fractions of 1 and hue runs 0-1 (green is 85 / 255 of the way). The expected
// bytes are truncations (int)(255 × x), so a result just under a level drops one: (12, 200, 99)
// comes back as 11, 200, 98.
TEST_F(PigmoraEngineTest, HsvRoundTrip) {
    struct Case {
        uint8_t rgb[3];
        uint8_t hsv[3];   // (int)(255 x value)
        uint8_t back[3];  // (int)(255 x component) after converting back
    };
    const Case cases[] = {
        {{255, 0, 0}, {0, 255, 255}, {255, 0, 0}},
        {{0, 255, 0}, {85, 255, 255}, {0, 255, 0}},
        {{0, 0, 255}, {170, 255, 255}, {0, 0, 255}},
        {{255, 255, 0}, {42, 255, 255}, {255, 255, 0}},
        {{0, 255, 255}, {127, 255, 255}, {0, 255, 255}},
        {{255, 0, 255}, {212, 255, 255}, {255, 0, 255}},
        {{128, 128, 128}, {0, 0, 128}, {128, 128, 128}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{200, 100, 50}, {14, 191, 200}, {200, 100, 50}},
        {{10, 20, 30}, {148, 170, 30}, {10, 20, 30}},
        {{12, 200, 99}, {104, 239, 200}, {11, 200, 98}},  // truncation loses a level
    };
    for (const Case& c : cases) {
        double h, s, v, r, g, b;
        RgbToHsv(c.rgb[0] / 255.0, c.rgb[1] / 255.0, c.rgb[2] / 255.0, &h, &s, &v);
        EXPECT_EQ(int(255 * h), c.hsv[0]) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        EXPECT_EQ(int(255 * s), c.hsv[1]);
        EXPECT_EQ(int(255 * v), c.hsv[2]);
        HsvToRgb(h, s, v, &r, &g, &b);
        EXPECT_EQ(int(255 * r), c.back[0]) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        EXPECT_EQ(int(255 * g), c.back[1]);
        EXPECT_EQ(int(255 * b), c.back[2]);
    }
    // A hue of exactly 1 is the hue 0.
    double r, g, b;
    // Hue 1.0 must give pure red, the same as hue 0.
    HsvToRgb(1.0, 1.0, 1.0, &r, &g, &b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(b, 0.0);
}

// Opacity is (1 - transparency / 100) + S × spread / 100, held to 0-1 and scaled by 255. The
// position and HSV arguments do not matter when there is no transparency variation.
TEST_F(PigmoraEngineTest, OpacityFromTransparencyAndSpread) {
    // Transparency 80 % is opacity 0.2; a spread of 50 moves it by up to 0.5 either way.
    struct Case {
        int transparency;
        uint32_t seed;
    };
    const uint8_t none[3] = {0, 0, 0};
    for (const Case& c : {Case{80, 0}, Case{80, 1}, Case{80, 7}, Case{80, 6000}, Case{0, 0}, Case{0, 6000}}) {
        PigmoraParams p = Style("");
        p.transparencyFirst = c.transparency;
        p.transparencyVariation = 50;
        PigmoraDeriveSettings(p, &g_pigmora.settings);
        PigmoraSeed(c.seed);
        // Recomputes the first draw straight from the seed with the same linear congruential step,
        // so the expected value does not depend on PigmoraDraw. For seed 1: 214013 + 2531011 =
        // 2745024, and 2745024 >> 16 = 41.
        const int32_t draw = [&] {
            uint32_t s = c.seed * 214013u + 2531011u;
            return int32_t((s >> 16) & 0x7FFF);
        }();
        double expected = ((1 - c.transparency * 0.01) + (2 * (draw / 32767.0) - 1) * 0.5) * 255;
        expected = std::min(255.0, std::max(0.0, expected));
        EXPECT_DOUBLE_EQ(OpacityValue(0.5, 0.5, none), expected) << c.transparency << " seed " << c.seed;
    }
    // Seed 0 draws 38 (S about -1): 0.2 - 0.5 is below 0; seed 6000 draws 19632: 1 + 0.1 is above 1.
    PigmoraParams p = Style("");
    p.transparencyFirst = 80;
    p.transparencyVariation = 50;
    PigmoraDeriveSettings(p, &g_pigmora.settings);
    PigmoraSeed(0);
    // Exactly 0, not a small negative number, because the sum is held before scaling: 0.2 +
    // (-0.9977 × 0.5) ≈ -0.30.
    EXPECT_EQ(OpacityValue(0.5, 0.5, none), 0.0);
    p.transparencyFirst = 0;
    PigmoraDeriveSettings(p, &g_pigmora.settings);
    PigmoraSeed(6000);
    EXPECT_EQ(OpacityValue(0.5, 0.5, none), 255.0);
}

// Size is first + (second - first) × t, where t comes from the position or from the HSV bytes /
// 255. With first 20 % and second 60 % that is 0.2 + 0.4t. Radial t is twice the distance from the
// centre, so (0.75, 0.5) gives t = 0.5. Codes without a formula give 0.
TEST_F(PigmoraEngineTest, SizeAndAngleByTheirVariation) {
    const uint8_t hsv[3] = {51, 102, 204};
    struct Case {
        int32_t type;
        double u, v;
        double size;  // first 20 %, second 60 %
    };
    const Case cases[] = {
        {kVaryNone, 0.3, 0.7, 0.2},
        {kVaryVertical, 0.3, 0.75, 0.2 + 0.4 * 0.75},
        {kVaryHorizontal, 0.25, 0.7, 0.2 + 0.4 * 0.25},
        {kVaryRadial, 0.5, 0.5, 0.2},                      // at the centre
        {kVaryRadial, 0.75, 0.5, 0.2 + 0.4 * 0.5},         // d = 2 x 0.25
        {kVaryHue, 0, 0, 0.2 + 0.4 * (51 / 255.0)},
        {kVarySaturation, 0, 0, 0.2 + 0.4 * (102 / 255.0)},
        {kVaryBrightness, 0, 0, 0.2 + 0.4 * (204 / 255.0)},
        {1151, 0, 0, 0},                                    // code 9: no formula
        {0, 0, 0, 0},                                       // code -1142
    };
    for (const Case& c : cases) {
        PigmoraParams p = Style("");
        p.sizeType = c.type;
        p.sizeFirst = 20;
        p.sizeSecond = 60;
        PigmoraDeriveSettings(p, &g_pigmora.settings);
        EXPECT_NEAR(SizeValue(c.u, c.v, hsv), c.size, 1e-12) << c.type;
    }

    // Radial angles: the direction from the centre turned by the first angle; at the very centre
    // the direction is along x.
    struct AngleCase {
        double u, v;
        int first;
        double theta;
    };
    const AngleCase angles[] = {
        {0.75, 0.5, -180, 0.0},                      // to the right, turned by 0
        {0.5, 0.75, -180, atan2(1.0, 0.0)},          // downwards
        {0.5, 0.5, -180, 0.0},                       // the centre itself
        {0.5, 0.5, -90, 90 / 57.296},
    };
    for (const AngleCase& a : angles) {
        PigmoraParams p = Style("");
        p.angleType = kVaryRadial;
        p.angleFirst = p.angleSecond = a.first;
        PigmoraDeriveSettings(p, &g_pigmora.settings);
        // Seeding 1 and then finding the next draw to be 18467, the second draw of that seed,
        // shows AngleValue took exactly one draw for the spread, even though the spread is 0.
        PigmoraSeed(1);
        const double theta = AngleValue(a.u, a.v, hsv);
        // At the centre the direction comes from atan2(0, 0), which is 0 and not NaN. The first
        // angle then turns it by (first + 180) / 57.296: -180 turns by 0, -90 by 90 / 57.296.
        EXPECT_FALSE(std::isnan(theta));
        EXPECT_NEAR(theta, a.theta, 1e-9) << a.u << "," << a.v << " first " << a.first;
        EXPECT_EQ(PigmoraDraw(), 18467);  // the spread's draw was taken, and only it
    }
}

// Plans a W x H area (jitter and spreads as the style says) without a host; the strokes stay in g_pigmora.
void Plan(const PigmoraParams& style, int32_t w, int32_t h, std::vector<uint8_t>& row) {
    // The engine keeps a pointer to the caller's style. The style must therefore outlive every
    // later use of the planned strokes, which each caller's local style does.
    g_pigmora.params = &style;
    row.assign(size_t(w) * 3, 0);
    // One zeroed row buffer is used as both input and output. The area spans the whole w x h, and
    // planning starts from row 0.
    const PigmoraRow in = {3, w, 0, row.data()}, out = in;
    const PigmoraArea area = {0, 0, h, w};
    StrokePlanRow(in, out, w, h, area);
}

// With the base style (no jitter), stroke k of the 17 × 8 grid sits at int(w × (i + 0.5) / columns
// + 0.5). For the first cell: 100 × 0.5 / 17 = 2.94 gives x = 3, and 50 × 0.5 / 8 = 3.125 gives y
// = 3.
TEST_F(PigmoraEngineTest, WithoutJitterEveryCentreSitsMidCell) {
    PigmoraParams style = Style("");
    std::vector<uint8_t> row;
    Plan(style, 100, 50, row);
    ASSERT_EQ(g_pigmora.strokeCount, 136);
    int k = 0;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 17; ++i, ++k) {
            EXPECT_EQ(g_pigmora.strokes[k].x, int(100 * ((i + 0.5) * (1.0 / 17)) + 0.5)) << i << "," << j;
            EXPECT_EQ(g_pigmora.strokes[k].y, int(50 * ((j + 0.5) * (1.0 / 8)) + 0.5)) << i << "," << j;
        }
    // Two draws a grid point were taken, even without jitter.
    PigmoraSeed(7);
    for (int i = 0; i < 2 * 136; ++i) PigmoraDraw();
    const uint32_t expected = g_pigmora.random;
    PigmoraRelease();
    Plan(style, 100, 50, row);
    EXPECT_EQ(g_pigmora.random, expected);
}

// needHsv is set only when some variation reads hue, saturation or brightness. Type 0 (code -1142)
// does not count. Release between cases so each plan starts from an empty engine.
TEST_F(PigmoraEngineTest, HsvBytesOnlyForVariationByHueSaturationOrBrightness) {
    struct Case {
        int32_t size, angle, transparency;
        int needed;
    };
    const Case cases[] = {
        {kVaryNone, kVaryRandom, kVaryRadial, 0},
        {kVaryVertical, kVaryHorizontal, 0, 0},
        {kVaryHue, kVaryNone, kVaryNone, 1},
        {kVaryNone, kVarySaturation, kVaryNone, 1},
        {kVaryNone, kVaryNone, kVaryBrightness, 1},
    };
    for (const Case& c : cases) {
        PigmoraParams style = Style("");
        style.sizeType = c.size, style.angleType = c.angle, style.transparencyType = c.transparency;
        std::vector<uint8_t> row;
        Plan(style, 40, 40, row);
        EXPECT_EQ(g_pigmora.needHsv, c.needed) << c.size << " " << c.angle << " " << c.transparency;
        PigmoraRelease();
    }
}

// x = 10 equals the width, one past the last column, and the sample must take column 9. Size 255
// and opacity 255 follow from the base style's 100 % size and 0 transparency.
TEST_F(PigmoraEngineTest, ACentreOnTheRightEdgeTakesTheLastColumn) {
    PigmoraParams style = Style("");
    PigmoraDeriveSettings(style, &g_pigmora.settings);
    g_pigmora.width = 10;
    g_pigmora.height = 10;
    std::vector<uint8_t> row(30, 0);
    for (int x = 0; x < 10; ++x) row[size_t(x) * 3 + 2] = 255;  // blue ...
    // Byte 27 is column 9's red and byte 29 its blue, so only that column reads (255, 0, 0).
    row[27] = 255, row[29] = 0;                                   // ... but the last column red
    const PigmoraRow in = {3, 10, 4, row.data()};
    StrokeNode s = {};
    s.x = 10;
    s.y = 4;
    StrokeSample(&s, in);
    EXPECT_EQ(s.colour[0], 255);
    EXPECT_EQ(s.colour[1], 0);
    EXPECT_EQ(s.colour[2], 0);
    EXPECT_EQ(s.size, 255);
    EXPECT_EQ(s.opacity, 255);
}

// Paints hand-made strokes into a picture row by row as the painting pass does.
struct Painter {
    int32_t w, h;
    std::vector<uint8_t> image;  // top row first, 3 bytes a pixel
    std::vector<uint8_t> scratch;

    // The image starts filled with `fill`; scratch holds one output row.
    Painter(int32_t width, int32_t height, uint8_t fill = 0)
        : w(width), h(height), image(size_t(width) * height * 3, fill), scratch(size_t(width) * 3) {}

    // The engine's brush owns its pixels through malloc/free, so the old pixels are freed before
    // the new ones are copied in. memoryRows must already be laid out in padded rows: a 5-wide
    // brush takes 8 bytes a row, and BrushSetGeometry derives the row length from the width.
    // brushOpen marks the brush as loaded.
    void SetBrush(int16_t bw, int16_t bh, const std::vector<uint8_t>& memoryRows) {
        PigmoraBrush& b = g_pigmora.brush;
        free(b.pixels);
        b.width = bw;
        b.height = bh;
        b.pixels = static_cast<uint8_t*>(malloc(memoryRows.size()));
        memcpy(b.pixels, memoryRows.data(), memoryRows.size());
        BrushSetGeometry(&b);
        g_pigmora.brushOpen = 1;
    }

    // The strokes are copied into a malloc'd array held by g_pigmora. Any stroke whose box misses
    // the area is marked done before sorting. Each row is painted from the image into scratch and
    // then copied back, because PaintRow writes to its output row.
    void Paint(const std::vector<StrokeNode>& strokes) {
        g_pigmora.width = w;
        g_pigmora.height = h;
        const PigmoraArea area = {0, 0, h, w};
        g_pigmora.strokes = static_cast<StrokeNode*>(malloc(strokes.size() * sizeof(StrokeNode)));
        memcpy(g_pigmora.strokes, strokes.data(), strokes.size() * sizeof(StrokeNode));
        g_pigmora.strokeCount = int32_t(strokes.size());
        for (int32_t i = 0; i < g_pigmora.strokeCount; ++i)
            if (!StrokeBox(&g_pigmora.strokes[i], area)) g_pigmora.strokes[i].done = 1;
        StrokeSortForPainting();
        for (int32_t r = 0; r < h; ++r) {
            const PigmoraRow in = {3, w, r, &image[size_t(r) * w * 3]};
            const PigmoraRow out = {3, w, r, scratch.data()};
            PaintRow(in, out, area);
            memcpy(&image[size_t(r) * w * 3], scratch.data(), scratch.size());
        }
    }

    // The rows and columns whose pixels changed from `fill`.
    std::set<int> Rows(uint8_t fill = 0) const {
        std::set<int> rows;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                if (image[size_t(y) * w * 3 + x] != fill) rows.insert(y);
        return rows;
    }
    std::set<int> Columns(uint8_t fill = 0) const {
        std::set<int> cols;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    if (image[(size_t(y) * w + x) * 3 + k] != fill) cols.insert(x);
        return cols;
    }
    const uint8_t* At(int x, int y) const { return &image[(size_t(y) * w + x) * 3]; }
};

// The defaults are a full-size, unturned, opaque white stroke.
StrokeNode Stroke(int16_t x, int16_t y, uint8_t size = 255, uint8_t angle = 0, uint8_t opacity = 255,
                  uint8_t r = 255, uint8_t g = 255, uint8_t b = 255) {
    StrokeNode s = {};
    s.x = x, s.y = y, s.size = size, s.angle = angle, s.opacity = opacity;
    s.colour[0] = r, s.colour[1] = g, s.colour[2] = b;
    return s;
}

// Both ends are included.
std::set<int> Range(int from, int to) {
    std::set<int> s;
    for (int i = from; i <= to; ++i) s.insert(i);
    return s;
}

TEST_F(PigmoraEngineTest, AStrokeIsPaintedFromItsRastersFirstRow) {
    // A 5 x 5 brush at (10, 10): pixel centres from 7.5 to 11.5 down and across. Its raster
    // starts on row 7 (brush row -0.5, nothing), and rows 8 to 10 take brush rows 0 to 2 (the
    // last row, 11, lies on the bottom edge), columns 8 to 11 brush columns 0 to 3.
    Painter p(24, 24);
    p.SetBrush(5, 5, std::vector<uint8_t>(8 * 5, 255));
    p.Paint({Stroke(10, 10)});
    EXPECT_EQ(p.Rows(), Range(8, 10));
    EXPECT_EQ(p.Columns(), Range(8, 11));
    // Coverage 255 at opacity 255 gives a = (255 × 255 + 128) >> 8 = 254, and white over black
    // gives (255 × 254 + 128) >> 8 = 253.
    EXPECT_EQ(p.At(8, 8)[0], 253);  // white at coverage 255 and opacity 255 over black
    // Its box starts on the raster's first row.
    StrokeNode s = Stroke(10, 10);
    const PigmoraArea area = {0, 0, 24, 24};
    // The box is computed alone, outside Paint, to check its corner against the raster's first row
    // and column.
    StrokeBox(&s, area);
    EXPECT_EQ(s.boxTop, 7);
    EXPECT_EQ(s.boxLeft, 7);
}

TEST_F(PigmoraEngineTest, SizeZeroPaintsNothing) {
    Painter p(20, 20);
    p.SetBrush(5, 5, std::vector<uint8_t>(8 * 5, 255));
    // Size 0 paints nothing, even when the stroke is turned, as the second stroke (angle 100) is.
    p.Paint({Stroke(10, 10, 0), Stroke(3, 3, 0, 100)});
    EXPECT_TRUE(p.Rows().empty());
}

TEST_F(PigmoraEngineTest, AQuarterTurnLaysATallBrushAcross) {
    Painter p(40, 40);
    p.SetBrush(4, 16, std::vector<uint8_t>(4 * 16, 255));
    // Angle byte 64 lays the 4 x 16 brush across, as a quarter turn. The ranges leave room for
    // resampling at the edges: 14-17 wide, 3-5 high.
    p.Paint({Stroke(20, 20, 255, 64)});
    const std::set<int> rows = p.Rows(), cols = p.Columns();
    ASSERT_FALSE(rows.empty());
    const int height = *rows.rbegin() - *rows.begin() + 1, width = *cols.rbegin() - *cols.begin() + 1;
    EXPECT_GE(width, 14);
    EXPECT_LE(width, 17);
    EXPECT_GE(height, 3);
    EXPECT_LE(height, 5);
    // Unturned it stands upright.
    Painter upright(40, 40);
    upright.SetBrush(4, 16, std::vector<uint8_t>(4 * 16, 255));
    upright.Paint({Stroke(20, 20)});
    EXPECT_GE(upright.Rows().size(), 14u);
    EXPECT_LE(upright.Columns().size(), 4u);
}

TEST_F(PigmoraEngineTest, RowsAboveTheAreaAreSteppedNotPainted) {
    // A 4 x 16 brush at (10, 3): box top -5, last row 10 (on the bottom edge, not painted).
    // Output row r shows brush memory row r + 5, whose coverage is 10 x (memory row + 1).
    std::vector<uint8_t> rows(4 * 16);
    for (int m = 0; m < 16; ++m)
        for (int x = 0; x < 4; ++x) rows[size_t(m) * 4 + x] = uint8_t(10 * (m + 1));
    Painter p(20, 20);
    p.SetBrush(4, 16, rows);
    StrokeNode s = Stroke(10, 3);
    const PigmoraArea area = {0, 0, 20, 20};
    StrokeBox(&s, area);
    EXPECT_EQ(s.boxTop, -5);
    p.Paint({s});
    EXPECT_EQ(p.Rows(), Range(0, 9));
    for (int r = 0; r <= 9; ++r) {
        // For output row 0 the coverage is 10 × 6 = 60. Then a = (255 × 60 + 128) >> 8 = 60, and
        // the pixel is (255 × 60 + 128) >> 8 = 60.
        const int coverage = 10 * (r + 5 + 1);
        const int a = (255 * coverage + 128) >> 8;
        EXPECT_EQ(p.At(10, r)[0], (255 * a + 128) >> 8) << "row " << r;
    }
}

TEST_F(PigmoraEngineTest, PaintModeKeepsTheStrongerCoverage) {
    PigmoraParams style = Style("");
    style.layering = kLayerPaint;
    PigmoraDeriveSettings(style, &g_pigmora.settings);
    // kLayerPaint must switch on paint mode; the rest of the case depends on it.
    ASSERT_EQ(g_pigmora.settings.paintMode, 1);
    Painter p(1, 1);
    // A 2 x 1 brush in one padded row: coverage 200 in column 0 and 100 in column 1.
    p.SetBrush(2, 1, {200, 100, 0, 0});
    uint8_t pixel[3] = {40, 80, 120}, scratch[3] = {0, 0, 0};
    const PigmoraRow in = {3, 1, 0, pixel}, out = {3, 1, 0, scratch};
    PaintRecord first = {}, second = {};
    // The raster positions are 16.16 fixed point, so 1 << 16 is brush column 1, and stroke b sees
    // coverage 100.
    second.uAtRow = 1 << 16;  // brush column 1
    StrokeNode a = Stroke(0, 0, 255, 0, 255, 250, 10, 30), b = Stroke(0, 0, 255, 0, 255, 0, 255, 0);
    a.raster = &first;
    b.raster = &second;
    StrokeStampSpan(&a, in, out, 0, 1);
    const uint8_t afterFirst[3] = {pixel[0], pixel[1], pixel[2]};
    // k = c x 200 / 256, e = d + (k - d) x 255 / 256, d + (e - d) x 200 / 256, each rounded.
    const int c[3] = {250, 10, 30}, d[3] = {40, 80, 120};
    for (int i = 0; i < 3; ++i) {
        // For red: k = (250 × 200 + 128) >> 8 = 195, e = 40 + ((155 × 255 + 128) >> 8) = 194, and
        // the pixel is 40 + ((154 × 200 + 128) >> 8) = 160.
        const int k = ((c[i] * 200 + 128) >> 8) & 255, e = (d[i] + (((k - d[i]) * 255 + 128) >> 8)) & 255;
        EXPECT_EQ(afterFirst[i], uint8_t(d[i] + (((e - d[i]) * 200 + 128) >> 8))) << i;
    }
    // In paint mode the output row keeps the coverage laid so far: 200 after the first stroke.
    EXPECT_EQ(scratch[0], 200);
    StrokeStampSpan(&b, in, out, 0, 1);
    // The second stroke's coverage of 100 is below the 200 already kept, so the pixel and the kept
    // coverage stay as they are.
    EXPECT_EQ(0, memcmp(pixel, afterFirst, 3));
    EXPECT_EQ(scratch[0], 200);
}

TEST_F(PigmoraEngineTest, RandomLayeringLinksNewStrokesBehindTheHead) {
    g_pigmora.randomInsertion = 1;
    StrokeNode s[5] = {};
    // Into an empty list the first stroke simply becomes the head.
    StrokeInsert(&s[0]);
    EXPECT_EQ(g_pigmora.head, &s[0]);
    PigmoraSeed(1);
    StrokeInsert(&s[1]);  // one in the list: after the head
    StrokeInsert(&s[2]);  // two in the list: after the head, without a draw
    // After PigmoraSeed(1) the state is 1, so an unchanged state shows that neither of the two
    // short-list inserts drew.
    EXPECT_EQ(g_pigmora.random, 1u);
    EXPECT_EQ(g_pigmora.head, &s[0]);
    EXPECT_EQ(s[0].next, &s[2]);
    EXPECT_EQ(s[2].next, &s[1]);
    StrokeInsert(&s[3]);  // three: one draw (41 % 2 = 1): after the stroke one link behind the head
    EXPECT_EQ(s[2].next, &s[3]);
    EXPECT_EQ(s[3].next, &s[1]);
    EXPECT_EQ(g_pigmora.listLength, 4);
    // Empties the list by hand; the nodes are locals and are not released.
    g_pigmora.head = nullptr;
    g_pigmora.listLength = 0;

    // The front rule makes every new stroke the head.
    g_pigmora.randomInsertion = 0;
    StrokeInsert(&s[0]);
    StrokeInsert(&s[1]);
    StrokeInsert(&s[2]);
    EXPECT_EQ(g_pigmora.head, &s[2]);
    EXPECT_EQ(s[2].next, &s[1]);
    EXPECT_EQ(s[1].next, &s[0]);
    g_pigmora.head = nullptr;
    g_pigmora.listLength = 0;
    // Leaves random insertion on, as the test set it at its start.
    g_pigmora.randomInsertion = 1;
}

// Builds the same list twice with each rule: once node by node, and once with `listed` nodes
// inserted singly and the rest positioned up front with StrokeInsertIndex and linked with
// StrokeInsertAll. The order, length and generator state must match. Sizes 0-3 reach the no-draw
// cases, and 17 and 200 reach long lists.
TEST_F(PigmoraEngineTest, ARowsStrokesGoIntoTheListAsOneByOneTheyWould) {
    for (int rule : {1, 0})
        for (int listed : {0, 1, 2, 3, 17, 200})
            for (int added : {1, 2, 3, 60})
                for (uint32_t seed : {1u, 77u}) {
                    std::vector<StrokeNode> one(size_t(listed + added)), batch(one.size());
                    auto order = [](const std::vector<StrokeNode>& nodes) {
                        std::vector<int> out;
                        // A node's index is its distance from the start of its own vector, so the
                        // two runs compare by position, not by address.
                        for (StrokeNode* s = g_pigmora.head; s; s = s->next) out.push_back(int(s - nodes.data()));
                        return out;
                    };
                    g_pigmora.randomInsertion = rule;
                    g_pigmora.head = nullptr, g_pigmora.listLength = 0;
                    PigmoraSeed(seed);
                    for (StrokeNode& s : one) StrokeInsert(&s);
                    const std::vector<int> expected = order(one);
                    const uint32_t state = g_pigmora.random;

                    g_pigmora.head = nullptr, g_pigmora.listLength = 0;
                    PigmoraSeed(seed);
                    for (int i = 0; i < listed; ++i) StrokeInsert(&batch[size_t(i)]);
                    std::vector<StrokeInsertion> rows;
                    int32_t length = g_pigmora.listLength;
                    // length++ gives each index the list length that insert will meet, so the
                    // draws happen in the same order as single inserts.
                    for (int i = listed; i < listed + added; ++i) rows.push_back({&batch[size_t(i)], StrokeInsertIndex(length++)});
                    StrokeInsertAll(rows.data(), int32_t(rows.size()));
                    EXPECT_EQ(order(batch), expected) << rule << " " << listed << "+" << added << " seed " << seed;
                    EXPECT_EQ(g_pigmora.listLength, listed + added);
                    EXPECT_EQ(g_pigmora.random, state);
                }
    g_pigmora.head = nullptr, g_pigmora.listLength = 0;
    g_pigmora.randomInsertion = 1;
}

TEST_F(PigmoraEngineTest, AWideBrushIsAddressedByItsPaddedRows) {
    Painter p(1, 1);
    std::vector<uint8_t> rows(132 * 2, 0);
    rows[132] = 255;  // memory row 1, column 0
    p.SetBrush(130, 2, rows);
    // Rows are padded to a multiple of 4: 130 becomes 132. Byte 132 is therefore column 0 of
    // memory row 1, which vAtRow 1 << 16 selects.
    EXPECT_EQ(g_pigmora.brush.rowLength, 132);
    uint8_t pixel[3] = {0, 0, 0}, scratch[3] = {0, 0, 0};
    const PigmoraRow in = {3, 1, 0, pixel}, out = {3, 1, 0, scratch};
    PaintRecord r = {};
    r.vAtRow = 1 << 16;
    StrokeNode s = Stroke(0, 0, 255, 0, 255, 200, 150, 100);
    s.raster = &r;
    StrokeStampSpan(&s, in, out, 0, 1);
    // Coverage 255 at opacity 255 weighs 254 / 256.
    EXPECT_EQ(pixel[0], 198);
    EXPECT_EQ(pixel[1], 149);
    EXPECT_EQ(pixel[2], 99);
}

// ---- Runs through the driver ----

class PigmoraRun : public ::testing::Test {
protected:
    // The driver's runs handle the engine state themselves, so only the clock and allocator
    // overrides are undone here.
    void TearDown() override {
        PigmoraSetClock(nullptr);
        PigmoraSetStrokeAllocator(nullptr);
    }
};

TEST_F(PigmoraRun, AFixedSeedRepeatsItsPictureAndSeed13TakesTheClock) {
    std::vector<uint8_t> pictures[4];
    PigmoraParams style = Style(SoftBrush());
    style.layering = kLayerRandom;
    style.horizontalVariation = style.verticalVariation = 60;
    style.angleType = kVaryRandom;
    style.angleFirst = -180, style.angleSecond = 180;
    style.hueVariation = 10;
    // The clock is captureless and returns a static, so each run can see a different time: 1000,
    // 2000, 3000, 4000. Seed 7 must repeat its picture, while seed 13 takes the clock and differs.
    static uint32_t now = 1000;
    PigmoraSetClock([] { return now; });
    const int32_t seeds[] = {7, 7, 13, 13};
    for (int i = 0; i < 4; ++i) {
        TestHost host(60, 40, 3);
        Picture(host);
        const std::vector<uint8_t> before = host.image;
        style.seed = seeds[i];
        UsePigmora(host, style);
        now = 1000 + 1000 * i;
        ASSERT_EQ(host.Run(kFilterPigmora), 0) << i;
        EXPECT_NE(host.image, before) << i;
        pictures[i] = host.image;
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_NE(pictures[2], pictures[3]);
    EXPECT_NE(pictures[0], pictures[2]);
}

TEST_F(PigmoraRun, RowsRequestedAndProgress) {
    TestHost host(100, 50, 3);
    Picture(host);
    PigmoraParams style = Style(SolidBrush(3, 3));
    UsePigmora(host, style);
    ASSERT_EQ(host.Run(kFilterPigmora), 0);
    // Planning: the first row, then only rows that hold centres (3, 9, ... 47) and the row after
    // the last; painting: every row.
    std::vector<int> tops;
    for (const Rect16& r : host.inBands) {
        EXPECT_EQ(r.bottom - r.top, 1);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 100);
        tops.push_back(r.top);
    }
    // Centre rows come from int(50 × (j + 0.5) / 8 + 0.5): j = 1 gives 9.375 + 0.5, which is row
    // 9, and j = 2 gives row 16. Row 48 is the row after the last centre, 47. Then the painting
    // pass asks for all 50 rows.
    std::vector<int> expected = {0, 3, 9, 16, 22, 28, 34, 41, 47, 48};
    for (int r = 0; r < 50; ++r) expected.push_back(r);
    EXPECT_EQ(tops, expected);
    // (-1, 1) at start; 0 then the planning rows in 10-40, the painting rows in 40-95, 100 at
    // the end; 95 and (-3, 100) at finish after the driver's (-3, 1).
    ASSERT_GE(host.progress.size(), 6u);
    EXPECT_EQ(host.progress[0], std::make_pair(-1, 1));
    EXPECT_EQ(host.progress[1], std::make_pair(0, 100));
    const size_t n = host.progress.size();
    EXPECT_EQ(host.progress[n - 4], std::make_pair(100, 100));
    EXPECT_EQ(host.progress[n - 3], std::make_pair(-3, 1));
    EXPECT_EQ(host.progress[n - 2], std::make_pair(95, 100));
    EXPECT_EQ(host.progress[n - 1], std::make_pair(-3, 100));
    int last = 0;
    for (size_t i = 2; i + 4 < n; ++i) {
        EXPECT_GE(host.progress[i].first, last);
        EXPECT_LE(host.progress[i].first, 95);
        last = host.progress[i].first;
    }
}

TEST_F(PigmoraRun, OnlyTheFilterAreaIsPainted) {
    TestHost host(60, 40, 3);
    Picture(host);
    const std::vector<uint8_t> before = host.image;
    // The filter rect is (10, 5)-(50, 30). Every byte outside it must stay, and at least 1000 of
    // the 3000 bytes inside must change.
    host.SetFilterRect(10, 5, 50, 30);
    PigmoraParams style = Style(SolidBrush(7, 7));
    style.brushColour = {COLOR_MODEL_RGB255, COLOR_SOURCE_USER, 0, {0, 0, 255, 0}};
    style.solidBrushColour = 1;
    UsePigmora(host, style);
    ASSERT_EQ(host.Run(kFilterPigmora), 0);
    size_t inside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            for (int k = 0; k < 3; ++k) {
                const size_t i = (size_t(y) * 60 + x) * 3 + k;
                if (x < 10 || x >= 50 || y < 5 || y >= 30) EXPECT_EQ(host.image[i], before[i]) << x << "," << y;
                else inside += host.image[i] != before[i];
            }
    EXPECT_GT(inside, 1000u);
}

TEST_F(PigmoraRun, SolidColoursGoIntoThePlanesRedFirst) {
    // A solid background under invisible strokes; a solid brush colour over it.
    struct Case {
        const char* what;
        int transparency;
        uint8_t expected[3];
    };
    const Case cases[] = {
        {"invisible strokes over the background", 100, {200, 100, 50}},
        {"opaque strokes of the brush colour", 0, {255, 128, 0}},
    };
    for (const Case& c : cases) {
        TestHost host(30, 20, 3);
        Picture(host);
        PigmoraParams style = Style(SolidBrush(15, 15));
        style.density = 100;
        style.solidBackground = 1;
        // Colour values are listed blue first, so {50, 100, 200} must appear in the picture as red
        // 200, green 100, blue 50. The brush colour {0, 128, 255} becomes (255, 128, 0) the same
        // way.
        style.backgroundColour = {COLOR_MODEL_RGB255, COLOR_SOURCE_USER, 0, {50, 100, 200, 0}};  // blue, green, red
        style.solidBrushColour = 1;
        style.brushColour = {COLOR_MODEL_RGB255, COLOR_SOURCE_USER, 0, {0, 128, 255, 0}};
        style.transparencyFirst = c.transparency;
        UsePigmora(host, style);
        ASSERT_EQ(host.Run(kFilterPigmora), 0) << c.what;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                // Strokes cover the middle several times over (each takes 254 / 256 of the way).
                if (c.transparency == 0 && (x < 8 || x > 21 || y < 6 || y > 13)) continue;
                for (int k = 0; k < 3; ++k) ASSERT_EQ(host.At(x, y, k), c.expected[k]) << c.what << " " << x << "," << y;
            }
    }
}

TEST_F(PigmoraRun, ImagesThatAreNotRgbAreRefusedAtStart) {
    for (int planes : {1, 4}) {
        TestHost host(20, 20, planes);
        const std::vector<uint8_t> before = host.image;
        UsePigmora(host, Style(SolidBrush(3, 3)));
        // One- and four-plane images are refused with -30101 before any band is requested, and the
        // image is untouched.
        EXPECT_EQ(host.Run(kFilterPigmora), -30101) << planes;
        EXPECT_TRUE(host.inBands.empty()) << planes;
        EXPECT_EQ(host.image, before);
    }
}

TEST_F(PigmoraRun, AnEmptyFilterAreaFinishesAtOnce) {
    TestHost host(20, 20, 3);
    Picture(host);
    const std::vector<uint8_t> before = host.image;
    // The filter rect is zero wide (x 5 to 5). The run answers 0 without a single continue call.
    host.SetFilterRect(5, 5, 5, 15);
    UsePigmora(host, Style(SolidBrush(3, 3)));
    EXPECT_EQ(host.Run(kFilterPigmora), 0);
    EXPECT_EQ(host.continueCalls, 0);
    EXPECT_EQ(host.image, before);
}

// Pigmora sets each stroke at the middle of its cell, rounded to the row below and the column to
// the right: on an area one pixel high or wide the strokes fall beside it. The start refuses such
// an area after a box that says how large an area Pigmora needs, with nothing changed; from 2 x 2
// pixels on it paints.
TEST_F(PigmoraRun, AnAreaOnePixelHighOrWideIsRefused) {
    struct Case {
        int w, h;
        bool refused;
    };
    for (const Case& c : {Case{1, 1, true}, Case{40, 1, true}, Case{1, 40, true}, Case{2, 2, false}, Case{40, 2, false},
                          Case{2, 40, false}}) {
        const std::string size = std::to_string(c.w) + " x " + std::to_string(c.h);
        TestHost host(c.w, c.h, 3);
        Picture(host);
        const std::vector<uint8_t> before = host.image;
        UsePigmora(host, Style(SolidBrush(3, 3)));
        // Clearing the box log means the count below holds only this run's boxes.
        ShownBoxes().clear();
        EXPECT_EQ(host.Run(kFilterPigmora), c.refused ? kResultAreaReported : 0) << size;
        if (!c.refused) {
            EXPECT_TRUE(ShownBoxes().empty()) << size;
            EXPECT_NE(host.image, before) << size << ": nothing painted";
            continue;
        }
        ASSERT_EQ(ShownBoxes().size(), 1u) << size;
        EXPECT_EQ(ShownBoxes()[0].text, "The filter area is " + size +
                                            " pixels: Pigmora needs an area of at least 2 x 2 pixels to paint its "
                                            "strokes. Select a larger area.");
        EXPECT_EQ(ShownBoxes()[0].caption, "Pigmora - Error");
        EXPECT_EQ(ShownBoxes()[0].type, unsigned(MB_OK | MB_ICONSTOP));
        EXPECT_EQ(host.image, before) << size;
        // A refused run leaves nothing in the host's data field.
        EXPECT_EQ(host.data, 0) << size;
    }
}

TEST_F(PigmoraRun, NoMemoryForTheStrokesIsReported) {
    TestHost host(40, 40, 3);
    Picture(host);
    const std::vector<uint8_t> before = host.image;
    UsePigmora(host, Style(SolidBrush(3, 3)));
    // Every stroke allocation fails, and the run answers -108 with the picture untouched.
    PigmoraSetStrokeAllocator([](size_t) -> void* { return nullptr; });
    EXPECT_EQ(host.Run(kFilterPigmora), -108);
    EXPECT_EQ(host.image, before);
    // The next run, with memory, paints.
    PigmoraSetStrokeAllocator(nullptr);
    // Clears the host's data field and refills the block, so the second run starts as a fresh one
    // would.
    host.data = 0;
    UsePigmora(host, Style(SolidBrush(3, 3)));
    EXPECT_EQ(host.Run(kFilterPigmora), 0);
    EXPECT_NE(host.image, before);
}

TEST_F(PigmoraRun, AbortStopsTheRunAndTheNextRunStartsClean) {
    TestHost host(40, 40, 3);
    Picture(host);
    PigmoraParams style = Style(SolidBrush(5, 5));
    UsePigmora(host, style);
    // Aborts on the twelfth continue call; the run answers 1 and makes no further calls.
    host.abort = [&] { return host.continueCalls >= 12; };
    EXPECT_EQ(host.Run(kFilterPigmora), 1);
    EXPECT_EQ(host.continueCalls, 12);

    TestHost again(40, 40, 3);
    Picture(again);
    UsePigmora(again, style);
    ASSERT_EQ(again.Run(kFilterPigmora), 0);
    TestHost fresh(40, 40, 3);
    Picture(fresh);
    UsePigmora(fresh, style);
    ASSERT_EQ(fresh.Run(kFilterPigmora), 0);
    // A run after the aborted one must equal a run on a fresh host. So no strokes, list or
    // generator state from the abort carry over.
    EXPECT_EQ(again.image, fresh.image);
}

TEST_F(PigmoraRun, DensityOutsideItsRangeIsHeld) {
    std::vector<uint8_t> pictures[2];
    // Densities below 1 paint as 1, and densities above 100 paint as 100, pixel for pixel.
    const int32_t densities[2][2] = {{-40, 1}, {5000, 100}};
    for (auto& pair : densities) {
        for (int i = 0; i < 2; ++i) {
            TestHost host(50, 30, 3);
            Picture(host);
            PigmoraParams style = Style(SolidBrush(3, 3));
            style.density = pair[i];
            UsePigmora(host, style);
            ASSERT_EQ(host.Run(kFilterPigmora), 0) << pair[i];
            pictures[i] = host.image;
        }
        EXPECT_EQ(pictures[0], pictures[1]) << pair[0];
    }
}

// The parameters selector makes the block and runs Pigmora's own dialog over it (template 26455,
// its procedure): a cancelled dialog takes the block it made with it; OK leaves it to the host.
DLGPROC g_pigmoraProcedure = nullptr;
int32_t g_pigmoraTemplate = 0;
INT_PTR g_pigmoraAnswer = IDCANCEL;
// Installed as the dialog runner. It records the procedure and template it was given, checks that
// the context's params are the record's block, and answers the chosen button.
INT_PTR RecordPigmoraDialog(HINSTANCE, int32_t templateId, HWND, DLGPROC procedure, FilterDialogContext* context) {
    g_pigmoraProcedure = procedure;
    g_pigmoraTemplate = templateId;
    EXPECT_EQ(context->params, GetFilterParams(context->record));
    return g_pigmoraAnswer;
}

TEST_F(PigmoraRun, TheParametersSelectorMakesTheBlockAndRunsItsDialog) {
    FilterSetDialogRunner(RecordPigmoraDialog);
    for (INT_PTR answer : {INT_PTR(IDCANCEL), INT_PTR(IDOK)}) {
        g_pigmoraProcedure = nullptr;
        g_pigmoraTemplate = 0;
        g_pigmoraAnswer = answer;
        TestHost host(30, 20, 3);
        // OK makes the selector answer 0 and cancel answer 1. fetches > 0 shows the host's data
        // was fetched either way.
        EXPECT_EQ(host.Call(filterSelectorParameters, kFilterPigmora), answer == IDOK ? 0 : 1);
        EXPECT_EQ(g_pigmoraProcedure, PigmoraDialogProc);
        EXPECT_EQ(g_pigmoraTemplate, 26455);
        EXPECT_GT(host.fetches, 0);
        if (answer == IDOK) {
            ASSERT_NE(PigmoraParamsOf(&host.rec), nullptr);
            EXPECT_NE(host.data, 0);
            // After OK, the finish selector runs over the block that was kept and answers 0.
            EXPECT_EQ(host.Call(filterSelectorFinish, kFilterPigmora), 0);
        } else {
            EXPECT_EQ(host.data, 0);
            EXPECT_EQ(host.rec.parameters, nullptr);  // the block this run made went with it
        }
    }
    // Puts back the default dialog runner for later tests.
    FilterSetDialogRunner(nullptr);
}

// A run that has nothing to paint with says why and answers an error, leaving the picture and
// the host's block as they were: a brush path that is empty, a file that is missing, one that is
// no 8-bit grey brush, one cut short, or one whose header claims 32767 x 32767 in a few hundred
// bytes (refused before anything is allocated for it).
TEST_F(PigmoraRun, ABrushThatCannotBeLoadedIsReported) {
    const std::string folder = BrushFolder();
    BmpSpec rgb = BrushSpec(3, 3, std::vector<uint8_t>(9, 200));
    rgb.bits = 24;
    BmpSpec cut = BrushSpec(8, 8, std::vector<uint8_t>(64, 200));
    // The header still describes 8 x 8 rows, but only 20 bytes of them are written.
    cut.rows.resize(20);
    BmpSpec huge = BrushSpec(8, 8, std::vector<uint8_t>(64, 200));
    // Only the header's size changes; the data stays 8 x 8.
    huge.width = huge.height = 32767;
    ASSERT_TRUE(WriteBytes(folder + "rgb.bmp", BuildBmp(rgb)));
    ASSERT_TRUE(WriteBytes(folder + "cut.bmp", BuildBmp(cut)));
    ASSERT_TRUE(WriteBytes(folder + "huge.bmp", BuildBmp(huge)));
    struct Case {
        std::string brush, text;
    };
    const Case cases[] = {
        {"", "The style \"Test\" names no brush for Pigmora to paint with."},
        {folder + "none.bmp", "Error opening the brush file " + folder + "none.bmp."},
        {folder + "rgb.bmp", folder + "rgb.bmp is not a brush Pigmora can paint with.\r\nBrushes are non-compressed "
                                      "8-bit grey BMP files that hold all their rows."},
        {folder + "cut.bmp", folder + "cut.bmp is not a brush Pigmora can paint with.\r\nBrushes are non-compressed "
                                      "8-bit grey BMP files that hold all their rows."},
        {folder + "huge.bmp", folder + "huge.bmp is not a brush Pigmora can paint with.\r\nBrushes are "
                                       "non-compressed 8-bit grey BMP files that hold all their rows."},
    };
    for (const Case& c : cases) {
        TestHost host(40, 30, 3);
        Picture(host);
        const std::vector<uint8_t> before = host.image;
        UsePigmora(host, Style(c.brush));
        ShownBoxes().clear();
        const DWORD started = GetTickCount();
        EXPECT_EQ(host.Run(kFilterPigmora), kResultBrushReported) << c.brush;
        // Every refusal, the 32767 x 32767 header included, must come within 2 seconds.
        EXPECT_LT(GetTickCount() - started, 2000u) << c.brush;
        ASSERT_EQ(ShownBoxes().size(), 1u) << c.brush;
        EXPECT_EQ(ShownBoxes()[0].text, c.text);
        EXPECT_EQ(ShownBoxes()[0].caption, "Pigmora - Error");
        EXPECT_EQ(ShownBoxes()[0].type, unsigned(MB_OK | MB_ICONSTOP));
        EXPECT_EQ(host.image, before) << c.brush;
        // The block came from the host, so a failed run must leave it in place.
        EXPECT_NE(PigmoraParamsOf(&host.rec), nullptr) << "the host's block stays";
        EXPECT_EQ(host.data, 0);
    }
    // The same brush, whole, paints.
    TestHost host(40, 30, 3);
    Picture(host);
    const std::vector<uint8_t> before = host.image;
    UsePigmora(host, Style(SolidBrush(8, 8)));
    ShownBoxes().clear();
    EXPECT_EQ(host.Run(kFilterPigmora), 0);
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_NE(host.image, before);
}

// A run without a block of the host's makes one from the style file's current style; when that
// style cannot be loaded (none named, a name longer than a block holds, a name the file has no
// section for) the run says why and answers an error instead of painting nothing.
TEST_F(PigmoraRun, AStyleThatCannotBeLoadedIsReported) {
    UseTestConfiguration();
    const std::string ini = TestConfigFolder() + "pigmora.ini";
    const std::string brush = SolidBrush(6, 6);
    auto write = [&](const std::string& text) {
        // Writing with all-null arguments flushes the Windows profile cache for this file, so the
        // rewritten text is what gets read. PigmoraIniPathReset then makes the engine look up its
        // path again.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());
        ASSERT_TRUE(WriteBytes(ini, std::vector<uint8_t>(text.begin(), text.end())));
        PigmoraIniPathReset();
    };
    const std::string style = "[Mine]\r\nBrushName=" + brush + "\r\nBrushParms=346,40,7,0,0\r\n"
                              "SizeParms=1142,100,100,0\r\nTransParms=1142,0,0,0\r\n";
    // 45 characters, above the 39 the message names.
    const std::string longName(45, 'L');
    struct Case {
        std::string file, text;
    };
    const Case cases[] = {
        {"", "Pigmora has no style to paint with: " + ini + " names no current style."},
        {"[PresetList]\r\nCurrent=\r\n" + style, "Pigmora has no style to paint with: " + ini + " names no current style."},
        {"[PresetList]\r\nCurrent=" + longName + "\r\n[" + longName + "]\r\nBrushName=" + brush + "\r\n",
         "Pigmora cannot paint with the current style of " + ini + ": its name is longer than 39 characters."},
        {"[PresetList]\r\nCurrent=Other\r\n" + style,
         "Pigmora cannot paint with the style \"Other\": " + ini + " holds no such style."},
    };
    for (const Case& c : cases) {
        write(c.file);
        TestHost host(40, 30, 3);
        Picture(host);
        const std::vector<uint8_t> before = host.image;
        ShownBoxes().clear();
        EXPECT_EQ(host.Run(kFilterPigmora), kResultStyleReported) << c.file;
        ASSERT_EQ(ShownBoxes().size(), 1u) << c.file;
        EXPECT_EQ(ShownBoxes()[0].text, c.text);
        EXPECT_EQ(ShownBoxes()[0].caption, "Pigmora - Error");
        EXPECT_EQ(host.image, before);
        // No host block existed here, so the block the run made from the file must not be left
        // behind.
        EXPECT_EQ(host.rec.parameters, nullptr) << "no block is left";
        EXPECT_EQ(host.data, 0);
    }
    // A current style with its section: the run paints with it.
    write("[PresetList]\r\nCurrent=Mine\r\n" + style);
    TestHost host(40, 30, 3);
    Picture(host);
    const std::vector<uint8_t> before = host.image;
    ShownBoxes().clear();
    EXPECT_EQ(host.Run(kFilterPigmora), 0);
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_NE(host.image, before);
    // Flushes the cache again and removes the file, so later tests see no style file.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());
    DeleteFileA(ini.c_str());
    PigmoraIniPathReset();
}

}  // namespace
