// The image merge operation: kernel selection, set-up and the row
// operations that produce each destination span.
#include "merge.h"
#include "kernelselect.h"

#include "gfx/kernels/scalefetch.h"
#include "gfx/kernels/scalerow.h"
#include "geometry.h"
#include "gfxglobals.h"
#include "palette.h"
#include "qheap.h"

#include <cstring>

namespace {

// True when the kernel row can serve the merge. The unweighted entry must exist, and a weighted
// merge needs every one of the KERNEL_WEIGHTING_COUNT entries, since any span may arrive with or
// without a weight record. When this fails, SetupImageMerge turns the merge into a converting one.
bool HasAll(const ImageKernel* row, bool weighted)
{
    if (!row || !row[WeightNone]) return false;
    if (!weighted) return true;
    for (int i = 0; i < KERNEL_WEIGHTING_COUNT; ++i)
        if (!row[i]) return false;
    return true;
}

// Mask and grey count as one type, so a mask merged onto a grey image, or the reverse, counts as
// same-type and may use the direct kernels without conversion.
bool SameType(int a, int b)
{
    auto norm = [](int t) { return t == IMAGE_MASK ? IMAGE_GREY : t; };
    return norm(a) == norm(b);
}

// Equal when both pointers are the same, which includes both null. Otherwise equal only when the
// counts match and the first count*3 bytes of the entries agree. A single null palette is never
// equal.
bool SamePalette(const GfxPalette* a, const GfxPalette* b)
{
    if (a == b) return true;
    if (!a || !b || a->count != b->count) return false;
    return std::memcmp(a->entries, b->entries, static_cast<size_t>(a->count) * 3) == 0;
}

// Rounds bits up to whole bytes: 1-bit gives 1, 24-bit gives 3, 32-bit gives 4.
int PixelBytes(const GfxImage* im)
{
    return (im->bitsPerPixel + 7) / 8;
}

// Moves the edges of the current parts so that the target part is `area`
// and the source part stays aligned with it.
void AlignParts(ImageMergeOp* m, const GfxRect* area)
{
    // Each source edge moves by exactly as much as the matching target edge, so the pair keeps its
    // offset. For example, targetRect.left 10, sourceRect.left 40 and area->left 14 give
    // sourceRect.left 44. This needs targetRect to hold the target part matching sourceRect, as
    // PlainPath sets them.
    m->sourceRect.left += area->left - m->targetRect.left;
    m->sourceRect.right += area->right - m->targetRect.right;
    m->sourceRect.bottom += area->bottom - m->targetRect.bottom;
    m->sourceRect.top += area->top - m->targetRect.top;
    // targetRect is overwritten last because every source edge above is computed from its old
    // value.
    m->targetRect = *area;
}

// The weight record chooses the kernel. No record, or no first row, gives the plain kernel; a
// first row alone gives the one-row kernel; both rows give the two-row kernel. These are the three
// MergeImage picked by opacity.
ImageKernel PickKernel(const ImageMergeOp* m, const WeightRecord* w)
{
    if (!w || !w->rowA) return m->kernelPlain;
    return w->rowB ? m->kernelTwoRows : m->kernelOneRow;
}

// Channel counts used to size the smooth accumulators. Every type the switch does not name, such
// as grey or mask, counts as one channel.
int ChannelsOf(int workType)
{
    switch (workType) {
    case IMAGE_RGB:
    case IMAGE_LAB: return 3;
    case IMAGE_CMYK: return 4;
    default: return 1;
    }
}

// The scratch rows of a scaled merge and its row fetcher; freed by MergeEnd.
bool AllocScaleBuffers(ImageMergeOp* m)
{
    const int tw = m->targetWidth;
    // Anything but smooth resampling takes the nearest fetcher, which needs only one
    // destination-width row. lastSourceRow of -1 means no source row has been fetched yet, so the
    // first fetch always reads.
    if (m->resampleMode != 2) {
        m->rowImage = ImageAlloc(m->workType, tw, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        if (!m->rowImage) return false;
        m->cachedRowCount = 1;
        m->lastSourceRow = -1;
        m->rowFetcher = ScaleRowNearest;
        return true;
    }
    m->weightTable = static_cast<int32_t*>(QHeapAlloc(256 * sizeof(int32_t), 0));
    // Two cached rows when the source map is shorter than the target map, that is, under vertical
    // enlargement; one otherwise.
    m->cachedRowCount = m->sourceMapHeight < m->targetMapHeight ? 2 : 1;
    // The accumulator block holds one sum per channel per destination pixel, followed by the
    // cached-row slots. For example, RGB at width 100 with two cached rows gives 300 + 2 = 302
    // entries, and the last two serve as cachedRows.
    const size_t sums = static_cast<size_t>(m->cachedRowCount) + static_cast<size_t>(ChannelsOf(m->workType)) * tw;
    m->accumulators = static_cast<uint32_t*>(QHeapAlloc(sums * sizeof(uint32_t), QHEAP_ZERO));
    m->rowsImage = ImageAlloc(m->workType, tw, m->cachedRowCount, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    m->rowImage = ImageAlloc(m->workType, tw, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    // On failure, the blocks already allocated stay recorded in the op for MergeEnd to free.
    if (!m->weightTable || !m->accumulators || !m->rowsImage || !m->rowImage) return false;
    // cachedRows aliases the tail of the accumulator block instead of having its own allocation.
    m->cachedRows = reinterpret_cast<int32_t*>(m->accumulators + sums - m->cachedRowCount);
    // A smoothly resampled source mask gets its own cached mask rows and one coverage sum per
    // destination pixel. MergeSpan later merges only the pixels whose sum is non-zero.
    if (m->smoothMask) {
        m->maskRowsImage = ImageAlloc(IMAGE_MASK, tw, m->cachedRowCount, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
        m->maskAccumulators = static_cast<uint32_t*>(QHeapAlloc(static_cast<size_t>(tw) * sizeof(uint32_t), QHEAP_ZERO));
        if (!m->maskRowsImage || !m->maskAccumulators) return false;
        m->rowFetcher = ScaleRowSmoothMasked;
    } else {
        m->rowFetcher = ScaleRowSmooth;
    }
    BuildWeightTable(m->weightTable, m->targetMapWidth);
    // -1 marks a slot as holding no source row, so nothing cached is reused before the first
    // fetch.
    for (int i = 0; i < m->cachedRowCount; ++i) m->cachedRows[i] = -1;
    return true;
}

// The work rows of a converting merge; freed by MergeEnd.  Four bytes a
// pixel hold any working layout, and the colour that grey-to-CMYK stages
// behind the row's first bytes.
bool AllocConvertBuffers(ImageMergeOp* m)
{
    // Unconverted merges need no work rows.
    if (!m->converting) return true;
    // Both rows are sized from the wider of the two areas, so either span fits. A source 300 wide
    // and a target 200 wide give 4*300+16 = 1216 bytes.
    const int width = m->sourceWidth > m->targetWidth ? m->sourceWidth : m->targetWidth;
    m->bufferSize = 4 * width + 16;
    // Scaled merges convert a whole source row into convertRow, sized by the source width alone;
    // unscaled ones convert each span into sourceBuffer. Buffers already present are kept, so a
    // later Begin reuses them.
    if (m->scaled) {
        // One converted source row: the span a fetch reads lies in the source area.
        if (m->convertSource && !m->ignoreSource && !m->convertRow)
            m->convertRow = static_cast<uint8_t*>(QHeapAlloc(4 * static_cast<size_t>(m->sourceWidth) + 16, 0));
        // A missing row counts as failure only when that converted row is actually read.
        if (m->convertSource && !m->ignoreSource && !m->convertRow) return false;
    } else if (!m->sourceBuffer) {
        m->sourceBuffer = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(m->bufferSize), 0));
        if (!m->sourceBuffer) return false;
    }
    // The target work row is needed on both paths, for unpacking and packing destination spans.
    if (!m->targetBuffer) m->targetBuffer = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(m->bufferSize), 0));
    return m->targetBuffer != nullptr;
}

}  // namespace

