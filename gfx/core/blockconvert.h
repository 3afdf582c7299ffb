/*
 * blockconvert.h - the pixel work of ConvertArea (convert.h): block
 * converters between pixel types, the palette dispatchers, the whole-area
 * error-diffusion converters, and the tile walk that hands each block to
 * BlockConvert.
 *
 * A block is the part of one destination tile and one source tile that
 * correspond.  The block converters below work on its rows through
 * pointers and row bytes (BlockRows), from the block's bottom row upwards.
 * Every converter answers 1 on success and 0 on failure or when the
 * context's progress callback asks to stop (the rows already converted
 * stay converted); a NULL context reports nothing.
 *
 * Progress: the per-row converters and the area converters report over
 * their rows as the row converters to reduced formats do (rowreduce.h);
 * the colour-managed converters convert the whole block in one call and
 * then make a single report (1 of 1).
 *
 * Palette sources read their entries through tables of 256 entries made
 * once per block: an index at or past the palette's count stands for
 * black (its grey is 0, its bit clear, its CMYK that of black, its nearest
 * destination entry the one nearest black).
 */
#ifndef GFX_CORE_BLOCKCONVERT_H
#define GFX_CORE_BLOCKCONVERT_H

#include <stdint.h>

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The rows of one block.  A phase is where the first pixel of a row sits
   in its byte: the bit offset 0-7 of a 1-bit row, the nibble (0 high,
   1 low) of a 4-bit row, 0 for whole-byte layouts. */
typedef struct BlockRows {
    GfxContext* gc;          /* progress; NULL for none */
    uint8_t* dst;            /* the byte holding the block's first destination pixel */
    int32_t dstRowBytes;
    int32_t dstPhase;
    const uint8_t* src;      /* the byte holding the block's first source pixel */
    int32_t srcRowBytes;
    int32_t srcPhase;
    int32_t width, height;
} BlockRows;

/* ---- index-map converters (per row) --------------------------------------
 * 1-bit destinations keep the bits around the block's run in its first and
 * last byte, 4-bit destinations the other nibble of a shared byte. */
int BlockBitsToBgr(const BlockRows* b, const uint8_t clear[3], const uint8_t set[3]);
int BlockBitsToCmyk(const BlockRows* b, const uint8_t clear[4], const uint8_t set[4]);
/* (0, 0) clears the run, (1, 1) sets it, (1, 0) inverts, (0, 1) copies. */
int BlockBitsToBitsMapped(const BlockRows* b, int bitForClear, int bitForSet);
int BlockBitsToIndex4(const BlockRows* b, int clear, int set);
int BlockBitsToIndex8(const BlockRows* b, int clear, int set);
/* A non-zero map entry sets the bit. */
int BlockIndex4ToBits(const BlockRows* b, const uint8_t map[16]);
/* Remap tables as Index4RemapBuild makes them (rowconvert.h). */
int BlockIndex4ToIndex4(const BlockRows* b, const uint8_t low[16], const uint8_t high[16]);
int BlockIndex4ToIndex8(const BlockRows* b, const uint8_t map[16]);
int BlockIndex8ToBits(const BlockRows* b, const uint8_t map[256]);
int BlockIndex8ToIndex4(const BlockRows* b, const uint8_t map[256]);
int BlockIndex8ToIndex8(const BlockRows* b, const uint8_t map[256]);

/* ---- nearest colours (per row) ------------------------------------------- */
/* Colour to a two-entry palette: a set bit where entry one is strictly
   nearer (squared distance) than entry zero. */
