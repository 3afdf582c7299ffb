// Golden pictures of anti-aliased polygons, ellipses and nibs on colour and grey images, 64 x 48,
// kept as hashes of their pixels, one per kernel-table choice (the generic and the Pentium Pro
// blends differ by up to one level wherever a pixel is weighted).  With GFX_SHAPE_GOLDEN_DIR set
// every picture is also written there as a PPM file for a look (<name>-generic.ppm, <name>-p6.ppm).
// To record: run gfx_shape_tests; a failure prints the new hash of the picture under its choice.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "nib.h"
#include "polygon.h"
#include "shape_test_support.h"
#include "shapes.h"
#include "table_choice.h"

using namespace shapetest;
using namespace tablechoice;

namespace {

constexpr int kWidth = 64, kHeight = 48;

uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

void WritePpm(const std::string& path, GfxImage* im)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", im->width, im->height);
    for (int y = im->height - 1; y >= 0; --y)
        for (int x = 0; x < im->width; ++x) {
            const uint8_t* p = At(im, x, y);
            const uint8_t rgb[3] = {im->type == IMAGE_RGB ? p[2] : p[0], im->type == IMAGE_RGB ? p[1] : p[0], p[0]};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}

// A concave polygon with a notch and a long shallow edge, in whole pixels.
const GfxPoint kPolygon[] = {{4, 5}, {58, 9}, {40, 24}, {60, 42}, {22, 44}, {30, 26}, {8, 33}};
// The same outline in quarter pixels (drawn under a zoom of 1 : 4), nudged off the pixel grid.
const GfxPoint kQuarterPolygon[] = {{17, 21}, {233, 35}, {161, 97}, {241, 169}, {87, 177}, {121, 103}, {33, 131}};

struct Golden {
    const char* name;
    bool rgb;
    uint64_t generic, p6;   // the pixels' hash under each table choice
    std::function<int(GfxContext*, GfxImage*)> draw;
};

FillStyle* MakeStyle(uint32_t type, const ColorSpec& a, const ColorSpec& b)
{
    const ColorSpec stops[2] = {a, b};
    const uint32_t positions[2] = {0, 100};
    return FillStyleCreate(type, 64, type == FILL_UNIFORM ? 1 : 2, stops, positions, nullptr, nullptr, 20, -20, 10, 0,
                           nullptr, nullptr, 0);
}

int Polygon(GfxContext* gc, GfxImage* im, int antiAlias, uint32_t type)
{
    FillStyleFree(GcSetFillStyle(gc, MakeStyle(type, ColorMakeRGB(255, 170, 40), ColorMakeRGB(120, 20, 160))));
    gc->antiAlias = antiAlias;
    if (antiAlias == 2) {
        GcSetZoom(gc, 4, 4, 1, 1);
        return DrawPolygon(gc, im, kQuarterPolygon, 7);
    }
    return DrawPolygon(gc, im, kPolygon, 7);
}

int Ellipse(GfxContext* gc, GfxImage* im, int antiAlias, uint32_t type)
{
    FillStyleFree(GcSetFillStyle(gc, MakeStyle(type, ColorMakeRGB(250, 240, 120), ColorMakeRGB(200, 40, 30))));
    gc->antiAlias = antiAlias;
    gc->penColor = ColorMakeRGB(250, 240, 120);
    const GfxPoint centre = {31, 23};
    GcMoveTo(gc, &centre);
    return DrawEllipse(gc, im, 55, 37);
}

int Stamps(GfxContext* gc, GfxImage* im)
{
    const ColorSpec colour = ColorMakeRGB(255, 220, 90);
    GcSetNib(gc, NibCreate(21, NIB_ELLIPSE, 100, 0, 40, 90, NIB_CURVED, &colour, nullptr));
    int result = 1;
    for (int i = 0; i < 5; ++i) {
        const GfxPoint p = {8 + 12 * i, 14 + 5 * i};
        result &= GcStampNib(gc, im, p.x, p.y);
    }
    NibFree(GcSetNib(gc, NibCreate(24, NIB_RECTANGLE, 40, 30, 80, 100, NIB_SQUARED, &colour, nullptr)));
    result &= GcStampNib(gc, im, 44, 12);
    GcSetOpacity(gc, 255);
    return result;
}

const Golden kGolden[] = {
    {"polygon_smooth_rgb", true, 0x507bd58059f92fbcull, 0xf1331f694772e335ull,
     [](GfxContext* gc, GfxImage* im) { return Polygon(gc, im, 1, FILL_UNIFORM); }},
    {"polygon_smooth_grey", false, 0x71a6db640197efb0ull, 0x63ed772c762029f5ull,
     [](GfxContext* gc, GfxImage* im) { return Polygon(gc, im, 1, FILL_UNIFORM); }},
    {"polygon_subpixel_grey", false, 0x4046a2ddaf4e2a0eull, 0x4046a2ddaf4e2a0eull,
     [](GfxContext* gc, GfxImage* im) { return Polygon(gc, im, 2, FILL_UNIFORM); }},
    {"polygon_subpixel_linear_rgb", true, 0x57846ef31508a9fbull, 0x8c772d5b1265b636ull,
     [](GfxContext* gc, GfxImage* im) { return Polygon(gc, im, 2, FILL_LINEAR); }},
    {"polygon_smooth_radial_rgb", true, 0x9bc63f1a514156d2ull, 0x5facce11341be538ull,
     [](GfxContext* gc, GfxImage* im) { return Polygon(gc, im, 1, FILL_RADIAL); }},
    {"polygon_solid_grey", false, 0x4c3058a072743f07ull, 0x4c3058a072743f07ull,
     [](GfxContext* gc, GfxImage* im) { return Polygon(gc, im, 0, FILL_UNIFORM); }},
    {"ellipse_smooth_rgb", true, 0x4d3c5ae9bcd6743dull, 0x6c0dc853a16a66d5ull,
     [](GfxContext* gc, GfxImage* im) { return Ellipse(gc, im, 1, FILL_UNIFORM); }},
    {"ellipse_smooth_grey", false, 0x63920ae2c4ec2574ull, 0xc344256c61a9864cull,
     [](GfxContext* gc, GfxImage* im) { return Ellipse(gc, im, 1, FILL_UNIFORM); }},
    {"ellipse_outline_smooth_rgb", true, 0x12bab93603966fcbull, 0xb9d5f25f19d53873ull,
     [](GfxContext* gc, GfxImage* im) { return Ellipse(gc, im, 1, FILL_HOLLOW); }},
    {"ellipse_outline_smooth_grey", false, 0x3c9195fe0dbc54bbull, 0x758f4ba88393230bull,
     [](GfxContext* gc, GfxImage* im) { return Ellipse(gc, im, 1, FILL_HOLLOW); }},
    {"ellipse_smooth_radial_rgb", true, 0x1e2f8c64c41b5846ull, 0xfae2bdac09e86466ull,
     [](GfxContext* gc, GfxImage* im) { return Ellipse(gc, im, 1, FILL_RADIAL); }},
    {"nib_stamps_rgb", true, 0x694e42722ca0b6caull, 0xc308df34f70a149ull, [](GfxContext* gc, GfxImage* im) { return Stamps(gc, im); }},
    {"nib_stamps_grey", false, 0x374f612cbbe60115ull, 0xa09c964ed0427407ull, [](GfxContext* gc, GfxImage* im) { return Stamps(gc, im); }},
};

class ShapeGoldenTest : public ShapeTest {};

// The picture's bytes, drawn under one table choice.
std::vector<uint8_t> Draw(const Golden& g, const TableChoice& choice, const char* dir)
{
    PinnedTables pin(choice);
    GfxImage* im = g.rgb ? RgbImage(kWidth, kHeight, 20, 30, 70) : GreyImage(kWidth, kHeight, 24);
    EXPECT_NE(im, nullptr);
    if (!im) return {};
    GfxContext* own = GcCreate();
    EXPECT_EQ(g.draw(own, im), 1) << g.name << " (" << choice.name << ")";
    if (dir) WritePpm(std::string(dir) + "/" + g.name + "-" + choice.name + ".ppm", im);
    std::vector<uint8_t> bytes = Bytes(im);
    GcFree(own);
    ImageFree(im);
    return bytes;
}

TEST_F(ShapeGoldenTest, PicturesUnderBothTableChoices)
{
    const char* dir = std::getenv("GFX_SHAPE_GOLDEN_DIR");
    for (const Golden& g : kGolden) {
        const std::vector<uint8_t> generic = Draw(g, kGeneric, dir), p6 = Draw(g, kP6, dir);
        ASSERT_EQ(generic.size(), p6.size()) << g.name;
        const uint64_t hashGeneric = Fnv1a(generic), hashP6 = Fnv1a(p6);
        EXPECT_EQ(hashGeneric, g.generic) << g.name << " (generic): 0x" << std::hex << hashGeneric << "ull";
        EXPECT_EQ(hashP6, g.p6) << g.name << " (p6): 0x" << std::hex << hashP6 << "ull";

        // The two choices differ only by the weighted blend, by one level at most each time a
        // pixel is blended (a pixel under two anti-aliased edges is blended twice).
        size_t differ = 0, byTwo = 0;
        for (size_t i = 0; i < generic.size(); ++i) {
            const int d = std::abs(int(generic[i]) - int(p6[i]));
            differ += d != 0;
            byTwo += d == 2;
            EXPECT_LE(d, 2) << g.name << " byte " << i;
        }
        EXPECT_LE(byTwo * 100, differ) << g.name << ": mostly one level apart";
        // Whole-pixel drawing weighs nothing: both choices draw it alike.
        if (std::string(g.name) == "polygon_solid_grey") {
            EXPECT_EQ(differ, 0u) << g.name;
        }
    }
}

}  // namespace
