/*
 * image.h - the engine's image record and its pixel storage.
 *
 * Rows are stored bottom-up: row 0 is the bottom row and comes first in
 * memory.  A strip image (storage kinds 2, 3, 5) has one tile over the whole
 * image; pixel (x, y) lies at tile data + y x tile row bytes + (x x bpp) / 8.
 */
#ifndef GFX_CORE_IMAGE_H
#define GFX_CORE_IMAGE_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ImageType */
enum {
    IMAGE_RGB = 1,       /* blue, green, red                        */
    IMAGE_CMYK = 3,      /* cyan, magenta, yellow, black            */
    IMAGE_GREY = 5,
    IMAGE_BITS = 6,      /* 1 bit, msb first, 1 = white             */
    IMAGE_PAL8 = 8,      /* creation shorthand: type 10, 8 bits     */
    IMAGE_PAL4 = 9,      /* creation shorthand: type 10, 4 bits     */
    IMAGE_PALETTE = 10,  /* 1, 4 or 8-bit palette indices           */
    IMAGE_LAB = 11,      /* L*, a*, b*                              */
    IMAGE_MASK = 99      /* 8-bit mask, handled like grey           */
};

/* StorageKind */
enum {
    STORAGE_TILED = 1,        /* tiles of the tile cache                */
    STORAGE_STRIP = 2,        /* one strip owned by the image           */
    STORAGE_CALLER = 3,       /* the caller's buffer, or no pixels      */
    STORAGE_ALIAS_TILED = 4,  /* alias sharing a tiled image's grid     */
    STORAGE_ALIAS_STRIP = 5   /* alias sharing a strip image's storage  */
};

/* storageFlags of ImageAlloc */
enum { STORAGE_ALLOW_TILES = 1, STORAGE_WANT_STRIP = 2 };

#define IMAGE_PALETTE_BORROWED 0x1   /* flags bit 0 */
#define IMAGE_STRIP_COUNTED 0x2      /* flags bit 1: the strip counts against the tile cache's budget */

/* Produces the pixels of a generated tile (tile cache): fills the block at
   pixels for the tile whose bottom-left pixel is (left, bottom) and answers
   nonzero, or writes one ColorSpec at the start of the block and sets
   *solid when the tile is one colour; 0 on failure.  An image allocated with
   a generator gets it back as generatorData. */
typedef int (*TileGenerator)(uint8_t* pixels, int left, int bottom, int* solid, uintptr_t generatorData);

struct ImageTile {
    void* cacheRecord;   /* null for a strip tile */
    uint8_t* data;       /* first byte of the tile's bottom row */
    GfxRect bounds;
    int32_t lockCount;
    int32_t rowBytes;
    int32_t type;
};

struct GfxImage {
    int32_t type;
    int32_t width, height;
    int32_t planes;
    int32_t bitsPerPixel;
    int32_t rowBytes;
    int32_t byteSize;
    int32_t xResolution, yResolution;
    GfxPalette* palette;
    int32_t tilesAcross, tilesDown;
    int32_t tileWidth, tileHeight;
    ImageTile** tileRows;
    GfxRect bounds;
    GfxImage* maskImage;
    GfxRect maskRect;
    RunMask* runMask;
    GfxRect runMaskRect;
    int32_t flags;
    int32_t storageKind;
};

GFX_LAYOUT32(sizeof(ImageTile) == 36, "ImageTile 32-bit layout");
GFX_LAYOUT32(sizeof(GfxImage) == 124, "GfxImage 32-bit layout");

/* Bits per pixel of a type (0 for types without a fixed depth). */
int ImageTypeBits(int type);
/* Row bytes ((width x bits + 7) / 8 + 3) rounded down to a multiple of 4, in
   64 bits; -1 for a negative width or bits. */
int64_t ImageRowBytesFor(int64_t width, int bits);

/* Creation and release */
GfxImage* ImageCreate(int type, int width, int height, int xRes, int yRes, void* pixels);
GfxImage* ImageCreatePaletted(GfxPalette* palette, int width, int height, int bits, int planes,
                              int xRes, int yRes, void* pixels);
GfxImage* ImageAlloc(int type, int width, int height, int xRes, int yRes, int storageFlags,
                     const ColorSpec* fill, TileGenerator tileGenerator);
GfxImage* ImageAllocPaletted(GfxPalette* palette, int width, int height, int bits, int planes,
                             int xRes, int yRes, int storageFlags, const ColorSpec* fill,
                             TileGenerator tileGenerator);
int ImageFree(GfxImage* image);
GfxImage* ImageCreateLike(const GfxImage* image, int width, int height);
GfxImage* ImageAllocLike(const GfxImage* image, int width, int height);
int ImageFreeLike(GfxImage* image);
GfxImage* ImageAlias(const GfxImage* image);
GfxImage* ImageDuplicate(const GfxImage* image);

/* Accessors */
void ImageSetMask(GfxImage** previous, GfxRect* previousRect, GfxImage* image, GfxImage* mask,
                  const GfxRect* rect);
GfxImage* ImageGetMask(const GfxImage* image);
RunMask* ImageSetRunMask(GfxImage* image, RunMask* runMask);
RunMask* ImageGetRunMask(const GfxImage* image);
uint8_t* ImagePixelAddress(const GfxImage* image, int x, int y);
int ImageSetRowBytes(GfxImage* image, int rowBytes);

/* Storage */
int AllocImagePixels(GfxImage* image, int storageFlags, const ColorSpec* colour,
                     TileGenerator tileGenerator);
int ImageAttachPixels(GfxImage* image, void* pixels);
int ImageFreePixels(GfxImage* image);
int ImageCopyPixels(GfxImage* copy, const GfxImage* source);

/* Fills */
int ImageFillColor(GfxImage* image, const ColorSpec* colour);
int ImageFillValue(GfxImage* image, int v);
int ImageFillGrey(GfxImage* image, int v);

#ifdef __cplusplus
}
#endif

#endif