int BlockBgrToBitsNearest(const BlockRows* b, const GfxPalette* palette);
int BlockIndex8ToBgr(const BlockRows* b, const GfxPalette* palette);
int BlockIndex4ToBgr(const BlockRows* b, const GfxPalette* palette);
/* Colour to the 236-colour uniform palette (UniformPaletteIndex). */
int BlockBgrToCube(const BlockRows* b);
/* Colour through the palette's inverse colour map, which must be attached. */
int BlockBgrToIndex8Mapped(const BlockRows* b, GfxPalette* palette);
int BlockBgrToIndex4Mapped(const BlockRows* b, GfxPalette* palette);
/* Colour to the sixteen standard colours, nearest of sixteen. */
int BlockBgrToStd4(const BlockRows* b);
/* Dither mode 1 to a palette of `depth` bits (1, 4 or 8; 0 for others). */
int BlockBgrToIndexNearest(const BlockRows* b, GfxPalette* palette, int depth);
int BlockGreyToIndexNearest(const BlockRows* b, GfxPalette* palette, int depth);

/* ---- palette sources of any depth (1, 4 or 8 bits) ----------------------- */
int BlockIndexToBgr(const BlockRows* b, const GfxPalette* palette, int depth);
int BlockIndexToGrey(const BlockRows* b, const GfxPalette* palette, int depth);
int BlockIndexToCmyk(const BlockRows* b, const GfxPalette* palette, int depth);

/* ---- colour-managed converters (whole block, one report) ----------------- */
int BlockCmykToBgr(const BlockRows* b);
int BlockCmykToGrey(const BlockRows* b);
int BlockMonoToCmyk(const BlockRows* b);
int BlockGreyToCmyk(const BlockRows* b);
int BlockBgrToCmyk(const BlockRows* b);
int BlockLabToBgr(const BlockRows* b);
int BlockLabToGrey(const BlockRows* b);
int BlockLabToCmyk(const BlockRows* b);
int BlockBgrToLab(const BlockRows* b);
int BlockGreyToLab(const BlockRows* b);
int BlockCmykToLab(const BlockRows* b);

/* ---- whole-area error diffusion --------------------------------------------
 * The w x h area at (sx, sy) of src into dst at (x, y), walking the tiles
 * of both images band by band; the area is first clipped to both images.
 * To 1 bit: Floyd-Steinberg left to right from the bottom row up.  To an
 * 8-bit palette: serpentine through the palette's inverse colour map,
 * which is attached to the palette when it has none and stays with it. */
int AreaBgrToBitsDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy);
int AreaIndexToBitsDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx,
                            int sy);
int AreaGreyToBitsDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy);
int AreaBgrToIndexDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy);
int AreaIndexToIndexDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx,
                             int sy);
int AreaGreyToIndexDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx,
                            int sy);

/* ---- blocks of tiles ---------------------------------------------------------
 * (dx, dy) and (sx, sy) are relative to each tile's first column and
 * bottom row.  The dither mode is the context's (mode 1 without one). */
int BlockConvert(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                 ImageTile* srcTile, int sx, int sy, int w, int h);
/* The palette dispatchers of BlockConvert; *handled is set when the
   dispatcher took the block (its result is then BlockConvert's). */
int BlockIndexToBits(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                     ImageTile* srcTile, int sx, int sy, int w, int h, int* handled);
int BlockIndexToIndex(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                      ImageTile* srcTile, int sx, int sy, int w, int h, int* handled);
int BlockBgrToIndex(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                    ImageTile* srcTile, int sx, int sy, int w, int h, int* handled);
int BlockGreyToIndex(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                     ImageTile* srcTile, int sx, int sy, int w, int h, int* handled);

/* ConvertArea's two ways for pairs that are not direct: the whole-area
   converter of an error-diffused pair (0 when the pair has none), and the
   walk over the destination's tiles and, inside each, the source's tiles
   (each in a progress span of one step per tile), block by block. */
int ConvertAreaDiffused(GfxContext* gc, GfxImage* dst, int x, int y, GfxImage* src, int sx, int sy, int w, int h);
int ConvertAreaByBlocks(GfxContext* gc, GfxImage* dst, int x, int y, GfxImage* src, int sx, int sy, int w, int h);

#ifdef __cplusplus
}
#endif

#endif
