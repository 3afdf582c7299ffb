// Helpers of the fill renderer and fountain tests: colours, styles, contexts, pixels and the
// ramp indices the fountain shapes give.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "context.h"
#include "engine.h"
#include "fillrender.h"
#include "fillstyle.h"
#include "fountain.h"
#include "geometry.h"
#include "image.h"
#include "palette.h"

namespace filltest {

ColorSpec Rgb(int r, int g, int b);
ColorSpec Grey(int v);

struct Style {
    uint32_t type = FILL_LINEAR;
    int steps = 10;
    std::vector<ColorSpec> stops;
    std::vector<uint32_t> positions;   // empty: 0, 1, 2 ...
    int32_t angle = 0;
    int centreX = 0, centreY = 0;
    uint32_t edgePad = 0;
    uint32_t midpoint = 50;
};

// A style black to white unless stops are given.
FillStyle* MakeStyle(const Style& spec);
// A context holding the style, anti-aliased when asked.
GfxContext* MakeContext(const Style& spec, bool antiAlias = false);

GfxImage* MakeImage(int type, int w, int h, int fill = 0);
GfxImage* MakePaletteImage(GfxPalette* palette, int w, int h);
uint8_t* Px(GfxImage* im, int x, int y);
int Bit(GfxImage* im, int x, int y);
std::vector<uint8_t> Pixels(GfxImage* im);   // every row's pixel bytes, bottom row first

// The ramp indices of every pixel of the clip rectangle through the fountain set-up on `target`
// (rows bottom-up), with the ramp length and multiplier the set-up chose.
struct Indices {
    int rampLength = 0, multiplier = 0, length = 0;
    int64_t scaledRadius = 0;
    GfxRect clip{};
    std::vector<int> index;
    int At(int x, int y) const
    {
        return index[static_cast<size_t>(y - clip.bottom) * (clip.right - clip.left + 1) + (x - clip.left)];
    }
};
bool IndicesOf(GfxContext* gc, GfxImage* target, const GfxRect& fill, const GfxRect& clip, Indices* out);

// Progress callback answering 0 at its `stopAt`-th call (counted from 1), and from then on
// unless `once` is set.
struct Canceller {
    int calls = 0;
    int stopAt = 1;
    bool once = false;
};
int CancelProgress(int done, int total, void* data);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(EngineInit(), 1); }
    void TearDown() override { EngineTerm(); }
};

}  // namespace filltest
