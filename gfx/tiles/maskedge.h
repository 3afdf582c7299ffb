/*
 * maskedge.h - edge rows from one-bit mask rows.
 *
 * Each routine writes one row of edge bits from two or three one-bit source
 * rows (most significant bit first, as one-bit images store them):
 *
 *   outer boundary       the middle row's pixel is clear and one of its eight
 *                        neighbours in the three rows is set;
 *   difference boundary  the middle row's pixel differs from one of them;
 *   two-row difference   the second row's pixel differs from the first row's
 *                        pixel above it, from its right neighbour, or from
 *                        the first row's pixel to the right.
 *
 * A job describes one span of n destination bytes.  Destination pixel p
 * (counted from the most significant bit of dest[0]) reads source pixel
 * p + shift - 1 of the rows for the shifted routines (shift 2 to 8,
 * shiftBack = 8 - shift) and source pixel p for the byte-aligned ones.  The
 * source is sourceBytes bytes long: its last byte is masked with
 * sourceEndMask and no byte after it is read (pixels there, and the pixel
 * left of a byte-aligned row, count as clear).  The first destination byte
 * is combined under firstMask, the last under lastMask (a span of one byte
 * under both), the bytes between whole: the replacing routines change only
 * the bits under the mask, the OR routines set edge bits and clear none.
 * After the call the row pointers and dest have moved n bytes on.
 *
 * The second kind of two-row difference also marks, at bit 7 of the first
 * byte of a span of several bytes, an edge of the pixel to its left, so an
 * edge between the span and the pixel before it is kept.  The single-byte
 * two-row routines write one byte under lastMask and always keep it.  The
 * first kind of shifted outer boundary reads only the first source byte
 * (masked) for a span of one byte; the second kind reads the source as for
 * longer spans.  The byte-aligned outer boundaries of both kinds agree.
 *
 * MaskEdgeRowTable holds the 24 routines in pairs, the OR routine first.
 */
#ifndef GFX_TILES_MASKEDGE_H
#define GFX_TILES_MASKEDGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MaskEdgeJob {
    const uint8_t* rowFirst;   /* A: the row above (first of two)          */
    const uint8_t* rowMiddle;  /* B: the row whose edges are found         */
    const uint8_t* rowLast;    /* C: the row below (three-row routines)    */
    uint8_t* dest;             /* first destination byte                   */
    uint8_t shift;             /* shifted routines: 2 to 8                 */
    uint8_t shiftBack;         /* 8 - shift                                */
    uint8_t firstMask;         /* bits of the first destination byte       */
    uint8_t lastMask;          /* bits of the last destination byte        */
    uint8_t sourceEndMask;     /* bits of the last source byte             */
    int32_t sourceBytes;       /* source bytes of the span                 */
} MaskEdgeJob;

typedef void (*MaskEdgeRowFn)(MaskEdgeJob* job, int32_t n);

void MaskEdgePairShiftedOr(MaskEdgeJob* job, int32_t n);
void MaskEdgePairShifted(MaskEdgeJob* job, int32_t n);
void MaskEdgePairAlignedOr(MaskEdgeJob* job, int32_t n);
void MaskEdgePairAligned(MaskEdgeJob* job, int32_t n);
void MaskEdgePairShiftedBOr(MaskEdgeJob* job, int32_t n);
void MaskEdgePairShiftedB(MaskEdgeJob* job, int32_t n);
void MaskEdgePairAlignedBOr(MaskEdgeJob* job, int32_t n);
void MaskEdgePairAlignedB(MaskEdgeJob* job, int32_t n);
void MaskEdgePairByteShiftedOr(MaskEdgeJob* job, int32_t n);
void MaskEdgePairByteShifted(MaskEdgeJob* job, int32_t n);
void MaskEdgePairByteAlignedOr(MaskEdgeJob* job, int32_t n);
void MaskEdgePairByteAligned(MaskEdgeJob* job, int32_t n);
void MaskEdgeDiffShiftedOr(MaskEdgeJob* job, int32_t n);
void MaskEdgeDiffShifted(MaskEdgeJob* job, int32_t n);
void MaskEdgeDiffAlignedOr(MaskEdgeJob* job, int32_t n);
void MaskEdgeDiffAligned(MaskEdgeJob* job, int32_t n);
void MaskEdgeOuterShiftedBOr(MaskEdgeJob* job, int32_t n);
void MaskEdgeOuterShiftedB(MaskEdgeJob* job, int32_t n);
void MaskEdgeOuterAlignedBOr(MaskEdgeJob* job, int32_t n);
void MaskEdgeOuterAlignedB(MaskEdgeJob* job, int32_t n);
void MaskEdgeOuterShiftedOr(MaskEdgeJob* job, int32_t n);
void MaskEdgeOuterShifted(MaskEdgeJob* job, int32_t n);
void MaskEdgeOuterAlignedOr(MaskEdgeJob* job, int32_t n);
void MaskEdgeOuterAligned(MaskEdgeJob* job, int32_t n);

extern const MaskEdgeRowFn MaskEdgeRowTable[24];

#ifdef __cplusplus
}
#endif

#endif /* GFX_TILES_MASKEDGE_H */
