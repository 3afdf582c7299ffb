// Fountain machinery: edge pad, colour ramps (steps, stops, midpoint, jumps), angle and centre,
// and the ramp index each fountain shape gives a pixel.
#include "fill_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "qheap.h"

using namespace filltest;

namespace {

// The ramp's grey values of a black-to-white style, one entry per step.
std::vector<int> GreySteps(const Style& spec, int count = 0)
{
    FillStyle* style = MakeStyle(spec);
    const int n = count ? count : spec.steps;
    std::vector<uint8_t> entries(static_cast<size_t>(n) * 4);
    std::vector<int> out;
    if (style && FountainRampColours(style, COLOR_MODEL_GRAY255, nullptr, spec.steps, n, entries.data()))
        for (int j = 0; j < n; ++j) out.push_back(entries[4 * j]);
    FillStyleFree(style);
    return out;
}

class FountainTest : public EngineTest {};

TEST_F(FountainTest, AngleNormalisation)
{
    struct Case { int32_t angle; int normalised; } cases[] = {
        {0, 0}, {359, 359}, {360, 0}, {725, 5}, {-1, 359}, {-90, 270}, {-360, 0}, {-361, 359},
        {-719, 1}, {INT32_MAX, INT32_MAX % 360}, {INT32_MIN, 359 - static_cast<int>((359 - int64_t{INT32_MIN}) % 360)},
    };
    for (const Case& c : cases) EXPECT_EQ(FountainNormaliseAngle(c.angle), c.normalised) << c.angle;
    // The style stores the angle unsigned: -60 arrives as 4294967236 and means 300.
    EXPECT_EQ(FountainNormaliseAngle(static_cast<int32_t>(static_cast<uint32_t>(-60))), 300);
}

TEST_F(FountainTest, CentrePoint)
{
    struct Case { int origin, size, offset, centre; } cases[] = {
        {0, 100, 0, 50},     {0, 101, 0, 50},    {10, 100, 0, 60},  {0, 100, 50, 99},   // the right edge
        {0, 100, -50, 0},    {0, 100, 25, 75},   {0, 100, -25, 25}, {0, 100, 100, 149}, // at most W - 1 + W / 2
        {0, 100, -100, -50}, {0, 7, -33, 1},     {0, 7, 33, 5},     {0, 100, 250, 149},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FountainCentre(c.origin, c.size, c.offset), c.centre) << c.size << " " << c.offset;
}

TEST_F(FountainTest, EdgePadPositions)
{
    struct Case {
        uint32_t type;
        uint32_t edgePad;
        std::vector<uint32_t> positions;
        std::vector<uint32_t> padded;   // empty: no padded copy
    } cases[] = {
        {FILL_LINEAR, 20, {0, 100}, {0, 33, 133, 166}},
        {FILL_RADIAL, 20, {0, 100}, {0, 33, 133}},
        {FILL_RECT_FITTED, 10, {10, 50, 90}, {0, 20, 60, 100}},   // e = 10 x 80 x 2 / 160 = 10
        {FILL_LINEAR, 49, {0, 100}, {0, 2450, 2550, 5000}},
        {FILL_LINEAR, 45, {0, 30000}, {0, 5535, 35535, 41070}},  // at most 65535 - 2c
        {FILL_RADIAL, 45, {0, 60000}, {0, 5535, 65535}},          // at most 65535 - c
        // Positions past 16 bits leave no room: no pad, never a negative one (64-bit arithmetic).
        {FILL_LINEAR, 20, {0, 4000000000u}, {0, 0, 4000000000u, 4000000000u}},
        {FILL_LINEAR, 0, {0, 100}, {}},
        {FILL_LINEAR, 50, {0, 100}, {}},
        {FILL_LINEAR, 20, {50, 50}, {}},
        {FILL_LINEAR, 20, {0}, {}},
    };
    for (const Case& c : cases) {
        Style spec;
        spec.type = c.type;
        spec.edgePad = c.edgePad;
        spec.positions = c.positions;
        spec.stops.assign(c.positions.size(), Rgb(0, 0, 0));
        for (size_t i = 0; i < spec.stops.size(); ++i) spec.stops[i] = Grey(static_cast<int>(40 * i));
        FillStyle* style = MakeStyle(spec);
        ASSERT_NE(style, nullptr);
        FillStyle* padded = FillStylePadded(style);
        if (c.padded.empty()) {
            EXPECT_EQ(padded, nullptr) << c.edgePad;
        } else {
            ASSERT_NE(padded, nullptr) << c.edgePad;
            ASSERT_EQ(padded->stopCount, c.padded.size());
            for (size_t i = 0; i < c.padded.size(); ++i) {
                EXPECT_EQ(padded->stopPositions[i], c.padded[i]) << c.edgePad << " stop " << i;
                // The first stop's colour opens the copy; linear copies close with the last again.
                const size_t from = i == 0 ? 0 : std::min(i - 1, c.positions.size() - 1);
                EXPECT_EQ(padded->stops[i].c[0], style->stops[from].c[0]) << i;
            }
            EXPECT_EQ(padded->type, style->type);
            EXPECT_EQ(padded->steps, style->steps);
            EXPECT_EQ(padded->midpoint, style->midpoint);
        }
        FillStyleFree(padded);
        FillStyleFree(style);
    }
    // 255 stops leave no room for two more.
    Style many;
    many.edgePad = 20;
    many.stops.assign(255, Grey(0));
    for (uint32_t i = 0; i < 255; ++i) many.positions.push_back(i);
    FillStyle* style = MakeStyle(many);
    EXPECT_EQ(FillStylePadded(style), nullptr);
    FillStyleFree(style);
}

TEST_F(FountainTest, StepColours)
{
    const ColorSpec black = Grey(0), white = Grey(255);
    struct Case {
        const char* what;
        std::vector<ColorSpec> stops;
        std::vector<uint32_t> positions;
        int steps;
        std::vector<int> expected;
    } cases[] = {
        {"three steps: the middle one the mean over the middle third", {black, white}, {}, 3, {0, 127, 255}},
        {"one step", {black, white}, {}, 1, {0}},
        {"two steps", {black, white}, {}, 2, {0, 255}},
        {"five steps", {black, white}, {0, 100}, 5, {0, 63, 127, 191, 255}},
        {"three stops", {black, white, black}, {0, 50, 100}, 5, {0, 127, 223, 127, 0}},
        {"uniform white stays 255", {white, white, white}, {0, 30, 100}, 7, {255, 255, 255, 255, 255, 255, 255}},
        // A jump: two stops at one place make an empty segment, skipped.
        {"jump between steps", {black, black, white, white}, {0, 50, 50, 100}, 3, {0, 127, 255}},
        {"jump at a step's middle", {black, black, white, white}, {0, 50, 50, 100}, 5, {0, 0, 127, 255, 255}},
        {"jump at the start", {black, white, white}, {0, 0, 100}, 3, {0, 255, 255}},
        // Every stop at 0: no length; the inner steps take the last colour.
        {"all stops at 0", {black, Grey(90), white}, {0, 0, 0}, 4, {0, 255, 255, 255}},
        // Before the first stop's place the gradient holds the first colour.
        {"first stop after 0", {white, white}, {50, 100}, 5, {255, 255, 255, 255, 255}},
        {"first stop after 0, black to white", {black, white}, {50, 100}, 5, {0, 0, 15, 127, 255}},
    };
    for (const Case& c : cases) {
        Style spec;
        spec.stops = c.stops;
        spec.positions = c.positions;
        spec.steps = c.steps;
        EXPECT_EQ(GreySteps(spec), c.expected) << c.what;
    }
}

TEST_F(FountainTest, MidpointMovesTheHalfwayColour)
{
    // Black to white over 101 steps of one unit: each step is the gradient's value at its place.
    // With the midpoint at 25 the half-way grey (127) sits a quarter of the way along; the same
    // numbers hold when the positions are scaled past 32 bits of product.
    struct Case { uint32_t midpoint; int k, value; } cases[] = {
        {25, 0, 0}, {25, 10, 50}, {25, 24, 121}, {25, 26, 128}, {25, 40, 152}, {25, 100, 255},
        {75, 50, 84}, {75, 74, 125}, {75, 76, 132},
        {50, 10, 25}, {50, 40, 102},
        {0, 10, 139}, {100, 40, 50},
    };
    for (uint32_t scale : {1u, 30000000u}) {
        for (const Case& c : cases) {
            Style spec;
            spec.steps = 101;
            spec.positions = {0, 100 * scale};
            spec.midpoint = c.midpoint;
            const std::vector<int> steps = GreySteps(spec);
            ASSERT_EQ(steps.size(), 101u);
            EXPECT_EQ(steps[c.k], c.value) << "midpoint " << c.midpoint << " step " << c.k << " scale " << scale;
        }
    }
    // The first pair of differing stops takes the midpoint; with five stops none does.
    Style three;
    three.stops = {Grey(0), Grey(0), Grey(255)};
    three.positions = {0, 100, 200};
    three.steps = 201;
    three.midpoint = 25;
    EXPECT_EQ(GreySteps(three)[124], 121);
    EXPECT_EQ(GreySteps(three)[126], 128);
    Style five = three;
    five.stops = {Grey(0), Grey(0), Grey(255), Grey(255), Grey(255)};
    five.positions = {0, 100, 200, 300, 400};
    five.steps = 401;
    EXPECT_EQ(GreySteps(five)[150], 127);
}

TEST_F(FountainTest, RampEntriesSpreadTheSteps)
{
    // Fewer entries than steps: entry j is step floor(j x steps / n).
    Style spec;
    spec.steps = 9;
    spec.positions = {0, 8};
    const std::vector<int> steps = GreySteps(spec);
    const std::vector<int> entries = GreySteps(spec, 4);
    ASSERT_EQ(entries.size(), 4u);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(entries[j], steps[j * 9 / 4]) << j;
}

TEST_F(FountainTest, RampModels)
{
    // Stops arrive in any model and are converted to the target's.
    Style spec;
    spec.stops = {Rgb(255, 0, 0), Rgb(0, 0, 255)};
    spec.steps = 2;
    FillStyle* style = MakeStyle(spec);
    uint8_t e[8];
    ASSERT_EQ(FountainRampColours(style, COLOR_MODEL_RGB255, nullptr, 2, 2, e), 1);
    EXPECT_EQ(std::vector<int>(e, e + 3), (std::vector<int>{0, 0, 255}));       // blue, green, red
    EXPECT_EQ(std::vector<int>(e + 4, e + 7), (std::vector<int>{255, 0, 0}));
    ASSERT_EQ(FountainRampColours(style, COLOR_MODEL_CMYK255, nullptr, 2, 2, e), 1);
    EXPECT_EQ(std::vector<int>(e, e + 4), (std::vector<int>{0, 255, 255, 0}));
    // Palette stops through the target's palette.
    GfxPalette* uniform = GfxPaletteCreate(PALETTE_UNIFORM, 0);
    ASSERT_NE(uniform, nullptr);
    ColorSpec index{};
    index.model = COLOR_MODEL_INDEX;
    index.source = 5;
    index.c[0] = 5;   // the cube's sixth entry
    style->stops[0] = index;
    ASSERT_EQ(FountainRampColours(style, COLOR_MODEL_RGB255, uniform, 2, 2, e), 1);
    EXPECT_EQ(std::vector<int>(e, e + 3), (std::vector<int>(uniform->entries + 15, uniform->entries + 18)));
    GfxPaletteFree(uniform);
    // No stops, no steps: no ramp.
    style->stopCount = 0;
    EXPECT_EQ(FountainRampColours(style, COLOR_MODEL_RGB255, nullptr, 2, 2, e), 0);
    style->stopCount = 2;
    EXPECT_EQ(FountainRampColours(style, COLOR_MODEL_RGB255, nullptr, 0, 2, e), 0);
    FillStyleFree(style);
}

/* ---- shapes ------------------------------------------------------------------------------ */

struct ShapeFixture {
    GfxContext* gc = nullptr;
    GfxImage* target = nullptr;
    ShapeFixture(const Style& spec, bool antiAlias, int w, int h, int type = IMAGE_GREY)
    {
        gc = MakeContext(spec, antiAlias);
        target = MakeImage(type, w, h);
    }
    ~ShapeFixture()
    {
        GcFree(gc);
        ImageFree(target);
    }
    Indices Of(const GfxRect& fill) const { return Of(fill, fill); }
    Indices Of(const GfxRect& fill, const GfxRect& clip) const
    {
        Indices out;
        EXPECT_TRUE(IndicesOf(gc, target, fill, clip, &out));
        return out;
    }
};

GfxRect Rect(int x, int y, int w, int h) { return GfxRect{x, y + h - 1, x + w - 1, y}; }

TEST_F(FountainTest, LinearHorizontalAndVertical)
{
    struct Case { int32_t angle; int w, h; bool vertical, reversed; } cases[] = {
        {0, 100, 3, false, false},   {180, 100, 3, false, true}, {-180, 100, 3, false, true},
        {360, 100, 3, false, false}, {90, 4, 10, true, false},    {270, 4, 10, true, true},
        {-90, 4, 10, true, true},
    };
    for (const Case& c : cases) {
        Style spec;
        spec.angle = c.angle;
        ShapeFixture f(spec, false, c.w, c.h);
        const Indices ix = f.Of(Rect(0, 0, c.w, c.h));
        ASSERT_EQ(ix.rampLength, 10);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int along = c.vertical ? y : x, size = c.vertical ? c.h : c.w;
                const int index = 10 * (2 * along + 1) / (2 * size);   // floor(10 (p + 0.5) / size)
                ASSERT_EQ(ix.At(x, y), c.reversed ? 9 - index : index) << c.angle << " at " << x << "," << y;
            }
    }
}

