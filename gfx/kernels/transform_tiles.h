/*
 * transform_tiles.h - how the transform kernels and drivers reach image
 * tiles: the tile holding a pixel, and the read / write locks and validity
 * test of one tile.
 *
 * The locks go through a small table of routines, the engine's TileLockRead,
 * TileLockWrite, TileUnlock and TileIsValid by default, so that a test can
 * count them.
 */
#ifndef GFX_KERNELS_TRANSFORM_TILES_H
#define GFX_KERNELS_TRANSFORM_TILES_H

#include <stddef.h>
#include <stdint.h>

#include "gfx/core/image.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TransformTileOps {
    int (*lockRead)(ImageTile* tile);   /* non-zero on success */
    int (*lockWrite)(ImageTile* tile);  /* non-zero on success */
    int (*unlock)(ImageTile* tile);     /* non-zero on success */
    int (*isValid)(ImageTile* tile);    /* 1 while the tile's pixels are in memory */
} TransformTileOps;

/* Replaces the lock routines (null restores the defaults).  Not thread-safe:
   set once, before any transform runs. */
void TransformSetTileOps(const TransformTileOps* ops);
extern const TransformTileOps* transformTileOps;

/* The tile holding pixel (x, y): tile column x / tile width and tile row
   y / tile height (shifts for square 128 or 256 tiles); null for a null
   image, a negative coordinate or one past the grid.  No lock is taken. */
static inline ImageTile* TransformTileAt(const GfxImage* image, int32_t x, int32_t y)
{
    if (!image || !image->tileRows || x < 0 || y < 0) return NULL;
    const int32_t tw = image->tileWidth, th = image->tileHeight;
    int32_t col, row;
    if (tw == th && (tw == 128 || tw == 256)) {
        const int shift = tw == 128 ? 7 : 8;
        col = x >> shift;
        row = y >> shift;
    } else {
        if (tw <= 0 || th <= 0) return NULL;
        col = x / tw;
        row = y / th;
    }
    if (col >= image->tilesAcross || row >= image->tilesDown) return NULL;
    return &image->tileRows[row][col];
}

/* Byte of pixel (x, y) inside tile t with the given row stride. */
static inline uint8_t* TransformTilePixel(const ImageTile* t, int32_t stride, int32_t x, int32_t y,
                                          int pixelBytes)
{
    return t->data + (ptrdiff_t)(y - t->bounds.bottom) * stride +
           (ptrdiff_t)(x - t->bounds.left) * pixelBytes;
}

#ifdef __cplusplus
}
#endif

#endif
