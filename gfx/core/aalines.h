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

#ifdef __cplusplus
}
#endif

#endif
