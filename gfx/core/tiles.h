/*
 * tiles.h - tile locks, tile walks and rectangle transfer.
 *
 * Every pixel routine reaches pixels through an ImageTile and locks it
 * while it touches them.  A strip image has one tile over the whole image
 * whose locks succeed at once; a tile with a cache record belongs to the
 * tile cache (tilecache.h), which brings its pixels back on a lock and may
 * move them once the tile's last lock is released (its data is then null).
 * Without a cache such a tile cannot be locked.
 *
 * A TileIter serves three walking styles: tile by tile (First / Next /
 * End), band by band (one row of tiles: BandFirst / BandSeek /
 * BandUnlock) and by columns (ColumnsBegin, no locks).  TileIterFinish
 * releases whatever any style still holds.
 */
#ifndef GFX_CORE_TILES_H
#define GFX_CORE_TILES_H

#include "image.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lock function: 1 on success. */
typedef int (*TileLockFn)(ImageTile* tile);

typedef struct TileIter {
    GfxImage* image;
    GfxRect rect;              /* requested rectangle within the image bounds */
    int32_t firstColumn, lastRow, lastColumn, firstRow;
    int32_t column, row;       /* current tile (by tile); current band (band style, -1 before the first) */
    GfxRect part;              /* by tile: tile bounds within rect; by band: rect's sides, band's top and bottom */
    ImageTile* tile;           /* current tile, locked */
    ImageTile* band;           /* first tile of the current band, its tiles locked */
    int32_t bandTiles;         /* tiles per band; column style: tile rows under rect */
    ImageTile** columnRow;     /* column style: current tile-row pointer */
    int32_t columnIndex;       /* column style: current column */
    TileLockFn bandLock;
    TileLockFn tileLock;
} TileIter;

GFX_LAYOUT32(sizeof(TileIter) == 88, "TileIter 32-bit layout");

/* ---- tiles ------------------------------------------------------------- */
int TileLockWrite(ImageTile* tile);
int TileLockRead(ImageTile* tile);
int TileLockReadKeepSolid(ImageTile* tile);
int TileUnlock(ImageTile* tile);
ColorSpec* TileSolidColor(ImageTile* tile);
int TileIsValid(const ImageTile* tile);
int TileSetSolid(ImageTile* tile, const ColorSpec* colour);
int TileShare(ImageTile* target, ImageTile* source);
uint8_t* TilePixelAddress(const GfxImage* image, const ImageTile* tile, int u, int v);
/* The tile holding pixel (x, y); null for a null image, a negative
   coordinate or a tile column or row past the grid.  No lock is taken. */
ImageTile* TileAt(const GfxImage* image, int x, int y);

/* ---- walks ------------------------------------------------------------- */
int TileIterCount(const TileIter* iter);
void TileIterReset(TileIter* iter);
int TileIterFinish(TileIter* iter);

ImageTile* TileIterFirst(TileIter* iter, GfxImage* image, const GfxRect* rect, int readOnly);
ImageTile* TileIterFirstWith(TileIter* iter, GfxImage* image, const GfxRect* rect, TileLockFn lock);
ImageTile* TileIterNext(TileIter* iter);
int TileIterEnd(TileIter* iter);

ImageTile* TileBandFirst(TileIter* iter, GfxImage* image, const GfxRect* rect, int lockNow, int readOnly);
ImageTile* TileBandFirstWith(TileIter* iter, GfxImage* image, const GfxRect* rect, int lockNow,
                             TileLockFn lock);
ImageTile* TileBandSeek(TileIter* iter, int y);
int TileBandUnlock(TileIter* iter);

int TileColumnsBegin(TileIter* iter, GfxImage* image, const GfxRect* rect);

/* ---- rectangle transfer ------------------------------------------------ */
/* Buffer rows are ((w x bits + 7) / 8 + 3) & ~3 bytes apart, bottom row
   first, pixel bits from bit 7 of the first byte. */
int ImageGetRect(GfxImage* image, int x, int y, int w, int h, void* buffer);
int ImagePutRect(GfxImage* image, int x, int y, int w, int h, int rowStep, const void* pixels,
                 uint32_t mergeFlags);

/* ---- row primitives used by the transfers ------------------------------ */
/* count one-bit pixels from bit srcBit of src to bit dstBit of dst (msb
   first); only the bits of the run change in dst. */
void BitRowCopy(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count);
/* count four-bit pixels from nibble srcNibble (0 high, 1 low) of src to
   nibble dstNibble of dst; only the run's nibbles change in dst. */
void NibbleRowCopy(uint8_t* dst, int dstNibble, const uint8_t* src, int srcNibble, int count);

#ifdef __cplusplus
}
#endif

#endif
