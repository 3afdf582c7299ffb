/*
 * geometry.h - rectangles and points.
 */
#ifndef GFX_CORE_GEOMETRY_H
#define GFX_CORE_GEOMETRY_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each function here returns 0 on a null pointer it needs, except RectIsEmpty, which treats null
   as empty. */
int RectSet(GfxRect* rect, int left, int top, int right, int bottom);
int RectSetLTRB(GfxRect* rect, int left, int top, int right, int bottom);
int RectOfImage(GfxRect* rect, const GfxImage* image);
int RectNormalize(GfxRect* out, const GfxRect* in);
/* Empty means right < left or top < bottom. */
int RectIsEmpty(const GfxRect* rect);
int RectEqual(const GfxRect* a, const GfxRect* b);
int RectOffset(GfxRect* rect, int dx, int dy);
int RectInflate(GfxRect* rect, int dx, int dy);
/* out may be null; result is 1 only when the overlap is non-empty. */
int RectIntersect(GfxRect* out, const GfxRect* a, const GfxRect* b);
int RectContainsPoint(const GfxRect* rect, const GfxPoint* point);
int RectFromPoints(GfxRect* out, const GfxPoint* points, int n);

#ifdef __cplusplus
}
#endif

#endif
