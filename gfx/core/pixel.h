/*
 * pixel.h - single pixels: reading a pixel as a colour whatever its layout,
 * writing one pixel through the image's masks with a merge mode and a
 * coverage weight (PutPixel), and the pixel plotter, which sets the fill up
 * once and then plots many pixels keeping the last tiles locked.
 */
#ifndef GFX_CORE_PIXEL_H
#define GFX_CORE_PIXEL_H

#include "fill.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PixelPlotter {
    GfxImage* image;
    FillKernelOp op;
    int32_t bytesPerPixel;
    ColorSpec color;                 /* the plotter colour in the image's form */
    /* Layouts without kernels of their own plot through the intermediate
       layout of the format matrix: the pixel is unpacked, merged, packed. */
    FormatRowConverter unpack, pack;
    FormatRowState unpackState, packState;
    int32_t converting;
    int32_t workType;
    FillKernel kernelPlain, kernelOneRow, kernelConstant, kernelConstantRow;
    int32_t honourRunMask;
    int32_t honourMaskImage;
    ImageTile* imageTile;            /* tile of the last plot, kept locked */
    ImageTile* maskTile;             /* mask tile of the last plot, kept locked */
} PixelPlotter;

int GetPixelColor(ColorSpec* out, GfxImage* image, int x, int y);
int GetPixelBit(GfxImage* image, int x, int y);
int GetPixelByte(GfxImage* image, int x, int y);
int GetPixel24(ColorSpec* out, GfxImage* image, int x, int y);
int GetPixelLab(ColorSpec* out, GfxImage* image, int x, int y);
int GetPixelCmyk(ColorSpec* out, GfxImage* image, int x, int y);
int GetPixelAtCurrent(ColorSpec* out, const GfxContext* gc, GfxImage* image);
int GetPixelAtPoint(ColorSpec* out, GfxContext* gc, GfxImage* image, int x, int y);

int PutPixel(GfxImage* image, int x, int y, const ColorSpec* colour, int coverage, uint32_t mergeFlags);

PixelPlotter* PixelPlotterCreate(GfxImage* image, const ColorSpec* colour, uint32_t mergeFlags);
int PixelPlot(PixelPlotter* plotter, int x, int y, const ColorSpec* colour, int coverage);
void PixelPlotterFree(PixelPlotter* plotter);

#ifdef __cplusplus
}
#endif

#endif
