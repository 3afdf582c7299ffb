/*
 * scalerow.h - row steppers of scaled merges: for one destination row they
 * choose the source rows it covers, resample each horizontally through the
 * fetchers of scalefetch.h and combine them vertically into the merge's
 * output row (rowImage), pixel i for destination x = targetRect.left + i.
 *
 * Nearest for resample mode 1 (and every 1-bit working type), smooth
 * (area average when shrinking, linear when growing) for mode 2.
 */
#ifndef GFX_KERNELS_SCALEROW_H
#define GFX_KERNELS_SCALEROW_H

#include "gfx/core/merge.h"
#include "gfx/kernels/scalefetch.h"

#ifdef __cplusplus
extern "C" {
#endif

int StepRowNearest(ImageMergeOp* op, int y);
int StepRowSmooth(ImageMergeOp* op, int y);
/* Smooth, for a source with a mask image (op->sourceMaskImage at
   op->sourceMaskRect): masked-out source pixels take no part, and output
   pixels that no masked-in pixel covers are left as they were. */
int StepRowSmoothMasked(ImageMergeOp* op, int y);

/* The names the engine installs as the merge's row fetcher. */
int ScaleRowNearest(ImageMergeOp* op, int y);
int ScaleRowSmooth(ImageMergeOp* op, int y);
int ScaleRowSmoothMasked(ImageMergeOp* op, int y);

#ifdef __cplusplus
}
#endif

#endif
