/*
 * render.h - the region renderer: runs a row operation over an area of an
 * image, row by row from the bottom, through up to four masks (run mask and
 * mask image of the destination and of the source).  Each row is cut into
 * spans where every mask lets paint through; partial mask bytes become
 * weight rows of the span.
 */
#ifndef GFX_CORE_RENDER_H
#define GFX_CORE_RENDER_H

#include "gfx/kernels/kernels.h"
#include "image.h"
#include "runmask.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The row operation.  Without masks an operation without NextRow gets the
   whole area in one Span call (x = y = 0, count = the area's width, no
   weights); otherwise Span is called per span of each row. */
typedef struct RenderOps {
    void* state;
    int (*Begin)(void* state, const GfxRect* area);
    void (*NextRow)(void* state);
    int (*Span)(void* state, int x, int y, int count, WeightRecord* weights);
    void (*End)(void* state);
} RenderOps;

/* One mask in use while rows are rendered. */
typedef struct MaskChannel {
    int32_t origin;         /* the mask rectangle's left edge              */
    int32_t row;            /* current row in mask coordinates             */
    int32_t lastX;          /* mask images: the area's right edge, mask coordinates */
    RunList* runList;       /* run masks: the current row's list           */
    Run* run;               /* current run (run masks: into runList; mask images: &ownRun) */
    int32_t runIndex, runStart, clippedStart;
    GfxImage* maskImage;
    ImageTile* tileRow;     /* mask images: tile holding the row's first column */
    int32_t tileTop;
    int32_t rowOffset;
    ImageTile* lockedTile;
    int32_t weights;        /* 1 for mask images                           */
    Run ownRun;
    int32_t firstColumn;    /* mask images: the area's left edge, mask coordinates */
} MaskChannel;

typedef struct MaskChannels {
    MaskChannel channel[4];
    int32_t count;
    GfxRect work;
} MaskChannels;

int RenderRegion(GfxContext* gc, RenderOps* ops, const GfxRect* area, const GfxRect* srcArea, RunMask* dstRunMask,
                 const GfxRect* dstRunRect, GfxImage* dstMaskImage, const GfxRect* dstMaskRect,
                 RunMask* srcRunMask, const GfxRect* srcRunRect, GfxImage* srcMaskImage,
                 const GfxRect* srcMaskRect);
int RenderRegionRow(RenderOps* ops, WeightRecord* weights, MaskChannels* channels, int y);
int MaskCursorSeek(MaskChannel* channel, int x);

#ifdef __cplusplus
}
#endif

#endif