extern "C" {

// Returns null when the kernel tables have no row for this type, depth and mode. Otherwise it
// returns the row, indexed by weighting, from the table variant the global setting selects.
const ImageKernel* SelectImageMergeKernels(int type, int bits, int mode)
{
    if (!KernelTableServes(type, bits, mode)) return nullptr;
    return KernelImageRow(type, bits, mode, GfxUsePentiumProTables());
}

// Fills the op from the format matrix cell for the source and target formats: the source
// converter, the target unpack and pack converters, and the working type and depth that every
// kernel then runs in. It returns 0, before writing anything, for a format without an index or an
// indexed image not of 8 bits.
int SetupMergeConversion(GfxImage* target, GfxImage* source, ImageMergeOp* op)
{
    const int from = FormatIndexOf(source), to = FormatIndexOf(target);
    if (from < 0 || to < 0) return 0;
    // The palette converters read and write 8-bit indices.
    if ((from == FORMAT_INDEX && source->bitsPerPixel != 8) || (to == FORMAT_INDEX && target->bitsPerPixel != 8))
        return 0;
    const FormatCell& cell = FormatMatrix[from][to];
    op->convertSource = cell.convertSource;
    op->unpackTarget = cell.unpackDestination;
    op->packTarget = cell.packDestination;
    op->workType = cell.intermediateType;
    // A cell with explicit depths names both the working depth and the depth written back to the
    // target.
    if (cell.intermediateBits) {
        op->workBits = cell.intermediateBits;
        op->destinationBits = cell.destinationBits;
    } else {
        // Colour onto colour, grey onto grey: the type is its own working layout.
        op->workBits = cell.intermediateType == IMAGE_GREY ? 8 : 24;
        op->destinationBits = target->bitsPerPixel;
    }
    // Kernels read and write the working layout on both sides. Both pixel sizes are therefore the
    // working depth in bytes (1 for grey, 3 for 24 bits), and no palette is passed to them.
    op->op.srcPixelBytes = op->op.dstPixelBytes = op->workBits / 8;
    op->op.srcPalette = op->op.dstPalette = nullptr;
    // The source converter gets the source palette first and the target's second; unpacking and
    // packing use the target palette on both sides. Bit offsets start at 0, and MergeSpan sets
    // them per span.
    op->sourceState = {0, source->palette, 0, target->palette};
    op->unpackState = {0, target->palette, 0, target->palette};
    op->packState = {0, target->palette, 0, target->palette};
    return 1;
}

// Chooses the kernel row and the row operations and records them in ops. Returns 0 when no kernel
// fits or a scaled merge cannot handle the working type. m->converting is left set when the
// failure came after choosing to convert.
int SetupImageMerge(ImageMergeOp* m, RenderOps* ops, GfxImage* target, GfxImage* source, int mode, uint32_t channels)
{
    if (!m || !ops || !target || !source || mode < 0 || mode >= KERNEL_MODE_COUNT) return 0;
    m->source = source;
    m->target = target;
    m->op.srcPalette = source->palette;
    m->op.dstPalette = target->palette;
    m->op.srcPixelBytes = PixelBytes(source);
    m->op.dstPixelBytes = PixelBytes(target);
    // Cleared first, so a failure leaves no stale row and converting reads 0 unless a conversion
    // was chosen.
    m->kernelRow = nullptr;
    m->converting = 0;
    const bool weighted = m->weighted != 0;

    // The top byte of channels selects single channels: its high nibble is the 1-based source
    // channel, the next nibble the 1-based target channel. For 0x21000000, sc is 2 and tc is 1,
    // giving sourceChannel 1 and targetChannel 0. These are byte offsets MergeSpan adds to the
    // pointers. A channel merge never converts.
    if (channels) {
        int sc = static_cast<int>(channels >> 28), tc = static_cast<int>((channels >> 24) & 0xF);
        m->sourceChannel = sc - 1;
        m->targetChannel = tc - 1;
        m->kernelRow = KernelChannelRow(mode, sc, tc, m->op.srcPixelBytes, m->op.dstPixelBytes);
        if (!m->kernelRow) return 0;
    } else {
        bool convert = !SameType(source->type, target->type);
        // Indexed onto indexed still converts when pixels would be blended (scaling other than
        // nearest, or weighting) or when the palettes differ. Indices can only be copied when they
        // mean the same colours.
        if (!convert && target->type == IMAGE_PALETTE)
            convert = (m->scaled && m->resampleMode != 1) || weighted || !SamePalette(source->palette, target->palette);
        if (!convert) {
            m->kernelRow = SelectImageMergeKernels(target->type, target->bitsPerPixel, mode);
            // A direct row missing an entry the merge may call makes the merge a converting one
            // rather than a failure.
            if (!HasAll(m->kernelRow, weighted)) {
                m->kernelRow = nullptr;
                convert = true;
            }
        }
        m->converting = convert ? 1 : 0;
    }
    if (!m->converting) {
        // Unconverted indexed pixels are carried as 8-bit grey, so indices move byte for byte.
        bool palette8 = source->type == IMAGE_PALETTE;
        m->workType = palette8 ? IMAGE_GREY : source->type;
        m->workBits = palette8 ? 8 : source->bitsPerPixel;
        m->destinationBits = target->bitsPerPixel;
        if (!m->kernelRow) m->kernelRow = SelectImageMergeKernels(target->type, target->bitsPerPixel, mode);
        if (!m->kernelRow) return 0;
    } else {
        if (!SetupMergeConversion(target, source, m)) return 0;
        // Converting merges run their kernels in the working type and depth set by
        // SetupMergeConversion, not in the target's.
        m->kernelRow = SelectImageMergeKernels(m->workType, m->workBits, mode);
        if (!m->kernelRow) return 0;
    }

    ops->state = m;
    // Scaling, conversion and 1-bit pixels need the per-span general operations, with bit offsets
    // and work rows. Weighted unconverted merges run kernels span by span on byte-aligned rows.
    // All other merges handle the whole area in one Span call, with no NextRow or End.
    if (m->scaled || m->converting || source->bitsPerPixel == 1 || target->bitsPerPixel == 1) {
        ops->Begin = MergeBeginGeneral;
        ops->Span = MergeSpan;
        ops->NextRow = MergeNextRow;
        ops->End = MergeEnd;
    } else if (weighted) {
        ops->Begin = MergeBeginPlain;
        ops->Span = MergeSpanWeighted;
        ops->NextRow = MergeNextRow;
        ops->End = MergeEnd;
    } else {
        ops->Begin = MergeBeginPlain;
        // Mode 0 with no channel selection copies bytes; any other mode, or a channel merge, runs
        // the plain kernel over the area.
        ops->Span = (mode != 0 || channels) ? MergeWholeArea : MergeCopyArea;
        ops->NextRow = nullptr;
        ops->End = nullptr;
    }

    // MergeImage sets resampleMode before this call. A 1-bit working type is forced to nearest,
    // and any working type the switch does not name fails setup.
    if (m->scaled) {
        // Resampling routines of the working type.
        int pixelBytes = 0;
        switch (m->workType) {
        case IMAGE_RGB:
        case IMAGE_LAB: pixelBytes = 3; break;
        case IMAGE_CMYK: pixelBytes = 4; break;
        case IMAGE_GREY:
        case IMAGE_MASK:
            pixelBytes = 1;
            // Palette indices are not averaged; converted to grey they are.
            if (!m->converting && source->type == IMAGE_PALETTE && m->resampleMode != 1) return 0;
            break;
        case IMAGE_BITS: m->resampleMode = 1; break;
        default: return 0;
        }
        (void)pixelBytes;
    }
    return 1;
}

int MergeBeginGeneral(void* state, const GfxRect* area)
{
    auto* m = static_cast<ImageMergeOp*>(state);
    // rowReady 0 makes the first span of the area fetch its scaled source row.
    m->rowReady = 0;
    if (m->scaled) {
        // Smooth resampling of 1-bit working pixels falls back to nearest before allocation, so
        // only the nearest buffers are made.
        if (m->workBits == 1 && m->resampleMode == 2) m->resampleMode = 1;
        if (!AllocScaleBuffers(m) || !AllocConvertBuffers(m)) return 0;
        m->targetRect = *area;
        m->sourceRow = nullptr;
        const ImageTile* t = m->targetTile;
        // targetRow points at the area's bottom row but at the tile's first column; MergeSpan adds
        // each span's column offset.
        m->targetRow = t->data + static_cast<intptr_t>(area->bottom - t->bounds.bottom) * t->rowBytes;
        if (m->resampleMode == 1) {
            // The source rectangle under the area: the span a nearest fetch reads.
            const int64_t sw = m->sourceMapWidth, dw = m->targetMapWidth;
            const int64_t sh = m->sourceMapHeight, dh = m->targetMapHeight;
            // Left and bottom edges floor the scaled offset, while the right edge uses
            // (sw*n-1)/dw, the last source column any area pixel maps to. With source map 0..99,
            // target map 0..199 and area columns 10..19, left = 10*100/200 = 5 and right =
            // (100*20-1)/200 = 9.
            m->sourceSpan.left = static_cast<int32_t>(m->sourceMap.left + (area->left - m->targetMap.left) * sw / dw);
            m->sourceSpan.right =
                static_cast<int32_t>(m->sourceMap.left + (sw * (area->right + 1 - m->targetMap.left) - 1) / dw);
            m->sourceSpan.bottom =
                static_cast<int32_t>(m->sourceMap.bottom + (area->bottom - m->targetMap.bottom) * sh / dh);
            m->sourceSpan.top = static_cast<int32_t>(m->sourceMap.bottom + (area->top - m->targetMap.bottom) * sh / dh);
        }
        return 1;
    }
    // Unscaled: the source part is realigned to the area first, so the source row below is the one
    // matching the area's bottom. As in the scaled branch, both rows start at their tile's first
    // column.
    AlignParts(m, area);
    const ImageTile* s = m->sourceTile;
    const ImageTile* t = m->targetTile;
    m->sourceRow = s->data + static_cast<intptr_t>(m->sourceRect.bottom - s->bounds.bottom) * s->rowBytes;
    m->targetRow = t->data + static_cast<intptr_t>(area->bottom - t->bounds.bottom) * t->rowBytes;
    return AllocConvertBuffers(m) ? 1 : 0;
}

// Unlike the general Begin, this points both rows at the area's first pixel, because the weighted,
// whole-area and copy operations index columns from the area's left edge.
int MergeBeginPlain(void* state, const GfxRect* area)
{
    auto* m = static_cast<ImageMergeOp*>(state);
    AlignParts(m, area);
    ImageTile* s = m->sourceTile;
    const ImageTile* t = m->targetTile;
    // A source tile held as one colour has no pixel rows. Its colour is kept in solidColor, with
    // solidBytes set for each colour model the switch knows; any other model fails Begin.
    const ColorSpec* solid = TileSolidColor(s);
    if (solid) {
        m->sourceRow = nullptr;
        switch (solid->model) {
        case 3: m->solidBytes = 4; break;
        case 5:
        case 18: m->solidBytes = 3; break;
        case 9: m->solidBytes = 1; break;
        default: return 0;
        }
        std::memcpy(m->solidColor, solid->c, 4);
    } else {
        // Byte offset of the first column. For example, with 24-bit pixels and sourceRect.left 5
        // columns past the tile's left edge, the row starts 15 bytes in. Any bit remainder is
        // dropped, since these operations are never chosen for 1-bit images.
        m->sourceRow = s->data + (static_cast<int64_t>(m->sourceRect.left - s->bounds.left) * m->source->bitsPerPixel) / 8 +
                       static_cast<intptr_t>(m->sourceRect.bottom - s->bounds.bottom) * s->rowBytes;
    }
    m->targetRow = t->data + (static_cast<int64_t>(area->left - t->bounds.left) * m->target->bitsPerPixel) / 8 +
                   static_cast<intptr_t>(area->bottom - t->bounds.bottom) * t->rowBytes;
    return 1;
}

void MergeNextRow(void* state)
{
    auto* m = static_cast<ImageMergeOp*>(state);
    // Scaled merges and solid sources keep sourceRow null, so it is not advanced.
    if (m->sourceRow) m->sourceRow += m->sourceTile->rowBytes;
    m->targetRow += m->targetTile->rowBytes;
    // The next row's first span must fetch again.
    m->rowReady = 0;
}

// Merges count pixels of destination row y starting at column x. The source comes from the scaled
// row (fetched once per row), a converted work row, or the source tile directly. The destination
// is the tile row or, when converting, the work row, unpacked before and packed after the kernel.
int MergeSpan(void* state, int x, int y, int count, WeightRecord* weights)
{
    auto* m = static_cast<ImageMergeOp*>(state);
    const uint8_t* src;
    if (m->scaled) {
        // A mode that never reads the source fetches nothing.
        if (!m->rowReady && !m->ignoreSource) {
            if (!m->rowFetcher || !m->rowFetcher(m, y)) return 0;
            m->rowReady = 1;
        }
        const ImageTile* rt = m->rowImage->tileRows[0];
        // Scaled row pixels are indexed from the area's left edge. With 1-bit working pixels and x
        // 13 past that edge, the source starts at byte 1, bit 5.
        int64_t b = static_cast<int64_t>(x - m->targetRect.left) * m->workBits;
        src = rt->data + b / 8;
        m->op.srcBitOffset = static_cast<int32_t>(b % 8);
    } else if (m->converting && (m->convertSource || m->ignoreSource)) {
        // The source span in the working layout (not read when ignored).
        if (!m->ignoreSource) {
            // The source column and row keep the same offset from the destination as the two areas
            // do. FetchRowSpan converts that span into sourceBuffer.
            const int sx = m->sourceLeft + x - m->targetLeft;
            if (!FetchRowSpan(m, y + m->sourceBottom - m->targetBottom, sx, sx + count - 1)) return 0;
        }
        src = m->sourceBuffer;
        m->op.srcBitOffset = 0;
    } else {
        int sx = m->sourceLeft + x - m->targetLeft;
        // The column offset is taken from the tile's left edge, because sourceRow starts at the
        // tile's first column.
        int64_t b = static_cast<int64_t>(sx - m->sourceTile->bounds.left) * m->source->bitsPerPixel;
        src = m->sourceRow + b / 8;
        m->op.srcBitOffset = static_cast<int32_t>(b % 8);
    }
    int64_t b = static_cast<int64_t>(x - m->targetTile->bounds.left) * m->target->bitsPerPixel;
    uint8_t* target = m->targetRow + b / 8;
    uint8_t* dst = target;
    m->op.dstBitOffset = static_cast<int32_t>(b % 8);
    const bool packs = m->converting && m->packTarget;
    // Converting targets are merged in targetBuffer at bit offset 0. The real destination position
    // stays in target and b for packing back.
    if (m->converting && (m->unpackTarget || m->packTarget)) {
        // Without unpackTarget every destination pixel of the span is overwritten.
        if (m->unpackTarget) {
            m->unpackState.srcBitOffset = m->op.dstBitOffset;
            m->unpackTarget(&m->unpackState, count, m->targetBuffer, target);
        }
        dst = m->targetBuffer;
        m->op.dstBitOffset = 0;
    }
    // Channel offsets are applied after the buffers are chosen, so they point into whichever row
    // the kernel reads or writes.
    dst += m->targetChannel;
    src += m->sourceChannel;
    if (m->scaled && m->smoothMask) {
        // Only the pixels that some masked-in source pixel covers are merged.
        const uint32_t* covered = m->maskAccumulators + (x - m->targetRect.left);
        const int sb = m->op.srcPixelBytes, db = m->op.dstPixelBytes;
        // Splits the span into runs of covered pixels. Coverage 0,1,1,0,1 gives runs [1,3) and
        // [4,5), each merged by its own kernel call.
        for (int i = 0; i < count;) {
            while (i < count && !covered[i]) ++i;
            int j = i;
            while (j < count && covered[j]) ++j;
            if (j > i) {
                // Without weights, a record with no rows still selects the plain kernel. With
                // weights, the rows are shifted to the run's first pixel.
                WeightRecord w = {nullptr, nullptr, 255};
                if (weights) {
                    w = *weights;
                    if (w.rowA) w.rowA += i;
                    if (w.rowB) w.rowB += i;
                }
                PickKernel(m, &w)(&m->op, j - i, dst + static_cast<intptr_t>(i) * db, src + static_cast<intptr_t>(i) * sb,
                                  &w);
            }
            i = j;
        }
    } else {
        PickKernel(m, weights)(&m->op, count, dst, src, weights);
    }
    // The packer writes the work row back at the destination's original bit offset, which
    // op.dstBitOffset no longer holds.
    if (packs) {
        m->packState.srcBitOffset = 0;
        m->packState.dstBitOffset = static_cast<int32_t>(b % 8);
        m->packTarget(&m->packState, count, target, m->targetBuffer);
    }
    return 1;
}

// Handles an unconverted, unscaled span of pixels of at least 8 bits, so both bit offsets are
// zero. Both rows already start at the area's left column, as set by MergeBeginPlain.
int MergeSpanWeighted(void* state, int x, int, int count, WeightRecord* weights)
{
    auto* m = static_cast<ImageMergeOp*>(state);
    uint8_t* dst = m->targetRow + (static_cast<int64_t>(m->target->bitsPerPixel) * (x - m->targetRect.left)) / 8 +
                   m->targetChannel;
    // sourceLeft + x - targetLeft is the source column. Subtracting sourceRect.left makes it
    // relative to where sourceRow starts.
    const uint8_t* src =
        m->sourceRow +
        (static_cast<int64_t>(m->source->bitsPerPixel) * (m->sourceLeft + x - m->targetLeft - m->sourceRect.left)) / 8 +
        m->sourceChannel;
    m->op.srcBitOffset = m->op.dstBitOffset = 0;
    PickKernel(m, weights)(&m->op, count, dst, src, weights);
    return 1;
}

// Span for unweighted plain merges. One call covers every row of targetRect, count pixels wide; x
// and y are unused.
int MergeWholeArea(void* state, int, int, int count, WeightRecord*)
{
    auto* m = static_cast<ImageMergeOp*>(state);
    if (!m->sourceRow) return 1;  // solid sources are merged only by plain copies
    const ImageTile* s = m->sourceTile;
    const ImageTile* t = m->targetTile;
    int rows = m->targetRect.top - m->targetRect.bottom + 1;
    uint8_t* dst = m->targetRow + m->targetChannel;
    const uint8_t* src = m->sourceRow + m->sourceChannel;
    m->op.srcBitOffset = m->op.dstBitOffset = 0;
    const int bpp = m->op.dstPixelBytes;
    // When both images' rows span whole tiles with the same stride, the area is one run and a
    // single kernel call covers it, row padding included. 24-bit rows must hold whole pixels:
    // rowBytes 300 at 3 bytes a pixel, over 4 rows, gives 400 pixels.
    if (count == m->target->tileWidth && count == m->source->tileWidth && rows > 1 && s->rowBytes == t->rowBytes &&
        (m->target->bitsPerPixel != 24 || t->rowBytes % 3 == 0) && bpp > 0 && m->op.srcPixelBytes == bpp) {
        m->kernelPlain(&m->op, rows * (t->rowBytes / bpp), dst, src, nullptr);
        return 1;
    }
    for (int r = 0; r < rows; ++r, dst += t->rowBytes, src += s->rowBytes)
        m->kernelPlain(&m->op, count, dst, src, nullptr);
    return 1;
}

// Span for mode 0 without channel selection. It copies bytes row by row, or fills with the solid
// colour when the source tile is solid.
int MergeCopyArea(void* state, int, int, int count, WeightRecord*)
{
    auto* m = static_cast<ImageMergeOp*>(state);
    const ImageTile* s = m->sourceTile;
    const ImageTile* t = m->targetTile;
    int rows = m->targetRect.top - m->targetRect.bottom + 1;
    uint8_t* dst = m->targetRow;
    if (m->sourceRow) {
        // One move only when both row layouts agree (a caller's buffer may
        // have its own row step).
        if (count == m->target->tileWidth && count == m->source->tileWidth && s->rowBytes == t->rowBytes) {
            std::memmove(dst, m->sourceRow, static_cast<size_t>(rows) * static_cast<size_t>(t->rowBytes));
            return 1;
        }
        // Bytes per row are count pixels times bits times planes, over 8. For example, 10 pixels
        // of 24 bits in one plane make 30 bytes.
        size_t bytes = static_cast<size_t>((static_cast<int64_t>(count) * m->target->bitsPerPixel * m->target->planes) / 8);
        const uint8_t* src = m->sourceRow;
        for (int r = 0; r < rows; ++r, dst += t->rowBytes, src += s->rowBytes) std::memmove(dst, src, bytes);
        return 1;
    }
    // Solid source: each row is filled with solidColor in the target's layout. Grey and mask
    // targets are filled as one block when the area spans the tile width.
    FillOpRecord fill;
    std::memset(&fill, 0, sizeof fill);
    std::memcpy(fill.colour.c, m->solidColor, 4);
    switch (m->target->type) {
    case IMAGE_RGB:
    case IMAGE_LAB:
        for (int r = 0; r < rows; ++r, dst += t->rowBytes) FillRow24(&fill, static_cast<uint32_t>(count), dst, nullptr);
        break;
    case IMAGE_CMYK:
        for (int r = 0; r < rows; ++r, dst += t->rowBytes) FillRow32(&fill, static_cast<uint32_t>(count), dst, nullptr);
        break;
    case IMAGE_GREY:
    case IMAGE_MASK:
        if (count == m->target->tileWidth)
            std::memset(dst, m->solidColor[0], static_cast<size_t>(rows) * static_cast<size_t>(t->rowBytes));
        else
            for (int r = 0; r < rows; ++r, dst += t->rowBytes) std::memset(dst, m->solidColor[0], static_cast<size_t>(count));
        break;
    default: break;
    }
    return 1;
}

// Frees every buffer Begin made and nulls the pointers, so a later Begin allocates afresh and a
// second End passes only null pointers. cachedRows lives inside the accumulator block, so it is
// only nulled.
void MergeEnd(void* state)
{
    auto* m = static_cast<ImageMergeOp*>(state);
    ImageFree(m->rowImage);
    ImageFree(m->rowsImage);
    ImageFree(m->maskRowsImage);
    QHeapFree(m->weightTable);
    QHeapFree(m->accumulators);
    QHeapFree(m->maskAccumulators);
    QHeapFree(m->sourceBuffer);
    QHeapFree(m->targetBuffer);
    QHeapFree(m->convertRow);
    m->sourceBuffer = m->targetBuffer = m->convertRow = nullptr;
    m->rowImage = m->rowsImage = m->maskRowsImage = nullptr;
    m->weightTable = nullptr;
    m->accumulators = m->maskAccumulators = nullptr;
    m->cachedRows = nullptr;
}

}  // extern "C"
