/*
 * affine.h - affine matrices of the image transform, the rotation of an
 * image about its centre with the size of the image that receives it, and
 * the span table through which the general transform learns which
 * destination pixels the transformed source reaches.
 *
 * A matrix maps a source position (x, y) to the destination position
 * (a x + b y + tx, c x + d y + ty).  Positions are pixel indices (no
 * half-pixel offset) with y up: row 0 is an image's bottom row.
 *
 * Plain C interface.
 */
#ifndef GFX_KERNELS_AFFINE_H
#define GFX_KERNELS_AFFINE_H

#include <stdint.h>

#include "gfx/core/gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AffineMatrix {
    double a, b, tx;
    double c, d, ty;
} AffineMatrix;

GFX_LAYOUT32(sizeof(AffineMatrix) == 48, "AffineMatrix is six doubles");

/* Reach of the transformed source per destination row.  The pair of row y
   is spans[2 (y - bottom)] (lo) and spans[2 (y - bottom) + 1] (hi); lo > hi
   is an empty span. */
typedef struct SpanTable {
    int32_t left, right;      /* clip window columns, inclusive */
    int32_t bottom, top;      /* clip window rows, inclusive (bottom <= top) */
    int32_t rowLow, rowHigh;  /* rows touched so far; rowLow > rowHigh: none */
    int32_t rowCount;         /* top - bottom + 1 */
    int32_t* spans;
} SpanTable;

GFX_LAYOUT32(sizeof(SpanTable) == 32, "SpanTable 32-bit layout");

void AffineSet(AffineMatrix* m, double a, double b, double tx, double c, double d, double ty);
void AffineTranslate(AffineMatrix* m, double tx, double ty);
/* (cos, -sin, 0, sin, cos, 0) of the angle in radians. */
void AffineRotate(AffineMatrix* m, double radians);
/* Exact quarter turns: 0, 90, 180, 270 and 360 degrees answer 1; any other
   angle answers 0 and leaves the identity. */
int AffineRotateExact(AffineMatrix* m, int degrees);
/* out = B after A: out(p) = B(A(p)).  out may be A or B. */
void AffineCompose(AffineMatrix* out, const AffineMatrix* A, const AffineMatrix* B);
/* Maps (x, y) through m in doubles. */
void AffineApply(const AffineMatrix* m, double x, double y, double* outX, double* outY);

/* Rotation of a w x h image about its centre by whole degrees.  keepSize
   non-zero keeps the w x h frame (corners turned out of it are cut off);
   0 gives the size of the bounding box of the turned image and moves that
   box to the origin. */
void AffineRotateAboutCentre(int* outW, int* outH, AffineMatrix* m, int w, int h, int degrees,
                             int keepSize);

/* The corners of rect grown by 0.9 pixel, mapped through m and truncated
   toward zero: (l, b), (l, t), (r, t), (r, b). */
void AffineMapRectCorners(GfxPoint out[4], const GfxRect* rect, const AffineMatrix* m);

/* Sets up an empty table over the window {left, top, right, bottom} with the
   caller's pair storage (rowCount = top - bottom + 1 pairs). */
void SpanTableInit(SpanTable* t, const GfxRect* window, int32_t* pairs);
/* Records the edge from P to Q, clamped into the window. */
void SpanTableAddEdge(SpanTable* t, GfxPoint P, GfxPoint Q);

#ifdef __cplusplus
}
#endif

#endif
