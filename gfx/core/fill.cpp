// The colour fill operation.
#include "fill.h"
#include "kernelselect.h"

#include "context.h"
#include "geometry.h"
#include "gfxglobals.h"
#include "palette.h"
#include "qheap.h"
#include "tiles.h"

#include <cstring>

namespace {

// A row serves an unweighted fill when its WeightNone entry exists; a weighted fill needs every
// one of the KERNEL_WEIGHTING_COUNT entries, since FillOpSpan may pick any of them per span. A
// null row serves neither.
bool HasAll(const FillKernel* row, bool weighted)
{
    if (!row || !row[WeightNone]) return false;
    if (!weighted) return true;
    for (int i = 0; i < KERNEL_WEIGHTING_COUNT; ++i)
        if (!row[i]) return false;
    return true;
}

// The whole-area path addresses pixels by bytes and clears the bit offset, so it is kept for
// layouts whose rows begin on a byte; a 1-bit image goes through FillOpSpan instead.
bool IsOneBitLayout(const GfxImage* im)
{
    return im->bitsPerPixel == 1;
}

// Kernels by opacity, members by what the fill must honour.
void ChooseKernelsAndMembers(FillOpState* s, RenderOps* ops, int opacity, bool runMaskInUse)
{
    // Any opacity short of 255 takes the Constant variants of the three weightings; FillOpSpan and
    // FillOpWholeArea only ever call these three chosen kernels.
    if (opacity != 255) {
        s->kernelPlain = s->kernelRow[WeightConstant];
        s->kernelOneRow = s->kernelRow[WeightConstantRow];
        s->kernelTwoRows = s->kernelRow[WeightConstantTwoRows];
    } else {
        s->kernelPlain = s->kernelRow[WeightNone];
        s->kernelOneRow = s->kernelRow[WeightRow];
        s->kernelTwoRows = s->kernelRow[WeightTwoRows];
    }
    ops->state = s;
    ops->Begin = FillOpBegin;
    ops->End = FillOpEnd;
    // The whole-area member needs nothing per span: no row conversion, no per-pixel weights and no
    // run mask to split the rows. Then one Span call fills every row of the tile part, so NextRow
    // is left null.
    if (!IsOneBitLayout(s->image) && !s->converting && !s->weighted && !runMaskInUse) {
        s->pixelAddressing = 1;
        ops->Span = FillOpWholeArea;
        ops->NextRow = nullptr;
        // Set once here because FillOpWholeArea never writes it, and FillOpBegin has already put
        // rowPointer on the area's first pixel.
        s->op.bitOffset = 0;
    } else {
        s->pixelAddressing = 0;
        ops->Span = FillOpSpan;
        ops->NextRow = FillOpNextRow;
    }
}

// The Span member of a fill whose kernels are all no-ops: it reports success and touches no pixel.
int NoopSpan(void*, int, int, int, WeightRecord*)
{
    return 1;
}

}  // namespace

