/*
 * fillstyle.h - how the inside of a shape is painted.
 */
#ifndef GFX_CORE_FILLSTYLE_H
#define GFX_CORE_FILLSTYLE_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* FillType */
enum {
    FILL_HOLLOW = 1,
    FILL_UNIFORM = 2,
    FILL_LINEAR = 3,
    FILL_RADIAL = 4,
    FILL_RECT_FITTED = 5,
    FILL_RECT_SIMILAR = 6,
    FILL_CONICAL = 7,
    FILL_TEXTURE = 8,
    FILL_CALLBACK = 9
};

#define FILL_MAX_STOPS 256

/* Fill callback: returns an image to tile over the area (the renderer frees
   it), the target itself when it has drawn the area, or null to fail. */
typedef GfxImage* (*FillCallback)(int callbackData, GfxContext* gc, GfxImage* target, int width,
                                  int height);

struct FillStyle {
    uint32_t type;            /* FillType */
    int32_t steps;
    uint32_t edgePad;
    int32_t centreX, centreY; /* -100 .. 100 */
    uint32_t angle;
    uint32_t midpoint;        /* 0 .. 100 */
    ColorSpec fromColor, toColor;
    GfxImage* texture;        /* not owned */
    uint32_t fillRule;        /* 1 non-zero winding, else even-odd */
    uint32_t stopCount;
    ColorSpec stops[FILL_MAX_STOPS];
    uint32_t stopPositions[FILL_MAX_STOPS];
    int32_t callbackData;
    FillCallback callback;
};

GFX_LAYOUT32(sizeof(FillStyle) == 4168, "FillStyle 32-bit layout");

FillStyle* FillStyleCreate(uint32_t type, int steps, uint32_t stopCount, const ColorSpec* stops,
                           const uint32_t* positions, const ColorSpec* fromColor,
                           const ColorSpec* toColor, uint32_t angle, int centreX, int centreY,
                           uint32_t edgePad, GfxImage* texture, FillCallback callback,
                           uint32_t fillRule);
int FillStyleSet(FillStyle* style, uint32_t type, int steps, uint32_t stopCount,
                 const ColorSpec* stops, const uint32_t* positions, const ColorSpec* fromColor,
                 const ColorSpec* toColor, uint32_t angle, int centreX, int centreY,
                 uint32_t edgePad, GfxImage* texture, FillCallback callback, uint32_t fillRule);
int FillStyleFree(FillStyle* style);
void FillStyleSetStop(ColorSpec* old, FillStyle* style, const ColorSpec* colour, uint32_t index);
void FillStyleGetStop(ColorSpec* out, const FillStyle* style, uint32_t index);
int FillStyleSetMidpoint(FillStyle* style, int midpoint);

#ifdef __cplusplus
}
#endif

#endif
