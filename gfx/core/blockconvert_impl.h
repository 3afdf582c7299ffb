/*
 * blockconvert_impl.h - what the block converters share (internal to
 * gfx/core): the row loop with its progress reports, the single report of
 * the colour-managed converters, reads of 1-bit and 4-bit rows, and the
 * 256-entry tables a palette is read through.
 */
#ifndef GFX_CORE_BLOCKCONVERT_IMPL_H
#define GFX_CORE_BLOCKCONVERT_IMPL_H

#include <cstddef>
#include <cstdint>

#include "blockconvert.h"
#include "context.h"
#include "rowconvert.h"
#include "rowreduce_impl.h"

namespace block {

// Runs row(dst row, src row) over the block from its bottom row up,
// reporting before the row whose number plus one it reports.
template <class RowFn>
int EachRow(const BlockRows* b, RowFn&& row)
{
    ProgressReporter rep;
    ProgressReporterBegin(&rep, b->gc, b->height);
    for (int i = 0; i < b->height; ++i) {
        if (!ProgressReporterAt(&rep, i + 1)) return 0;
        row(b->dst + static_cast<ptrdiff_t>(i) * b->dstRowBytes, b->src + static_cast<ptrdiff_t>(i) * b->srcRowBytes);
    }
    return 1;
}

// The one report of a converter that did its work in one call.
inline int ReportDone(GfxContext* gc)
{
    if (!gc || !gc->progress) return 1;
    return gc->progress(1, 1, gc->progressData) != 0;
}

inline int BitAt(const uint8_t* row, int phase, int i)
{
    const int n = phase + i;
    return (row[n >> 3] >> (7 - (n & 7))) & 1;
}

inline int NibbleAt(const uint8_t* row, int phase, int i)
{
    const int n = phase + i;
    return (n & 1) ? (row[n >> 1] & 0x0F) : (row[n >> 1] >> 4);
}

// Bit offset of a row converter's first destination pixel: the bit itself
// for 1-bit rows, 0 or 4 for the nibbles of 4-bit rows.
inline int RowBitOffset(int bitsPerPixel, int phase)
{
    return bitsPerPixel == 4 ? 4 * (phase & 1) : (bitsPerPixel == 1 ? phase & 7 : 0);
}

// Palette colours of all 256 indices, black past the palette's count.
using PaletteColours = reduce::PaletteColours;

inline int PaletteCount(const GfxPalette* p)
{
    return p ? (p->count < 0 ? 0 : (p->count > 256 ? 256 : p->count)) : 0;
}

}  // namespace block

#endif
