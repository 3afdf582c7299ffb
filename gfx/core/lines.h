/*
 * lines.h - one-pixel solid line segments, the integer line clipper, and
 * the run-slice stepper that splits a segment into runs.
 *
 * A segment that is neither horizontal nor vertical is drawn as runs along
 * its major axis: one horizontal run per row for a shallow segment, one
 * vertical run per column for a steep one.  Run lengths come from integer
 * division of the major by the minor extent with an error term, so the
 * pixels are those of Bresenham's line.  The stepper is shared by every
 * writer of segment pixels: the direct writer, the region writer and the
 * polygon edge tracer.
 *
 * Solid segments are written through the fill operation, so merge modes,
 * opacity, run masks and mask images apply to them as to filled areas.
 */
#ifndef GFX_CORE_LINES_H
#define GFX_CORE_LINES_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs of a segment whose major extent (along the axis of the runs' length)
   is `major` and minor extent `minor` (major >= minor >= 1): minor + 1 runs,
   numbered from the first end.  Offsets count pixels along the major axis
   from the first end.  The skips leave out the first pixel of run 0 and the
   last pixel of the final run. */
typedef struct LineRuns {
    int64_t major, minor;
    int64_t whole;              /* major / minor */
    int64_t remainder;          /* major mod minor */
    int64_t errorUp, errorDown; /* 2 x remainder, 2 x minor */
    int64_t errorStart;         /* error term after run 0 */
    int64_t error;              /* error term after the current run */
    int64_t firstRun, finalRun; /* lengths of run 0 and the final run, skips not taken off */
    int32_t skip0, skip1;
    int64_t run;                /* current run, 0 .. minor */
    int64_t start;              /* offset of the run's first pixel (after skip0) */
    int64_t length;             /* pixels in the run after the skips; may be 0 */
} LineRuns;

/* Positions the stepper on run 0.  Skips other than 0 count as 1. */
void LineRunsInit(LineRuns* runs, int64_t major, int64_t minor, int skip0, int skip1);
/* Positions the stepper on run `index` (clamped to 0 .. minor) directly. */
void LineRunsSeek(LineRuns* runs, int64_t index);
/* Steps to the next run; 0 (and no change) at the final run. */
int LineRunsNext(LineRuns* runs);
/* The run holding major-axis offset `offset` (clamped to 0 .. major). */
int64_t LineRunsFind(const LineRuns* runs, int64_t offset);

/* Clips the segment p0 - p1 to the inclusive rectangle.  Non-zero when some
   of it lies in the rectangle; out0 and out1 (each may be null) then receive
   the clipped ends belonging to p0 and p1.  An end inside is kept as it is;
   an end outside becomes the point where the segment crosses the side it
   passes, from p0 by products of coordinate differences and one division
   truncating toward zero, exact for any 32-bit coordinates. */
int LineClip(GfxPoint* out0, GfxPoint* out1, const GfxPoint* p0, const GfxPoint* p1, const GfxRect* rect);

/* Draws the segment p0 - p1 (image pixels) in the colour by the context's
   merge mode and opacity through the image's run mask and mask image.
   skip0 / skip1 leave out the pixel at p0 / p1.  1 on success, also when
   nothing is visible or nothing is left after the skips; 0 when image or
   colour is null, the fill cannot be set up (a null context has no merge
   mode), an allocation fails, a tile cannot be locked or the progress
   callback cancels.  Pixels already written stay. */
int DrawLineSolid(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0, int skip1,
                  const ColorSpec* colour);
/* The two writers DrawLineSolid chooses between; both write the same
   pixels.  The direct writer goes straight into the tiles, and serves an
   image without run mask and mask image when both ends lie inside it
   (anything else goes to the region writer); the region writer goes
   through the region renderer, which applies the masks. */
int DrawLineSolidDirect(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0,
                        int skip1, const ColorSpec* colour);
int DrawLineSolidRegion(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0,
                        int skip1, const ColorSpec* colour);

#ifdef __cplusplus
}
#endif

#endif
