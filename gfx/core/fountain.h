/*
 * fountain.h - the machinery of fountain fills.
 *
 * A fountain call keeps one FountainState on its stack.  The set-up fixes
 * the fill rectangle, the normalised angle and the centre, chooses the
 * ramp model and the merge kernels by the target's pixel type, lets the
 * shape fix its gradient length L and anti-aliasing multiplier m, and
 * builds the colour ramp: at most 65,536 entries of 4 bytes (only the
 * first rampBytes of each used).  Rendering then asks the shape for a
 * ramp index per pixel of each span, looks the colours up and writes them
 * straight into the image or merges them through the kernels.
 *
 * Each shape (linear, radial, two rectangular and conical) adds only its
 * set-up and its tile-start, row-start, span and finish routines.  Image
 * coordinates throughout: y grows upwards.
 */
#ifndef GFX_CORE_FOUNTAIN_H
#define GFX_CORE_FOUNTAIN_H

#include "fillstyle.h"
#include "formatmatrix.h"
#include "gfx/kernels/kernels.h"
#include "image.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FOUNTAIN_MAX_RAMP 65536
#define FOUNTAIN_CIRCLE 23040        /* conical directions: 1/64 degree */
#define FOUNTAIN_HALF_TURN 11520
#define FOUNTAIN_ATAN_SIZE 2049

typedef struct FountainState FountainState;

/* Shape routines.  The span routine gives pixels x .. x + count - 1 of the
   current row their ramp indices in indexRow (the anti-aliased conical
   shape writes their colours to colourOut instead). */
typedef void (*FountainTileStartFn)(FountainState* s);
typedef void (*FountainRowStartFn)(FountainState* s, int y);
typedef void (*FountainSpanFn)(FountainState* s, int x, int count);
typedef void (*FountainFinishFn)(FountainState* s);

struct FountainState {
    GfxContext* gc;
    GfxImage* target;
    FillStyle* style;          /* in use: the context's, or its edge-padded copy */
    FillStyle* replaced;       /* the context's own style while the copy is installed */
    uint32_t type;
    int32_t steps;
    int32_t angle;             /* 0 .. 359 */
    int32_t centreX, centreY;  /* image coordinates */
    GfxRect fill;
    int32_t width, height;     /* of the fill rectangle */
    GfxRect clip;
    int32_t tileWidth;

    /* The ramp. */
    uint8_t* ramp;             /* rampLength entries of 4 bytes */
    int32_t rampLength;        /* n */
    int32_t rampBytes;
    int32_t rampModel;
    int32_t antiAlias;
    int32_t multiplier;        /* m */
    int32_t length;            /* L */

    /* The row machinery. */
    uint16_t* indexRow;
    uint8_t* colourRow;        /* unless direct */
    uint8_t* convertRow;       /* when converted */
    uint8_t* colourOut;        /* where the current span's colours go */
    int32_t rowPixels;
    ImageKernel kernelPlain, kernelOneRow, kernelTwoRows;
    MergeOpRecord op;
    FormatRowConverter before, after;
    int32_t indexMode, direct, converted;
    int32_t plainCopy;         /* mode 0 at full opacity: an unweighted span overwrites */
    int32_t workBytes;         /* bytes per pixel of the rows the kernels merge */

    /* Row operation. */
    ImageTile* tile;
    int32_t locked;
    int32_t row;               /* row of the last row start */
    int32_t rowStarted;

    /* Shape. */
    FountainTileStartFn tileStart;
    FountainRowStartFn rowStart;
    FountainSpanFn span;
    FountainFinishFn finish;
    /* linear */
    double dx, dy, offset, rowValue;
    int32_t yRef;
    /* radial */
    uint16_t* distances;       /* D(i), i = 0 .. R' - 1 */
    int64_t scaledRadius;      /* R' */
    int64_t rowTerm;           /* m^2 (y - cy)^2 of the current row */
    /* rectangular */
    int32_t* columns;          /* by clip column */
    int32_t* rows;             /* by clip row */
    int64_t reach[4];          /* a, b, c, d (fitted) or h, l (similar) */
    int64_t bandLeft, bandRight;  /* the current row's band */
    int32_t rowIndex;          /* the current row's value */
    /* conical */
    uint16_t* directions;      /* Q, FOUNTAIN_CIRCLE + 1 entries */
    int32_t rowDy;
};

/* -------- set-up, ramp and finish (fillrender.cpp) -------- */

/* A negative angle becomes 359 - ((359 - angle) mod 360); 360 and above
   are taken mod 360.  The style stores it unsigned: read as int32. */
int FountainNormaliseAngle(int32_t angle);
/* The centre point of one axis: offset in percent of the size from the
   middle, size - 1 for 50, at most size - 1 + size / 2, plus the origin. */
int FountainCentre(int origin, int size, int offset);

/* The edge-padded copy of a style, or null when no padding applies (edge
   pad outside 1 .. 49, more than 254 stops, first and last stop at one
   place) or memory runs out.  The caller frees it. */
FillStyle* FillStylePadded(const FillStyle* style);

/* The colour ramp of s (n = steps, or min(steps, L) when anti-aliased with
   m > 1; at most 65,536 entries), widened and smoothed for linear and
   radial shapes with m > 1.  Sets ramp, rampLength and possibly m. */
int FountainBuildRamp(FountainState* s);
/* The step colours T(0 .. steps - 1) of the style's stops (midpoint stop
   included) in the model, as `count` ramp entries of 4 bytes: entry j is
   T(floor(j x steps / count)).  colours needs count x 4 bytes. */
int FountainRampColours(const FillStyle* style, int model, GfxPalette* palette, int steps, int count,
                        uint8_t* colours);

/* The whole set-up of a fountain call: 0 on any failure, after which
   FountainFinish has already run.  fill is the fountain's rectangle, clip
   (within it and the image) the part to paint. */
int FountainSetup(FountainState* s, GfxContext* gc, GfxImage* image, const GfxRect* fill, const GfxRect* clip);
void FountainFinish(FountainState* s);
/* Ramp indices (or, for the anti-aliased conical shape, colours into
   colourOut) of pixels x .. x + count - 1 of row y; count <= rowPixels. */
void FountainShadeSpan(FountainState* s, int x, int y, int count);

/* -------- shapes (fountain.cpp) -------- */

/* Each sets L, m and its routines and tables, and builds the ramp when it
   needs L for it.  0 when memory runs out. */
int FountainLinearSetup(FountainState* s);
int FountainRadialSetup(FountainState* s);
int FountainRectFittedSetup(FountainState* s);
int FountainRectSimilarSetup(FountainState* s);
int FountainConicalSetup(FountainState* s);

/* The conical direction of (dx, dy) in 1/64 degree, 0 .. 23,040. */
int FountainDirection(int64_t dx, int64_t dy);
/* The arctangent table: A(i) = atan(i / 2048) in 1/64 degree, i = 0 .. 2048. */
const uint16_t* FountainArctangents(void);

#ifdef __cplusplus
}
#endif

#endif
