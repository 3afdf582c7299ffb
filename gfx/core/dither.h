/*
 * dither.h - dither tables and the error buffer of the dithering row
 * converters (rowreduce.h).
 *
 * A DitherTable holds what a row converter needs beyond the pixels for one
 * dither kind and one kind of target: a reference to one of the three
 * static threshold patterns, an 8 x 8 x 256 table of quantised levels, the
 * index tables of the uniform palette, or the second-choice entries of an
 * arbitrary palette.  It is one allocation, the two fields followed by the
 * table area, built completely by DitherTableCreate and read-only after.
 */
#ifndef GFX_CORE_DITHER_H
#define GFX_CORE_DITHER_H

#include <stddef.h>
#include <stdint.h>

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* DitherKind: the kind of a table, of a display and of GfxContext.ditherMode
   (the same numbers as the DITHER_* codes of convert.h). */
enum {
    DITHER_KIND_NEAREST = 1,     /* nearest colour (palette targets)                 */
    DITHER_KIND_DIFFUSION = 2,   /* Floyd-Steinberg error diffusion                  */
    DITHER_KIND_BAYER = 3,       /* ordered, 8 x 8 Bayer matrix                      */
    DITHER_KIND_CLUSTER4 = 4,    /* ordered, clustered 4 x 4 dots (one-bit only)     */
    DITHER_KIND_CLUSTER8 = 5,    /* ordered, clustered 8 x 8 dots (one-bit only)     */
    DITHER_KIND_STANDARD16 = 6   /* ordered to the sixteen colours; Bayer on one bit */
};

/* DitherVariant: the kind of target a table is made for. */
enum {
    DITHER_VARIANT_BITS = 0,     /* one-bit targets                          */
    DITHER_VARIANT_PALETTE = 1,  /* palette targets of 4 or 8 bits           */
    DITHER_VARIANT_DIRECT = 2    /* 5 bits per channel (15- and 16-bit screens) */
};

/* Sizes of the table areas. */
#define DITHER_CUBE_INDEX_BYTES 1024   /* CubeIndexTable: red, green, blue parts, grey entry */
#define DITHER_ORDERED_BYTES 16384     /* Ordered6Table, Ordered32Table: 8 x 8 x 256          */
#define DITHER_NEIGHBOUR_BYTES 256     /* NeighbourTable                                     */

typedef struct DitherPattern {
    int32_t size;          /* side of the square pattern: 8 or 16 */
    int32_t levels;        /* scale of the cells: 63, 16 or 64     */
    const uint8_t* cells;  /* size x size, row by row              */
} DitherPattern;

typedef struct DitherTable {
    int32_t kind;   /* DitherKind 1-6 */
    void* data;     /* the table area, directly behind these fields */
} DitherTable;

GFX_LAYOUT32(sizeof(DitherTable) == 8, "DitherTable 32-bit layout");
GFX_LAYOUT32(sizeof(DitherPattern) == 12, "DitherPattern 32-bit layout");

/* The three static patterns (never freed). */
extern const DitherPattern BayerPattern;
extern const DitherPattern ClusterPattern4;
extern const DitherPattern ClusterPattern8;
/* The 8 x 8 Bayer matrix, 0-63, row by row. */
extern const uint8_t BayerMatrix[64];

/* Makes the table of `kind` for targets of `variant`, `palette` being the
   target's palette (NULL where the table needs none).  NULL for a kind
   outside 1-6, a combination that has no table, or no memory. */
DitherTable* DitherTableCreate(int kind, GfxPalette* palette, int variant);
/* 0 for NULL, else 1. */
int DitherTableFree(DitherTable* table);
/* The kind; 0 for NULL. */
int DitherTableGetKind(const DitherTable* table);

/* 3 x width + 12 zeroed int16 values (QHeapFree frees them); NULL when the
   width is negative or there is no memory. */
int16_t* ErrorBufferCreate(int width);

/* The table's area when it holds at least `bytes` bytes, else NULL (also
   for a NULL table).  Converters check the table they read with it. */
const void* DitherTableArea(const DitherTable* table, size_t bytes);
/* The pattern a table of kind 3-6 made for one-bit targets refers to; NULL
   for any other table. */
const DitherPattern* DitherTablePattern(const DitherTable* table);

/* Entries of the 8 x 8 x 256 tables and the cube index table. */
static inline size_t DitherOrderedOffset(int row, int column, int value)
{
    return ((size_t)(row * 8 + column) << 8) + (size_t)value;
}

enum {
    CUBE_PART_RED = 0,     /* (v / 43) x 36 */
    CUBE_PART_GREEN = 256, /* (v / 43) x 6  */
    CUBE_PART_BLUE = 512,  /* v / 43        */
    CUBE_GREY_ENTRY = 768  /* nearest grey entry of the palette */
};

#ifdef __cplusplus
}
#endif

#endif
