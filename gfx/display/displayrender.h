/*
 * displayrender.h - the display renderer: one chunk of a view into pixels on
 * the screen.
 *
 * A renderer is made once per drawing call for one image and one display.
 * It owns a few chunk-sized temporary images, the bitmap header handed to the
 * screen and, where the screen needs one, a row converter with its error
 * buffer, and offers one chunk routine that the chunk walk calls for every
 * cell of the plan.  It decides who scales (the screen's bitmap stretching or
 * the engine's MergeImage), how CMYK and L*a*b* rows become RGB, how RGB rows
 * are corrected for the monitor, and which converter dithers to the screen's
 * palette or colour depth.
 *
 * Portable: the last step of a chunk hands the bitmap to the walk's blit
 * routine (the system's StretchDIBits in a window).
 */
#ifndef GFX_DISPLAY_DISPLAYRENDER_H
#define GFX_DISPLAY_DISPLAYRENDER_H

#include <stdint.h>

#include "display.h"
#include "gfx/core/rowreduce.h"
#include "view.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A device-independent bitmap's header and colour table, laid out as the
   system's BITMAPINFO. */
typedef struct DisplayBitmapHeader {
    uint32_t size;           /* 40 */
    int32_t width, height;   /* positive height: bottom-up rows */
    uint16_t planes;         /* 1 */
    uint16_t bitCount;
    uint32_t compression;    /* 0: BI_RGB */
    uint32_t sizeImage;
    int32_t xPelsPerMeter, yPelsPerMeter;
    uint32_t coloursUsed, coloursImportant;
} DisplayBitmapHeader;

typedef struct DisplayRgbQuad {
    uint8_t blue, green, red, reserved;
} DisplayRgbQuad;

typedef struct DisplayBitmapInfo {
    DisplayBitmapHeader header;
    DisplayRgbQuad colours[1];   /* coloursUsed entries (at least 1) follow the header */
} DisplayBitmapInfo;

#ifdef __cplusplus
static_assert(sizeof(DisplayBitmapHeader) == 40, "the system's bitmap header is 40 bytes");
static_assert(sizeof(DisplayRgbQuad) == 4, "colour table entries are 4 bytes");
#endif

typedef struct DisplayRenderer DisplayRenderer;
typedef int (*DisplayChunkRoutine)(GfxContext* gc, DisplayRenderer* r, const ViewPlan* plan, const ViewChunk* chunk);

struct DisplayRenderer {
    GfxDisplay* display;          /* not owned */
    GfxImage* unpacked;           /* 4-bit palette sources unpacked to 8 bits (image chunk size) */
    GfxImage* work;               /* first temporary image, of the source's kind */
    GfxImage* converted;          /* over work's pixels: RGB for CMYK and L*a*b* sources */
    GfxImage* output;             /* what is handed to the screen */
    int32_t clearErrors;          /* the converter diffuses errors: zeroed before every chunk */
    int16_t* errors;
    int32_t errorsSize;           /* bytes: (output width x 3 + 12) x 2 */
    DitherRowConverter converter; /* NULL: the screen reduces colours itself */
    DisplayChunkRoutine drawChunk;
    DisplayBitmapInfo* header;
    DisplayBlitFn blit;           /* set by the chunk walk */
};

DisplayRenderer* DisplayRendererCreate(GfxDisplay* d, const ViewPlan* plan, GfxImage* source);
void DisplayRendererFree(DisplayRenderer* r);
int DisplayRendererSetupBitmap(DisplayRenderer* r, const ViewPlan* plan, GfxImage* source);
int DisplayRendererSetupPalette(DisplayRenderer* r, const ViewPlan* plan, GfxImage* source);
int DisplayRendererSetupDeep(DisplayRenderer* r, const ViewPlan* plan, GfxImage* source);
/* The converter for rows of image type t (the source's palette given) on the
   renderer's display; sets clearErrors for the diffusing ones.  NULL when the
   screen reduces colours itself. */
DitherRowConverter DisplayRendererChooseConverter(DisplayRenderer* r, int t, const GfxPalette* sourcePalette);

/* Chunk routines. */
int DrawChunkGdiStretch(GfxContext* gc, DisplayRenderer* r, const ViewPlan* plan, const ViewChunk* chunk);
int DrawChunkShrink(GfxContext* gc, DisplayRenderer* r, const ViewPlan* plan, const ViewChunk* chunk);
int DrawChunkStretch(GfxContext* gc, DisplayRenderer* r, const ViewPlan* plan, const ViewChunk* chunk);
int DrawChunkPaletteScreen(GfxContext* gc, DisplayRenderer* r, const ViewPlan* plan, const ViewChunk* chunk);
int DrawChunkBitmap(GfxContext* gc, DisplayRenderer* r, const ViewPlan* plan, const ViewChunk* chunk);

/* Header and colour table for an image of type 1, 5, 99, 6 or 10 (NULL for
   other types or no memory); free with QHeapFree. */
DisplayBitmapInfo* BitmapInfoCreate(const GfxDisplay* d, const GfxImage* image);

/* Temporary images. */
GfxImage* ImageCreateChunkLike(const GfxImage* source, int w, int h);
/* One byte per pixel of the 4-bit source rectangle into the 8-bit
   destination rectangle (clipped to both images); 0 when a tile cannot be
   read. */
int ImageUnpackNibbles(GfxImage* dest, const GfxRect* destRect, GfxImage* source, const GfxRect* sourceRect);

/* Display corrections of packed rows (3-byte pixels in rows padded to a
   multiple of 4 bytes; CMYK 4 bytes a pixel).  Without colour-management
   settings RGB rows are left alone and CMYK and L*a*b* rows take the plain
   conversions to RGB. */
int DisplayCorrectRgbRows(const GfxDisplay* d, int width, int height, uint8_t* rows);
int DisplayCorrectCmykRows(const GfxDisplay* d, int width, int height, uint8_t* dst, const uint8_t* src, int plain);
int DisplayCorrectLabRows(const GfxDisplay* d, int width, int height, uint8_t* dst, const uint8_t* src, int plain);
/* The RGBQUAD table corrected as one row; 0 (table unchanged) when the row
   cannot be allocated. */
int DisplayCorrectColours(const GfxDisplay* d, int count, DisplayRgbQuad* table);

#ifdef __cplusplus
}
#endif

#endif
