/*
 * draw_support.h - what the drawing tests share: images in strip storage or
 * over a hand-built grid of small tiles (each tile its own block, with
 * guard bytes around it and padding after every row), pixel values of any
 * layout read and written through the tile grid, and raw snapshots of every
 * byte an image owns, so that a test sees stray writes as well as pixels.
 */
#ifndef GFX_CORE_TESTS_DRAW_SUPPORT_H
#define GFX_CORE_TESTS_DRAW_SUPPORT_H

#include <stdint.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image.h"

namespace draw {

/* Pixel value of any layout: the pixel's bytes little-endian, or its bits
   (1 and 4 bits per pixel); (x, y) must lie inside. */
uint32_t PixelValue(const GfxImage* image, int x, int y);
void SetPixelValue(GfxImage* image, int x, int y, uint32_t value);

/* An image to draw into, strip or tiled, with a palette for palette types. */
class TestImage {
public:
    /* tileWidth 0: strip storage (ImageAlloc); else tiles of tileWidth x
       tileHeight, the last column and row cut short by the image edge. */
    TestImage(int type, int bits, int width, int height, int tileWidth = 0, int tileHeight = 0);
    TestImage(const TestImage& other);
    TestImage& operator=(const TestImage&) = delete;
    ~TestImage();

    GfxImage* image() { return image_; }
    const GfxImage* image() const { return image_; }
    int width() const { return image_->width; }
    int height() const { return image_->height; }
    bool tiled() const { return tileWidth_ > 0; }

    uint32_t Get(int x, int y) const { return PixelValue(image_, x, y); }
    void Set(int x, int y, uint32_t v) { SetPixelValue(image_, x, y, v); }
    void FillRandom(std::mt19937& rng);
    void Fill(uint32_t value);

    /* Every byte the image owns: the strip, or each tile block with its
       guards and row padding. */
    std::vector<uint8_t> Raw() const;
    /* Pixel values row by row from the bottom. */
    std::vector<uint32_t> Values() const;

    /* Makes the tile holding (x, y) one that cannot be locked. */
    void BreakTileAt(int x, int y);

    std::string Name() const;

private:
    void BuildGrid();
    GfxImage* image_ = nullptr;
    int type_, bits_, tileWidth_, tileHeight_;
    int32_t stride_ = 0;
    GfxImage grid_{};
    std::vector<std::vector<uint8_t>> blocks_;
    std::vector<std::vector<ImageTile>> tiles_;
    std::vector<ImageTile*> rows_;
    int brokenMarker_ = 0;
};

/* A layout the tests walk: ImageType and bits per pixel. */
struct Layout {
    const char* name;
    int type, bits;
};
extern const Layout kLayouts[];
extern const int kLayoutCount;

/* Every pixel of the two images equal, else the first difference. */
::testing::AssertionResult SamePixels(const TestImage& a, const TestImage& b);

}  // namespace draw

#endif