TEST_F(FountainTest, LinearObliqueRunsFromTheLowestCorner)
{
    // The first stop lies where the projection on the direction is smallest, the last where it
    // is largest; indices grow along the direction and never along its perpendicular.
    struct Case { int32_t angle; int lowX, lowY; } cases[] = {
        {30, 0, 0},   {60, 0, 0},   {120, 39, 0}, {150, 39, 0}, {210, 39, 29}, {240, 39, 29},
        {300, 0, 29}, {330, 0, 29}, {-60, 0, 29}, {390, 0, 0},  {45, 0, 0},    {135, 39, 0},
    };
    for (const Case& c : cases) {
        Style spec;
        spec.angle = c.angle;
        spec.steps = 16;
        ShapeFixture f(spec, false, 40, 30);
        const Indices ix = f.Of(Rect(0, 0, 40, 30));
        EXPECT_EQ(ix.At(c.lowX, c.lowY), 0) << c.angle;
        EXPECT_EQ(ix.At(39 - c.lowX, 29 - c.lowY), 15) << c.angle;
        const double rad = FountainNormaliseAngle(c.angle) * 3.14159265358979 / 180;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int k = 0; k < 2; ++k) {
                    const int x2 = x + (k ? 1 : 0), y2 = y + (k ? 0 : 1);
                    if (x2 >= 40 || y2 >= 30) continue;
                    const double step = (x2 - x) * std::cos(rad) + (y2 - y) * std::sin(rad);
                    if (step > 1e-9) {
                        ASSERT_GE(ix.At(x2, y2), ix.At(x, y)) << c.angle;
                    }
                    if (step < -1e-9) {
                        ASSERT_LE(ix.At(x2, y2), ix.At(x, y)) << c.angle;
                    }
                }
    }
}

