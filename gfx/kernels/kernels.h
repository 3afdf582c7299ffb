/*
 * kernels.h - the kernel contract of the graphics engine.
 *
 * The engine never changes pixels of a fill or a merge itself: it picks a
 * row routine (a kernel) from a table by pixel type, merge mode and
 * weighting and calls it once per run of pixels.  This header holds the
 * three records every kernel receives, the kernel forms, the tables and the
 * routines the engine calls directly (FillRow24, FillRow32, the no-op
 * kernels, the HSB conversions).
 *
 * A table is 25 rows (one per merge mode) of 6 cells (one per weighting).
 * A cell holds a kernel, the no-op kernel of its table kind (FillNoopKernel
 * for fill tables, MergeNoopKernel for image and channel tables), or null:
 * an empty cell, which the engine must never call and answers with its
 * conversion path.
 *
 * Plain C interface; kernels return nothing and trust their arguments.
 */
#ifndef GFX_KERNELS_KERNELS_H
#define GFX_KERNELS_KERNELS_H

#include <stdint.h>

#include "gfx/core/gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records ------------------------------------------------------------ */

/* Filled once by the fill setup.  colour arrives in the image's model, so
   c[0..3] are the pixel's bytes in memory order. */
typedef struct FillOpRecord {
    GfxPalette* palette; /* the image's palette (palette kernels)            */
    int32_t bitOffset;   /* bit 0-7 of the run's first pixel (1-bit rows)    */
    ColorSpec colour;    /* the fill colour in the image's model             */
} FillOpRecord;

/* Set per run by the image merge. */
typedef struct MergeOpRecord {
    int32_t srcBitOffset;
    GfxPalette* srcPalette;
    int32_t dstBitOffset;
    GfxPalette* dstPalette;
    int32_t srcPixelBytes; /* (bits per pixel + 7) / 8 */
    int32_t dstPixelBytes;
} MergeOpRecord;

/* Built by the engine per run.  rowA / rowB hold one coverage byte per pixel
   of the run; rowB is set only together with rowA. */
typedef struct WeightRecord {
    uint8_t* rowA;
    uint8_t* rowB;
    uint8_t constant; /* the context opacity, 255 without a context */
} WeightRecord;

GFX_LAYOUT32(sizeof(FillOpRecord) == 20, "FillOpRecord is 20 bytes on 32-bit builds");
GFX_LAYOUT32(sizeof(MergeOpRecord) == 24, "MergeOpRecord is 24 bytes on 32-bit builds");
GFX_LAYOUT32(sizeof(WeightRecord) == 12, "WeightRecord is 12 bytes on 32-bit builds");

/* ---- kernel forms ----------------------------------------------------- */

/* count pixels starting at dst.  Plain (weighting 0) kernels never read the
   weight record and accept null. */
typedef void (*FillKernel)(FillOpRecord* op, uint32_t count, uint8_t* dst, WeightRecord* weights);
/* Image and channel kernels; the destination comes before the source. */
typedef void (*ImageKernel)(MergeOpRecord* op, int32_t count, uint8_t* dst, const uint8_t* src,
                            WeightRecord* weights);

/* ---- modes and weightings ------------------------------------------- */

#define KERNEL_MODE_COUNT 25
#define KERNEL_WEIGHTING_COUNT 6

/* Rows of every table.  Image copies also accept 26 and 27 (flips), which
   the engine handles without kernels. */
typedef enum MergeMode {
    MergeNormal = 0,
    MergeAnd = 1,
    MergeOr = 2,
    MergeXor = 3,
    MergeAndNot = 4,
    MergeInvert = 5,
    MergeCopyInverted = 6,
    MergeAdd = 7,
    MergeLinearBurn = 8,
    MergeMultiply = 9,
    MergeDivide = 10,
    MergeIfLighter = 11,
    MergeIfDarker = 12,
    MergeMultiplyLuminance = 13,
    MergeMaximum = 14,
    MergeHue = 15,
    MergeSaturation = 16,
    MergeValue = 17,
    MergeChannel0 = 18,
    MergeChannel1 = 19,
    MergeChannel2 = 20,
    MergeChannel3 = 21,
    MergeDifference = 22,
    MergeSubtract = 23,
    MergeMultiplyInverse = 24
} MergeMode;

