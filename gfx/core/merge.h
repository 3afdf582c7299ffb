/*
 * merge.h - the image merge: a source rectangle onto a destination
 * rectangle of another (or the same) image by a merge mode, through the
 * masks of both images and the context's opacity, scaling when the two
 * rectangles differ in size.
 *
 * MergeImage is the driver: it clips, picks a path and drives the region
 * renderer tile by tile.  SetupImageMerge chooses the kernels and the row
 * operation (the Merge* members below) that produce each destination span.
 */
#ifndef GFX_CORE_MERGE_H
#define GFX_CORE_MERGE_H

#include "fill.h"
#include "formatmatrix.h"
#include "tiles.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The block every image or channel kernel receives. */
typedef MergeOpRecord ImageKernelOp;

typedef struct ImageMergeOp ImageMergeOp;
typedef int (*MergeRowFetcher)(ImageMergeOp* op, int y);

struct ImageMergeOp {
    GfxImage* source;
    GfxImage* target;
    ImageTile* sourceTile;
    ImageTile* targetTile;
    uint8_t* sourceRow;          /* null for a solid source tile            */
    uint8_t* targetRow;
    ImageKernelOp op;
    const ImageKernel* kernelRow;
    ImageKernel kernelPlain, kernelOneRow, kernelTwoRows;
    GfxRect sourceRect, targetRect;
    TileIter targetWalk, sourceWalk;
    int32_t converting;          /* through the intermediate layout of the format matrix */
    int32_t workBits, destinationBits, workType;
    MergeRowFetcher rowFetcher;  /* scaled merges: destination row y's source pixels in rowImage */
    int32_t scaled;
    int32_t resampleMode;        /* 1 nearest, 2 smooth, 0 unscaled          */
    int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
    int32_t sourceLeft, targetLeft, sourceBottom, targetBottom;
    GfxRect sourceSpan;          /* scaled, nearest: the source rectangle under the current area */
    int32_t rowReady;
    GfxImage* rowImage;          /* scaled: one row of the working type, destination width */
    GfxRect sourceMap, targetMap;
    int32_t sourceMapWidth, sourceMapHeight, targetMapWidth, targetMapHeight;
    int32_t* weightTable;        /* smooth: 256 entries                     */
    uint32_t* accumulators;      /* smooth: per-channel sums of a row       */
    int32_t* cachedRows;         /* smooth: source row held in each cached row, -1 for none */
    int32_t lastSourceRow;       /* nearest: source row last fetched, -1 at first */
    int32_t cachedRowCount;
    GfxImage* rowsImage;         /* smooth: cached scaled source rows       */
    int32_t smoothMask;
    uint32_t* maskAccumulators;
    GfxImage* maskRowsImage;
    int32_t weighted;
    int32_t sourceChannel, targetChannel;
    uint8_t solidColor[4];
    int32_t solidBytes;
    int32_t solidSourceOK;
    int32_t inPlace;
    GfxImage* sourceMaskImage;   /* smooth masked merges: the source's mask image and its place */
    GfxRect sourceMaskRect;
    /* Converting merges: source rows into the working layout, destination
       rows out of and back into it, through two work rows. */
    FormatRowConverter convertSource, unpackTarget, packTarget;
    FormatRowState sourceState, unpackState, packState;
    uint8_t* sourceBuffer;       /* unscaled: the converted source span     */
    uint8_t* targetBuffer;
    int32_t bufferSize;
    uint8_t* convertRow;         /* scaled: the converted source row the fetchers read */
    int32_t ignoreSource;        /* the mode never reads the source: nothing is fetched or converted */
};

const ImageKernel* SelectImageMergeKernels(int type, int bits, int mode);
int SetupImageMerge(ImageMergeOp* op, RenderOps* ops, GfxImage* target, GfxImage* source, int mode, uint32_t channels);
int SetupMergeConversion(GfxImage* target, GfxImage* source, ImageMergeOp* op);

/* Row-operation members (state: the ImageMergeOp). */
int MergeBeginGeneral(void* op, const GfxRect* area);
int MergeBeginPlain(void* op, const GfxRect* area);
void MergeNextRow(void* op);
int MergeSpan(void* op, int x, int y, int count, WeightRecord* weights);
int MergeSpanWeighted(void* op, int x, int y, int count, WeightRecord* weights);
int MergeWholeArea(void* op, int x, int y, int count, WeightRecord* weights);
int MergeCopyArea(void* op, int x, int y, int count, WeightRecord* weights);
void MergeEnd(void* op);

/* The driver. */
int MergeImage(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, const GfxRect* dstMap, GfxImage* src,
               int sx, int sy, int sw, int sh, const GfxRect* srcMap, uint32_t flags);
int ClipScaledRects(int x, int y, int w, int h, const GfxRect* dstLimit, int sx, int sy, int sw, int sh,
                    const GfxRect* srcLimit, GfxRect* srcOut, GfxRect* dstOut);
int ClipCopyRects(const GfxRect* boundsA, int x, int y, int w, int h, const GfxRect* boundsB, int bx, int by,
                  GfxRect* outB, GfxRect* outA);

#ifdef __cplusplus
}
#endif

#endif