TEST_F(FountainTest, LinearAntiAliasMultiplier)
{
    struct Case { int32_t angle; int multiplier; } cases[] = {
        {45, 1}, {135, 1}, {0, 1}, {90, 1}, {180, 1},
        {1, 57}, {89, 57}, {10, 5}, {80, 5}, {30, 2}, {60, 2}, {40, 10}, {44, 56}, {46, 56},
        {200, 2}, {315, 1},
    };
    for (const Case& c : cases) {
        Style spec;
        spec.angle = c.angle;
        spec.steps = 8;
        ShapeFixture f(spec, true, 100, 80);
        const Indices ix = f.Of(Rect(0, 0, 100, 80));
        EXPECT_EQ(ix.multiplier, c.multiplier) << c.angle;
        // n = min(steps, L) before widening to L x m entries.
        EXPECT_EQ(ix.rampLength, c.multiplier > 1 ? ix.length * c.multiplier : 8) << c.angle;
    }
    // The widened ramp stays within 65,536 entries: m shrinks, or widening is dropped.
    Style spec;
    spec.angle = 10;
    ShapeFixture big(spec, true, 20, 20);
    const Indices wide = big.Of(Rect(0, 0, 20000, 200), Rect(0, 0, 20, 20));
    EXPECT_EQ(wide.multiplier, 65536 / wide.length);
    EXPECT_LE(wide.rampLength, 65536);
    const Indices none = big.Of(Rect(0, 0, 40000, 200), Rect(0, 0, 20, 20));
    EXPECT_EQ(none.multiplier, 1);
    EXPECT_EQ(none.rampLength, 10);
}

