/*
 * gfxtypes.h - the engine's basic records and forward declarations.
 */
#ifndef GFX_CORE_GFXTYPES_H
#define GFX_CORE_GFXTYPES_H

#include <stdint.h>

#include "clrmain.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Inclusive rectangle; y grows upwards (row 0 is an image's bottom row),
   so a valid rectangle has left <= right and top >= bottom. */
typedef struct GfxRect {
    int32_t left, top, right, bottom;
} GfxRect;

typedef struct GfxPoint {
    int32_t x, y;
} GfxPoint;

typedef struct GfxImage GfxImage;
typedef struct ImageTile ImageTile;
typedef struct GfxPalette GfxPalette;
typedef struct InverseColorMap InverseColorMap;
typedef struct GfxContext GfxContext;
typedef struct FillStyle FillStyle;
typedef struct RunMask RunMask;
typedef struct BrushNib BrushNib;   /* brush nibs: drawing module */
typedef struct NibMask NibMask;     /* nib stamping mask holder: drawing module */

/* Compile-time layout checks of the 32-bit records. */
#if defined(__cplusplus)
#define GFX_LAYOUT32(expr, msg) static_assert(sizeof(void*) != 4 || (expr), msg)
#else
#define GFX_LAYOUT32(expr, msg) _Static_assert(sizeof(void*) != 4 || (expr), msg)
#endif

#ifdef __cplusplus
}
#endif

#endif
