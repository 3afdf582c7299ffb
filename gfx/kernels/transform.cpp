/*
 * transform.cpp - the affine transform's driver: the scale-and-mirror path
 * through the engine's merge and in-place flips, the general path through
 * the span table and one scanline kernel per destination row, and the
 * kernel selector.
 */
#include "gfx/kernels/transform.h"

#include <math.h>
#include <string.h>

#include "gfx/core/context.h"
#include "gfx/core/flip.h"
#include "gfx/core/geometry.h"
#include "gfx/core/image.h"
#include "gfx/core/merge.h"
#include "gfx/core/tiles.h"
#include "gfx/kernels/transform_fixed.h"
#include "platform/heap/qheap.h"

using namespace xform;

namespace {

/* ---- engine operations of the scale-and-mirror path ------------------- */

const TransformEngineOps defaultEngineOps = {MergeImage, FlipHorizontal, FlipVertical};
// The current operation table. TransformScaleFlip calls through it, and TransformSetEngineOps
// replaces it.
const TransformEngineOps* engineOps = &defaultEngineOps;

/* Double to int32 truncating toward zero, saturating out of range. */
int32_t Trunc32(double v)
{
    // NaN is the only value unequal to itself and gives 0. Out-of-range values saturate: 3e9 gives
    // INT32_MAX.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

/* Fixed point of 14 fraction bits: trunc(v x 16384 + 0.5). */
int32_t Fix14(double v) { return Trunc32(v * 16384.0 + 0.5); }

}  // namespace

extern "C" {

void TransformSetEngineOps(const TransformEngineOps* ops)
{
    // A table missing any of the three functions is ignored as a whole, and the defaults are used.
    engineOps = ops && ops->mergeImage && ops->flipHorizontal && ops->flipVertical ? ops : &defaultEngineOps;
}

TransformKernel SelectTransformKernel(const GfxImage* src, int32_t divisor, int smooth)
{
    if (!src || divisor == 0) return nullptr;
    // The Q14 members are chosen only for a divisor of exactly 16384. Any other non-zero divisor
    // gets the members that take the divisor as an argument.
    const bool q14 = divisor == TRANSFORM_Q14_DIVISOR;
    const int bpp = src->bitsPerPixel;
    switch (src->type) {
    case IMAGE_CMYK:
        if (bpp != 32) return nullptr;
        if (smooth) return q14 ? TransformBilinear32Q14 : TransformBilinear32;
        return q14 ? TransformNearest32Q14 : TransformNearest32;
    case IMAGE_RGB:
    case IMAGE_LAB:
        if (bpp != 24) return nullptr;
        if (smooth) return q14 ? TransformBilinear24Q14 : TransformBilinear24;
        return q14 ? TransformNearest24Q14 : TransformNearest24;
    case IMAGE_GREY:
    case IMAGE_MASK:
        if (bpp != 8) return nullptr;
        if (smooth) return q14 ? TransformBilinear8Q14 : TransformBilinear8;
        return q14 ? TransformNearest8Q14 : TransformNearest8;
    // Nearest-neighbour 8-bit palette images share the grey kernel, because it copies index bytes
    // as they are. Only bilinear needs the palette kernel.
    case IMAGE_PALETTE:
        if (bpp == 8) {
            if (smooth) return q14 ? TransformBilinearPal8Q14 : TransformBilinearPal8;
            return q14 ? TransformNearest8Q14 : TransformNearest8;
        }
        if (bpp == 1) return q14 ? TransformNearest1Q14 : TransformNearest1;
        return nullptr;
    // Bit images have only nearest-neighbour kernels, so smooth is ignored here and for 1-bit
    // palette images.
    case IMAGE_BITS:
        if (bpp != 1) return nullptr;
        return q14 ? TransformNearest1Q14 : TransformNearest1;
    default: return nullptr;
    }
}

int TransformImage(GfxContext* gc, const GfxImage* src, GfxImage* dst, const GfxRect* dstRect,
                   double a, double b, double tx, double c, double d, double ty)
{
    if (!src || !dst || src->type != dst->type) return 0;
    // Bilinear is chosen only when there is a context and its resample mode is 2.
    const int smooth = gc && GcGetResampleMode(gc) == 2;
    GfxRect r;
    if (!dstRect) {
        RectSet(&r, 0, dst->height - 1, dst->width - 1, 0);
    } else {
        r = *dstRect;
        // Each edge must lie inside the destination. Edge order is not checked here, and
        // TransformScaleFlip normalizes it.
        if (r.left < 0 || r.left >= dst->width || r.right < 0 || r.right >= dst->width ||
            r.bottom < 0 || r.bottom >= dst->height || r.top < 0 || r.top >= dst->height)
            return 0;
    }
    // Every matrix without skew takes this path, including a or d equal to 0, which
    // TransformScaleFlip rejects with 0.
    if (b == 0 && c == 0) return TransformScaleFlip(gc, src, dst, &r, a, b, tx, c, d, ty);
    return TransformGeneral(gc, src, dst, &r, a, b, tx, c, d, ty, smooth);
}

int TransformScaleFlip(GfxContext* gc, const GfxImage* src, GfxImage* dst, const GfxRect* dstRect,
                       double a, double b, double tx, double c, double d, double ty)
{
    if (!src || !dst || !dstRect) return 0;
    if (a == 0 || d == 0 || b != 0 || c != 0) return 0;

    GfxRect whole, D, S, C, srcWhole;
    RectOfImage(&whole, dst);
    RectIntersect(&D, dstRect, &whole);
    RectNormalize(&D, &D);
    // Inverts x' = a * x + tx for each edge: a 2, tx 10, D.left 20 gives 5, truncated toward zero.
    S.left = Trunc32((D.left - tx) / a);
    S.right = Trunc32((D.right - tx) / a);
    S.bottom = Trunc32((D.bottom - ty) / d);
    S.top = Trunc32((D.top - ty) / d);
    // A negative a or d swaps the edges, so normalizing restores left <= right and bottom <= top.
    RectNormalize(&S, &S);
    RectOfImage(&srcWhole, src);
    // A source rectangle that misses the source (a translation out of the
    // destination) leaves nothing to copy.
    if (!RectIntersect(&C, &S, &srcWhole)) return 1;
    RectNormalize(&C, &C);
    // When clipping shrank the source, the destination is recomputed from C through the forward
    // map and clipped again. An empty result draws nothing but still returns 1.
    if (!RectEqual(&C, &S)) {
        if (C.left == C.right) C.right += 1;
        if (C.top == C.bottom) C.top += 1;
        GfxRect nd = {Trunc32(C.left * a + tx), Trunc32(C.top * d + ty), Trunc32(C.right * a + tx),
                      Trunc32(C.bottom * d + ty)};
        RectNormalize(&nd, &nd);
        RectIntersect(&D, &nd, &whole);
        if (RectIsEmpty(&D)) return 1;
    }

    ProgressNode node = {};
    // One progress step for the merge, plus one for each flip that mirroring needs.
    ProgressPush(&node, gc, 1, 1 + (a < 0) + (d < 0));
    // The merge fills D from C, and the flips then mirror D in place. The merge's result is
    // returned.
    const int result = engineOps->mergeImage(gc, dst, D.left, D.bottom, D.right - D.left + 1,
                                             D.top - D.bottom + 1, nullptr, const_cast<GfxImage*>(src), C.left, C.bottom,
                                             C.right - C.left + 1, C.top - C.bottom + 1, nullptr, 0);
    ProgressStep(&node, 1);
    if (a < 0) {
        engineOps->flipHorizontal(gc, dst, &D);
        ProgressStep(&node, 1);
    }
    if (d < 0) {
        engineOps->flipVertical(gc, dst, &D);
        ProgressStep(&node, 1);
    }
    ProgressPop(&node, gc);
    return result;
}

int TransformGeneral(GfxContext* gc, const GfxImage* src, GfxImage* dst, const GfxRect* dstRect,
                     double a, double b, double tx, double c, double d, double ty, int smooth)
{
    if (!src || !dst || !dstRect) return 0;
    TileIter iter;
    TileIterReset(&iter);

    // A singular matrix has no inverse: nothing can be drawn.
    const double det = a * d - b * c;
    // A zero, infinite or NaN determinant returns 0 before anything is allocated.
    if (det == 0 || !isfinite(det)) return 0;
    const double inv = 1.0 / det;
    // The inverse of [[a, b], [c, d]] is [[d, -b], [-c, a]] / det. Source u then steps by di per
    // column and by -bi per row, and v by -ci and ai.
    const double ai = a * inv, bi = b * inv, ci = c * inv, di = d * inv;

    TransformKernel kernel = SelectTransformKernel(src, TRANSFORM_Q14_DIVISOR, smooth);
    if (!kernel || !src->tileRows || src->width <= 0 || src->height <= 0) return 0;

    const GfxRect& R = *dstRect;
    const int64_t rowCount = static_cast<int64_t>(R.top) - R.bottom + 1;
    if (rowCount <= 0) return 0;
    // Two int32 values, the first and last column, for each row of R.
    auto* pairs = static_cast<int32_t*>(QHeapAlloc(static_cast<size_t>(rowCount) * 8, 0));
    if (!pairs) return 0;
    SpanTable table;
    SpanTableInit(&table, &R, pairs);

    AffineMatrix m;
    AffineSet(&m, a, b, tx, c, d, ty);
    GfxRect source = {0, src->height - 1, src->width - 1, 0};
    GfxPoint p[4];
    // The four mapped source corners form a quadrilateral, and its edges fill the table's column
    // pairs and its rowLow and rowHigh.
    AffineMapRectCorners(p, &source, &m);
    for (int i = 0; i < 4; ++i) SpanTableAddEdge(&table, p[i], p[(i + 1) & 3]);

    const double Y0 = table.rowLow - ty;
    // The source position of column 0 in row rowLow, in 1/16384 pixel: di 0.5 gives 8192.
    int32_t U0 = Fix14(-tx * di - Y0 * bi), V0 = Fix14(Y0 * ai + tx * ci);
    const int32_t dUdX = Fix14(di), dVdX = Fix14(-ci), dUdY = Fix14(-bi), dVdY = Fix14(ai);

    TileBandFirst(&iter, dst, &R, 0, 0);

    // Progress in `steps` reports over the rows; the first report comes
    // after the rows that do not divide evenly.
    const bool withProgress = gc && gc->progress;
    const int32_t n = table.rowHigh - table.rowLow + 1;
    int32_t chunk = 1, countdown = 0, started = 0, done = 0;
    // With n 10 and steps 3, chunk is 3 and the remainder is 1. Reports fire at rows 1, 4, 7 and
    // 10 with done 1, 4, 7 and 10. With n 9, they fire at rows 3, 6 and 9.
    if (withProgress && n > 0) {
        const int32_t steps = ProgressReportCount(gc);
        chunk = steps > 0 ? n / steps : n;
        if (chunk < 1) chunk = 1;
        const int64_t rest = static_cast<int64_t>(n) - static_cast<int64_t>(steps) * chunk;
        countdown = rest > 0 ? static_cast<int32_t>(rest) : chunk;
        started = countdown;
    }

    int result = 1;
    for (int32_t y = table.rowLow; y <= table.rowHigh; ++y) {
        if (withProgress && --countdown == 0) {
            done += started;
            countdown = started = chunk;
            // A callback returning 0 stops the loop and makes the result 0.
            if (!gc->progress(done, n, gc->progressData)) {
                result = 0;
                break;
            }
        }
        // A band that cannot be reached ends the transform with 0.
        ImageTile* tile = TileBandSeek(&iter, y);
        if (!tile) {
            result = 0;
            break;
        }
        const int32_t rowOffset = (y - tile->bounds.bottom) * tile->rowBytes;
        const int32_t* pair = pairs + 2 * static_cast<int64_t>(y - R.bottom);
        // The span is widened by one column on each side and clamped to R: pair 5..9 with R.left 0
        // gives 4..10.
        const int32_t first = pair[0] - 1 > R.left ? pair[0] - 1 : R.left;
        const int32_t last = pair[1] + 1 < R.right ? pair[1] + 1 : R.right;
        // Each row starts from U0 and V0 moved forward by first columns, so the kernel gets the
        // position of column first.
        kernel(tile, rowOffset, dst->tileWidth, src, 0, first, last, AddW(U0, MulW(dUdX, first)),
               AddW(V0, MulW(dVdX, first)), dUdX, dVdX, TRANSFORM_Q14_DIVISOR);
        // Moves to the next row's column-0 position.
        U0 = AddW(U0, dUdY);
        V0 = AddW(V0, dVdY);
    }
    // Success unlocks the current band. A failure finishes the iterator instead.
    if (result)
        TileBandUnlock(&iter);
    else
        TileIterFinish(&iter);
    // The pair table is freed on every path after it was allocated.
    QHeapFree(pairs);
    return result;
}

}  // extern "C"