TEST_F(FountainTest, RadialDistances)
{
    Style spec;
    spec.type = FILL_RADIAL;
    ShapeFixture f(spec, false, 101, 101);
    const Indices ix = f.Of(Rect(0, 0, 101, 101));
    EXPECT_EQ(ix.length, 73);   // f = g = 51
    EXPECT_EQ(ix.scaledRadius, 73);
    EXPECT_EQ(ix.At(50, 50), 9);   // D(0) = 72 x 10 / 73
    // Every pixel: D(floor(distance)) = ((72 - i) x 10) / 73.
    for (int y = 0; y <= 100; ++y)
        for (int x = 0; x <= 100; ++x) {
            int i = static_cast<int>(std::sqrt(static_cast<double>((x - 50) * (x - 50) + (y - 50) * (y - 50))));
            while ((i + 1) * (i + 1) <= (x - 50) * (x - 50) + (y - 50) * (y - 50)) ++i;
            ASSERT_EQ(ix.At(x, y), (72 - i) * 10 / 73) << x << "," << y;
        }
    // Anti-aliased: m = floor(sqrt(2 x 51 - 1)) = 10, R' = 730, a widened ramp of 730 entries.
    ShapeFixture aa(spec, true, 101, 101);
    const Indices smooth = aa.Of(Rect(0, 0, 101, 101));
    EXPECT_EQ(smooth.multiplier, 10);
    EXPECT_EQ(smooth.scaledRadius, 730);
    EXPECT_EQ(smooth.rampLength, 730);
    EXPECT_EQ(smooth.At(50, 50), (729 * 730) / 730);
    EXPECT_EQ(smooth.At(60, 50), ((729 - 100) * 730) / 730);
}

