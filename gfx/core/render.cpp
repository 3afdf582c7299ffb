// The region renderer: row operations through run masks and mask images.
#include "render.h"

#include "context.h"
#include "geometry.h"
#include "qheap.h"
#include "tiles.h"

#include <cstring>

namespace {

// Maps a source rectangle into destination space by the ratio of the two
// areas; unmapped when a size is not positive.
GfxRect MapToDestination(const GfxRect& m, const GfxRect& area, const GfxRect& src)
{
    // Widths and heights are inclusive counts with top at or above bottom, and the products are
    // taken in 64 bits before dividing. Example: area columns 0..9 (dw 10), source columns 0..4
    // (sw 5), m columns 2..3 give left 2*10/5 = 4 and right (3+1)*10/5-1 = 7, so destination
    // columns 4..7.
    int64_t dw = area.right - area.left + 1, dh = area.top - area.bottom + 1;
    int64_t sw = src.right - src.left + 1, sh = src.top - src.bottom + 1;
    // If any size is zero or negative, m is returned as it was, with no scaling and no shift.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return m;
    GfxRect r;
    r.left = static_cast<int32_t>(area.left + (m.left - src.left) * dw / sw);
    r.right = static_cast<int32_t>(area.left + (m.right - src.left + 1) * dw / sw - 1);
    r.bottom = static_cast<int32_t>(area.bottom + (m.bottom - src.bottom) * dh / sh);
    r.top = static_cast<int32_t>(area.bottom + (m.top - src.bottom + 1) * dh / sh - 1);
    return r;
}

// The source part under W (destination space) by the inverse mapping.
GfxRect MapToSource(const GfxRect& w, const GfxRect& area, const GfxRect& src)
{
    // The inverse of MapToDestination with the same inclusive sizes, dividing by the destination
    // sizes. Example: W columns 4..7 in area 0..9 over source 0..4 gives left 4*5/10 = 2 and right
    // (7+1)*5/10-1 = 3.
    int64_t dw = area.right - area.left + 1, dh = area.top - area.bottom + 1;
    int64_t sw = src.right - src.left + 1, sh = src.top - src.bottom + 1;
    GfxRect r;
    r.left = static_cast<int32_t>(src.left + (w.left - area.left) * sw / dw);
    r.right = static_cast<int32_t>(src.left + (w.right - area.left + 1) * sw / dw - 1);
    r.bottom = static_cast<int32_t>(src.bottom + (w.bottom - area.bottom) * sh / dh);
    r.top = static_cast<int32_t>(src.bottom + (w.top - area.bottom + 1) * sh / dh - 1);
    return r;
}

// Compares right-left and top-bottom of the two rectangles, so two rectangles match in size
// wherever they are placed.
bool SameSize(const GfxRect& a, const GfxRect& b)
{
    return a.right - a.left == b.right - b.left && a.top - a.bottom == b.top - b.bottom;
}

// Scans forward from the saved cursor (runIndex, runStart), so within one row each seek must ask
// for a column no smaller than the last one. Runs that end at or before p, and outside runs, are
// skipped. Example: runs of 3 outside then 4 inside with p = 1 skip the first run, stop at the
// second (start 3, end 7), and set clippedStart to 3.
bool SeekRunMask(MaskChannel* ch, int p)
{
    RunList* list = ch->runList;
    int index = ch->runIndex, start = ch->runStart;
    while (index < list->runCount) {
        Run* r = &list->runs[index];
        int end = start + r->length;
        if (p < end && r->state != RUN_OUTSIDE) {
            // A partial run that carries a tile is read-locked, and any earlier lock on this
            // channel is released first. If the lock fails, lockedTile stays null, so nothing is
            // unlocked twice.
            if (r->state == RUN_PARTIAL && r->tile && r->tile != ch->lockedTile) {
                if (ch->lockedTile) TileUnlock(ch->lockedTile);
                ch->lockedTile = nullptr;
                if (!TileLockRead(r->tile)) return false;
                ch->lockedTile = r->tile;
            }
            ch->run = r;
            ch->runIndex = index;
            ch->runStart = start;
            ch->clippedStart = p > start ? p : start;
            return true;
        }
        start = end;
        ++index;
    }
    // The cursor stays past the last run, so later seeks in this row return false at once.
    ch->runIndex = index;
    ch->runStart = start;
    return false;
}

// Finds the first non-zero mask byte at or after p on ch->row, up to lastX, in mask coordinates.
// It returns a run in ownRun, either a whole inside span from a solid tile or a partial run of
// non-zero bytes. All-zero stretches are skipped tile by tile.
bool SeekMaskImage(MaskChannel* ch, int p)
{
    GfxImage* im = ch->maskImage;
    for (;;) {
        if (p > ch->lastX) return false;
        // The tile of the row holding p.
        ImageTile* t = ch->lockedTile;
        // The tile already locked is reused if it still covers p and the row. Next comes the row's
        // cached tile, which PrepareMaskRow has already checked against the row, so only its
        // columns are tested here. Otherwise the tile is looked up.
        if (!t || p < t->bounds.left || p > t->bounds.right || ch->row < t->bounds.bottom || ch->row > t->bounds.top) {
            t = ch->tileRow;
            if (!t || p < t->bounds.left || p > t->bounds.right) t = TileAt(im, p, ch->row);
        }
        if (!t) return false;
        if (t != ch->lockedTile) {
            // If unlocking the previous tile fails, the seek fails and the channel no longer holds
            // that tile.
            if (ch->lockedTile && !TileUnlock(ch->lockedTile)) {
                ch->lockedTile = nullptr;
                return false;
            }
            ch->lockedTile = nullptr;
            if (!TileLockReadKeepSolid(t)) return false;
            ch->lockedTile = t;
            ColorSpec* solid = TileSolidColor(t);
            // A solid tile of value 0 or 255 is kept in its solid form. Any other solid value is
            // unlocked and locked again with TileLockRead, and the solid test below is then made
            // on the tile as it was relocked.
            if (solid && solid->c[0] != 0 && solid->c[0] != 255) {
                ch->lockedTile = nullptr;
                if (!TileUnlock(t) || !TileLockRead(t)) return false;
                ch->lockedTile = t;
            }
        }
        // m is the last column to scan here: the smaller of the tile's right edge and lastX.
        int m = t->bounds.right < ch->lastX ? t->bounds.right : ch->lastX;
        ColorSpec* solid = TileSolidColor(t);
        if (solid) {
            // A solid 0 tile lets nothing through, so the scan jumps past its right edge and goes
            // on in the next tile.
            if (solid->c[0] == 0) {
                p = t->bounds.right + 1;
                continue;
            }
            // Any other solid tile gives an inside run from p to m, with no weight row.
            ch->ownRun.state = RUN_INSIDE;
            ch->ownRun.length = static_cast<int16_t>(m - p + 1);
            ch->ownRun.tile = nullptr;
            ch->runStart = ch->clippedStart = p;
            ch->run = &ch->ownRun;
            return true;
        }
        // Offsetting by the tile's left edge lets bytes be indexed by the mask column itself.
        const uint8_t* bytes = t->data + ch->rowOffset - t->bounds.left;
        int x = p;
        while (x <= m && bytes[x] == 0) ++x;
        // The whole stretch up to m is zero, so the scan goes on from m + 1.
        if (x > m) {
            p = m + 1;
            continue;
        }
        int e = x;
        while (e + 1 <= m && bytes[e + 1] != 0) ++e;
        ch->ownRun.state = RUN_PARTIAL;
        ch->ownRun.length = static_cast<int16_t>(e - x + 1);
        ch->ownRun.tile = t;
        ch->runStart = ch->clippedStart = x;
        ch->run = &ch->ownRun;
        return true;
    }
}

// Mask-image channel: the tile holding the row's first column.
bool PrepareMaskRow(MaskChannel* ch)
{
    // The cached tile holding the first column is reused while the row lies between its bottom and
    // tileTop. rowOffset counts whole rows above the tile's bottom. Example: bottom 64, rowBytes
    // 128, row 70 gives 768.
    GfxImage* im = ch->maskImage;
    if (ch->tileRow && ch->row <= ch->tileTop && ch->row >= ch->tileRow->bounds.bottom) {
        ch->rowOffset = (ch->row - ch->tileRow->bounds.bottom) * ch->tileRow->rowBytes;
        return true;
    }
    ImageTile* t = TileAt(im, ch->firstColumn, ch->row);
    if (!t) return false;
    ch->tileRow = t;
    ch->tileTop = t->bounds.top;
    ch->rowOffset = (ch->row - t->bounds.bottom) * t->rowBytes;
    return true;
}

}  // namespace

