// The image merge driver: clipping, path choice and the tile walks.
#include "merge.h"

#include "context.h"
#include "geometry.h"
#include "qheap.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds the inclusive rectangle for a w by h area at (x, y), with fields in left, top, right,
// bottom order; x 10 and w 5 give left 10 and right 14. The 64-bit sums are narrowed, so callers
// keep x + w within int range, as MergeImage checks.
GfxRect AreaOf(int x, int y, int w, int h)
{
    GfxRect r = {x, static_cast<int32_t>(static_cast<int64_t>(y) + h - 1), static_cast<int32_t>(static_cast<int64_t>(x) + w - 1), y};
    return r;
}

bool FitsInt(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// The masks a merge passes to RenderRegion; a null member is a mask not in use.
struct Masks {
    RunMask* dstRun = nullptr;
    GfxImage* dstMask = nullptr;
    RunMask* srcRun = nullptr;
    GfxImage* srcMask = nullptr;
};

// Source tiles of a merge onto itself are written as well.
TileLockFn SourceLock(const ImageMergeOp* m)
{
    // A merge onto itself writes through the same tiles it reads, so they are locked for writing.
    // MergeImage sets solidSourceOK to 0, so other merges use TileLockRead.
    if (m->inPlace) return TileLockWrite;
    return m->solidSourceOK ? TileLockReadKeepSolid : TileLockRead;
}

// Unscaled walk. For each destination tile, it moves the tile's part into source space by dx, dy,
// walks the source tiles under it, and renders each overlapping pair. The op's tiles and rects are
// set before each RenderRegion call, so the row operations see the current pair.
int PlainPath(GfxContext* gc, ImageMergeOp* m, RenderOps* ops, const GfxRect& srcArea, const GfxRect& dstArea,
              const Masks& k)
{
    GfxImage* dst = m->target;
    GfxImage* src = m->source;
    const int dx = srcArea.left - dstArea.left, dy = srcArea.bottom - dstArea.bottom;
    ProgressNode outer;
    TileIter& tw = m->targetWalk;
    TileIter& sw = m->sourceWalk;
    // The source walker is reset once; each inner walk is finished before the next target tile
    // starts it again.
    TileIterReset(&sw);
    ImageTile* t = TileIterFirst(&tw, dst, &dstArea, 0);
    ProgressPush(&outer, gc, 1, TileIterCount(&tw));
    int result = 1;
    for (; t && result; t = TileIterNext(&tw)) {
        GfxRect p = tw.part;
        RectOffset(&p, dx, dy);
        ProgressNode inner;
        ImageTile* s = TileIterFirstWith(&sw, src, &p, SourceLock(m));
        ProgressPush(&inner, gc, 1, TileIterCount(&sw));
        for (; s; s = TileIterNext(&sw)) {
            GfxRect q = sw.part;
            // Each source part is moved back into destination space, so both rects name the same
            // pixels.
            GfxRect d = q;
            RectOffset(&d, -dx, -dy);
            m->sourceTile = s;
            m->targetTile = t;
            m->sourceRect = q;
            m->targetRect = d;
            if (!RenderRegion(gc, ops, &d, &q, k.dstRun, &dst->runMaskRect, k.dstMask, &dst->maskRect, k.srcRun,
                              &src->runMaskRect, k.srcMask, &src->maskRect)) {
                result = 0;
                break;
            }
            ProgressStep(&inner, 1);
        }
        ProgressPop(&inner, gc);
        TileIterFinish(&sw);
        // Progress counts target tiles in the outer loop and source tiles in the inner one; a
        // failure stops both loops.
        if (result) ProgressStep(&outer, 1);
    }
    ProgressPop(&outer, gc);
    TileIterFinish(&tw);
    return result;
}

// Scaled walk. Source masks are first resampled into destination-sized scratch masks placed at
// dstArea. Then each destination tile is rendered, with the source read by the row fetchers rather
// than tile by tile.
int ScaledPath(GfxContext* gc, ImageMergeOp* m, RenderOps* ops, const GfxRect& srcArea, const GfxRect& dstArea,
               const Masks& k)
{
    GfxImage* dst = m->target;
    const int dw = dstArea.right - dstArea.left + 1, dh = dstArea.top - dstArea.bottom + 1;
    RunMask* scaledRun = nullptr;
    GfxImage* scaledMask = nullptr;
    int result = 1;
    if (k.srcRun) {
        // The scaled run mask is built at the origin, dw by dh, from the source area moved into
        // the run mask's own coordinates.
        GfxRect target = {0, dh - 1, dw - 1, 0};
        GfxRect inMask = srcArea;
        RectOffset(&inMask, -m->source->runMaskRect.left, -m->source->runMaskRect.bottom);
        scaledRun = RunMaskAlloc(0, 0);
        if (!scaledRun || !RunMaskScale(scaledRun, &target, k.srcRun, &inMask)) result = 0;
    }
    if (result && k.srcMask) {
        GfxRect inMask = srcArea;
        RectOffset(&inMask, -m->source->maskRect.left, -m->source->maskRect.bottom);
        scaledMask = ImageAlloc(IMAGE_MASK, dw, dh, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
        // The source mask is scaled by a nested merge onto the scratch mask with no context, so it
        // resamples by nearest, and the scratch's own masks are ignored.
        if (!scaledMask ||
            !MergeImage(nullptr, scaledMask, 0, 0, dw, dh, nullptr, k.srcMask, inMask.left, inMask.bottom,
                        inMask.right - inMask.left + 1, inMask.top - inMask.bottom + 1, nullptr,
                        MERGE_IGNORE_DST_RUNMASK | MERGE_IGNORE_DST_MASK))
            result = 0;
    }
    if (result) {
        TileIter& tw = m->targetWalk;
        ProgressNode node;
        ImageTile* t = TileIterFirst(&tw, dst, &dstArea, 0);
        // Having no destination tile counts as failure, and the loop does not run.
        if (!t) result = 0;
        ProgressPush(&node, gc, 1, TileIterCount(&tw));
        for (; t; t = TileIterNext(&tw)) {
            GfxRect p = tw.part;
            m->targetTile = t;
            m->targetRect = p;
            // The scratch masks are given dstArea as their place, so RenderRegion reads them in
            // destination coordinates.
            if (!RenderRegion(gc, ops, &p, &p, k.dstRun, &dst->runMaskRect, k.dstMask, &dst->maskRect, scaledRun,
                              &dstArea, scaledMask, &dstArea)) {
                result = 0;
                break;
            }
            ProgressStep(&node, 1);
        }
        ProgressPop(&node, gc);
        TileIterFinish(&tw);
    }
    // Scratch masks are freed on success and failure alike.
    RunMaskFree(scaledRun);
    ImageFree(scaledMask);
    return result;
}

}  // namespace

extern "C" {

// Clips a source and a destination rectangle of different sizes to their limits while keeping the
// scale: clipping one side moves the matching edge of the other in proportion. Returns 0 for null
// outputs or non-positive sizes; otherwise returns whether both results are non-empty, and the
// outputs are written either way.
int ClipScaledRects(int x, int y, int w, int h, const GfxRect* dstLimit, int sx, int sy, int sw, int sh,
                    const GfxRect* srcLimit, GfxRect* srcOut, GfxRect* dstOut)
{
    if (!srcOut || !dstOut || w < 1 || h < 1 || sw < 1 || sh < 1) return 0;
    GfxRect s = AreaOf(sx, sy, sw, sh), d = AreaOf(x, y, w, h);
    if (srcLimit) {
        if (s.left < srcLimit->left) {
            s.left = srcLimit->left;
            // Left and bottom edges take the floor of the scaled offset; right and top take
            // (n*w-1)/sw, the last destination pixel the kept source covers. With sx 0, sw 10, x
            // 0, w 20 and the source right clipped to 4, d.right = (5*20-1)/10 = 9.
            d.left = static_cast<int32_t>(x + static_cast<int64_t>(s.left - sx) * w / sw);
        }
        if (s.right > srcLimit->right) {
            s.right = srcLimit->right;
            d.right = static_cast<int32_t>(x + ((static_cast<int64_t>(s.right) - sx + 1) * w - 1) / sw);
        }
        if (s.bottom < srcLimit->bottom) {
            s.bottom = srcLimit->bottom;
            d.bottom = static_cast<int32_t>(y + static_cast<int64_t>(s.bottom - sy) * h / sh);
        }
        if (s.top > srcLimit->top) {
            s.top = srcLimit->top;
            d.top = static_cast<int32_t>(y + ((static_cast<int64_t>(s.top) - sy + 1) * h - 1) / sh);
        }
    }
    // Destination limits are applied second and recompute source edges from the original x and sx.
    // An edge clipped on both sides therefore ends up set from the destination side.
    if (dstLimit) {
        if (d.left < dstLimit->left) {
            d.left = dstLimit->left;
            s.left = static_cast<int32_t>(sx + static_cast<int64_t>(d.left - x) * sw / w);
        }
        if (d.right > dstLimit->right) {
            d.right = dstLimit->right;
            s.right = static_cast<int32_t>(sx + ((static_cast<int64_t>(d.right) - x + 1) * sw - 1) / w);
        }
        if (d.bottom < dstLimit->bottom) {
            d.bottom = dstLimit->bottom;
            s.bottom = static_cast<int32_t>(sy + static_cast<int64_t>(d.bottom - y) * sh / h);
        }
        if (d.top > dstLimit->top) {
            d.top = dstLimit->top;
            s.top = static_cast<int32_t>(sy + ((static_cast<int64_t>(d.top) - y + 1) * sh - 1) / h);
        }
    }
    *srcOut = s;
    *dstOut = d;
    return !RectIsEmpty(&s) && !RectIsEmpty(&d);
}

// Clips two same-sized areas so they stay aligned: A at (x, y) within boundsA, and B at (bx, by)
// within boundsB. Each intersection's left and bottom shift is copied to the other area. Note that
// outB comes before outA.
int ClipCopyRects(const GfxRect* boundsA, int x, int y, int w, int h, const GfxRect* boundsB, int bx, int by,
                  GfxRect* outB, GfxRect* outA)
{
    if (!boundsA || !boundsB || !outA || !outB || w < 1 || h < 1) return 0;
    GfxRect a = AreaOf(x, y, w, h), b = AreaOf(bx, by, w, h);
    GfxRect old = a;
    if (!RectIntersect(&a, &a, boundsA)) return 0;
    b.left += a.left - old.left;
    b.bottom += a.bottom - old.bottom;
    old = b;
    if (!RectIntersect(&b, &b, boundsB)) return 0;
    a.left += b.left - old.left;
    a.bottom += b.bottom - old.bottom;
    // The common size is the smaller of the two spans. A clipped to 3..9 and B to 5..12 give width
    // min(6, 7) + 1 = 7, and both right edges are then reset from their left edges.
    int width = std::min(a.right - a.left, b.right - b.left) + 1;
    int height = std::min(a.top - a.bottom, b.top - b.bottom) + 1;
    a.right = a.left + width - 1;
    b.right = b.left + width - 1;
    a.top = a.bottom + height - 1;
    b.top = b.bottom + height - 1;
    *outA = a;
    *outB = b;
    return width > 0 && height > 0;
}

// Returns 1 without writing for requests with nothing to do. It returns 0 only when the op cannot
// be allocated, a needed conversion cannot be set up, or a tile walk fails.
int MergeImage(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, const GfxRect* dstMap, GfxImage* src,
               int sx, int sy, int sw, int sh, const GfxRect* srcMap, uint32_t flags)
{
    const int opacity = GcGetOpacity(gc);
    const int mode = static_cast<int>(flags & MERGE_MODE_MASK);
    const bool maps = dstMap && srcMap;
    // Empty areas, zero opacity, an unknown mode or no destination are no-ops.
    if (w < 1 || h < 1 || opacity == 0 || mode >= KERNEL_MODE_COUNT || !dst) return 1;
    if (src && !maps && (sw < 1 || sh < 1)) return 1;
    // With no source, dst is merged onto itself at the same rectangle.
    if (!src) {
        src = dst;
        sx = x;
        sy = y;
        sw = w;
        sh = h;
    }
    // Indexed images of other than 8 bits are skipped, since the converters handle only 8-bit
    // indices.
    if ((src->type == IMAGE_PALETTE && src->bitsPerPixel != 8) || (dst->type == IMAGE_PALETTE && dst->bitsPerPixel != 8))
        return 1;
    // The edge sums must fit in int so the rectangles AreaOf builds stay in range.
    if (!FitsInt(static_cast<int64_t>(x) + w) || !FitsInt(static_cast<int64_t>(y) + h) ||
        !FitsInt(static_cast<int64_t>(sx) + sw) || !FitsInt(static_cast<int64_t>(sy) + sh))
        return 1;

    // With maps, the whole source is in play and the two maps set the scale. Without them, the
    // given source area is clipped to the source bounds.
    GfxRect S = maps ? src->bounds : AreaOf(sx, sy, sw, sh);
    GfxRect D = AreaOf(x, y, w, h);
    if (!maps && !RectIntersect(&S, &S, &src->bounds)) return 1;
    if (!RectIntersect(&D, &D, &dst->bounds)) return 1;
    if (maps && !RectIntersect(&D, &D, dstMap)) return 1;

    Masks k;
    // Source masks clip the source only on unmapped merges; destination masks clip the destination
    // in every case.
    if (!maps) {
        if ((flags & MERGE_USE_SRC_RUNMASK) && src->runMask) {
            k.srcRun = src->runMask;
            if (!RectIntersect(&S, &S, &src->runMaskRect)) return 1;
        }
        if ((flags & MERGE_USE_SRC_MASK) && src->maskImage) {
            k.srcMask = src->maskImage;
            if (!RectIntersect(&S, &S, &src->maskRect)) return 1;
        }
    }
    if (!(flags & MERGE_IGNORE_DST_RUNMASK) && dst->runMask) {
        k.dstRun = dst->runMask;
        if (!RectIntersect(&D, &D, &dst->runMaskRect)) return 1;
    }
    if (!(flags & MERGE_IGNORE_DST_MASK) && dst->maskImage) {
        k.dstMask = dst->maskImage;
        if (!RectIntersect(&D, &D, &dst->maskRect)) return 1;
    }

    auto* m = static_cast<ImageMergeOp*>(QHeapAlloc(sizeof(ImageMergeOp), QHEAP_ZERO));
    if (!m) return 0;
    GfxRect srcArea, dstArea;
    // Same size and no maps: the source area is moved into destination space and intersected with
    // D, so both areas shrink together, and srcArea is the result moved back.
    if (w == sw && h == sh && !maps) {
        GfxRect moved = S;
        RectOffset(&moved, x - sx, y - sy);
        if (!RectIntersect(&D, &D, &moved)) {
            QHeapFree(m);
            return 1;
        }
        dstArea = D;
        srcArea = D;
        RectOffset(&srcArea, sx - x, sy - y);
    } else {
        m->scaled = 1;
        // No context means nearest resampling, and any mode other than 2 is taken as 1.
        m->resampleMode = gc ? GcGetResampleMode(gc) : 1;
        if (m->resampleMode != 2) m->resampleMode = 1;
        if (maps) {
            srcArea = S;
            dstArea = D;
        } else if (!ClipScaledRects(x, y, w, h, &D, sx, sy, sw, sh, &S, &srcArea, &dstArea)) {
            QHeapFree(m);
            return 1;
        }
        if (maps) {
            m->targetMap = *dstMap;
            m->sourceMap = *srcMap;
        } else {
            // The clipped areas set the scale: the fetchers then never step
            // outside the source.
            m->targetMap = dstArea;
            m->sourceMap = srcArea;
        }
        m->targetMapWidth = m->targetMap.right - m->targetMap.left + 1;
        m->targetMapHeight = m->targetMap.top - m->targetMap.bottom + 1;
        m->sourceMapWidth = m->sourceMap.right - m->sourceMap.left + 1;
        m->sourceMapHeight = m->sourceMap.top - m->sourceMap.bottom + 1;
        if (m->targetMapWidth < 1 || m->targetMapHeight < 1 || m->sourceMapWidth < 1 || m->sourceMapHeight < 1) {
            QHeapFree(m);
            return 1;
        }
    }
    m->sourceLeft = srcArea.left;
    m->sourceBottom = srcArea.bottom;
    m->sourceWidth = srcArea.right - srcArea.left + 1;
    m->sourceHeight = srcArea.top - srcArea.bottom + 1;
    m->targetLeft = dstArea.left;
    m->targetBottom = dstArea.bottom;
    m->targetWidth = dstArea.right - dstArea.left + 1;
    m->targetHeight = dstArea.top - dstArea.bottom + 1;
    // Any mask, or opacity below 255, makes the merge weighted, so spans carry weight records.
    m->weighted = (k.srcMask || k.dstMask || opacity != 255) ? 1 : 0;

    RenderOps ops;
    std::memset(&ops, 0, sizeof ops);
    // The top byte of flags carries the channel selection.
    if (!SetupImageMerge(m, &ops, dst, src, mode, flags & 0xFF000000u)) {
        // A merge that had to convert and cannot has not done what was asked.
        const int refused = m->converting ? 0 : 1;
        QHeapFree(m);
        return refused;
    }
    m->inPlace = src == dst;
    // A smooth scaled merge with a source mask resamples the mask inside the fetchers. The mask is
    // dropped from the region walk, so ScaledPath does not scale it again.
    if (m->scaled && m->resampleMode == 2 && k.srcMask && m->workBits != 1) {
        // The smooth fetchers resample the source mask with the pixels.
        m->smoothMask = 1;
        m->sourceMaskImage = k.srcMask;
        m->sourceMaskRect = src->maskRect;
        k.srcMask = nullptr;
    }
    // The whole-area operations have no NextRow, so when a run mask is in use, the per-row general
    // operations replace them.
    if ((k.srcRun || k.dstRun) && !ops.NextRow) {
        ops.Begin = MergeBeginGeneral;
        ops.NextRow = MergeNextRow;
        ops.Span = MergeSpan;
        ops.End = MergeEnd;
    }
    // A row whose unweighted entry is the no-op kernel does nothing on an unweighted merge, and a
    // row of only no-op kernels does nothing at all; both cases return 1.
    const ImageKernel* row = m->kernelRow;
    bool allNoop = true;
    for (int i = 0; i < KERNEL_WEIGHTING_COUNT; ++i)
        if (row[i] != MergeNoopKernel) allNoop = false;
    if ((row[WeightNone] == MergeNoopKernel && !m->weighted) || allNoop) {
        QHeapFree(m);
        return 1;
    }
    // Full opacity uses the entries weighted by rows alone; partial opacity uses the entries that
    // also apply a constant weight.
    if (opacity == 255) {
        m->kernelPlain = row[WeightNone];
        m->kernelOneRow = row[WeightRow];
        m->kernelTwoRows = row[WeightTwoRows];
    } else {
        m->kernelPlain = row[WeightConstant];
        m->kernelOneRow = row[WeightConstantRow];
        m->kernelTwoRows = row[WeightConstantTwoRows];
    }
    // A converting merge whose working layout has no kernel for a cell it
    // would call cannot do what was asked (grey onto CMYK in the hue,
    // saturation and value modes): it fails without touching anything.
    if (!m->kernelPlain || (m->weighted && (!m->kernelOneRow || !m->kernelTwoRows))) {
        const int result = m->converting ? 0 : 1;
        QHeapFree(m);
        return result;
    }
    // Only unweighted converting merges drop these steps, since a weighted span may leave
    // destination pixels partly unchanged.
    if (m->converting && !m->weighted) {
        // Modes that overwrite every destination pixel need not unpack it;
        // inverting the destination never reads the source.
        if (mode == MergeNormal || mode == MergeCopyInverted) m->unpackTarget = nullptr;
        if (mode == MergeInvert) {
            m->convertSource = nullptr;
            m->ignoreSource = 1;
        }
    }
    // Strip and tiled images alike take the plain or the scaled path: the
    // tile-sharing and solid-tile paths would give the same pixels.  Source
    // tiles are locked with TileLockRead, which gives a solid tile's pixels,
    // so no row operation needs to read a solid colour instead.
    m->solidSourceOK = 0;
    // The op is freed on every return, whichever path ran.
    int result = m->scaled ? ScaledPath(gc, m, &ops, srcArea, dstArea, k) : PlainPath(gc, m, &ops, srcArea, dstArea, k);
    QHeapFree(m);
    return result;
}

}  // extern "C"
