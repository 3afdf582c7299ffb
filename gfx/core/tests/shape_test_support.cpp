/*
 * Shared fixture and helpers for the shape tests. SetUp starts the engine, builds the bit tables
 * and makes a context, and TearDown frees the context and any cached texture before stopping the
 * engine. The style helpers install a new fill style on that context and free the one it replaces.
 * Image helpers make flat grey or RGB images, return a pixel's address, flatten an image to
 * unpadded bytes, compare an image against a reference at an offset, and draw a grey image as
 * text. Winding and edge-distance functions give a reference for polygon coverage, and a progress
 * callback stops a drawing after a set number of calls.
 */
#include "shape_test_support.h"

#include <algorithm>
#include <cmath>

namespace shapetest {

void ShapeTest::SetUp()
{
    ASSERT_EQ(EngineInit(), 1);
    // The bit tables are built on first use; built now, they are no allocation of a test's.
    ASSERT_EQ(BitTablesBuild(), 1);
    gc = GcCreate();
    ASSERT_NE(gc, nullptr);
}

void ShapeTest::TearDown()
{
    GcFree(gc);
    // The texture is built at most once and shared by every texture style in the test. Resetting
    // it to null lets the next test build a fresh one.
    ImageFree(texture_);
    texture_ = nullptr;
    EngineTerm();
}

FillStyle* ShapeTest::Style(const ColorSpec& colour, uint32_t type, int fillRule)
{
    // The given colour sits at stop 0 and a fixed blue at stop 100. A uniform style passes a count
    // of 1, so only the first colour is used.
    const ColorSpec stops[2] = {colour, ColorMakeRGB(20, 40, 220)};
    const uint32_t positions[2] = {0, 100};
    FillStyle* style = FillStyleCreate(type, 16, type == FILL_UNIFORM ? 1 : 2, stops, positions, nullptr, nullptr, 30,
                                       0, 0, 0, nullptr, nullptr, static_cast<uint32_t>(fillRule));
    // The context takes the new style. The one it returns, the previous style, is freed here.
    FillStyleFree(GcSetFillStyle(gc, style));
    return style;
}

namespace {

// Each channel changes at different rates in x and y, wrapping modulo 256, so neighbouring pixels
// and channels differ.
uint8_t Pattern(int x, int y, int channel) { return static_cast<uint8_t>(x * 23 + y * 41 + channel * 70); }

GfxImage* PatternImage(int w, int h)
{
    GfxImage* im = ImageAlloc(IMAGE_RGB, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = ImagePixelAddress(im, x, y);
            for (int c = 0; c < 3; ++c) p[c] = Pattern(x, y, c);
        }
    return im;
}

// The callback's image: the pattern over the whole area asked for.
GfxImage* PatternCallback(int, GfxContext*, GfxImage*, int width, int height) { return PatternImage(width, height); }

}  // namespace

const char* const kPatternNames[4] = {"linear", "radial", "texture", "callback"};

FillStyle* ShapeTest::PatternStyle(Pattern pattern)
{
    const ColorSpec from = ColorMakeRGB(250, 200, 30);
    switch (pattern) {
    case kPatternLinear: return Style(from, FILL_LINEAR);
    case kPatternRadial: return Style(from, FILL_RADIAL);
    case kPatternTexture: {
        FillStyle* s = Style(from, FILL_TEXTURE);
        // The texture is 7 x 5, so it must repeat across any shape larger than that.
        if (!texture_) texture_ = PatternImage(7, 5);
        s->texture = texture_;
        return s;
    }
    case kPatternCallback: {
        FillStyle* s = Style(from, FILL_CALLBACK);
        s->callback = PatternCallback;
        return s;
    }
    }
    // Reached only for a value outside the four pattern cases.
    return nullptr;
}

::testing::AssertionResult SamePlaced(GfxImage* ref, int refX, int refY, GfxImage* im, int x, int y)
{
    const int bytes = im->bitsPerPixel / 8;
    for (int py = 0; py < im->height; ++py)
        for (int px = 0; px < im->width; ++px) {
            // Maps each image pixel to the reference by the same offset. With the image placed at
            // (10, 5) and the reference at (2, 3), image pixel (10, 5) is compared with reference
            // pixel (2, 3). Every image pixel must have a reference pixel, and the first mismatch
            // stops the check, printing the first and last byte of each pixel.
            const int rx = px - x + refX, ry = py - y + refY;
            if (rx < 0 || ry < 0 || rx >= ref->width || ry >= ref->height)
                return ::testing::AssertionFailure() << "the reference holds no pixel for (" << px << ", " << py << ")";
            const uint8_t* got = At(im, px, py);
            const uint8_t* want = At(ref, rx, ry);
            if (std::vector<uint8_t>(got, got + bytes) != std::vector<uint8_t>(want, want + bytes))
                return ::testing::AssertionFailure()
                       << "pixel (" << px << ", " << py << ") is " << int(got[0]) << "," << int(got[bytes - 1])
                       << "; placed alike on the reference it is " << int(want[0]) << "," << int(want[bytes - 1]);
        }
    return ::testing::AssertionSuccess();
}

GfxImage* GreyImage(int w, int h, int value)
{
    GfxImage* im = ImageAlloc(IMAGE_GREY, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (im) ImageFillValue(im, value);
    return im;
}

GfxImage* RgbImage(int w, int h, int r, int g, int b)
{
    GfxImage* im = ImageAlloc(IMAGE_RGB, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (im) {
        const ColorSpec c = ColorMakeRGB(r, g, b);
        ImageFillColor(im, &c);
    }
    return im;
}

uint8_t* At(GfxImage* image, int x, int y) { return ImagePixelAddress(image, x, y); }

std::string Picture(GfxImage* grey)
{
    std::string s = "\n";
    // Prints from row height - 1 down to row 0, using '.' for 0, '#' for 255 and '+' for any other
    // value. The leading newline starts the picture on its own line in a failure message.
    for (int y = grey->height - 1; y >= 0; --y) {
        for (int x = 0; x < grey->width; ++x) {
            const int v = *At(grey, x, y);
            s += v == 0 ? '.' : (v == 255 ? '#' : '+');
        }
        s += '\n';
    }
    return s;
}

std::vector<uint8_t> Bytes(GfxImage* image)
{
    std::vector<uint8_t> out;
    // Takes only the bytes the pixels use in each row, dropping padding. For example, 64 pixels at
    // 24 bits give 192 bytes.
    const int bytes = (image->width * image->bitsPerPixel + 7) / 8;
    for (int y = 0; y < image->height; ++y) {
        const uint8_t* row = At(image, 0, y);
        out.insert(out.end(), row, row + bytes);
    }
    return out;
}

int WindingAt(const std::vector<GfxPoint>& p, double x, double y)
{
    int winding = 0;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const GfxPoint& a = p[i];
        const GfxPoint& b = p[(i + 1) % n];
        const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
        const double side = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
        // An upward edge crossing the point's line with the point on its left adds 1, and a
        // downward edge with the point on its right subtracts 1. The half-open test (ay <= y < by)
        // counts a vertex shared by two edges only once.
        if (ay <= y && by > y && side > 0) ++winding;
        if (by <= y && ay > y && side < 0) --winding;
    }
    return winding;
}

double EdgeDistance(const std::vector<GfxPoint>& p, double x, double y)
{
    double best = 1e300;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const double ax = p[i].x, ay = p[i].y, bx = p[(i + 1) % n].x, by = p[(i + 1) % n].y;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        // Projects the point onto each edge. t is clamped to [0, 1] so the nearest point stays on
        // the segment, and an edge of zero length uses its start point.
        double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
        t = std::max(0.0, std::min(1.0, t));
        const double ex = ax + t * dx - x, ey = ay + t * dy - y;
        best = std::min(best, std::sqrt(ex * ex + ey * ey));
    }
    return best;
}

int StopProgress(int, int, void* data)
{
    auto* s = static_cast<Stopper*>(data);
    // Counts every call and returns 1 (go on) until the count reaches stopAt, then 0. With stopAt
    // 3 the calls return 1, 1, 0.
    return ++s->calls >= s->stopAt ? 0 : 1;
}

}  // namespace shapetest
