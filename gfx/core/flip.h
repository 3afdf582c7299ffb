/*
 * flip.h - mirroring a rectangle of an image in place, and the general
 * area copy that turns the two flip modes into flips and merges the rest.
 *
 * The flips move raw pixel values: masks, merge mode and opacity play no
 * part.  They work through the image's tile grid, so a rectangle may span
 * tile seams; 4-bit images are mirrored only in strip storage.
 */
#ifndef GFX_CORE_FLIP_H
#define GFX_CORE_FLIP_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* MergeMode values that ImageCopyArea turns into flips. */
#define MERGE_MODE_FLIP_VERTICAL 26
#define MERGE_MODE_FLIP_HORIZONTAL 27

/* Mirror the rectangle (null: the whole image) top to bottom / left to
   right.  gc may be null (no progress).  1 on success and when the
   rectangle misses the image; 0 for a null image, a layout without a flip
   (palette depths other than 1, 4 and 8, unknown types), a 4-bit image that
   is not one strip, a failed allocation, a tile that cannot be locked or a
   cancel by the progress callback.  After a failure part way through, the
   rows or pixels already exchanged stay exchanged. */
int FlipVertical(GfxContext* gc, GfxImage* image, const GfxRect* rect);
int FlipHorizontal(GfxContext* gc, GfxImage* image, const GfxRect* rect);

/* Copies src (sx, sy, sw, sh) onto dst (x, y, w, h) by the merge flags,
   except that merge mode 26 mirrors dst's rectangle top to bottom and 27
   left to right (the source is then not used); (x, y) is the bottom-left
   corner.  The result of the operation chosen. */
int ImageCopyArea(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy,
                  int sw, int sh, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
