/*
 * display.h - the display object: the screen the engine shows images on.
 *
 * A GfxDisplay holds what the system reports of the screen (size,
 * resolution, depth, colours), the palette the engine dithers to on palette
 * screens and the dither table of the current dither kind, the background
 * painted around a drawn view, the colour-management settings displayed rows
 * are corrected through, and two switches that make the engine scale images
 * itself instead of leaving it to the system's bitmap stretching.
 *
 * The record is portable: the screen facts come through a capability reader
 * (the system's, or one a test installs), and the system palette is carried
 * as the opaque handle the system's headers declare.
 */
#ifndef GFX_DISPLAY_DISPLAY_H
#define GFX_DISPLAY_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "gfx/core/gfxtypes.h"

/* The system's handles, declared as its own headers declare them. */
struct HDC__;
typedef struct HDC__* HDC;
struct HPALETTE__;
typedef struct HPALETTE__* HPALETTE;

#ifdef __cplusplus
extern "C" {
#endif

struct CmsSettings;
typedef struct DitherTable DitherTable;

typedef struct GfxDisplay {
    int32_t width;          /* HORZRES                                          */
    int32_t height;         /* VERTRES                                          */
    int32_t dpiX;           /* LOGPIXELSX                                       */
    int32_t dpiY;           /* LOGPIXELSY                                       */
    int32_t bitsPerPixel;   /* BITSPIXEL                                        */
    int32_t planes;         /* PLANES                                           */
    int32_t depth;          /* planes x bitsPerPixel: what the display path reads */
    int32_t colours;        /* screen colours                                   */
    GfxPalette* palette;    /* the palette dithered to (owned)                  */
    HPALETTE systemPalette; /* selected into the target while drawing (not owned) */
    int32_t cpuStretch;     /* the engine enlarges images itself                */
    int32_t cpuShrink;      /* the engine reduces images itself                 */
    struct CmsSettings* cms;/* rows are corrected through these (not owned)     */
    uint8_t background[3];  /* blue, green, red                                 */
    DitherTable* dither;    /* table of the current dither kind (owned)         */
} GfxDisplay;

/* Other modules copy into the record by these places. */
GFX_LAYOUT32(sizeof(GfxDisplay) == 60, "GfxDisplay 32-bit layout");
GFX_LAYOUT32(offsetof(GfxDisplay, palette) == 32 && offsetof(GfxDisplay, systemPalette) == 36 &&
                 offsetof(GfxDisplay, cpuStretch) == 40 && offsetof(GfxDisplay, cms) == 48 &&
                 offsetof(GfxDisplay, background) == 52 && offsetof(GfxDisplay, dither) == 56,
             "GfxDisplay field places");

/* RASTERCAPS bit of a device with a palette. */
#define DISPLAY_RC_PALETTE 0x100

/* What the system reports of the screen. */
typedef struct DisplayCaps {
    int32_t horzRes, vertRes;
    int32_t logPixelsX, logPixelsY;
    int32_t bitsPixel, planes;
    int32_t rasterCaps;
    int32_t sizePalette;
    uint8_t buttonFace[3];  /* the system colour of button faces: blue, green, red */
} DisplayCaps;

/* Fills `out`; 0 when no device context for the screen can be made. */
typedef int (*DisplayCapsReader)(DisplayCaps* out);

/* The system's reader: the device "DISPLAY" (0 where there is none). */
int DisplayReadSystemCaps(DisplayCaps* out);
/* Installs the reader DisplayCreate uses (NULL: the system's); returns the
   one it replaces. */
DisplayCapsReader DisplaySetCapsReader(DisplayCapsReader reader);

GfxDisplay* DisplayCreate(void);
int DisplayFree(GfxDisplay* d);
int DisplaySetDitherKind(GfxDisplay* d, int kind);
int DisplayGetDitherKind(const GfxDisplay* d);
void DisplaySetBackground(GfxDisplay* d, const ColorSpec* colour);
void DisplayGetBackground(const GfxDisplay* d, ColorSpec* out);
GfxDisplay* DisplaySetCpuStretch(GfxDisplay* d, int flag);
GfxDisplay* DisplaySetCpuShrink(GfxDisplay* d, int flag);
int DisplayGetCpuStretch(const GfxDisplay* d);
int DisplayGetCpuShrink(const GfxDisplay* d);

/* Steps of DisplayCreate and DisplayFree. */
int DisplayReadCaps(GfxDisplay* d);      /* the first eight fields; 0 without a device */
int DisplayMakePalette(GfxDisplay* d);   /* the palette for `depth`, the previous one freed */
void DisplayFreePalette(GfxDisplay* d);

/* The fields the colour library and the host bridge set directly, for
   callers that keep the record opaque.  DisplaySetPalette hands the palette
   to the display, which frees it; the caller frees the one it replaces. */
GfxPalette* DisplayGetPalette(const GfxDisplay* d);
void DisplaySetPalette(GfxDisplay* d, GfxPalette* palette);
HPALETTE DisplayGetSystemPalette(const GfxDisplay* d);
void DisplaySetSystemPalette(GfxDisplay* d, HPALETTE palette);
struct CmsSettings* DisplayGetCms(const GfxDisplay* d);
void DisplaySetCms(GfxDisplay* d, struct CmsSettings* cms);

#ifdef __cplusplus
}
#endif

#endif