extern "C" {

const FillKernel* SelectFillKernels(int type, int bits, int mode)
{
    // Null when the kernel table has no entry for this type, depth and mode; otherwise the row
    // from the table set that GfxUsePentiumProTables chooses.
    if (!KernelTableServes(type, bits, mode)) return nullptr;
    return KernelFillRow(type, bits, mode, GfxUsePentiumProTables());
}

int SelectFillConverters(GfxImage* image, FillOpState* state)
{
    const int f = FormatIndexOf(image);
    // Unknown formats, and index images of any depth but 8, have no converters here.
    if (f < 0 || (f == FORMAT_INDEX && image->bitsPerPixel != 8)) return 0;
    // The diagonal cell converts a format to itself through its intermediate layout: unpack to the
    // working layout, fill there, pack back.
    const FormatCell& cell = FormatMatrix[f][f];
    // Colour and grey images are their own working layout: nothing to convert to.
    if (!cell.intermediateBits) return 0;
    state->unpack = cell.unpackDestination;
    state->pack = cell.packDestination;
    state->workType = cell.intermediateType;
    state->workBits = cell.intermediateBits;
    // Both sides of both converters carry the image's palette, so index pixels are unpacked and
    // packed against the same palette; the bit offsets are filled in per span.
    state->unpackState = {0, image->palette, 0, image->palette};
    state->packState = {0, image->palette, 0, image->palette};
    return 1;
}

void FillKernelColour(ColorSpec* out, GfxImage* image, int converting, int workType, const ColorSpec* colour)
{
    if (!converting) {
        if (image->type == IMAGE_PALETTE)
            ColorToPaletteIndex(out, image->palette, colour);
        else
            ColorForImageType(out, image, colour);
        return;
    }
    // With conversion the working layout has no palette (FillOpSetup clears op.palette), so an
    // index colour is first resolved through the image's palette to RGB.
    ColorSpec rgb;
    if (colour->model == COLOR_MODEL_INDEX)
        PaletteColorToRGB(&rgb, image->palette, colour);
    else
        ColorConvert(&rgb, COLOR_MODEL_RGB255, colour);
    // The kernels read the colour in the working layout's model.
    if (workType == IMAGE_GREY)
        ColorConvert(out, COLOR_MODEL_GRAY255, &rgb);
    else
        *out = rgb;
}

int FillOpSetup(FillOpState* s, GfxImage* image, const ColorSpec* colour, uint32_t mergeFlags, int* unchanged)
{
    // The caller sets s->weighted before this call, because it decides which kernel variants must
    // exist. On success *unchanged tells whether any pixel would change; s->image is set only when
    // some would.
    if (!s || !image || !colour || !unchanged) return 0;
    *unchanged = 0;
    s->rowBuffer = nullptr;
    s->op.palette = image->palette;
    // Rounds up, so 1-bit pixels count as 1 byte and 24-bit pixels as 3.
    s->bytesPerPixel = (image->bitsPerPixel + 7) / 8;
    int mode = static_cast<int>(mergeFlags & MERGE_MODE_MASK);
    // Rejects modes past the kernel table before any lookup uses them as an index.
    if (mode >= KERNEL_MODE_COUNT) return 0;
    s->kernelRow = SelectFillKernels(image->type, image->bitsPerPixel, mode);
    if (!s->kernelRow) return 0;
    const bool weighted = s->weighted != 0;
    // The image's own kernels are used when they have every variant the fill needs; otherwise the
    // fill falls back to the format's working layout and its kernels.
    if (HasAll(s->kernelRow, weighted)) {
        s->converting = 0;
        s->workType = image->type;
        s->workBits = image->bitsPerPixel;
    } else {
        if (!SelectFillConverters(image, s)) return 0;
        s->converting = 1;
        s->kernelRow = SelectFillKernels(s->workType, s->workBits, mode);
        s->op.palette = nullptr;
    }
    FillKernelColour(&s->op.colour, image, s->converting, s->workType, colour);
    if (!HasAll(s->kernelRow, weighted)) return 0;
    bool allNoop = true;
    // Only the variants in use count: the plain one alone for an unweighted fill, all of them for
    // a weighted one.
    for (int i = 0; i < (weighted ? KERNEL_WEIGHTING_COUNT : 1); ++i)
        if (s->kernelRow[i] != FillNoopKernel) allNoop = false;
    if (allNoop) {
        *unchanged = 1;
        return 1;
    }
    s->image = image;
    return 1;
}

int FillOpBegin(void* state, const GfxRect* area)
{
    auto* s = static_cast<FillOpState*>(state);
    const ImageTile* t = s->tile;
    // Tile rows lie rowBytes apart, counted up from the tile's bottom edge, so this is the area's
    // bottom row; FillOpNextRow steps up one row at a time.
    s->rowPointer = t->data + static_cast<intptr_t>(area->bottom - t->bounds.bottom) * t->rowBytes;
    if (s->pixelAddressing)
        s->rowPointer += (static_cast<int64_t>(area->left - t->bounds.left) * s->image->bitsPerPixel) / 8;
    return 1;
}

void FillOpNextRow(void* state)
{
    auto* s = static_cast<FillOpState*>(state);
    s->rowPointer += s->tile->rowBytes;
}

int FillOpSpan(void* state, int x, int, int count, WeightRecord* weights)
{
    auto* s = static_cast<FillOpState*>(state);
    // Bit distance from the tile's left edge: with 4-bit pixels and x 3 columns in, b is 12, so
    // the target is 1 byte in and the bit offset is 4.
    int64_t b = static_cast<int64_t>(x - s->tile->bounds.left) * s->image->bitsPerPixel;
    uint8_t* target = s->rowPointer + b / 8;
    FillKernel k = s->kernelPlain;
    // No weight rows means the plain kernel; rowA alone selects the one-row variant, and rowA with
    // rowB the two-row variant.
    if (weights && weights->rowA) k = weights->rowB ? s->kernelTwoRows : s->kernelOneRow;
    if (!s->converting) {
        s->op.bitOffset = static_cast<int32_t>(b % 8);
        k(&s->op, static_cast<uint32_t>(count), target, weights);
        return 1;
    }
    // Unpack the run into the working layout, fill there, pack it back.
    if (count > s->rowBufferSize / 4) return 0;
    s->unpackState.srcBitOffset = static_cast<int32_t>(b % 8);
    // The run is read at its bit offset in the target into the buffer at offset 0, filled there,
    // then written back at the same offset.
    s->unpack(&s->unpackState, count, s->rowBuffer, target);
    s->op.bitOffset = 0;
    k(&s->op, static_cast<uint32_t>(count), s->rowBuffer, weights);
    s->packState.srcBitOffset = 0;
    s->packState.dstBitOffset = static_cast<int32_t>(b % 8);
    s->pack(&s->packState, count, target, s->rowBuffer);
    return 1;
}

int FillOpWholeArea(void* state, int, int, int count, WeightRecord*)
{
    auto* s = static_cast<FillOpState*>(state);
    const ImageTile* t = s->tile;
    // Span is called with the whole part at once, so it covers every row from part.bottom to
    // part.top.
    int rows = s->part.top - s->part.bottom + 1;
    // Whole tile rows as one run when the rows follow each other pixel for pixel.
    if (count == s->image->tileWidth && rows > 1 && s->bytesPerPixel > 0 && t->rowBytes % s->bytesPerPixel == 0) {
        // A full-width run whose row stride holds a whole number of pixels makes the rows one
        // contiguous stretch: rowBytes 300 with 3-byte pixels gives 100 pixels a row, so 4 rows
        // become one call for 400 pixels, row padding included.
        uint32_t pixels = static_cast<uint32_t>(rows) * static_cast<uint32_t>(t->rowBytes / s->bytesPerPixel);
        s->kernelPlain(&s->op, pixels, s->rowPointer, nullptr);
        return 1;
    }
    uint8_t* row = s->rowPointer;
    // Otherwise one kernel call per row, rowBytes apart.
    for (int r = 0; r < rows; ++r, row += t->rowBytes) s->kernelPlain(&s->op, static_cast<uint32_t>(count), row, nullptr);
    return 1;
}

void FillOpEnd(void*) {}

RenderOps* FillOpCreate(GfxContext* gc, GfxImage* image, int width, const ColorSpec* colour, uint32_t mergeFlags)
{
    if (!image || !colour) return nullptr;
    auto* ops = static_cast<RenderOps*>(QHeapAlloc(sizeof(RenderOps), QHEAP_ZERO));
    if (!ops) return nullptr;
    auto* s = static_cast<FillOpState*>(QHeapAlloc(sizeof(FillOpState), QHEAP_ZERO));
    if (!s) {
        QHeapFree(ops);
        return nullptr;
    }
    const int opacity = GcGetOpacity(gc);
    // The image's own mask (unless the flags ignore it) or an opacity below 255 needs per-pixel
    // weights. The run mask does not; it only keeps the fill on the per-span path.
    s->weighted = ((!(mergeFlags & MERGE_IGNORE_DST_MASK) && image->maskImage) || opacity != 255) ? 1 : 0;
    int unchanged = 0;
    if (!FillOpSetup(s, image, colour, mergeFlags, &unchanged)) {
        QHeapFree(s);
        QHeapFree(ops);
        return nullptr;
    }
    ops->state = s;
    if (unchanged) {
        // Nothing to change: every call succeeds without touching pixels.
        s->image = nullptr;
        ops->Span = NoopSpan;
        return ops;
    }
    if (s->converting) {
        // The buffer takes 4 bytes per pixel of the caller's width with a floor of 32 bytes; a run
        // wider than that width fails in FillOpSpan.
        s->rowBufferSize = width * 4 > 32 ? width * 4 : 32;
        s->rowBuffer = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(s->rowBufferSize), 0));
        if (!s->rowBuffer) {
            QHeapFree(s);
            QHeapFree(ops);
            return nullptr;
        }
    }
    bool runMask = !(mergeFlags & MERGE_IGNORE_DST_RUNMASK) && image->runMask;
    ChooseKernelsAndMembers(s, ops, opacity, runMask);
    // Kept so that FillOpFillRun honours or ignores the image's own masks exactly as the set-up
    // decided.
    s->mergeFlags = mergeFlags;
    return ops;
}

