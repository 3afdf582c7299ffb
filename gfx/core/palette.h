/*
 * palette.h - palettes and the colour records of images.
 */
#ifndef GFX_CORE_PALETTE_H
#define GFX_CORE_PALETTE_H

#include <stddef.h>

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Palette kinds */
enum {
    PALETTE_BW = 1,        /* 2 entries: black, white          */
    PALETTE_SIZED_A = 2,   /* given count, filled by its creator */
    PALETTE_GREY = 3,      /* 256 greys                        */
    PALETTE_SIZED_B = 4,   /* given count, filled by its creator */
    PALETTE_UNIFORM = 5,   /* 6 x 6 x 6 cube + 20 greys (236)  */
    PALETTE_SIXTEEN = 6    /* 16 colours                       */
};

#define PALETTE_MAX_ENTRIES 256

struct GfxPalette {
    uint16_t kind;
    int16_t count;
    int16_t mapKind;            /* 0 none, 1 inverseMap attached */
    InverseColorMap* inverseMap;
    uint8_t entries[1];         /* count x (blue, green, red); follows the record */
};

GFX_LAYOUT32(offsetof(GfxPalette, entries) == 12, "GfxPalette 32-bit layout");

GfxPalette* GfxPaletteCreate(int kind, int count);
int GfxPaletteFree(GfxPalette* palette);
int GfxPaletteGetKind(const GfxPalette* palette);
GfxPalette* GfxPaletteCopy(const GfxPalette* palette);
int GfxPaletteFits(const GfxPalette* palette, int bits, int planes);
int GfxPaletteSetMap(GfxPalette* palette, int mapKind);
int GfxPaletteFreeMap(GfxPalette* palette);
uint16_t GfxPaletteNearest(GfxPalette* palette, int red, int green, int blue);
int GfxPaletteNearestGrey(const GfxPalette* palette, int v);
int UniformPaletteIndex(int red, int green, int blue);
int SixteenColorIndex(int red, int green, int blue);
int SixteenColorIndexTable(const int32_t* squares, int red, int green, int blue);
int32_t* SquaresTableInit(int32_t* table);

void ColorForImageType(ColorSpec* out, const GfxImage* image, const ColorSpec* colour);
void ColorToPaletteIndex(ColorSpec* out, GfxPalette* palette, const ColorSpec* colour);
void PaletteColorToRGB(ColorSpec* out, const GfxPalette* palette, const ColorSpec* colour);

/* The colour model of an image type (0 when the type has none). */
int ColorModelForImageType(int imageType);

#ifdef __cplusplus
}
#endif

#endif
