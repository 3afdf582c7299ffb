// What the polygon, shape and nib tests share: a context under a started engine, grey pictures
// drawn as text for failure messages, fill styles, polygons and a reference of where a polygon
// lies (winding at pixel centres, distance to the nearest edge).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "context.h"
#include "engine.h"
#include "fillstyle.h"
#include "image.h"

namespace shapetest {

class ShapeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Replaces the context's fill style by a new one (uniform in the colour unless a type is given).
    FillStyle* Style(const ColorSpec& colour, uint32_t type = FILL_UNIFORM, int fillRule = 0);
    // A style whose pixels depend on where they lie in the shape's box: a linear or radial
    // fountain, a texture of 7 x 5 pixels (kept until the test ends) or a callback's image.
    enum Pattern { kPatternLinear, kPatternRadial, kPatternTexture, kPatternCallback };
    FillStyle* PatternStyle(Pattern pattern);
    GfxContext* gc = nullptr;
    GfxImage* texture_ = nullptr;
};

extern const char* const kPatternNames[4];

// Every pixel of `im` equals the pixel of `ref` as far from (refX, refY) as it lies from (x, y):
// a shape drawn at (x, y) on `im` looks as it does at (refX, refY) on the larger `ref`, cut by
// `im`'s edges.  `ref` must hold every pixel so placed.
::testing::AssertionResult SamePlaced(GfxImage* ref, int refX, int refY, GfxImage* im, int x, int y);

GfxImage* GreyImage(int w, int h, int value = 0);
GfxImage* RgbImage(int w, int h, int r = 0, int g = 0, int b = 0);
uint8_t* At(GfxImage* image, int x, int y);
// The grey picture as text, top row first: '.' for 0, '#' for 255, '+' between.
std::string Picture(GfxImage* grey);
// Every pixel byte of the image, bottom row first.
std::vector<uint8_t> Bytes(GfxImage* image);

// Where a polygon (closed, any points) lies at the centre of pixel (x, y): its winding number, and
// the distance from that centre to the nearest edge.
int WindingAt(const std::vector<GfxPoint>& polygon, double x, double y);
double EdgeDistance(const std::vector<GfxPoint>& polygon, double x, double y);

// Progress callback answering 0 from its `stopAt`-th call (counted from 1).
struct Stopper {
    int calls = 0;
    int stopAt = 1;
};
int StopProgress(int done, int total, void* data);

}  // namespace shapetest
