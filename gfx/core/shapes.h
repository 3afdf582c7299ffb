/*
 * shapes.h - rectangles and ellipses in the style of a graphics context
 * (outlined in the pen colour, filled with one colour, or filled with any
 * fill style, with or without anti-aliasing), rectangles filled with a
 * given colour, and images rotated about their centre.
 *
 * Positions and sizes given to DrawRectangle, FillRectColor and DrawEllipse
 * are in the context's source space and are mapped through the context;
 * the Rect and Ellipse routines below them work in image space.  Every
 * operation returns 1 on success and when there is nothing to draw, 0 on a
 * failure or when the progress callback asks to stop (what was drawn
 * stays).
 */
#ifndef GFX_CORE_SHAPES_H
#define GFX_CORE_SHAPES_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The corners (x, y) and (x + w - 1, y + h - 1) mapped through the context
   and ordered into a rectangle.  0, and no rectangle, for a null argument or
   a size that is not positive. */
int GcMapRectCorners(GfxRect* out, const GfxContext* gc, int x, int y, int w, int h);

/* A new image holding `image` turned by `angle` degrees about its centre:
   the input's size with keepSize, else the bounding box of the turned
   image; uncovered corners are 0 in every channel.  Same type, depth,
   resolution and palette; smooth sampling when the context's resample mode
   is 2.  Null for a null image or on failure. */
GfxImage* ImageRotate(GfxContext* gc, GfxImage* image, int angle, int keepSize);

/* A rectangle of w x h source units with its bottom-left corner at `corner`,
   by the fill style's type: hollow outlined in the pen colour, uniform
   filled with the first colour stop, fountains, textures and callbacks
   through the fill renderers.  0 for a null context or image, an image
   without pixels or an unknown fill type. */
int DrawRectangle(GfxContext* gc, GfxImage* image, const GfxPoint* corner, int w, int h);
/* The rectangle of w x h source units at (x, y) filled with the colour by
   the context's mode, opacity and masks. */
void FillRectColor(GfxContext* gc, GfxImage* image, int x, int y, int w, int h, const ColorSpec* colour);
/* An ellipse of w x h source units centred on the context's current point
   (GcMoveTo), styled like a rectangle; smaller than 3 pixels either way it
   is drawn as a rectangle.  It covers exactly its width in columns and its
   height in rows. */
int DrawEllipse(GfxContext* gc, GfxImage* image, int w, int h);

/* ---- image space ------------------------------------------------------------ */

/* The rectangle by the context's fill style (DrawRectangle after mapping). */
int DrawRectStyled(GfxContext* gc, GfxImage* image, const GfxRect* rect);
/* The outline in the pen colour, each pixel written once: the bottom and
   top rows, then the columns between them. */
int DrawRectOutline(GfxContext* gc, GfxImage* image, const GfxRect* rect);
/* Filled with the colour: straight into the rows when FastFillAllowed,
   else through the colour fill in the context's mode. */
int DrawRectSolid(GfxContext* gc, GfxImage* image, const GfxRect* rect, const ColorSpec* colour);
/* Filled with the context's fountain, texture or callback style. */
int DrawRectFilled(GfxContext* gc, GfxImage* image, const GfxRect* rect);
/* Nothing but the colour can change the result: normal mode, opacity 255,
   no run mask or mask image, and rows of 1, 3 or 4 bytes a pixel that hold
   the colour as it is (colour, CMYK, grey, L*a*b*, mask, 8-bit palette). */
int FastFillAllowed(const GfxContext* gc, const GfxImage* image);
/* The rectangle (clipped to the image) written tile by tile with the direct
   row fills.  0 when it misses the image or a tile cannot be locked. */
int FastFillRect(GfxContext* gc, GfxImage* image, const GfxRect* rect, const ColorSpec* colour);

/* Ellipses of c x d pixels (c, d >= 3) centred on (cx, cy); an even size
   puts the extra column left of cx and the extra row below cy.  The colour
   is in any model; outlines and solid fills take the context's mode and
   opacity. */
int DrawEllipseOutline(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d, const ColorSpec* colour);
int DrawEllipseOutlineAA(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d, const ColorSpec* colour);
int FillEllipseSolid(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d, const ColorSpec* colour);
/* The context's fill style through a 1-bit mask of the ellipse. */
int FillEllipseStyled(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d);
/* The filled ellipse as coverage: rows at full weight and a soft pixel
   outside each edge pixel, by the edge profile. */
int FillEllipseAA(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d, const ColorSpec* colour);
/* The soft edge's weight for a distance of i / 256 pixel (0 .. 767). */
int EllipseEdgeProfile(int i);

#ifdef __cplusplus
}
#endif

#endif
