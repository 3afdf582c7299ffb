/*
 * formatmatrix.h - the intermediate pixel formats of merges and fills.
 *
 * When a merge or fill cannot run one kernel table on the destination's
 * pixels, source rows are converted into an intermediate format, the
 * destination rows are unpacked into it, the kernels merge there and the
 * result is packed back.  FormatMatrix[source][destination] names the
 * format and the row converters for every pair of the six formats.
 */
#ifndef GFX_CORE_FORMATMATRIX_H
#define GFX_CORE_FORMATMATRIX_H

#include <stdint.h>

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Format indices. */
enum {
    FORMAT_BGR = 0,
    FORMAT_GREY = 1,
    FORMAT_CMYK = 2,
    FORMAT_BITS = 3,
    FORMAT_INDEX = 4,
    FORMAT_LAB = 5,
    FORMAT_COUNT = 6
};

/* Converters reading one-bit or palette rows use the src pair, those
   writing them the dst pair. */
typedef struct FormatRowState {
    int32_t srcBitOffset;
    GfxPalette* srcPalette;
    int32_t dstBitOffset;
    GfxPalette* dstPalette;
} FormatRowState;

typedef int (*FormatRowConverter)(FormatRowState* state, int count, uint8_t* dst, const uint8_t* src);

typedef struct FormatCell {
    FormatRowConverter direct;
    FormatRowConverter convertSource;
    FormatRowConverter unpackDestination;
    FormatRowConverter packDestination;
    int32_t destinationBits;
    int32_t intermediateBits;
    int32_t intermediateType;
} FormatCell;

extern const FormatCell FormatMatrix[FORMAT_COUNT][FORMAT_COUNT];

int FormatIndexOf(const GfxImage* image);

int FormatBgrToGrey(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatBgrToCmyk(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatBgrToLab(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatBgrToBits(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatBgrToIndex(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatGreyToBgr(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatGreyToCmyk(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatGreyToBits(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatGreyToIndex(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatCmykToBgr(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatCmykToGrey(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatBitsToBgr(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatBitsToGrey(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatBitsToIndex(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatIndexToBgr(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatIndexToGrey(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatIndexToBits(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);
int FormatLabToBgr(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src);

#ifdef __cplusplus
}
#endif

#endif