int FillOpFillRun(RenderOps* ops, GfxContext* gc, int x, int y, int w)
{
    if (!ops || !ops->state) return 0;
    auto* s = static_cast<FillOpState*>(ops->state);
    if (!s->image) return 1;  // a fill without effect
    if (w <= 0) return 1;
    GfxImage* image = s->image;
    // The run is one row, x to x + w - 1; its right end is held at INT32_MAX, so x = INT32_MAX - 1
    // with w = 5 still gives a valid rectangle.
    GfxRect run = {x, y, static_cast<int32_t>(static_cast<int64_t>(x) + w - 1 > INT32_MAX ? INT32_MAX : x + w - 1), y};
    GfxRect clipped;
    // A run wholly off the image counts as done.
    if (!RectIntersect(&clipped, &run, &image->bounds)) return 1;
    RunMask* ownRun = (s->mergeFlags & MERGE_IGNORE_DST_RUNMASK) ? nullptr : image->runMask;
    GfxImage* ownMask = (s->mergeFlags & MERGE_IGNORE_DST_MASK) ? nullptr : image->maskImage;
    int result = 1;
    TileIter it;
    ImageTile* t = TileIterFirst(&it, image, &clipped, 0);
    // A clipped run that yields no first tile is a failure.
    if (!t) result = 0;
    for (; t; t = TileIterNext(&it)) {
        // FillOpBegin and the Span members read the tile and its part, so both are set before each
        // RenderRegion call.
        s->tile = t;
        s->part = it.part;
        if (!RenderRegion(gc, ops, &it.part, &it.part, ownRun, &image->runMaskRect, ownMask, &image->maskRect,
                          nullptr, nullptr, nullptr, nullptr)) {
            result = 0;
            break;
        }
    }
    // A failure when the iterator ends also fails the run.
    if (!TileIterEnd(&it)) result = 0;
    return result;
}