TEST_F(FountainTest, RadialFarCentreAndLargeRadius)
{
    // A centre outside the rectangle: the reach runs to the far side.
    Style spec;
    spec.type = FILL_RADIAL;
    spec.centreX = -100;
    spec.centreY = 100;
    ShapeFixture f(spec, false, 20, 10);
    const Indices ix = f.Of(Rect(0, 0, 20, 10));
    // cx = -10, cy = 14: f = 19 - (-10) + 1 = 30, g = 14 - 0 + 1 = 15, R = ceil(sqrt(1125)) = 34.
    EXPECT_EQ(ix.length, 34);
    EXPECT_EQ(ix.At(0, 9), ((33 - 11) * 10) / 34);   // distance sqrt(100 + 25): i = 11
    // A rectangle of 100,001 pixels a side around an 8 x 8 image, 65,536 steps: the distance
    // table's products pass 32 bits.
    spec.centreX = spec.centreY = 0;
    spec.steps = 65536;
    ShapeFixture big(spec, false, 8, 8);
    const Indices far = big.Of(Rect(-49996, -49996, 100001, 100001), Rect(0, 0, 8, 8));
    EXPECT_EQ(far.length, 70713);
    EXPECT_EQ(far.rampLength, 65536);
    EXPECT_EQ(far.At(4, 4), 65535);                                   // (70712 x 65536) / 70713
    EXPECT_EQ(far.At(7, 4), static_cast<int>((70709ull * 65536) / 70713));   // 65532
    EXPECT_EQ(far.At(0, 0), static_cast<int>((70707ull * 65536) / 70713));   // distance 5.66
}

