/*
 * rowconvert.h - plain (undithered) row converters between the one-bit,
 * grey, three-byte colour and palette layouts, and the bit-run primitive
 * they share.
 *
 * One-bit rows hold 8 pixels a byte, first pixel in the most significant
 * bit, 1 = white; a position is a byte pointer plus a bit offset 0-7.
 * Colour rows are blue, green, red.  Grey of a colour is
 * (B + 6G + 3R) / 10.  Every routine writes only the pixels of its run:
 * the other bits of the first and last byte keep their values.
 */
#ifndef GFX_CORE_ROWCONVERT_H
#define GFX_CORE_ROWCONVERT_H

#include <stdint.h>

#include "gfxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline int BgrGrey(const uint8_t* bgr)
{
    return (bgr[0] + 6 * bgr[1] + 3 * bgr[2]) / 10;
}

/* Copies count bits from bit srcBit of src to dst from bit 0, writing
   ceil(count / 8) whole bytes. */
void BitsShiftCopy(uint8_t* dst, const uint8_t* src, int srcBit, int count);
void BitsCopy(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count);
void BitsCopyInverted(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count);
/* Sets (set non-zero) or clears bit i of the run where mask[i] (and maskB[i]) is non-zero. */
void BitsSetMasked(uint8_t* row, int startBit, const uint8_t* mask, int count, int set);
void BitsSetMasked2(uint8_t* row, int startBit, const uint8_t* maskA, const uint8_t* maskB, int count, int set);
void BitsSetRun(uint8_t* row, int startBit, int count, int set);
void BitsSetRunAt(uint8_t* row, int bitIndex, int count, int set);

/* 4-bit palette rows; a phase of 0 starts at the high nibble, 1 at the low. */
void Row4Copy(uint8_t* dst, int dstPhase, GfxPalette* dstPalette, const uint8_t* src, int srcPhase,
              GfxPalette* srcPalette, int count);
void Index4RemapBuild(uint8_t low[16], uint8_t high[16], GfxPalette* srcPalette, GfxPalette* dstPalette);
void Row4Remap(uint8_t* dst, int dstPhase, const uint8_t* src, int srcPhase, int count, const uint8_t low[16],
               const uint8_t high[16]);

void RowBitsToGrey(uint8_t* dst, const uint8_t* src, int srcBit, int count);
void RowBitsToBgr(uint8_t* dst, const uint8_t* src, int srcBit, int count);
void RowBitsToIndex(uint8_t* dst, GfxPalette* palette, const uint8_t* src, int srcBit, int count);
void RowGreyToBits(uint8_t* dst, int dstBit, const uint8_t* src, int count);
void RowBgrToBits(uint8_t* dst, int dstBit, const uint8_t* src, int count);
void RowIndexToBits(uint8_t* dst, int dstBit, const uint8_t* src, const GfxPalette* palette, int count);
void RowIndexToBgr(uint8_t* dst, const uint8_t* src, const GfxPalette* palette, int count);
void RowIndex4ToBgr(uint8_t* dst, const uint8_t* src, int srcPhase, const GfxPalette* palette, int count);
void RowIndexToGrey(uint8_t* dst, const uint8_t* src, const GfxPalette* palette, int count);
void RowBgrToIndex(uint8_t* dst, GfxPalette* palette, const uint8_t* src, int count);
void RowGreyToIndex(uint8_t* dst, GfxPalette* palette, const uint8_t* src, int count);

#ifdef __cplusplus
}
#endif

#endif
