/*
 * polygon.h - open polylines in the pen colour, closed polygons filled by
 * the context's fill style, and the scan converter behind the fills.
 *
 * The scan converter traces every edge of the polygon pixel by pixel from
 * its lower end upwards, drawing the edge pixels and recording, for each
 * image row the edge passes, where it crosses that row and in which
 * direction.  The crossings of a row, sorted by x, then bound the spans
 * filled under the even-odd or the non-zero winding rule.  Fills that cannot
 * be written span by span (fountains, textures, callbacks) are drawn by
 * scan-converting the polygon into a mask and painting the style through it.
 *
 * Without anti-aliasing (context antiAlias 0) edges are traced with the
 * run-slice stepper of the solid lines; mode 1 draws anti-aliased edge
 * pixels by their distance from the edge, mode 2 does so on end points in
 * 1/256 pixel and lightens (or, under the subtract mode, darkens) a grey
 * image, which is how coverage masks are drawn.
 *
 * Points given to DrawPolyline and DrawPolygon are in the context's source
 * space; the other operations take points already in image space.
 */
#ifndef GFX_CORE_POLYGON_H
#define GFX_CORE_POLYGON_H

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where an edge crosses an image row: its column and +1 for an edge that
   runs upwards from its first vertex to its second, -1 downwards. */
typedef struct EdgeCrossing {
    int32_t x;
    int32_t direction;
} EdgeCrossing;

typedef struct EdgeRow {
    int32_t count;
    int32_t capacity;
    EdgeCrossing* crossings;
} EdgeRow;

/* One EdgeRow per image row of the drawing rectangle, bottom row first. */
typedef struct EdgeTable {
    int32_t bottom; /* image row of rows[0] */
    int32_t rowCount;
    EdgeRow* rows;
} EdgeTable;

/* Crossing arrays are carved from the end of the newest block of a pool; a
   request that does not fit starts a new block, one larger than a block
   fails.  Arrays a row outgrows are not given back: the whole pool is freed
   at once. */
#define CROSSING_BLOCK_ENTRIES 8192
#define EDGE_ROW_FIRST_CAPACITY 10

typedef struct CrossingBlock CrossingBlock;
struct CrossingBlock {
    CrossingBlock* next;
    int32_t free; /* entries not yet carved, at the start of `entries` */
    EdgeCrossing entries[CROSSING_BLOCK_ENTRIES];
};

typedef struct CrossingPool {
    int32_t blockEntries;
    int32_t rows;
    CrossingBlock* blocks; /* newest first */
} CrossingPool;

/* A pool for a table of `rows` rows; null when out of memory. */
CrossingPool* CrossingPoolCreate(int rows);
/* An array of count crossings; null when count is not positive, exceeds a
   block or no block can be had. */
EdgeCrossing* CrossingPoolTake(CrossingPool* pool, int count);
void CrossingPoolFree(CrossingPool* pool);
/* Appends a crossing, growing the row's array to 10, 20, 40 ... entries
   from the pool: 0 when it cannot grow (past 5,120 crossings a row). */
int EdgeRowAdd(EdgeRow* row, CrossingPool* pool, int x, int direction);

/* Maps count points through the context; non-zero when the first and the
   last input point are equal. */
int MapPointsClosed(GfxPoint* out, const GfxContext* gc, const GfxPoint* in, int count);

/* Connected segments from point 0 to point count - 1 in the pen colour,
   each without its last pixel (mode 2: with both ends weighted).  0 for a
   null context or image, an image without pixels, fewer than 2 points or
   the first segment that fails; else the last segment's result. */
int DrawPolyline(GfxContext* gc, GfxImage* image, const GfxPoint* points, int count);
/* The closed polygon through the points, by the context's fill style:
   uniform fills are scan-filled, fountains, textures and callbacks painted
   through a mask, hollow (and unknown) styles outlined in the pen colour.
   A last point equal to the first is dropped.  0 for a null context or
   image, an image without pixels, a negative count or a failed allocation;
   1 without a fill style or points; else the drawing's result. */
int DrawPolygon(GfxContext* gc, GfxImage* image, const GfxPoint* points, int count);

/* The outline of a closed polygon (image space) in the pen colour; mode 2
   draws from `subpixel`, the same points in 1/256 pixel. */
int DrawPolygonOutline(GfxContext* gc, GfxImage* image, const GfxPoint* points, const GfxPoint* subpixel, int count);
/* Fills one or more polygons given back to back (image space; `subpixel`
   the same points in 1/256 pixel for mode 2, or null) in the fill style's
   first colour under fillRule (1 non-zero winding, else even-odd).
   `counts` lists the points of each polygon (null: one polygon of count
   points): one of more than 2 points is filled, 2 points draw a line, 1
   point plots a pixel.  1 also when the polygons miss the image; 0 on a
   failure, a row with more crossings than its list can hold or a cancel. */
int ScanFillPolygon(GfxContext* gc, GfxImage* image, const GfxPoint* points, const GfxPoint* subpixel, int count,
                    const int* counts, int fillRule);
/* The context's fill style painted through a 1-bit mask of the polygons
   (image space) over their bounding rectangle; without anti-aliasing. */
int FillPolygonThroughMask(GfxContext* gc, GfxImage* image, const GfxPoint* points, int count, const int* counts);

#ifdef __cplusplus
}
#endif

#endif
