// Slow reference of ConvertArea: images as plain arrays of pixels, each
// pixel converted by the rule its pair of types and the dither mode name,
// area by area and block by block as the conversion walks its tiles; the
// dithering itself by the row converters' references (rowreduce_reference.h).
#ifndef GFX_CORE_TESTS_CONVERT_REFERENCE_H
#define GFX_CORE_TESTS_CONVERT_REFERENCE_H

#include <array>
#include <cstdint>
#include <vector>

#include "palette.h"

namespace cref {

// The bytes of one pixel in its type's layout: colour and L*a*b* 3 bytes
// (colour blue, green, red), CMYK 4, grey 1, a bit (0 or 1) or an index in
// the first byte.
using Px = std::array<uint8_t, 4>;

struct Image {
    int type = 0;                   // ImageType (palette images: 10)
    int bits = 0;                   // bits per pixel
    const GfxPalette* palette = nullptr;
    int width = 0, height = 0;
    int tileWidth = 0, tileHeight = 0;   // the tile grid; a strip has one tile
    std::vector<Px> px;             // row 0 (the bottom row) first
    Px& At(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
    const Px& At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// A blank image; a tile size of 0 makes a strip.
Image MakeImage(int type, int bits, const GfxPalette* palette, int width, int height, int tileWidth = 0,
                int tileHeight = 0);

// What ConvertArea answers with a context of dither mode `mode`; dst
// receives what the conversion writes.
int ConvertArea(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h);

// Pieces the tests check on their own.
int Grey(const uint8_t* bgr);
void Separate(const uint8_t* bgr, uint8_t* cmyk);   // colour to CMYK without colour management
void Compose(const uint8_t* cmyk, uint8_t* bgr);    // CMYK to colour without colour management

}  // namespace cref

#endif
