/*
 * nib.h - brush nibs: soft-edged stamps made of an 8-bit mask whose values
 * fall from a centre level to an edge level in concentric rings, with the
 * colour they paint in; and the fill of a rectangle through a mask image,
 * which stamping uses.
 *
 * A context owns the nib installed in it (GcSetNib) and the nib mask holder
 * it carries, and frees both with itself: NibRegisterReleasers, called at
 * engine start, tells the context how.
 */
#ifndef GFX_CORE_NIB_H
#define GFX_CORE_NIB_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* BrushNib shape */
enum { NIB_ELLIPSE = 0, NIB_RECTANGLE = 1, NIB_IMAGE = 2 };
/* Fall-off profile of the rings */
enum { NIB_LINEAR = 1, NIB_CURVED = 2, NIB_SQUARED = 3 };

struct BrushNib {
    int16_t size;     /* width of the unrotated nib in pixels */
    uint16_t shape;   /* NIB_ELLIPSE, NIB_RECTANGLE, NIB_IMAGE; others render nothing */
    int16_t aspect;   /* height as a percentage of size */
    int16_t angle;    /* rotation in degrees */
    int16_t hardness; /* percentage: raises the edge level */
    int16_t density;  /* percentage: the level the rings rise to */
    int16_t profile;  /* NIB_LINEAR, NIB_CURVED, NIB_SQUARED */
    ColorSpec color;
    GfxImage* image; /* the 8-bit mask, owned; null when rendering failed */
};

struct NibMask {
    GfxImage* image; /* 8-bit mask, owned together with its run mask */
    int32_t reserved[2];
};

/* A nib: a copy of `image` for NIB_IMAGE with an image, else rendered from
   the numbers (a failed rendering leaves it without an image).  Null only
   when the record cannot be allocated. */
BrushNib* NibCreate(int16_t size, int16_t shape, int16_t aspect, int16_t angle, int16_t hardness, int16_t density,
                    int16_t profile, const ColorSpec* color, GfxImage* image);
/* Frees the nib and its image: the image free's result (0 for a nib
   without an image), 0 for null. */
int NibFree(BrushNib* nib);
/* old (when given) is cleared to model 0, then with a nib and a colour
   receives the nib's colour while the nib takes `color`. */
void NibSetColor(ColorSpec* old, BrushNib* nib, const ColorSpec* color);
void NibGetColor(ColorSpec* out, const BrushNib* nib);
/* Frees the holder, its image and the image's run mask: 1 when both frees
   succeed, 0 for null. */
int NibMaskFree(NibMask* mask);

/* Stamps the context's nib centred on (x, y) (source space) through
   FillRectMasked in the nib's colour.  0 without a context, a nib or a nib
   image. */
int GcStampNib(GfxContext* gc, GfxImage* image, int x, int y);
/* Fills the w x h rectangle at (x, y) with the colour through the 8-bit
   mask, placed so that its pixel (maskX, maskY) lies on (x, y), with the
   context's mode and opacity and the destination's masks.  0 for a null
   context, image or mask, else FillRect's result. */
int FillRectMasked(GfxContext* gc, GfxImage* image, int x, int y, int w, int h, GfxImage* mask, int maskX, int maskY,
                   const ColorSpec* color);

/* The level of ring i >= 1 of a nib: profile(i - 1) for the numbers given
   (top and edge levels, half the size).  An unknown profile gives 0. */
int NibRingLevel(int profile, int top, int edge, int half, int index, int previous);
/* Hands GcFree the nib's release functions. */
void NibRegisterReleasers(void);

#ifdef __cplusplus
}
#endif

#endif
