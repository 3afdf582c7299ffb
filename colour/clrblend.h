/*
 * clrblend.h - blend steps and dithered pattern brushes.
 *
 * Blend steps turn a blend description (two or more colours, a blend kind,
 * an optional midpoint) into a run of colours: COLORREF words or ColorSpec
 * records, each run in one HeapBlock that the caller receives unlocked and
 * frees.  Pattern brushes paint a colour on a palette display as an 8 x 8
 * ordered dither of the logical palette's colour cube and grey ramp.
 */
#ifndef COLOUR_CLRBLEND_H
#define COLOUR_CLRBLEND_H

#include <windows.h>

#include <stdint.h>

#include "clrcontext.h"
#include "clrmain.h"
#include "controls/utils.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    BLEND_DIRECT = 0,
    BLEND_HUE_DECREASING = 1,
    BLEND_HUE_INCREASING = 2,
    BLEND_CUSTOM = 3
};

enum { BLEND_MAX_STOPS = 101, BLEND_MIN_STOPS = 2 };

typedef struct BlendStop {
    ColorSpec color;
    uint16_t position;   /* percent of the run, 0-100 (custom blends) */
    uint16_t spare;
} BlendStop;

typedef struct BlendSpec {
    int16_t steps;        /* colours wanted; 0: the caller's count */
    int16_t kind;         /* BLEND_DIRECT ... BLEND_CUSTOM */
    int16_t midpointOn;   /* 1: `midpoint` applies, else the midpoint is 50 */
    int16_t midpoint;     /* percent of the run at which the halfway colour falls */
    int16_t stopCount;    /* stops in use; the first is the start, the last the end colour */
    BlendStop stops[BLEND_MAX_STOPS];
} BlendSpec;

/* The PALETTERGB flag blends add to their words when palette colours are asked for. */
#define BLEND_PALETTE_FLAG 0x02000000u

/* The number of colours a blend makes: the spec's steps when non-zero, else `count`. */
int BlendStepCount(const BlendSpec* spec, int count);

/* `steps` COLORREF words in a new block (BlendFill).  1, or 0 with *block
   null when fewer than one step is asked for or the block cannot be had. */
int BlendMakeColors(int paletteFlag, const BlendSpec* spec, int count, HeapBlock** block);
/* Fills `out` (room for BlendStepCount words) by the spec's kind.  The
   custom blend works in `work` when it is large enough, else in a block of
   its own.  1, or 0 for fewer than one step or no work memory. */
int BlendFill(int paletteFlag, const BlendSpec* spec, int count, COLORREF* out, HeapBlock* work);
/* The direct (RGB) blend of `count` colours from start to end. */
void BlendDirect(int paletteFlag, const ColorSpec* start, const ColorSpec* end, int count, int midpointOn,
                 int midpoint, COLORREF* out);
/* The blend through hue (kind 1 decreasing, 2 increasing), saturation and brightness. */
void BlendHue(int paletteFlag, const ColorSpec* start, const ColorSpec* end, int count, int midpointOn,
              int midpoint, int kind, COLORREF* out);
/* Bytes of the custom blend's work block for `steps` colours. */
uint32_t BlendWorkBytes(int steps);

/* `steps` ColorSpec records in one model (the first stop's; the last stop's
   when the first is GRAY255; RGB255 for PANTONE and Hexachrome inks), made
   from BlendMakeColors.  Its result. */
int BlendColorSpecs(int paletteFlag, const BlendSpec* spec, int count, HeapBlock** block);
/* `steps` CMYK-percent records from the first to the last stop, each
   component stepped linearly (truncating toward zero); the midpoint is not
   used.  1, or 0 with *block null. */
int BlendCmyk(const BlendSpec* spec, int count, HeapBlock** block);

/* ---- pattern brushes ---- */
enum { BRUSH_MODE_DEFAULT = 0, BRUSH_MODE_NONE = 1, BRUSH_MODE_PALETTE = 2 };

/* The 8 x 8 ordered-dither thresholds, first row first. */
extern const uint8_t kBrushDitherMatrix[8][8];

/* The 64 palette indices of the dither of `colour` (a COLORREF without
   flags) on a palette of `paletteEntries` entries laid out as a colour cube
   followed by a grey ramp.  1 when the colour is dithered; 0 when it gets a
   solid brush (palette too small, every channel 0 or 255, a grey without a
   grey ramp); `table` is then left alone. */
int ColorBrushDitherTable(int paletteEntries, COLORREF colour, uint16_t table[64]);
/* A brush for `colour` on `dc`: null for BRUSH_MODE_NONE; BRUSH_MODE_PALETTE
   asks for a palette-relative colour and never dithers. */
HBRUSH ColorBrushCreate(const ColourContext* context, HDC dc, const ColorSpec* colour, int mode);

#ifdef __cplusplus
}
#endif

#endif
