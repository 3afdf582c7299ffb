/*
 * rowreduce.h - row converters to reduced formats: rows of three-byte
 * colour, grey or 8-bit palette pixels dithered to one bit per pixel, the
 * sixteen standard colours (4 or 8 bits), the 236-colour uniform palette,
 * any 8-bit palette, or 5 significant bits per channel for 15- and 16-bit
 * screens.
 *
 * Every converter has the same arguments:
 *   gc          progress source; NULL for none
 *   table       the DitherTable of the kind applied (dither.h)
 *   errors      3 x width + 12 int16 (ErrorBufferCreate), zero when the
 *               first row of an area is converted; read by the error
 *               diffusing converters only
 *   width, height
 *   dst, dstRowBytes, dstPalette
 *   dstBit      offset of the first pixel in its byte: 0-7 for one-bit
 *               targets, 0 or 4 for 4-bit targets, 0 otherwise
 *   src, srcRowBytes, srcPalette (palette sources)
 *   phaseX, phaseY  position of the first pixel in the ordered pattern's
 *               coordinates, so that pieces of one picture line up
 * Row i of the source goes to row i of the destination, each advancing by
 * its row bytes.  The rgb5 and grey5 converters also work in place.
 * Result: 1 when every row was converted; 0 when the progress callback
 * asked to stop (the rows before it stay written), when the converter's own
 * allocation failed, or when a table, palette or buffer it needs is missing.
 *
 * Palette sources read their entries through per-call tables of 256
 * entries: an index at or past the source palette's count reads black.
 */
#ifndef GFX_CORE_ROWREDUCE_H
#define GFX_CORE_ROWREDUCE_H

#include <stdint.h>

#include "dither.h"
#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*DitherRowConverter)(GfxContext* gc, DitherTable* table, int16_t* errors, int32_t width,
                                  int32_t height, uint8_t* dst, int32_t dstRowBytes, GfxPalette* dstPalette,
                                  int32_t dstBit, const uint8_t* src, int32_t srcRowBytes, GfxPalette* srcPalette,
                                  int32_t phaseX, int32_t phaseY);

#define DITHER_ROW_CONVERTER(name)                                                                          \
    int name(GfxContext* gc, DitherTable* table, int16_t* errors, int32_t width, int32_t height, uint8_t* dst, \
             int32_t dstRowBytes, GfxPalette* dstPalette, int32_t dstBit, const uint8_t* src,                 \
             int32_t srcRowBytes, GfxPalette* srcPalette, int32_t phaseX, int32_t phaseY)

/* One bit per pixel, 1 white: error diffusion of the grey; ordered by the
   table's pattern (kinds 3-6 made for one-bit targets). */
DITHER_ROW_CONVERTER(RowBgrToBitsDiffused);
DITHER_ROW_CONVERTER(RowGreyToBitsDiffused);
DITHER_ROW_CONVERTER(RowIndexToBitsDiffused);
DITHER_ROW_CONVERTER(RowBgrToBitsOrdered);
DITHER_ROW_CONVERTER(RowGreyToBitsOrdered);
DITHER_ROW_CONVERTER(RowIndexToBitsOrdered);

/* The sixteen standard colours in 4 bits (first pixel in the high nibble,
   or the low one at dstBit 4) and in 8 bits. */
DITHER_ROW_CONVERTER(RowBgrToStd4Diffused);
DITHER_ROW_CONVERTER(RowGreyToStd4Diffused);
DITHER_ROW_CONVERTER(RowIndexToStd4Diffused);
DITHER_ROW_CONVERTER(RowBgrToStd4Ordered);
DITHER_ROW_CONVERTER(RowGreyToStd4Ordered);
DITHER_ROW_CONVERTER(RowIndexToStd4Ordered);
DITHER_ROW_CONVERTER(RowBgrToStd4Nearest);
DITHER_ROW_CONVERTER(RowGreyToStd4Nearest);
DITHER_ROW_CONVERTER(RowIndexToStd4Nearest);
DITHER_ROW_CONVERTER(RowBgrToStd8Ordered);
DITHER_ROW_CONVERTER(RowGreyToStd8Ordered);
DITHER_ROW_CONVERTER(RowIndexToStd8Ordered);

/* The uniform palette: error diffusion and nearest through the table of
   kind 1 or 2 made for it (CubeIndexTable), ordered through kind 3's. */
DITHER_ROW_CONVERTER(RowBgrToCubeDiffused);
DITHER_ROW_CONVERTER(RowGreyToCubeDiffused);
DITHER_ROW_CONVERTER(RowIndexToCubeDiffused);
DITHER_ROW_CONVERTER(RowBgrToCubeOrdered);
DITHER_ROW_CONVERTER(RowGreyToCubeOrdered);
DITHER_ROW_CONVERTER(RowIndexToCubeOrdered);
DITHER_ROW_CONVERTER(RowBgrToCubeNearest);
DITHER_ROW_CONVERTER(RowGreyToCubeNearest);
DITHER_ROW_CONVERTER(RowIndexToCubeNearest);

/* Any 8-bit palette: serpentine error diffusion through the palette's
   inverse colour map (made when missing); ordered with the second choices
   of kind 3's table. */
DITHER_ROW_CONVERTER(RowBgrToPaletteDiffused);
DITHER_ROW_CONVERTER(RowGreyToPaletteDiffused);
DITHER_ROW_CONVERTER(RowIndexToPaletteDiffused);
DITHER_ROW_CONVERTER(RowBgrToPaletteOrdered);
DITHER_ROW_CONVERTER(RowGreyToPaletteOrdered);

/* Each channel cut to a multiple of 8, the layout kept; in place allowed. */
DITHER_ROW_CONVERTER(RowBgrToRgb5Diffused);
DITHER_ROW_CONVERTER(RowGreyToGrey5Diffused);
DITHER_ROW_CONVERTER(RowBgrToRgb5Ordered);
DITHER_ROW_CONVERTER(RowGreyToGrey5Ordered);

/* The sixteen-colour index of a colour by thresholds, in both nibbles:
   0x88 and threshold 170 when a channel is above 170, else 0 and 85; red
   above the threshold adds 0x11, green 0x22, blue 0x44.  Never index 8. */
uint8_t Std16Index(uint8_t red, uint8_t green, uint8_t blue);

/* Serpentine error diffusion into an 8-bit palette through its inverse
   colour map; even rows left to right, odd rows right to left.  1, or 0
   when progress asked to stop. */
int ErrorDiffusionDither(GfxContext* gc, int width, int height, uint8_t* dst, GfxPalette* dstPalette,
                         int dstRowBytes, const uint8_t* src, int srcRowBytes, int16_t* errors,
                         InverseColorMap* map);
int ErrorDiffusionDitherGrey(GfxContext* gc, int width, int height, uint8_t* dst, GfxPalette* dstPalette,
                             int dstRowBytes, const uint8_t* src, int srcRowBytes, int16_t* errors,
                             InverseColorMap* map);
int ErrorDiffusionDitherIndexed(GfxContext* gc, int width, int height, uint8_t* dst, GfxPalette* dstPalette,
                                int dstRowBytes, const uint8_t* src, GfxPalette* srcPalette, int srcRowBytes,
                                int16_t* errors, InverseColorMap* map);

#ifdef __cplusplus
}
#endif

#endif
