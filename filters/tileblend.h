// Ornavel's tile blend modes: eighteen row routines, an opaque and a weighted one for each of the
// nine modes. Each call walks one tile row from a start column, wrapping around it (optionally
// stepping faster than one tile pixel per output pixel), and writes into the destination row the
// tile pixel combined with the source row's pixel. Portable: no Windows header.
#ifndef FILTERS_TILEBLEND_H
#define FILTERS_TILEBLEND_H

#include <stdint.h>

// The mode's value is its place in the dialog's list.
enum TileBlendMode : int16_t {
    kTileBlendNormal = 1,
    kTileBlendDarken = 2,
    kTileBlendLighten = 3,
    kTileBlendHue = 4,
    kTileBlendSaturation = 5,
    kTileBlendColor = 6,
    kTileBlendLuminosity = 7,
    kTileBlendMultiply = 8,
    kTileBlendScreen = 9,
};

// Row layouts of the source and destination rows (and of the tile): 1 grey; 3 three bytes (R, G, B,
// or B, G, R for the colour modes when the channel-order flag is 1); 4 C, M, Y, K (the colour modes
// take bytes 0-2 as R, G, B and leave byte 3 alone); 10 four bytes whose first is neither read nor
// written. Any other layout writes nothing.
enum TileRowLayout : int16_t { kTileRowGrey = 1, kTileRowThree = 3, kTileRowFour = 4, kTileRowSkipFirst = 10 };

// Arguments, in order: the tile's first row, its width in pixels and row bytes, the start column and
// the tile row, the tile's mode (its layout), the number of output pixels, the rows' layout, the
// destination and source rows, (the weighted routines: the weight, 0-255), the step fraction in
// units of 1/100000 of a tile pixel, an extra step in bytes after every output pixel, the tile's
// bytes per pixel and the channel-order flag (1 = B, G, R).
typedef void (*TileBlendFn)(const uint8_t* tile, int32_t tileWidth, int32_t tileRowBytes, int32_t startColumn,
                            int32_t tileRow, int16_t tileMode, int32_t count, int16_t layout, uint8_t* dst,
                            const uint8_t* src, int32_t stepFraction, int32_t extraStep, int32_t tileBytes,
                            int32_t channelOrder);
typedef void (*TileBlendWeightedFn)(const uint8_t* tile, int32_t tileWidth, int32_t tileRowBytes, int32_t startColumn,
                                    int32_t tileRow, int16_t tileMode, int32_t count, int16_t layout, uint8_t* dst,
                                    const uint8_t* src, uint8_t weight, int32_t stepFraction, int32_t extraStep,
                                    int32_t tileBytes, int32_t channelOrder);

#define TILE_BLEND_OPAQUE(name)                                                                                    \
    void name(const uint8_t* tile, int32_t tileWidth, int32_t tileRowBytes, int32_t startColumn, int32_t tileRow, \
              int16_t tileMode, int32_t count, int16_t layout, uint8_t* dst, const uint8_t* src,                  \
              int32_t stepFraction, int32_t extraStep, int32_t tileBytes, int32_t channelOrder)
#define TILE_BLEND_WEIGHTED(name)                                                                                  \
    void name(const uint8_t* tile, int32_t tileWidth, int32_t tileRowBytes, int32_t startColumn, int32_t tileRow, \
              int16_t tileMode, int32_t count, int16_t layout, uint8_t* dst, const uint8_t* src, uint8_t weight,  \
              int32_t stepFraction, int32_t extraStep, int32_t tileBytes, int32_t channelOrder)

TILE_BLEND_OPAQUE(TileBlendNormal);
TILE_BLEND_OPAQUE(TileBlendDarken);
TILE_BLEND_OPAQUE(TileBlendLighten);
TILE_BLEND_OPAQUE(TileBlendHue);
TILE_BLEND_OPAQUE(TileBlendSaturation);
TILE_BLEND_OPAQUE(TileBlendColor);
TILE_BLEND_OPAQUE(TileBlendLuminosity);
TILE_BLEND_OPAQUE(TileBlendMultiply);
TILE_BLEND_OPAQUE(TileBlendScreen);
TILE_BLEND_WEIGHTED(TileBlendNormalWeighted);
TILE_BLEND_WEIGHTED(TileBlendDarkenWeighted);
TILE_BLEND_WEIGHTED(TileBlendLightenWeighted);
TILE_BLEND_WEIGHTED(TileBlendHueWeighted);
TILE_BLEND_WEIGHTED(TileBlendSaturationWeighted);
TILE_BLEND_WEIGHTED(TileBlendColorWeighted);
TILE_BLEND_WEIGHTED(TileBlendLuminosityWeighted);
TILE_BLEND_WEIGHTED(TileBlendMultiplyWeighted);
TILE_BLEND_WEIGHTED(TileBlendScreenWeighted);

// The routines of a mode (1-9); null outside.
TileBlendFn TileBlendOpaqueRoutine(int mode);
TileBlendWeightedFn TileBlendWeightedRoutine(int mode);

// d = (100 - opacity) x 255 / 100: 0 at opacity 100, which takes the opaque routine.
uint8_t TileBlendDistance(int opacity);
// The weight a caller passes to the weighted routine of a mode: d, or 255 - d for Multiply and Screen.
uint8_t TileBlendWeight(int mode, int opacity);

#endif
