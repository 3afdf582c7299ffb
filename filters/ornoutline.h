// Ornavel's tile outline: the shape drawn over the source preview for each symmetry type, its drag
// handles, hit test, moves and reshaping inside a limit rectangle, the feather a shape allows and
// the feather border's corners. Client coordinates of the source preview, y downwards; rectangles
// {left, top, right, bottom} with right and bottom exclusive. Portable: no Windows header (the
// dialog turns the corners into a region).
#ifndef FILTERS_ORNOUTLINE_H
#define FILTERS_ORNOUTLINE_H

#include <stdint.h>

#include "filters/ornavel.h"

constexpr int kOutlineMaxPoints = 5;
constexpr int kOutlineLeastSide = 10;   // an outline is never narrower or lower
constexpr int kOutlineHandleHalf = 4;   // handle squares reach 4 pixels each way

// Hit test answers besides a handle's point index.
enum : int { kOutlineOutside = -1, kOutlineInside = -2 };

// The initial outline of a symmetry type in the box (x, y, width, height) with a horizontal shear
// (type 1), kept inside the limit: points, handle list (point indices ending with -1) and the
// point count (4 for a triangle, 5 for a quadrilateral; the last point repeats the first).
// 1, or 0 for a type outside 1 to 17.
int OutlineForType(int type, int32_t x, int32_t y, int32_t width, int32_t height, int32_t shear,
                   OrnavelPoint points[kOutlineMaxPoints], int32_t handles[3], uint32_t* count,
                   const OrnavelRect& limit);

// {smallest x, smallest y, largest x + 1, largest y + 1}; all 0 for no points.
OrnavelRect OutlineBounds(const OrnavelPoint* points, uint32_t count);

// The point index of the first handle (in list order) whose 8 x 8 square holds the point, else
// kOutlineInside for a point inside the polygon (alternate filling), else kOutlineOutside.
int OutlineHitTest(OrnavelPoint point, const OrnavelPoint* points, const int32_t* handles, uint32_t count);

// Moves every point by the delta, first limited so that the bounds stay inside the limit; the
// limited delta is written back.
void OutlineMove(OrnavelPoint* delta, OrnavelPoint* points, uint32_t count, const OrnavelRect& limit);

// Drags handle `handle` by the delta: type 1's width handle (3) changes the width, its other
// handle the shear and height (a resize with Control down); every other type resizes the box from
// its right and bottom edges. The outline stays inside the limit.
void OutlineDragHandle(int type, OrnavelPoint delta, OrnavelPoint points[kOutlineMaxPoints], int32_t handles[3],
                       uint32_t* count, int handle, const OrnavelRect& limit, bool controlDown);

// The largest feather of an outline of the type in preview pixels (0: the type has no feather).
double FeatherExtent(int type, int32_t width, int32_t height, int32_t shear);
// percent x extent / 100 truncated, or -1 when the type has no feather.
int32_t FeatherPixels(int type, int32_t percent, int32_t width, int32_t height, int32_t shear);
// -1 when a feather of *feather pixels around the outline bounds stays inside the limit; else the
// feather is lowered to what fits (written back) and the matching percent is returned.
int32_t FeatherClamp(int type, int32_t* feather, int32_t shear, const OrnavelRect& bounds, const OrnavelRect& limit);

// The feather border: the outline's edges offset outward by the feather, meeting at `corners`
// (one per edge), clipped to `clip` (the bounds grown by the feather).
struct FeatherBorder {
    OrnavelPoint corners[kOutlineMaxPoints];
    uint32_t cornerCount;
    OrnavelRect clip;
};
// Feather pixels for the percent over the outline's bounds, lowered (with the percent) when the
// border would leave the picture rectangle. 1 with the border filled in; 0 when there is no
// feather (feather 0).
int OutlineFeatherBorder(int type, const OrnavelPoint* points, uint32_t count, int32_t shear, int32_t* percent,
                         int32_t* feather, const OrnavelRect& picture, FeatherBorder* border);

// The rectangle the outline may use: the picture inset by the feather (one more on the left and
// top).
OrnavelRect OutlineLimitFor(const OrnavelRect& picture, int32_t feather);

#endif
