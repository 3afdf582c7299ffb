/*
 * convert.h - conversion of an area of one image into an image of another
 * (or the same) pixel type.
 *
 * Pairs the merge handles well go straight to MergeImage; the others are
 * chosen by the context's dither mode: error diffusion of colour, grey and
 * 8-bit palette areas to 1-bit and 8-bit palette images over the whole
 * area, every other pair block by block (blockconvert.h).
 */
#ifndef GFX_CORE_CONVERT_H
#define GFX_CORE_CONVERT_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Conversion classes */
enum {
    CONVERT_BGR = 0,
    CONVERT_CMYK = 1,
    CONVERT_GREY = 2,
    CONVERT_BITS = 3,
    CONVERT_INDEX8 = 4,
    CONVERT_LAB = 5,
    CONVERT_INDEX_LOW = 6,   /* palette of 1 or 4 bits */
    CONVERT_CLASS_COUNT = 7
};

/* Dither modes of GfxContext.ditherMode */
enum {
    DITHER_NEAREST = 1,
    DITHER_DIFFUSION = 2,
    DITHER_ORDERED = 3,
    DITHER_CLUSTERED4 = 4,
    DITHER_CLUSTERED8 = 5,
    DITHER_STANDARD16 = 6
};

int ImageConvertClass(int type, int bitsPerPixel);
/* 1 when the pair [source class][destination class] converts by MergeImage. */
int ConvertIsDirect(int sourceClass, int destinationClass);
/* 1 when error diffusion of the pair works on the whole area at once. */
int ConvertHasAreaConverter(int sourceClass, int destinationClass);
int BlockAreaValid(const GfxImage* dst, int dx, int dy, const GfxImage* src, int sx, int sy, int w, int h);
/* Converts the w x h area whose bottom-left pixel is (sx, sy) in src into
   dst at (x, y); 1 on success, 0 on failure or cancel. */
int ConvertArea(GfxContext* gc, GfxImage* dst, int x, int y, GfxImage* src, int sx, int sy, int w, int h);

#ifdef __cplusplus
}
#endif

#endif
