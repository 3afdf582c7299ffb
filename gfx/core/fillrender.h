/*
 * fillrender.h - painting a rectangle of an image with the fill style of a
 * graphics context: a uniform colour through the colour fill, a texture or
 * a callback-made image tiled through the merge, or a fountain rendered
 * span by span from a colour ramp (fountain.h holds the fountain's
 * machinery).
 *
 * Every operation returns 1 on success and when there is nothing to do, 0
 * on failure or when the progress callback asks to stop; what was already
 * painted stays.
 */
#ifndef GFX_CORE_FILLRENDER_H
#define GFX_CORE_FILLRENDER_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The whole image in the context's fill style. */
int FillImage(GfxContext* gc, GfxImage* image);
/* The rectangle whose bottom-left pixel is (x, y), w x h pixels, in the
   context's fill style: uniform, texture, callback or fountain.  A hollow
   style and a pixel type without a fountain ramp make a fountain fail. */
int FillArea(GfxContext* gc, GfxImage* image, int x, int y, int w, int h);
/* The style's first stop through the colour fill in the context's mode. */
int FillUniform(GfxContext* gc, GfxImage* image, int x, int y, int w, int h);
/* The style's texture tiled from the rectangle's bottom-left corner; the
   right column and the top row of tiles are cut to the rectangle. */
int FillTexture(GfxContext* gc, GfxImage* image, int x, int y, int w, int h);
/* The image the style's callback returns, tiled like a texture and freed;
   the target itself means the callback has painted the area. */
int FillFromCallback(GfxContext* gc, GfxImage* image, int x, int y, int w, int h);
/* A new context that fills uniform white with gc's fill rule, for drawing
   coverage masks; the caller frees it.  Null for a null gc or no memory. */
GfxContext* FillMaskContext(GfxContext* gc);
/* The fountain of the context's style over `fill`, painted inside `clip`
   (and the image) only. */
int FillFountain(GfxContext* gc, GfxImage* image, const GfxRect* fill, const GfxRect* clip);

/* Fills through masks: the context's fill style painted into a temporary
   image of the destination's kind, then merged onto the destination with
   the masks' bottom-left pixel at `at`, with the context's mode and
   opacity, only where the masks let it through.  `area` gives the size of
   the part to merge.  FillThroughBitMask takes a 1-bit image as the mask;
   FillThroughMasks a run mask and/or an 8-bit mask image, which the caller
   keeps: it lays the style over the masks' common size wherever they lie
   (also off the destination's edges) and paints only the part on the
   destination.  0 when nothing of the masks lies on the destination. */
int FillThroughBitMask(GfxContext* gc, GfxImage* dst, GfxImage* bitMask, const GfxPoint* at, const GfxRect* area);
int FillThroughMasks(GfxContext* gc, GfxImage* dst, RunMask* runMask, GfxImage* maskImage, const GfxPoint* at,
                     const GfxRect* area);

#ifdef __cplusplus
}
#endif

#endif