typedef enum MergeWeighting {
    WeightNone = 0,           /* no weight                     */
    WeightRow = 1,            /* one weight row                */
    WeightConstant = 2,       /* the constant                  */
    WeightTwoRows = 3,        /* two weight rows               */
    WeightConstantRow = 4,    /* the constant and one row      */
    WeightConstantTwoRows = 5 /* the constant and two rows     */
} MergeWeighting;

/* ---- tables ------------------------------------------------------------ */

typedef struct FillMergeTable {
    FillKernel cell[KERNEL_MODE_COUNT][KERNEL_WEIGHTING_COUNT];
} FillMergeTable;

typedef struct ImageMergeTable {
    ImageKernel cell[KERNEL_MODE_COUNT][KERNEL_WEIGHTING_COUNT];
} ImageMergeTable;

/* One channel table serves every pair of image types. */
typedef ImageMergeTable ChannelMergeTable;

/* 1 when the Pentium Pro tables apply: processor class 686 with conditional
   moves (feature bit 15).  The engine passes its own probe results, so the
   choice never depends on the machine that built the module. */
int KernelsPreferP6(int cpuClass, uint32_t cpuFeatures);

/* The table of an image type and depth (types 5 and 99 share one; type 10
   only at 8 bits per pixel), generic or Pentium Pro (types without a
   processor variant ignore useP6).  Null when the type or depth has no
   table: the engine then merges through a conversion or fails the fill. */
const FillMergeTable* KernelFillTable(int imageType, int bitsPerPixel, int useP6);
const ImageMergeTable* KernelImageTable(int imageType, int bitsPerPixel, int useP6);
const ChannelMergeTable* KernelChannelTable(void);

/* Row `mode` of those tables: six cells by MergeWeighting.  Null for a mode
   outside 0..24 as well as where the table call gives null. */
const FillKernel* KernelFillRow(int imageType, int bitsPerPixel, int mode, int useP6);
const ImageKernel* KernelImageRow(int imageType, int bitsPerPixel, int mode, int useP6);

/* The channel row for merging source channel srcChannel into destination
   channel dstChannel (1-based).  Null for a mode outside 0..24 and for a
   channel outside 1..pixel bytes of its image: a channel of 0 or past the
   pixel would move the run before or beyond the row. */
const ImageKernel* KernelChannelRow(int mode, int srcChannel, int dstChannel, int srcPixelBytes,
                                    int dstPixelBytes);

/* ---- routines the engine calls directly ---------------------------- */

/* The empty routines of the no-op cells. */
void FillNoopKernel(FillOpRecord* op, uint32_t count, uint8_t* dst, WeightRecord* weights);
void MergeNoopKernel(MergeOpRecord* op, int32_t count, uint8_t* dst, const uint8_t* src,
                     WeightRecord* weights);

/* Plain fills of 3-byte and 4-byte pixels: colour bytes c[0..2] (c[0..3])
   into count pixels.  The weight record is never read. */
void FillRow24(FillOpRecord* op, uint32_t count, uint8_t* row, WeightRecord* weights);
void FillRow32(FillOpRecord* op, uint32_t count, uint8_t* row, WeightRecord* weights);

/* ---- HSB conversions of the hue, saturation and value modes --------- */

/* out = HSB of (R, G, B): model 6, source 5, index 0, int16 hue 0-359 in
   c[0..1], saturation in c[2], value in c[3]. */
void RgbToHsv(ColorSpec* out, int R, int G, int B);
/* out = RGB255 of an HSB record (hue 0-359): model 5, source 5, index 0,
   c[0] blue, c[1] green, c[2] red, c[3] 0. */
void HsvToRgb(ColorSpec* out, const ColorSpec* hsb);

#ifdef __cplusplus
}
#endif

#endif /* GFX_KERNELS_KERNELS_H */
