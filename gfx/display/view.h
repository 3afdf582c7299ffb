/*
 * view.h - view mapping and drawing images into windows.
 *
 * A GfxContext maps device space (window pixels, y growing downwards) onto
 * image space (y growing upwards): its source terms count device pixels, its
 * target terms image pixels (the y target negative), its source origin is the
 * device point and its target origin the image point that correspond.
 * ViewInit turns that mapping into a ViewRecord with reduced zoom ratios and
 * a chunk size; DisplayDrawView draws any device rectangle of the view in
 * chunks on a grid anchored at the view's device origin, so that a partial
 * repaint reproduces the chunk boundaries and dither phase of a full paint,
 * and paints the display's background where the image does not reach.
 *
 * Device rectangles are kept in GfxRect records like image rectangles: `top`
 * holds the larger y (the lower edge on screen), `bottom` the smaller.  The
 * destination of DisplayDrawImage alone is given in window order (`top` the
 * upper edge, top <= bottom).
 *
 * The mapping, the plan and the chunk walk are portable; DisplayDrawView and
 * DisplayDrawImage, which paint into a device context, come with the
 * system's drawing module.
 */
#ifndef GFX_DISPLAY_VIEW_H
#define GFX_DISPLAY_VIEW_H

#include <stdint.h>

#include "display.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ViewRecord {
    int32_t deviceChunkWidth, deviceChunkHeight;
    int32_t imageChunkWidth, imageChunkHeight;
    int32_t deviceUnitsX, deviceUnitsY;    /* reduced device terms, signed */
    int32_t imageUnitsX, imageUnitsY;      /* reduced image terms, signed  */
    int32_t unitZoom;                      /* every reduced term of magnitude 1 */
    int32_t deviceOriginX, deviceOriginY;
    int32_t imageOriginX, imageOriginY;
    GfxRect deviceRect;                    /* what the whole image rectangle covers */
    GfxRect imageRect;
    GfxRect innerDeviceRect;               /* whole grid cells strictly inside deviceRect */
    GfxRect innerImageRect;
} ViewRecord;

typedef struct ViewPlan {
    int32_t deviceChunkWidth, deviceChunkHeight;
    int32_t imageChunkWidth, imageChunkHeight;
    GfxRect deviceClip, deviceGrid, imageClip, imageGrid;
    int32_t columns, rows;                 /* whole chunks across and down the grid */
    int32_t hasLeft, hasRight, hasTop, hasBottom;  /* partial strips; top and bottom as on screen */
    GfxRect leftDevice, rightDevice, topDevice, bottomDevice;
    GfxRect leftImage, rightImage, topImage, bottomImage;
    int32_t ditherOriginX, ditherOriginY;
} ViewPlan;

typedef struct ViewChunk {
    int32_t deviceX, deviceY;              /* deviceY: the upper row on screen   */
    int32_t imageX, imageY;                /* imageY: the bottom row in the image */
    int32_t deviceWidth, deviceHeight;
    int32_t imageWidth, imageHeight;
    HDC dc;
    GfxDisplay* display;
    GfxImage* image;
    int32_t rop;
} ViewChunk;

/* Raster operations of StretchDIBits. */
#define VIEW_ROP_SRCCOPY 0x00CC0020u
#define VIEW_ROP_SRCAND 0x008800C6u
#define VIEW_ROP_SRCPAINT 0x00EE0086u
#define VIEW_ROP_SRCINVERT 0x00660046u
#define VIEW_ROP_AND_NOT_SOURCE 0x00220326u

/* Fills the view for `imageRect` from the context's zoom and origins.  A
   context with a zero zoom term (or none) gives an empty view: every field
   zero and the rectangles empty, which DisplayDrawView refuses. */
void ViewInit(GfxContext* gc, ViewRecord* view, const GfxRect* imageRect, int wideChunks, int tallChunks);
/* The ratio step of ViewInit; 0 (and the view's ratios untouched) for terms
   it cannot reduce to a chunk. */
int ViewSetZoomRatios(GfxContext* gc, ViewRecord* view, int wideChunks, int tallChunks);
/* 1 when the view has chunks to draw by. */
int ViewIsDrawable(const ViewRecord* view);

void ViewDeviceToImage(const ViewRecord* view, int x, int y, int32_t* outX, int32_t* outY);
void ViewImageToDevice(const ViewRecord* view, int x, int y, int32_t* outX, int32_t* outY);
void ViewDeviceToImageSize(const ViewRecord* view, int w, int h, int32_t* outW, int32_t* outH);
/* Grows the device rectangle (x, y its corner of smallest coordinates)
   outward to the chunk grid. */
void ViewSnapToChunks(const ViewRecord* view, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
GfxRect ViewInnerRect(const ViewRecord* view, const GfxRect* rect);

/* The plan of drawing the device area (x, y, w, h) (window order); 0 when
   nothing of the image lies in it.  imageOffset may be NULL. */
int ViewPlanCreate(ViewPlan* plan, const ViewRecord* view, int x, int y, int w, int h, const GfxImage* image,
                   const GfxPoint* imageOffset);
/* The parts of `area` (device record order) outside the plan's device clip
   that take the background, as non-empty device rectangles; with no plan the
   whole area.  Returns how many of the four places of `bands` it filled. */
int ViewBackgroundBands(const GfxRect* area, const ViewPlan* plan, GfxRect bands[4]);

/* The raster operation of the context's merge mode. */
uint32_t RopOfMergeMode(const GfxContext* gc);

/* Hands one rendered chunk to the screen: draws `sourceWidth` x
   `sourceHeight` pixels from the lower-left corner of the bottom-up bitmap
   (`header`, `bits`) onto the chunk's device rectangle.  Nonzero on success. */
struct DisplayBitmapInfo;
typedef int (*DisplayBlitFn)(const ViewChunk* chunk, int sourceWidth, int sourceHeight, const void* bits,
                             const struct DisplayBitmapInfo* header);

/* Renders the plan's cells row by row from the top of the screen down, each
   left to right, through one renderer, handing every chunk to `blit`.  1 when
   every chunk was drawn; 0 when the renderer cannot be made or a chunk fails
   (the drawing stops there). */
int ViewDrawChunks(GfxDisplay* d, GfxContext* gc, HDC dc, GfxImage* image, const ViewRecord* view,
                   const ViewPlan* plan, DisplayBlitFn blit);

/* ---- drawing into a device context (the system's drawing module) ---- */
int DisplayDrawImage(GfxDisplay* d, HDC dc, GfxImage* image, const GfxRect* dest, const GfxRect* source);
int DisplayDrawImageWithContext(GfxDisplay* d, HDC dc, GfxImage* image, const GfxRect* dest,
                                const GfxRect* source, GfxContext* gc);
int DisplayDrawView(GfxDisplay* d, GfxContext* gc, HDC dc, int x, int y, int w, int h, GfxImage* image,
                    const ViewRecord* view, const GfxPoint* imageOffset);
/* Paints the background bands of the area; 1 when every band was painted. */
int PaintViewBackground(const GfxDisplay* d, HDC dc, const GfxRect* area, const ViewPlan* plan);
int RenderViewChunks(GfxDisplay* d, GfxContext* gc, HDC dc, GfxImage* image, const ViewRecord* view,
                     const ViewPlan* plan);
/* The system's blit: StretchDIBits with DIB_RGB_COLORS and the chunk's raster operation. */
int DisplayBlitStretchDIBits(const ViewChunk* chunk, int sourceWidth, int sourceHeight, const void* bits,
                             const struct DisplayBitmapInfo* header);

#ifdef __cplusplus
}
#endif

#endif