TEST_F(FountainTest, RectangularShapes)
{
    // Fitted, centre in the middle: every border pixel gets the first entry, the centre the last.
    for (GfxRect r : {Rect(0, 0, 7, 5), Rect(0, 0, 10, 10), Rect(3, 2, 31, 17), Rect(0, 0, 1, 1), Rect(0, 0, 3, 9)}) {
        Style spec;
        spec.type = FILL_RECT_FITTED;
        spec.steps = 12;
        ShapeFixture f(spec, false, 40, 30);
        const Indices ix = f.Of(r);
        for (int y = r.bottom; y <= r.top; ++y)
            for (int x = r.left; x <= r.right; ++x) {
                const bool border = x == r.left || x == r.right || y == r.bottom || y == r.top;
                if (border) {
                    ASSERT_EQ(ix.At(x, y), 0) << x << "," << y;
                }
            }
        const int cx = FountainCentre(r.left, r.right - r.left + 1, 0);
        const int cy = FountainCentre(r.bottom, r.top - r.bottom + 1, 0);
        if (r.right - r.left >= 2 && r.top - r.bottom >= 2) {
            EXPECT_EQ(ix.At(cx, cy), 11);
        }
    }
    // Fitted: the smaller of the column and row values; contours shrink from the edges.
    {
        Style spec;
        spec.type = FILL_RECT_FITTED;
        spec.steps = 5;
        spec.centreX = -25;   // cx = 2 of 9 columns: a = 2, b = 6
        ShapeFixture f(spec, false, 9, 5);
        const Indices ix = f.Of(Rect(0, 0, 9, 5));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) {
                const int col = x <= 2 ? x * 4 / 2 : (8 - x) * 4 / 6;
                const int row = y <= 2 ? y * 4 / 2 : (4 - y) * 4 / 2;
                ASSERT_EQ(ix.At(x, y), std::min(col, row)) << x << "," << y;
            }
    }
    // Similar rectangles of aspect 2 : 1 around the centre of a 9 x 5 rectangle.
    {
        Style spec;
        spec.type = FILL_RECT_SIMILAR;
        spec.steps = 5;
        ShapeFixture f(spec, false, 9, 5);
        const Indices ix = f.Of(Rect(0, 0, 9, 5));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(ix.At(x, y), 4 - std::max(std::abs(x - 4), 2 * std::abs(y - 2))) << x << "," << y;
    }
}

TEST_F(FountainTest, ConicalDirections)
{
    // Straight right of the centre the first entry, left the last, above 5 and below 4.
    Style spec;
    spec.type = FILL_CONICAL;
    ShapeFixture f(spec, false, 21, 21);
    const Indices ix = f.Of(Rect(0, 0, 21, 21));
    for (int d = 1; d <= 10; ++d) {
        EXPECT_EQ(ix.At(10 + d, 10), 0) << d;
        EXPECT_EQ(ix.At(10 - d, 10), 9) << d;
        EXPECT_EQ(ix.At(10, 10 + d), 5) << d;
        EXPECT_EQ(ix.At(10, 10 - d), 4) << d;
    }
    // The directions themselves, in 1/64 degree.
    struct Case { int dx, dy, direction; } cases[] = {
        {1, 0, 0},     {0, 1, 5760},  {-1, 0, 11520}, {0, -1, 17280}, {0, 0, 17280},
        {1, 1, 2879},  {-1, 1, 8641}, {-1, -1, 14399}, {1, -1, 20161}, {5000, -1, 23040},
    };
    for (const Case& c : cases) EXPECT_EQ(FountainDirection(c.dx, c.dy), c.direction) << c.dx << "," << c.dy;
    EXPECT_EQ(FountainArctangents()[2048], 2879);   // atan(1) x 3666.93 = 2879.99...
    // The fill direction turns with the angle: at 90 degrees straight up gets the first entry.
    spec.angle = 90;
    ShapeFixture up(spec, false, 21, 21);
    const Indices turned = up.Of(Rect(0, 0, 21, 21));
    EXPECT_EQ(turned.At(10, 15), 0);
    EXPECT_EQ(turned.At(10, 5), 9);
}

TEST_F(FountainTest, StepsBeyondTheIndexRange)
{
    // More steps than a 16-bit index holds: the ramp stops at 65,536 entries.
    Style spec;
    spec.steps = 100000;
    ShapeFixture f(spec, false, 100, 1);
    const Indices ix = f.Of(Rect(0, 0, 100, 1));
    EXPECT_EQ(ix.rampLength, 65536);
    for (int x = 0; x < 100; ++x) {
        // 65536 (x + 0.5) / 100 is a whole number where 25 divides 2x + 1: either side will do.
        const int index = static_cast<int>(65536 * (x + 0.5) / 100);
        if ((2 * x + 1) % 25 == 0)
            EXPECT_TRUE(ix.At(x, 0) == index || ix.At(x, 0) == index - 1) << x;
        else
            EXPECT_EQ(ix.At(x, 0), index) << x;
    }
    // Painted, the gradient still runs from black to white: entry 327 is step 498 of 100,000,
    // entry 65,208 step 99,499.
    ASSERT_EQ(FillImage(f.gc, f.target), 1);
    EXPECT_EQ(*Px(f.target, 0, 0), 1);
    EXPECT_EQ(*Px(f.target, 99, 0), 253);
    for (int x = 1; x < 100; ++x) EXPECT_GE(*Px(f.target, x, 0), *Px(f.target, x - 1, 0));
}

