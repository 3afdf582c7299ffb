/*
 * scalefetch.h - horizontal fetchers of scaled merges: one source row
 * resampled to a destination width, nearest neighbour, by area average
 * (shrinking) or by linear interpolation (growing).
 *
 * A fetcher reads either a row already in memory (srcRow given: it points
 * at source pixel srcX) or the source image itself (srcRow null: the tiles
 * of row srcRowNum are locked from srcX rightwards).  It writes count
 * pixels from the start of dstRow and returns 1, or 0 when a tile cannot
 * be locked or the walk would pass the image's right edge.
 *
 * Coordinates on a common axis: source pixel i spans [i dw, (i + 1) dw),
 * destination column j spans [j sw, (j + 1) sw).  Integer arithmetic only.
 */
#ifndef GFX_KERNELS_SCALEFETCH_H
#define GFX_KERNELS_SCALEFETCH_H

#include <stdint.h>

#include "gfx/core/image.h"
#include "gfx/core/merge.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Nearest: from source pixel srcX with error `error`; each time the error
   reaches sw a pixel is written and sw taken off, else dw is added and the
   source steps on.  Bit offsets count from the msb (1-bit pixels only). */
typedef int (*NearestFetcher)(uint8_t* dstRow, int dstBitOffset, const uint8_t* srcRow, int srcBitOffset, int dw,
                              int sw, int count, GfxImage* srcImage, int srcX, int srcRowNum, int error);
int FetchNearest24(uint8_t* dstRow, int dstBitOffset, const uint8_t* srcRow, int srcBitOffset, int dw, int sw,
                   int count, GfxImage* srcImage, int srcX, int srcRowNum, int error);
int FetchNearest32(uint8_t* dstRow, int dstBitOffset, const uint8_t* srcRow, int srcBitOffset, int dw, int sw,
                   int count, GfxImage* srcImage, int srcX, int srcRowNum, int error);
int FetchNearest8(uint8_t* dstRow, int dstBitOffset, const uint8_t* srcRow, int srcBitOffset, int dw, int sw,
                  int count, GfxImage* srcImage, int srcX, int srcRowNum, int error);
int FetchNearest1(uint8_t* dstRow, int dstBitOffset, const uint8_t* srcRow, int srcBitOffset, int dw, int sw,
                  int count, GfxImage* srcImage, int srcX, int srcRowNum, int error);

/* Area reduce (dw < sw): output = sum of overlap x value / sw per channel;
   the first source pixel srcX contributes firstShare. */
typedef int (*ReduceFetcher)(const int32_t* weightTable, uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw,
                             int count, GfxImage* srcImage, int srcX, int srcRowNum, int firstShare);
int ReduceRow24(const int32_t* weightTable, uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count,
                GfxImage* srcImage, int srcX, int srcRowNum, int firstShare);
int ReduceRow32(const int32_t* weightTable, uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count,
                GfxImage* srcImage, int srcX, int srcRowNum, int firstShare);
int ReduceRow8(const int32_t* weightTable, uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count,
               GfxImage* srcImage, int srcX, int srcRowNum, int firstShare);

/* Linear enlarge (dw >= sw): position = sw x j of the first output column;
   srcX is the first source pixel the walk needs (srcLeft + j0 when dw = sw). */
typedef int (*EnlargeFetcher)(uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* srcImage,
                              int srcLeft, int srcX, int srcRowNum, int position);
int EnlargeRow24(uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* srcImage, int srcLeft,
                 int srcX, int srcRowNum, int position);
int EnlargeRow32(uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* srcImage, int srcLeft,
                 int srcX, int srcRowNum, int position);
int EnlargeRow8(uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* srcImage, int srcLeft,
                int srcX, int srcRowNum, int position);

/* Masked variants: a source pixel takes part only where its mask byte (mask
   image pixel (x - maskLeft, srcRowNum - maskBottom)) is nonzero.  dstMask
   receives 255 for an output pixel that some masked-in pixel covers, else 0,
   and that pixel's colour bytes are then left as they were. */
typedef int (*ReduceMaskedFetcher)(const int32_t* weightTable, uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw,
                                   int count, GfxImage* srcImage, int srcX, int srcRowNum, uint8_t* dstMask,
                                   GfxImage* maskImage, int maskLeft, int maskBottom, int firstShare);
int ReduceRowMasked24(const int32_t* weightTable, uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count,
                      GfxImage* srcImage, int srcX, int srcRowNum, uint8_t* dstMask, GfxImage* maskImage,
                      int maskLeft, int maskBottom, int firstShare);
int ReduceRowMasked32(const int32_t* weightTable, uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count,
                      GfxImage* srcImage, int srcX, int srcRowNum, uint8_t* dstMask, GfxImage* maskImage,
                      int maskLeft, int maskBottom, int firstShare);
int ReduceRowMasked8(const int32_t* weightTable, uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count,
                     GfxImage* srcImage, int srcX, int srcRowNum, uint8_t* dstMask, GfxImage* maskImage,
                     int maskLeft, int maskBottom, int firstShare);
typedef int (*EnlargeMaskedFetcher)(uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count,
                                    GfxImage* srcImage, int srcLeft, int srcX, int srcRowNum, uint8_t* dstMask,
                                    GfxImage* maskImage, int maskLeft, int maskBottom, int position);
int EnlargeRowMasked24(uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* srcImage,
                       int srcLeft, int srcX, int srcRowNum, uint8_t* dstMask, GfxImage* maskImage, int maskLeft,
                       int maskBottom, int position);
int EnlargeRowMasked32(uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* srcImage,
                       int srcLeft, int srcX, int srcRowNum, uint8_t* dstMask, GfxImage* maskImage, int maskLeft,
                       int maskBottom, int position);
int EnlargeRowMasked8(uint8_t* dstRow, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* srcImage,
                      int srcLeft, int srcX, int srcRowNum, uint8_t* dstMask, GfxImage* maskImage, int maskLeft,
                      int maskBottom, int position);

/* Converts source pixels x0 .. x1 of source row `row` into the merge's work
   buffer (convertRow for scaled merges, sourceBuffer otherwise) from its
   start, in the working layout, through the merge's convertSource; tile by
   tile, a single-colour tile by its colour.  The span is first clamped to
   the source; 0 when it is then empty, when a tile cannot be locked or
   released, or when a single-colour tile meets a working layout other than
   colour, CMYK or grey. */
int FetchRowSpan(ImageMergeOp* op, int row, int x0, int x1);

/* table[v] = v x w for v = 0 .. 255. */
void BuildWeightTable(int32_t* table, int w);

#ifdef __cplusplus
}
#endif

#endif
