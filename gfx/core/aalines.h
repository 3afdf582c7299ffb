/*
 * aalines.h - one-pixel line segments with anti-aliased edges.
 *
 * For each step along a segment's major axis the perpendicular distance of
 * the line pixel and its neighbours across the line from the ideal line is
 * turned into a coverage through a coverage table (entry i: the coverage of
 * a pixel whose centre lies i / 256 pixel from the line's centre).  Smooth
 * segments take whole-pixel end points; sub-pixel segments take end points
 * in 1/256 pixel (pixel c covers c x 256 .. c x 256 + 255) and weight their
 * end pixels by how much of them the segment reaches.
 *
 * Pixels go through a pixel plotter, which skips pixels outside the image
 * and honours its run mask and mask image.
 */
#ifndef GFX_CORE_AALINES_H
#define GFX_CORE_AALINES_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A private copy of coverage table 1 (640 bytes) or 2 (768 bytes) in *out,
   which the caller frees with QHeapFree.  1, or 0 when the allocation fails,
   the engine is not started or `which` is neither 1 nor 2 (a block taken is
   still stored in *out). */
int CoverageTableCopy(uint8_t** out, int which);

/* Whole-pixel segment by the context's merge mode and opacity; skip0 /
   skip1 leave out the pixel at p0 / p1.  Horizontal and vertical segments
   are filled solid, 45-degree ones weighted by fixed coverages, others by
   DrawLineSmoothGeneral.  table: a copy of coverage table 1, or null to
   take one.  1 on success, also when nothing is visible; 0 for a null
   context, image, colour or point, a failed table copy, fill or plot. */
int DrawLineSmooth(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0, int skip1,
                   const ColorSpec* colour, const uint8_t* table);
/* Any slope, by the midpoint decision with the distances of the line pixel
   and the two pixels across it.  table required.  0 for a null context,
   image, colour, point or table, and when a plot fails (the pixels plotted
   before stay); else 1. */
int DrawLineSmoothGeneral(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0,
                          int skip1, const ColorSpec* colour, const uint8_t* table);
/* Segment between points in 1/256 pixel, added (merge mode 7) in grey of
   the colour's first component byte, weighted at its ends; skip0 / skip1
   leave out the first / last row or column.  table: a copy of coverage
   table 1, or null to take one.  1 on success, also for equal points
   (nothing drawn); 0 for a null context, image, colour or point, a failed
   table copy, or when the plotter cannot be set up or a plot fails. */
int DrawLineSubpixel(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0,
                     int skip1, const ColorSpec* colour, const uint8_t* table);

/* The two walks along a segment's major axis that the segment writers and
   the polygon edge tracer share. */

/* Whole-pixel segment of extents major >= minor >= 0 (major >= 1): at step
   n along the major axis the line pixel lies m steps across, the nearest to
   the ideal line (halves round up); v is twice the ideal line's offset from
   that pixel's centre, times major, so that v x k is the line pixel's
   signed perpendicular distance from the line, and `across` (major /
   length) the distance between neighbouring pixels across the line. */
typedef struct SmoothWalk {
    int64_t major, minor;
    int64_t n, m;
    int64_t v, d;             /* d: the midpoint decision for step n + 1 */
    int64_t incrE, incrNE;
    double k;                 /* 1 / (2 length) */
    double across;
} SmoothWalk;

/* Positions the walk on step `first` (0 .. major) directly. */
void SmoothWalkInit(SmoothWalk* walk, int64_t major, int64_t minor, int64_t first);
void SmoothWalkNext(SmoothWalk* walk);
/* The line pixel's signed distance from the ideal line, in pixels. */
double SmoothWalkDistance(const SmoothWalk* walk);
/* The minor offset of the line pixel at step n, without walking there. */
int64_t SmoothWalkOffsetAt(int64_t major, int64_t minor, int64_t n);

/* Segment between points in 1/256 pixel, from its lower end (lower.y <=
   upper.y, the two not equal), cell by cell along its major axis: rows
   upwards when it is steep (|dx| < dy), else columns in the direction of
   x.  At every cell centre the line's minor coordinate is exact (rounded
   up to the next 1/256); `pixel` is the pixel across the axis holding it
   and `fraction` its place inside that pixel (0 .. 255). */
typedef struct SubpixelWalk {
    int32_t steep;
    int32_t step;             /* +1 or -1: the cell order along the major axis */
    int32_t f0, f1;           /* the ends' fractions along the major axis */
    int64_t firstCell, lastCell;
    double u;                 /* major / length */
    int64_t n, cell;          /* current step and its cell: firstCell + step x n */
    int64_t pixel;
    int32_t fraction;
    /* walking state */
    int64_t major, minorStart, offset, rest, advance, carry;
    int32_t minorSign;
} SubpixelWalk;

/* Positions the walk on step `first` (0 .. (lastCell - firstCell) x step). */
void SubpixelWalkInit(SubpixelWalk* walk, const GfxPoint* lower, const GfxPoint* upper, int64_t first);
void SubpixelWalkNext(SubpixelWalk* walk);
/* The coverage-table index of the pixel j pixels across from the line pixel
   (towards larger coordinates for j > 0): its distance from the line in
   1/256 pixel, |trunc((128 + 256 j - fraction) x u)|. */
int64_t SubpixelWalkIndex(const SubpixelWalk* walk, int j);

#ifdef __cplusplus
}
#endif

#endif