TEST_F(FountainTest, EveryIndexWithinTheRamp)
{
    std::mt19937 rng(20240917);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    GfxImage* target = MakeImage(IMAGE_GREY, 64, 64);
    for (int trial = 0; trial < 400; ++trial) {
        Style spec;
        spec.type = static_cast<uint32_t>(pick(FILL_LINEAR, FILL_CONICAL));
        spec.steps = pick(0, 9) == 0 ? pick(1, 70000) : pick(1, 300);
        spec.angle = pick(0, 3) == 0 ? pick(INT32_MIN, INT32_MAX) : pick(-720, 720);
        spec.centreX = pick(-100, 100);
        spec.centreY = pick(-100, 100);
        spec.edgePad = static_cast<uint32_t>(pick(0, 60));
        spec.midpoint = static_cast<uint32_t>(pick(0, 100));
        const int stops = pick(1, 5);
        uint32_t p = static_cast<uint32_t>(pick(0, 3));
        for (int i = 0; i < stops; ++i) {
            spec.stops.push_back(Grey(pick(0, 255)));
            spec.positions.push_back(p);
            p += static_cast<uint32_t>(pick(0, 50));
        }
        const bool aa = pick(0, 1) == 1;
        GfxContext* gc = MakeContext(spec, aa);
        ASSERT_NE(gc, nullptr);
        const GfxRect fill = Rect(pick(-40, 40), pick(-40, 40), pick(1, 120), pick(1, 120));
        GfxRect clip;
        const GfxRect bounds = {0, 63, 63, 0};
        if (!RectIntersect(&clip, &fill, &bounds)) {
            GcFree(gc);
            continue;
        }
        Indices ix;
        if (spec.type == FILL_CONICAL && aa) {
            // Colours, not indices: each a mean of ramp colours, so within the stops' range.
            ASSERT_EQ(FillFountain(gc, target, &fill, &clip), 1);
            int lo = 255, hi = 0;
            for (const ColorSpec& c : spec.stops) {
                lo = std::min<int>(lo, c.c[0]);
                hi = std::max<int>(hi, c.c[0]);
            }
            for (int y = clip.bottom; y <= clip.top; ++y)
                for (int x = clip.left; x <= clip.right; ++x)
                    ASSERT_TRUE(*Px(target, x, y) >= lo && *Px(target, x, y) <= hi) << trial;
        } else {
            ASSERT_TRUE(IndicesOf(gc, target, fill, clip, &ix)) << trial;
            ASSERT_GE(ix.rampLength, 1);
            ASSERT_LE(ix.rampLength, 65536);
            for (int v : ix.index) ASSERT_TRUE(v >= 0 && v < ix.rampLength) << "trial " << trial << " index " << v;
        }
        GcFree(gc);
    }
    ImageFree(target);
}

TEST_F(FountainTest, AntiAliasedConicalMixesAcrossTheArc)
{
    // Two steps, black and white: black covers the right half of the circle, white the left.
    // Far from the seams a pixel keeps its plain colour; straight above the centre, on the seam,
    // and at the centre itself, it mixes both.
    Style spec;
    spec.type = FILL_CONICAL;
    spec.steps = 2;
    GfxContext* gc = MakeContext(spec, true);
    GfxContext* plain = MakeContext(spec, false);
    GfxImage* smooth = MakeImage(IMAGE_GREY, 41, 41);
    GfxImage* hard = MakeImage(IMAGE_GREY, 41, 41);
    ASSERT_EQ(FillImage(gc, smooth), 1);
    ASSERT_EQ(FillImage(plain, hard), 1);
    EXPECT_EQ(*Px(smooth, 30, 30), 0);
    EXPECT_EQ(*Px(smooth, 30, 10), 0);
    EXPECT_EQ(*Px(smooth, 5, 20), 255);
    EXPECT_EQ(*Px(hard, 5, 20), 255);
    // The centre: one sample per step over the whole circle.
    const int centre = *Px(smooth, 20, 20);
    EXPECT_GT(centre, 0);
    EXPECT_LT(centre, 255);
    // On the seam: half the samples either side.
    const int seam = *Px(smooth, 20, 35);
    EXPECT_GT(seam, 64);
    EXPECT_LT(seam, 192);
    EXPECT_TRUE(*Px(hard, 20, 35) == 0 || *Px(hard, 20, 35) == 255);
    GcFree(gc);
    GcFree(plain);
    ImageFree(smooth);
    ImageFree(hard);
}

}  // namespace