extern "C" {

int MaskCursorSeek(MaskChannel* ch, int x)
{
    if (!ch) return 0;
    // Only mask-image channels have weights set, so they seek bytes and run-mask channels seek
    // runs. A null channel gives 0.
    return ch->weights ? SeekMaskImage(ch, x) : SeekRunMask(ch, x);
}

int RenderRegionRow(RenderOps* ops, WeightRecord* weights, MaskChannels* chs, int y)
{
    int result = 1;
    // Each channel's row cursor is reset: a run mask back to the first run of its current list, a
    // mask image to the tile of its row.
    for (int i = 0; i < chs->count; ++i) {
        MaskChannel* ch = &chs->channel[i];
        if (ch->weights) {
            if (!PrepareMaskRow(ch)) {
                result = 0;
                // On failure the span loop is skipped, but NextRow is still called at done.
                goto done;
            }
        } else {
            ch->run = ch->runList->runs;
        }
        ch->runIndex = ch->runStart = ch->clippedStart = 0;
    }
    {
        int x = chs->work.left;
        const int end = chs->work.right + 1;
        for (;;) {
            int c = end;
            bool found = true;
            // Each channel seeks its next open run at or after x, converting x by its origin. x
            // moves up to the latest start and c keeps the earliest end. If a channel's run ends
            // at or before x, the pass restarts from channel 0 at the new x. Example: ch0 run
            // 10..12 (end 13) and ch1 run 15..29 move x to 15 with c at 13, so the pass restarts;
            // ch0 then seeks from 15.
            for (int i = 0; i < chs->count;) {
                MaskChannel* ch = &chs->channel[i];
                if (!MaskCursorSeek(ch, x - ch->origin)) {
                    found = false;
                    break;
                }
                int start = ch->origin + ch->clippedStart;
                // End of the run in destination columns, one past its last column. For mask images
                // runStart equals clippedStart.
                int runEnd = ch->origin + ch->runStart + ch->run->length;
                if (start > x) x = start;
                // A run mask's next inside run may begin past the area: the row is done.
                if (x >= end) {
                    found = false;
                    break;
                }
                if (runEnd < c) c = runEnd;
                if (c <= x) {
                    c = end;
                    i = 0;
                    continue;
                }
                ++i;
            }
            // A channel with no run left, or a start past the area, means the rest of the row is
            // masked out.
            if (!found || x >= end) break;
            // At most two mask-image channels are made, so rowA and rowB can hold each partial
            // weight row. Run-mask runs never supply weights here.
            weights->rowA = weights->rowB = nullptr;
            int partial = 0;
            for (int i = 0; i < chs->count; ++i) {
                MaskChannel* ch = &chs->channel[i];
                if (!ch->weights || ch->run->state != RUN_PARTIAL) continue;
                ImageTile* t = ch->lockedTile;
                // x - origin is the mask column, and subtracting the tile's left edge turns it
                // into an offset within the tile row.
                uint8_t* w = t->data + ch->rowOffset + (x - ch->origin - t->bounds.left);
                if (partial == 0) weights->rowA = w;
                else if (partial == 1) weights->rowB = w;
                ++partial;
            }
            if (!ops->Span(ops->state, x, y, c - x, weights)) {
                result = 0;
                break;
            }
            // The span reached the area's right edge. Otherwise the search goes on from c, where
            // the shortest run ended.
            if (c >= end) break;
            x = c;
        }
    }
done:
    // NextRow is called once per row whether the row succeeded or not.
    if (ops->NextRow) ops->NextRow(ops->state);
    return result;
}

int RenderRegion(GfxContext* gc, RenderOps* ops, const GfxRect* area, const GfxRect* srcArea, RunMask* dstRunMask,
                 const GfxRect* dstRunRect, GfxImage* dstMaskImage, const GfxRect* dstMaskRect,
                 RunMask* srcRunMask, const GfxRect* srcRunRect, GfxImage* srcMaskImage,
                 const GfxRect* srcMaskRect)
{
    // Span is the only required callback. Begin, NextRow and End may be null.
    if (!ops || !area || !ops->Span) return 0;
    uint8_t opacity = static_cast<uint8_t>(GcGetOpacity(gc));
    GfxRect W = *area;
    // With no source area, the source is taken to match the destination, so source masks map one
    // to one.
    const GfxRect sa = srcArea ? *srcArea : *area;
    // A mask without its rectangle is not usable.
    if (dstRunMask && !dstRunRect) dstRunMask = nullptr;
    if (dstMaskImage && !dstMaskRect) dstMaskImage = nullptr;
    if (srcRunMask && !srcRunRect) srcRunMask = nullptr;
    if (srcMaskImage && !srcMaskRect) srcMaskImage = nullptr;
    bool anyMask = dstRunMask || dstMaskImage || srcRunMask || srcMaskImage;
    // An empty area succeeds at once, before Begin and End are called.
    if (RectIsEmpty(&W)) return 1;

    RunMask* scaledRun = nullptr;
    GfxImage* scaledImage = nullptr;
    MaskChannels* chs = nullptr;
    GfxRect runRects[2], maskRects[2];
    int result = 1;

    if (anyMask) {
        // W is clipped by each mask's rectangle, with source rectangles first mapped to
        // destination space. If a clip leaves nothing, the call returns 1 without calling any
        // callback.
        if (dstRunMask && !RectIntersect(&W, &W, dstRunRect)) return 1;
        if (srcRunMask) {
            GfxRect m = MapToDestination(*srcRunRect, *area, sa);
            if (!RectIntersect(&W, &W, &m)) return 1;
        }
        if (dstMaskImage && !RectIntersect(&W, &W, dstMaskRect)) return 1;
        if (srcMaskImage) {
            GfxRect m = MapToDestination(*srcMaskRect, *area, sa);
            if (!RectIntersect(&W, &W, &m)) return 1;
        }
        // Source masks are placed in destination space, like the clip above: a source area at
        // another place than the destination area moves its masks with it.
        GfxRect srcRunPlace = srcRunRect ? MapToDestination(*srcRunRect, *area, sa) : W;
        GfxRect srcMaskPlace = srcMaskRect ? MapToDestination(*srcMaskRect, *area, sa) : W;
        // When the sizes differ, each source mask is resampled to W's size from the part of it
        // under W, in mask coordinates, and is then placed at W.
        if (!SameSize(*area, sa) && (srcRunMask || srcMaskImage)) {
            GfxRect under = MapToSource(W, *area, sa);
            if (srcRunMask) {
                GfxRect inMask = under;
                RectOffset(&inMask, -srcRunRect->left, -srcRunRect->bottom);
                // A rectangle at the origin with W's width and height, filled in the field order
                // this initializer uses.
                GfxRect target = {0, W.top - W.bottom, W.right - W.left, 0};
                scaledRun = RunMaskAlloc(0, 0);
                if (!scaledRun || !RunMaskScale(scaledRun, &target, srcRunMask, &inMask)) {
                    RunMaskFree(scaledRun);
                    return 0;
                }
                srcRunMask = scaledRun;
                srcRunPlace = W;
            }
            if (srcMaskImage) {
                GfxRect inMask = under;
                RectOffset(&inMask, -srcMaskRect->left, -srcMaskRect->bottom);
                // Resample mode 2 is passed on as 2; any other mode becomes 1.
                scaledImage = MaskImageScale(&W, srcMaskImage, &inMask, GcGetResampleMode(gc) == 2 ? 2 : 1);
                if (!scaledImage) {
                    RunMaskFree(scaledRun);
                    return 0;
                }
                srcMaskImage = scaledImage;
                srcMaskPlace = W;
            }
        }
        // The source masks take the destination slots that are free.
        RunMask* runs[2] = {dstRunMask, srcRunMask};
        runRects[0] = dstRunRect ? *dstRunRect : W;
        runRects[1] = srcRunPlace;
        // A destination run mask that is absent or has no rows gives its slot to the source run
        // mask, and the second slot is emptied.
        if (!dstRunMask || !dstRunMask->rows) {
            runs[0] = srcRunMask;
            runRects[0] = srcRunPlace;
            runs[1] = nullptr;
        }
        GfxImage* masks[2] = {dstMaskImage, srcMaskImage};
        maskRects[0] = dstMaskRect ? *dstMaskRect : W;
        maskRects[1] = srcMaskPlace;
        if (!dstMaskImage) {
            masks[0] = srcMaskImage;
            maskRects[0] = srcMaskPlace;
            masks[1] = nullptr;
        }
        // The block is zeroed, so count starts at 0, no tile is locked and run channels have
        // weights 0.
        chs = static_cast<MaskChannels*>(QHeapAlloc(sizeof(MaskChannels), QHEAP_ZERO));
        if (!chs) result = 0;
        for (int i = 0; result && i < 2; ++i) {
            if (!runs[i]) continue;
            RunMask* rm = runs[i];
            GfxRect inMask = W;
            RectOffset(&inMask, -runRects[i].left, -runRects[i].bottom);
            // W in mask coordinates must lie inside the mask and its row lists, or the whole call
            // fails. Example: rectangle left 100, bottom 50, and W left 120, bottom 60 give mask
            // column 20, row 10.
            if (!rm->rows || inMask.left < 0 || inMask.bottom < 0 || inMask.right > rm->width - 1 ||
                inMask.top > rm->height - 1 || inMask.top >= rm->rows->rowCount) {
                result = 0;
                break;
            }
            // Run channels come before mask-image channels. With two of each at most, the four
            // slots are enough.
            MaskChannel* ch = &chs->channel[chs->count++];
            ch->origin = runRects[i].left;
            ch->row = inMask.bottom;
            ch->runList = &rm->rows->lists[inMask.bottom];
        }
        for (int i = 0; result && i < 2; ++i) {
            if (!masks[i]) continue;
            GfxImage* mi = masks[i];
            // Only 8-bit mask images of non-zero size can be used.
            if (mi->width < 1 || mi->height < 1 || mi->bitsPerPixel != 8) {
                result = 0;
                break;
            }
            MaskChannel* ch = &chs->channel[chs->count++];
            ch->origin = maskRects[i].left;
            ch->row = W.bottom - maskRects[i].bottom;
            // lastX and firstColumn are W's edges converted to mask columns.
            ch->lastX = W.right - ch->origin;
            ch->firstColumn = W.left - ch->origin;
            ch->maskImage = mi;
            ch->weights = 1;
        }
        if (!result) {
            QHeapFree(chs);
            RunMaskFree(scaledRun);
            ImageFree(scaledImage);
            return 0;
        }
        chs->work = W;
    }

    WeightRecord weights = {nullptr, nullptr, opacity};
    if (!ops->Begin || ops->Begin(ops->state, &W)) {
        // Progress counts rows, or a single step when the whole area goes to one Span call.
        const int rows = (!chs && !ops->NextRow) ? 1 : W.top - W.bottom + 1;
        ProgressReporter rep;
        ProgressReporterBegin(&rep, gc, rows);
        if (!chs && !ops->NextRow) {
            // In this single-call path, Span's return value does not fail the call.
            ops->Span(ops->state, 0, 0, W.right - W.left + 1, nullptr);
            if (!ProgressReporterAt(&rep, 1)) result = 0;
        } else {
            for (int y = W.bottom; y <= W.top; ++y) {
                if (!chs) {
                    if (!ops->Span(ops->state, W.left, y, W.right - W.left + 1, &weights)) {
                        result = 0;
                        break;
                    }
                    ops->NextRow(ops->state);
                } else {
                    if (!RenderRegionRow(ops, &weights, chs, y)) {
                        result = 0;
                        break;
                    }
                    for (int i = 0; i < chs->count; ++i) {
                        MaskChannel* ch = &chs->channel[i];
                        // Run lists of a mask are consecutive per row, so moving the pointer gives
                        // the next row's list.
                        if (!ch->weights) ++ch->runList;
                        ++ch->row;
                    }
                }
                // A false return from the progress reporter stops rendering with 0.
                if (!ProgressReporterAt(&rep, y - W.bottom + 1)) {
                    result = 0;
                    break;
                }
            }
        }
    } else {
        result = 0;
    }
    // End and the cleanup run even after a failure. Tiles left locked by seeks are released, and a
    // failed unlock turns the result to 0.
    if (ops->End) ops->End(ops->state);
    if (chs) {
        for (int i = 0; i < chs->count; ++i)
            if (chs->channel[i].lockedTile && !TileUnlock(chs->channel[i].lockedTile)) result = 0;
        QHeapFree(chs);
    }
    RunMaskFree(scaledRun);
    ImageFree(scaledImage);
    return result;
}

}  // extern "C"
