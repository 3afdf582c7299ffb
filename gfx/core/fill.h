/*
 * fill.h - the colour fill operation: one colour into an area of an image
 * by a merge mode, with the context's opacity and the masks that apply,
 * through the fill kernels of the image's pixel type.
 *
 * The fill is a row operation of the region renderer (render.h).  FillRect
 * fills a rectangle; FillOpCreate / FillOpFillRun / FillOpFree let line and
 * polygon code fill many short runs with one set-up.
 */
#ifndef GFX_CORE_FILL_H
#define GFX_CORE_FILL_H

#include "gfx/kernels/kernels.h"
#include "formatmatrix.h"
#include "render.h"

#ifdef __cplusplus
extern "C" {
#endif

/* MergeFlags bits besides the mode (bits 0-15) and channels (24-31). */
#define MERGE_MODE_MASK 0xFFFFu
#define MERGE_USE_SRC_RUNMASK 0x10000u
#define MERGE_USE_SRC_MASK 0x20000u
#define MERGE_IGNORE_DST_RUNMASK 0x40000u
#define MERGE_IGNORE_DST_MASK 0x80000u

/* The block every fill kernel receives. */
typedef FillOpRecord FillKernelOp;

typedef struct FillOpState {
    GfxImage* image;
    uint8_t* rowPointer;
    FillKernelOp op;
    int32_t bytesPerPixel;
    const FillKernel* kernelRow;   /* the six weighting variants of the mode */
    ImageTile* tile;               /* set by the caller before each RenderRegion call */
    GfxRect part;
    int32_t pixelAddressing;       /* 1: whole-area fills, rowPointer at the area's first pixel */
    int32_t weighted;
    FillKernel kernelPlain, kernelOneRow, kernelTwoRows;
    int32_t converting;            /* rows through the intermediate layout of the format matrix */
    uint8_t* rowBuffer;
    int32_t rowBufferSize;
    int32_t workBits, workType;
    uint32_t mergeFlags;           /* FillOpCreate: which of the image's own masks runs honour */
    FormatRowConverter unpack, pack;
    FormatRowState unpackState, packState;
} FillOpState;

/* The six variants of mode `mode` in the fill table of the type (null
   when the type has none); the Pentium Pro tables when the engine found
   one.  The caller keeps the mode below 25. */
const FillKernel* SelectFillKernels(int type, int bits, int mode);

/* The colour as the kernels of a set-up read it: in the image's own model
   (a palette index for palette images), or, when the fill converts, in the
   working layout's model (GRAY255 for grey, else RGB255; a palette-index
   colour by its palette entry). */
void FillKernelColour(ColorSpec* out, GfxImage* image, int converting, int workType, const ColorSpec* colour);
int FillOpSetup(FillOpState* state, GfxImage* image, const ColorSpec* colour, uint32_t mergeFlags, int* unchanged);
int SelectFillConverters(GfxImage* image, FillOpState* state);

RenderOps* FillOpCreate(GfxContext* gc, GfxImage* image, int width, const ColorSpec* colour, uint32_t mergeFlags);
int FillOpFillRun(RenderOps* ops, GfxContext* gc, int x, int y, int w);
void FillOpFree(RenderOps* ops);

/* Row-operation members. */
int FillOpBegin(void* state, const GfxRect* area);
void FillOpNextRow(void* state);
int FillOpSpan(void* state, int x, int y, int count, WeightRecord* weights);
int FillOpWholeArea(void* state, int x, int y, int count, WeightRecord* weights);
void FillOpEnd(void* state);

#ifdef __cplusplus
}

/* C++ linkage on purpose: the Windows API has a C function of the same name
   (FillRect(HDC, const RECT*, HBRUSH)); as an overload both can be declared
   in one translation unit and neither symbol clashes with the other. */
int FillRect(GfxContext* gc, GfxImage* image, int x, int y, int w, int h, RunMask* extRunMask,
             const GfxRect* extRunMaskRect, GfxImage* extMaskImage, const GfxRect* extMaskRect,
             const ColorSpec* colour, uint32_t mergeFlags);
#endif

#endif
