// Edge rows from one-bit mask rows: one template for every operation, alignment and kind.
#include "maskedge.h"

namespace {

enum class Op { Pair, Diff, Outer };
enum class Kind { First, Second, SingleByte };

// Source bytes as the span sees them: nothing before the row or past its last byte, the last
// byte masked.
struct Source {
    int32_t bytes;
    uint8_t endMask;
    uint32_t At(const uint8_t* row, int32_t i) const
    {
        if (i < 0 || i >= bytes) return 0;
        const uint32_t b = row[i];
        return i == bytes - 1 ? b & endMask : b;
    }
};

// Window of destination byte j: bits 1 to 8 the pixels of destination bits 0 to 7, bit 9 the
// pixel left of bit 7, bit 0 the pixel right of bit 0.
template <bool Aligned>
uint32_t Window(const MaskEdgeJob& job, const Source& src, const uint8_t* row, int32_t j)
{
    const uint32_t w = Aligned ? src.At(row, j - 1) << 9 | src.At(row, j) << 1 | src.At(row, j + 1) >> 7
                               : src.At(row, j) << job.shift | src.At(row, j + 1) >> job.shiftBack;
    return w & 0x3FF;
}

// Edge bits from the windows of the rows A, B and C: bit k is the edge at destination bit k,
// bit 8 the edge of the pixel left of bit 7.
template <Op O>
uint32_t Edges(uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t p = b >> 1;   // the pixels themselves
    if (O == Op::Pair) return (p ^ (a >> 1)) | (p ^ b) | (p ^ a);
    const uint32_t around = (a >> 2) | (a >> 1) | a | (b >> 2) | b | (c >> 2) | (c >> 1) | c;
    if (O == Op::Outer) return ~p & around;
    const uint32_t all = (a >> 2) & (a >> 1) & a & (b >> 2) & b & (c >> 2) & (c >> 1) & c;
    return (p & ~all) | (~p & around);
}

template <Op O, bool Aligned, Kind K, bool Or>
void EdgeRow(MaskEdgeJob* job, int32_t n)
{
    if (K == Kind::SingleByte) n = 1;
    if (n <= 0) return;
    Source src{job->sourceBytes, job->sourceEndMask};
    if (O == Op::Outer && !Aligned && K == Kind::First && n == 1) src.bytes = 1;
    const bool threeRows = O != Op::Pair;
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t a = Window<Aligned>(*job, src, job->rowFirst, j);
        const uint32_t b = Window<Aligned>(*job, src, job->rowMiddle, j);
        const uint32_t c = threeRows ? Window<Aligned>(*job, src, job->rowLast, j) : 0;
        const uint32_t wide = Edges<O>(a, b, c);
        uint32_t edge = wide & 0xFF;
        const bool fold = O == Op::Pair && j == 0 && (K == Kind::SingleByte || (K == Kind::Second && n > 1));
        if (fold) edge |= (wide >> 1) & 0x80;
        uint8_t mask;
        if (K == Kind::SingleByte) mask = job->lastMask;
        else if (n == 1) mask = uint8_t(job->firstMask & job->lastMask);
        else if (j == 0) mask = job->firstMask;
        else if (j == n - 1) mask = job->lastMask;
        else mask = 0xFF;
        uint8_t& d = job->dest[j];
        d = Or ? uint8_t(d | (edge & mask)) : uint8_t((edge & mask) | (d & ~mask));
    }
    job->rowFirst += n;
    job->rowMiddle += n;
    if (threeRows) job->rowLast += n;
    job->dest += n;
}

}  // namespace

extern "C" {

#define MASK_EDGE(name, op, aligned, kind, orMode) \
    void name(MaskEdgeJob* job, int32_t n) { EdgeRow<Op::op, aligned, Kind::kind, orMode>(job, n); }

MASK_EDGE(MaskEdgePairShiftedOr, Pair, false, First, true)
MASK_EDGE(MaskEdgePairShifted, Pair, false, First, false)
MASK_EDGE(MaskEdgePairAlignedOr, Pair, true, First, true)
MASK_EDGE(MaskEdgePairAligned, Pair, true, First, false)
MASK_EDGE(MaskEdgePairShiftedBOr, Pair, false, Second, true)
MASK_EDGE(MaskEdgePairShiftedB, Pair, false, Second, false)
MASK_EDGE(MaskEdgePairAlignedBOr, Pair, true, Second, true)
MASK_EDGE(MaskEdgePairAlignedB, Pair, true, Second, false)
MASK_EDGE(MaskEdgePairByteShiftedOr, Pair, false, SingleByte, true)
MASK_EDGE(MaskEdgePairByteShifted, Pair, false, SingleByte, false)
MASK_EDGE(MaskEdgePairByteAlignedOr, Pair, true, SingleByte, true)
MASK_EDGE(MaskEdgePairByteAligned, Pair, true, SingleByte, false)
MASK_EDGE(MaskEdgeDiffShiftedOr, Diff, false, First, true)
MASK_EDGE(MaskEdgeDiffShifted, Diff, false, First, false)
MASK_EDGE(MaskEdgeDiffAlignedOr, Diff, true, First, true)
MASK_EDGE(MaskEdgeDiffAligned, Diff, true, First, false)
MASK_EDGE(MaskEdgeOuterShiftedBOr, Outer, false, Second, true)
MASK_EDGE(MaskEdgeOuterShiftedB, Outer, false, Second, false)
MASK_EDGE(MaskEdgeOuterAlignedBOr, Outer, true, Second, true)
MASK_EDGE(MaskEdgeOuterAlignedB, Outer, true, Second, false)
MASK_EDGE(MaskEdgeOuterShiftedOr, Outer, false, First, true)
MASK_EDGE(MaskEdgeOuterShifted, Outer, false, First, false)
MASK_EDGE(MaskEdgeOuterAlignedOr, Outer, true, First, true)
MASK_EDGE(MaskEdgeOuterAligned, Outer, true, First, false)
#undef MASK_EDGE

const MaskEdgeRowFn MaskEdgeRowTable[24] = {
    MaskEdgePairShiftedOr,     MaskEdgePairShifted,     MaskEdgePairAlignedOr,     MaskEdgePairAligned,
    MaskEdgePairShiftedBOr,    MaskEdgePairShiftedB,    MaskEdgePairAlignedBOr,    MaskEdgePairAlignedB,
    MaskEdgePairByteShiftedOr, MaskEdgePairByteShifted, MaskEdgePairByteAlignedOr, MaskEdgePairByteAligned,
    MaskEdgeDiffShiftedOr,     MaskEdgeDiffShifted,     MaskEdgeDiffAlignedOr,     MaskEdgeDiffAligned,
    MaskEdgeOuterShiftedBOr,   MaskEdgeOuterShiftedB,   MaskEdgeOuterAlignedBOr,   MaskEdgeOuterAlignedB,
    MaskEdgeOuterShiftedOr,    MaskEdgeOuterShifted,    MaskEdgeOuterAlignedOr,    MaskEdgeOuterAligned,
};

}  // extern "C"