void FillOpFree(RenderOps* ops)
{
    if (!ops) return;
    auto* s = static_cast<FillOpState*>(ops->state);
    // The row buffer exists only on a converting fill; FillOpSetup left it null otherwise.
    if (s) QHeapFree(s->rowBuffer);
    QHeapFree(s);
    QHeapFree(ops);
}

}  // extern "C"

int FillRect(GfxContext* gc, GfxImage* image, int x, int y, int w, int h, RunMask* extRunMask,
             const GfxRect* extRunMaskRect, GfxImage* extMaskImage, const GfxRect* extMaskRect,
             const ColorSpec* colour, uint32_t mergeFlags)
{
    // Missing or empty input is treated as nothing to fill and reports success, as do the next two
    // checks.
    if (!image || !colour || w <= 0 || h <= 0) return 1;
    if ((extRunMask && !extRunMaskRect) || (extMaskImage && !extMaskRect)) return 1;
    if (image->type == IMAGE_PALETTE && image->bitsPerPixel < 8) return 1;
    GfxRect want = {x, static_cast<int32_t>(static_cast<int64_t>(y) + h - 1),
                    static_cast<int32_t>(static_cast<int64_t>(x) + w - 1), y};
    if (static_cast<int64_t>(y) + h - 1 > INT32_MAX || static_cast<int64_t>(x) + w - 1 > INT32_MAX) return 1;
    GfxRect clipped;
    if (!RectIntersect(&clipped, &want, &image->bounds)) return 1;

    // External masks count only when the flags ask for them; the image's own masks count unless
    // the flags ignore them.
    RunMask* extRun = (mergeFlags & MERGE_USE_SRC_RUNMASK) ? extRunMask : nullptr;
    GfxImage* extMask = (mergeFlags & MERGE_USE_SRC_MASK) ? extMaskImage : nullptr;
    RunMask* ownRun = (mergeFlags & MERGE_IGNORE_DST_RUNMASK) ? nullptr : image->runMask;
    GfxImage* ownMask = (mergeFlags & MERGE_IGNORE_DST_MASK) ? nullptr : image->maskImage;
    const int opacity = GcGetOpacity(gc);

    auto* s = static_cast<FillOpState*>(QHeapAlloc(sizeof(FillOpState), QHEAP_ZERO));
    if (!s) return 0;
    // Any mask image or an opacity below 255 makes the fill weighted; run masks only split spans
    // and are passed to ChooseKernelsAndMembers.
    s->weighted = (extMask || ownMask || opacity < 255) ? 1 : 0;
    int unchanged = 0;
    if (!FillOpSetup(s, image, colour, mergeFlags, &unchanged)) {
        QHeapFree(s);
        return 0;
    }
    if (unchanged) {
        QHeapFree(s);
        return 1;
    }
    if (s->converting) {
        // The clipped width is the longest run the renderer can hand a span, so the buffer holds
        // all of it.
        const int width = clipped.right - clipped.left + 1;
        s->rowBufferSize = width * 4 > 32 ? width * 4 : 32;
        s->rowBuffer = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(s->rowBufferSize), 0));
        if (!s->rowBuffer) {
            QHeapFree(s);
            return 0;
        }
    }
    // The ops live on the stack, so they are good only for the tile loop below.
    RenderOps ops;
    ChooseKernelsAndMembers(s, &ops, opacity, ownRun || extRun);

    int result = 0;
    TileIter it;
    ProgressNode node;
    ImageTile* t = TileIterFirst(&it, image, &clipped, 0);
    // One progress step per tile the iterator visits.
    ProgressPush(&node, gc, 1, TileIterCount(&it));
    for (; t; t = TileIterNext(&it)) {
        s->tile = t;
        s->part = it.part;
        result = RenderRegion(gc, &ops, &it.part, &it.part, ownRun, &image->runMaskRect, ownMask, &image->maskRect,
                              extRun, extRunMaskRect, extMask, extMaskRect);
        // The first failing tile stops the fill; the result of TileIterEnd does not change the
        // return value.
        if (!result) break;
        ProgressStep(&node, 1);
    }
    ProgressPop(&node, gc);
    TileIterEnd(&it);
    QHeapFree(s->rowBuffer);
    QHeapFree(s);
    return result;
}
