// Ornavel's feather mask: an 8-bit map around one outline polygon that is highest inside it and
// falls off linearly across a band of the feather width on both sides of the outline, used as
// the weights of the seam blend of the polygon cells. The filled polygon and its border are drawn
// through the graphics engine (featherdraw.cpp); the rings are then grown one pixel at a time by
// tracing the contour of each level over the byte grid (portable, here). Also the lookup of the
// convex cells of a pattern that contain a point.
#ifndef FILTERS_FEATHERMASK_H
#define FILTERS_FEATHERMASK_H

#include <stdint.h>

#include "filters/symmetry.h"

// Up to 7 points; the build closes the outline with a copy of the first point.
struct FeatherPoint {
    int32_t x, y;
};
struct FeatherPolygon {
    FeatherPoint points[8];
    int32_t count;
};

// The widest feather the mask levels can hold in a byte (2a + 1 <= 255).
constexpr int kFeatherMaskMaxWidth = 127;

// Bytes per mask row for a frame width: the width rounded up to a multiple of 4.
int32_t FeatherMaskRowBytes(int32_t width);

// Builds the module's mask over frame {top, left, bottom, right} (vertical axis up; the mask has
// right - left columns and top - bottom rows, row 0 at the bottom, first in memory) for the
// polygon given in the frame's space, moved by (|left|, |bottom|) into mask coordinates. a is
// held to 127. The seed (mask coordinates) lies inside the polygon. Writes the row bytes; null
// when the frame is empty or no memory can be had. Every build is followed by FeatherMaskFree.
uint8_t* FeatherMaskBuild(const ShortRect* frame, int32_t* rowBytes, const FeatherPolygon* polygon, int a,
                          int32_t seedX, int32_t seedY);
// Frees the module's mask (nothing when there is none).
void FeatherMaskFree();
// The module's mask and its row bytes (null and 0 when there is none).
const uint8_t* FeatherMaskCurrent();
int32_t FeatherMaskCurrentRowBytes();

// The engine half of the build: fills width x height bytes (rows of rowBytes) with 0, then draws
// the polygon (count points, mask coordinates, not closed) filled with fillValue and its closed
// border in penValue. False when the engine gives no context or image (the mask stays 0).
bool FeatherOutlineDraw(uint8_t* mask, int32_t width, int32_t height, int32_t rowBytes, const FeatherPolygon& polygon,
                        int fillValue, int penValue);

// The portable half: grows the rings of a mask whose outline is drawn (a + 1 on the border,
// 2a + 1 inside, 0 elsewhere): the inner rings a + 2 .. 2a rising inward, the outer rings a .. 1
// falling outward. The seed (mask coordinates) lies inside the outline. Scans, traces and marks
// stay within the width x height pixels; a trace that does not come back to its first pixel
// within eight steps per mask pixel leaves its ring out.
void FeatherGrowRings(uint8_t* mask, int32_t width, int32_t height, int32_t rowBytes, int a, int32_t seedX,
                      int32_t seedY);

// A convex cell of a pattern: a point (x, y) lies in it when a x + b y + c < 0 for every edge
// (strictly; a cell without edges holds every point).
struct ConvexEdge {
    int32_t a, b, c;
    const ConvexEdge* next;
};
struct ConvexCell {
    const ConvexEdge* edges;
    const ConvexCell* next;
    mutable const ConvexCell* result;
};
// The cells of the list that contain (x, y), chained through their result links, the last
// containing cell of the list first; null when none does or the list is null.
const ConvexCell* CellsContainingPoint(int32_t x, int32_t y, const ConvexCell* first);

#endif
