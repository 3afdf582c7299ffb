/*
 * transform_support.h - what the transform tests share: images built by
 * hand over a grid of small tiles (each tile its own block with canary
 * bytes around it and after every row), a counting stand-in for the tile
 * locks, and a slow reference model of the scanline kernels written
 * straight from their per-pixel definitions.
 */
#ifndef GFX_KERNELS_TESTS_TRANSFORM_SUPPORT_H
#define GFX_KERNELS_TESTS_TRANSFORM_SUPPORT_H

#include <stdint.h>

#include <memory>
#include <random>
#include <vector>

#include "gfx/core/image.h"
#include "gfx/core/palette.h"
#include "gfx/kernels/transform.h"
#include "gfx/kernels/transform_tiles.h"

namespace tt {

constexpr uint8_t kCanary = 0xA5;
constexpr int kGuard = 16;
constexpr int kRowPad = 3;

/* An image over tiles of tw x th pixels (the last column and row of tiles
   may be cut short by the image edge). */
class TileGrid {
public:
    TileGrid(int type, int bits, int width, int height, int tw, int th);
    TileGrid(const TileGrid& other);
    TileGrid& operator=(const TileGrid&) = delete;

    GfxImage* image() { return &im_; }
    const GfxImage* image() const { return &im_; }
    int width() const { return im_.width; }
    int height() const { return im_.height; }
    int tileWidth() const { return im_.tileWidth; }
    int tileHeight() const { return im_.tileHeight; }
    int pixelBytes() const { return im_.bitsPerPixel >= 8 ? im_.bitsPerPixel / 8 : 1; }

    uint8_t* Pixel(int x, int y);              /* byte pixels */
    const uint8_t* Pixel(int x, int y) const;
    int Bit(int x, int y) const;               /* 1-bit pixels */
    void SetBit(int x, int y, int bit);
    void FillRandom(std::mt19937& rng);

    /* Every byte of every tile block, guards and row padding included. */
    std::vector<uint8_t> Storage() const;

    /* The scanline call's first tile and row offset for destination row y. */
    ImageTile* BandTile(int y);
    int32_t RowOffset(int y) const;
    /* Right column and top row of the tile holding (x, y). */
    int TileRight(int x) const;
    int TileTop(int y) const;

private:
    void Build();
    GfxImage im_{};
    int32_t stride_ = 0;
    std::vector<std::vector<uint8_t>> blocks_;   /* per tile, row-major by tile row */
    std::vector<std::vector<ImageTile>> tiles_;  /* per tile row */
    std::vector<ImageTile*> rowPtrs_;
};

/* A palette of `count` random entries with its inverse colour map. */
struct PaletteHolder {
    GfxPalette* palette = nullptr;
    explicit PaletteHolder(int count, std::mt19937& rng, bool withMap = true);
    ~PaletteHolder();
};

/* Lock calls counted through the transform's lock table while in scope. */
struct LockCounter {
    LockCounter();
    ~LockCounter();
    static int outstanding;     /* locks not yet released */
    static int maxOutstanding;
    static int locks;
    static int invalidAfter;    /* isValid answers 0 after this many calls (-1: never) */
    static int validCalls;
    static void Reset();
};

/* One scanline call. */
struct Span {
    int32_t columnOffset, first, last, u, v, du, dv, h;
};

/* Reference results of one call into destination row y of dst. */
void RefNearest(TileGrid& dst, int y, const TileGrid& src, const Span& s);
/* mask null for none; palette: the source palette for palette images. */
void RefBilinear(TileGrid& dst, int y, const TileGrid& src, const TileGrid* mask,
                 const GfxRect& maskRect, GfxPalette* palette, int channels, const Span& s);

/* Calls kernel on dst row y with the span. */
void CallKernel(TransformKernel kernel, TileGrid& dst, int y, const GfxImage* src, const Span& s);

}  // namespace tt

#endif
