// Run-length masks: records, creation, copying and release.
#include "runmask.h"

#include "context.h"
#include "geometry.h"
#include "gfxglobals.h"
#include "image.h"
#include "merge.h"
#include "qheap.h"
#include "tiles.h"

#include <cstddef>
#include <cstring>

namespace {

// Makes the row header and its rowCount lists in one zeroed block, with the lists placed straight
// after the header, so freeing the header also frees the list array; each list starts with no
// runs, and the threshold of 128 is what the builder compares solid tiles against.
RunRows* AllocRows(int rowCount, int rowWidth)
{
    size_t bytes = sizeof(RunRows) + sizeof(RunList) * static_cast<size_t>(rowCount);
    auto* rows = static_cast<RunRows*>(QHeapAlloc(bytes, QHEAP_ZERO));
    if (!rows) return nullptr;
    rows->sourceKind = 0;
    rows->rowCount = rowCount;
    rows->rowWidth = rowWidth;
    rows->threshold = 128;
    rows->lists = reinterpret_cast<RunList*>(rows + 1);
    return rows;
}

// Frees every row's runs and then the block; null does nothing.
void FreeRows(RunRows* rows)
{
    if (!rows) return;
    for (int i = 0; i < rows->rowCount; ++i) RunListFree(&rows->lists[i]);
    QHeapFree(rows);
}

// Width is capped because run lengths and row lengths are 16-bit; height only has to be
// non-negative.
bool SizeFits(int width, int height)
{
    return width >= 0 && height >= 0 && width <= RUNMASK_MAX_WIDTH;
}

}  // namespace

extern "C" {

// Leaves the list empty with no storage; length is the row width that the runs must add up to.
void RunListInit(RunList* list, int length)
{
    if (!list) return;
    list->runs = nullptr;
    list->length = static_cast<int16_t>(length);
    list->runCount = 0;
    list->capacity = 0;
}

// Releases the run array and zeroes every field, so afterwards the list reads as empty with no
// capacity.
void RunListFree(RunList* list)
{
    if (!list) return;
    QHeapFree(list->runs);
    std::memset(list, 0, sizeof *list);
}

// Resizes the array to the capacity the caller has already stored (one run when that is 0); on
// failure the old array and its runs stay, and callers restore the old capacity.
int RunListGrow(RunList* list)
{
    if (!list || list->capacity < 0) return 0;
    size_t cap = static_cast<size_t>(list->capacity);
    void* p = QHeapRealloc(list->runs, (cap ? cap : 1) * sizeof(Run), 0);
    if (!p) return 0;
    list->runs = static_cast<Run*>(p);
    return 1;
}

// Makes only the header: rows stays null until RunMaskReset or a copy fills it, and sizes that do
// not fit give null.
RunMask* RunMaskAlloc(int width, int height)
{
    if (!SizeFits(width, height)) return nullptr;
    auto* m = static_cast<RunMask*>(QHeapAlloc(sizeof(RunMask), QHEAP_ZERO));
    if (!m) return nullptr;
    m->width = width;
    m->height = height;
    m->rows = nullptr;
    return m;
}

// A new mask whose every row is one inside run; a failed reset still returns the header with null
// rows, which RunMaskFromBitmap checks for.
RunMask* RunMaskCreate(int width, int height)
{
    RunMask* m = RunMaskAlloc(width, height);
    if (m) RunMaskReset(m);
    return m;
}

// Existing rows are discarded first, so a failure leaves the mask with null rows rather than its
// old ones.
int RunMaskReset(RunMask* m)
{
    if (!m || !SizeFits(m->width, m->height)) return 0;
    RunMaskFreeRows(m);
    RunRows* rows = AllocRows(m->height, m->width);
    if (!rows) return 0;
    // Each row becomes a single inside run across the whole width, with room for RUNLIST_GROW
    // runs; a width of 300, for example, gives the one run {RUN_INSIDE, 300}.
    for (int i = 0; i < m->height; ++i) {
        RunList* l = &rows->lists[i];
        RunListInit(l, m->width);
        l->capacity = RUNLIST_GROW;
        l->runs = static_cast<Run*>(QHeapAlloc(sizeof(Run) * RUNLIST_GROW, QHEAP_ZERO));
        // The rows set up so far are freed along with the block; the zeroed lists after them have
        // no runs yet.
        if (!l->runs) {
            FreeRows(rows);
            return 0;
        }
        l->runs[0].state = RUN_INSIDE;
        l->runs[0].length = static_cast<int16_t>(m->width);
        l->runCount = 1;
    }
    m->rows = rows;
    return 1;
}

void RunMaskFreeRows(RunMask* m)
{
    if (!m) return;
    FreeRows(m->rows);
    m->rows = nullptr;
}

// Reports success in every case, null included.
int RunMaskFree(RunMask* m)
{
    if (!m) return 1;
    RunMaskFreeRows(m);
    QHeapFree(m);
    return 1;
}

// Deep copy: each list gets its own array of the source's full capacity, so later edits to either
// mask leave the other alone.
RunMask* RunMaskCopy(const RunMask* src)
{
    if (!src) return nullptr;
    RunMask* m = RunMaskAlloc(src->width, src->height);
    if (!m) return nullptr;
    // A source without rows gives a copy without rows.
    if (!src->rows) return m;
    const RunRows* sr = src->rows;
    RunRows* rows = AllocRows(sr->rowCount, sr->rowWidth);
    if (!rows) {
        RunMaskFree(m);
        return nullptr;
    }
    rows->sourceKind = sr->sourceKind;
    rows->threshold = sr->threshold;
    for (int i = 0; i < sr->rowCount; ++i) {
        const RunList* s = &sr->lists[i];
        RunList* d = &rows->lists[i];
        *d = *s;
        d->runs = nullptr;
        if (s->capacity > 0 && s->runs) {
            d->runs = static_cast<Run*>(QHeapAlloc(sizeof(Run) * static_cast<size_t>(s->capacity), 0));
            // Capacity is cleared before FreeRows; the half-built rows and the new header are both
            // released and null is returned.
            if (!d->runs) {
                d->capacity = 0;
                FreeRows(rows);
                RunMaskFree(m);
                return nullptr;
            }
            std::memcpy(d->runs, s->runs, sizeof(Run) * static_cast<size_t>(s->capacity));
        } else {
            // A source list with no storage becomes an empty list.
            d->capacity = 0;
            d->runCount = 0;
        }
    }
    m->rows = rows;
    return m;
}

int RunMaskStateAt(const RunRows* rows, int x, int row)
{
    // Sums run lengths until it reaches the run covering x; only RUN_INSIDE gives 1, so partial
    // runs, rows out of range and columns past the last run all give 0.
    if (!rows || row < 0 || row >= rows->rowCount || x < 0) return 0;
    const RunList* l = &rows->lists[row];
    int start = 0;
    for (int i = 0; i < l->runCount; ++i) {
        int end = start + l->runs[i].length;
        if (x < end) return l->runs[i].state == RUN_INSIDE;
        start = end;
    }
    return 0;
}


// ---- run-list editing -------------------------------------------------------

int RunListAppend(RunList* list, int state, int length)
{
    // A null list fails; an empty or negative length succeeds and changes nothing.
    if (!list || length <= 0) return list != nullptr;
    // When the state matches the last run, that run is lengthened instead of adding a new one, so
    // repeated appends of one state give one run.
    if (list->runCount > 0 && list->runs[list->runCount - 1].state == state) {
        list->runs[list->runCount - 1].length = static_cast<int16_t>(list->runs[list->runCount - 1].length + length);
        return 1;
    }
    // Grows to the current count plus RUNLIST_GROW; the capacity is set before RunListGrow because
    // that call reads it, and it is put back on failure.
    if (list->runCount >= list->capacity) {
        int16_t old = list->capacity;
        list->capacity = static_cast<int16_t>(list->runCount + RUNLIST_GROW);
        if (!RunListGrow(list)) {
            list->capacity = old;
            return 0;
        }
    }
    // Runs in run masks have no tile and an offset of 0.
    Run& r = list->runs[list->runCount++];
    r.state = static_cast<int16_t>(state);
    r.length = static_cast<int16_t>(length);
    r.tile = nullptr;
    r.offset = 0;
    return 1;
}

int RunListSplit(RunList* list, int a, int b, int* first, int* headOffset, int* headState, int* last)
{
    if (!list || !first || !headOffset || !headState || !last || a < 0 || b < a) return 0;
    int start = 0, i = 0;
    for (; i < list->runCount; ++i) {
        int end = start + list->runs[i].length;
        if (a < end) break;
        start = end;
    }
    // a is at or past the end of the row, so there is nothing to split.
    if (i == list->runCount) return 0;
    *first = i;
    *headOffset = a - start;
    *headState = list->runs[i].state;
    // The run holding b + 1 (runCount when b is the row's last column).
    int j = i;
    for (; j < list->runCount; ++j) {
        int end = start + list->runs[j].length;
        if (b + 1 < end) break;
        start = end;
    }
    // Cuts only when b + 1 falls strictly inside run j. Example: runs {10 inside, 20 outside}, a
    // 3, b 14: the first loop stops at run 0, giving headOffset 3; the second stops at run 1 with
    // start 10, so 5 columns are cut from it (leaving 15) and *last is 0. Putting a 3-column head
    // and 12 new columns in place of run 0 keeps the total at 30.
    if (j < list->runCount && start < b + 1) {
        int cut = b + 1 - start;
        Run& r = list->runs[j];
        r.length = static_cast<int16_t>(r.length - cut);
        // A non-zero offset moves forward by the cut columns, so it still matches the run's new
        // first column.
        if (r.offset) r.offset += cut;
    }
    *last = j - 1;
    return 1;
}

int RunListReplace(RunList* list, const RunList* newRuns, int first, int last)
{
    // first may equal runCount, which inserts at the end; a last past the end is refused.
    if (!list || !newRuns || first < 0 || first > list->runCount || last >= list->runCount) return 0;
    // Any last below first - 1 means nothing is removed, and the new runs are inserted before run
    // first.
    if (last < first - 1) last = first - 1;
    int removed = last - first + 1;
    int needed = list->runCount - removed + newRuns->runCount;
    // The new count must fit the 16-bit runCount, and the grown capacity is clamped to the same
    // limit.
    if (needed > INT16_MAX) return 0;
    if (needed > list->capacity) {
        int16_t old = list->capacity;
        list->capacity = static_cast<int16_t>(needed + RUNLIST_GROW > INT16_MAX ? INT16_MAX : needed + RUNLIST_GROW);
        if (!RunListGrow(list)) {
            list->capacity = old;
            return 0;
        }
    }
    // Example: 5 runs, first 1, last 2 and 3 new runs: 2 runs are removed, needed is 6, and the 2
    // tail runs move from index 3 to index 4 before the new runs are copied into 1 .. 3.
    int tail = list->runCount - (last + 1);
    std::memmove(list->runs + first + newRuns->runCount, list->runs + last + 1, sizeof(Run) * static_cast<size_t>(tail));
    if (newRuns->runCount)
        std::memcpy(list->runs + first, newRuns->runs, sizeof(Run) * static_cast<size_t>(newRuns->runCount));
    list->runCount = static_cast<int16_t>(needed);
    return 1;
}

// ---- builders ------------------------------------------------------------

namespace {

// Appends the runs of `count` bits starting at bit `bit` (msb first) of p.
bool RunsFromBits(RunList* out, const uint8_t* p, int bit, int count, const int32_t* high)
{
    // Moves to the byte that holds the first bit; the run's state starts as that bit's value.
    p += bit >> 3;
    int pos = bit & 7;
    int state = (*p >> (7 - pos)) & 1;
    int run = 0;
    int remaining = count;
    while (remaining > 0) {
        int avail = 8 - pos < remaining ? 8 - pos : remaining;
        // Masks the avail bits from pos within this byte, most significant first; pos 2 with avail
        // 3, for example, gives 0x38.
        unsigned mask = (0xFFu >> pos) & (0xFFu << (8 - pos - avail)) & 0xFFu;
        // Bits that differ from the current state become 1, so diff is 0 when all avail bits
        // continue the run.
        unsigned diff = (*p ^ (state ? 0xFFu : 0u)) & mask;
        if (!diff) {
            run += avail;
            remaining -= avail;
            pos += avail;
        } else {
            // The table value is used as the index of diff's highest set bit counted from the
            // least significant, so 7 minus it is the column of the first changed bit; the k bits
            // before it close the run and the state flips.
            int k = (7 - high[diff]) - pos;  // unchanged bits before the change
            run += k;
            if (!RunListAppend(out, state, run)) return false;
            state ^= 1;
            run = 0;
            pos += k;
            remaining -= k;
        }
        // Only using up a whole byte moves to the next one; a change inside a byte makes the loop
        // read the same byte again from the new pos.
        if (pos == 8) {
            pos = 0;
            ++p;
        }
    }
    // The final run is appended after the loop; when count is 0 nothing is added.
    return RunListAppend(out, state, run) != 0;
}

bool IsOneBit(const GfxImage* im)
{
    // Accepts one-bit bitmaps and one-bit palette images.
    return im && im->bitsPerPixel == 1 && (im->type == IMAGE_BITS || im->type == IMAGE_PALETTE);
}

}  // namespace

int RunMaskBuildFromBitmap(RunMask* m, GfxImage* image, const GfxRect* rect)
{
    // Image rows from r.bottom upward go to mask rows from 0 upward, and image columns from r.left
    // go to mask columns from 0, clipped to the mask's size; each tile's share of a row replaces
    // those columns in the mask's run list.
    if (!m || !IsOneBit(image)) return 0;
    // A mask without rows is first reset to all inside.
    if (!m->rows && !RunMaskReset(m)) return 0;
    const int32_t* high = GfxHighBitTable();
    if (!high) return 0;
    GfxRect r = rect ? *rect : image->bounds;
    // An empty rectangle succeeds and leaves the mask unchanged.
    if (RectIsEmpty(&r)) return 1;
    RunRows* rows = m->rows;
    int height = r.top - r.bottom + 1;
    if (height > rows->rowCount) height = rows->rowCount;
    int width = r.right - r.left + 1;
    if (width > rows->rowWidth) width = rows->rowWidth;
    RunList scratch;
    RunListInit(&scratch, 0);
    bool failed = false;  // a run list that could not grow
    TileIter it;
    TileBandFirstWith(&it, image, &r, 0, TileLockReadKeepSolid);
    for (int i = 0; i < height; ++i) {
        int y = r.bottom + i;
        ImageTile* band = TileBandSeek(&it, y);
        // Rows with no tile band keep their old runs.
        if (!band) continue;
        RunList* list = &rows->lists[i];
        int d = 0;
        for (int t = 0; t < it.bandTiles && d < width; ++t) {
            ImageTile* tile = band + t;
            int x = r.left + d;
            // Skips tiles that end left of the next column still to be done; h is the number of
            // columns from x to the tile's right edge, capped by the width left.
            if (x > tile->bounds.right) continue;
            int h = tile->bounds.right - x + 1;
            if (h > width - d) h = width - d;
            int first, headOffset, headState, last;
            // A failed split ends this row only and is not counted as a failure.
            if (!RunListSplit(list, d, d + h - 1, &first, &headOffset, &headState, &last)) break;
            scratch.runCount = 0;
            bool ok = true;
            // The columns of the first run that lie before d are kept as a head run with their old
            // state.
            if (headOffset > 0) ok = RunListAppend(&scratch, headState, headOffset);
            // The head run and the piece's first run stay separate runs.
            RunList piece;
            RunListInit(&piece, 0);
            const ColorSpec* solid = TileSolidColor(tile);
            if (ok && solid) {
                // A solid tile gives one run: with model 8 it is inside when either of its first
                // two components is non-zero, and otherwise when its first component reaches the
                // threshold.
                int inside = solid->model == 8 ? (solid->c[0] | solid->c[1]) != 0 : solid->c[0] >= rows->threshold;
                ok = RunListAppend(&piece, inside, h);
            } else if (ok) {
                int u = x - tile->bounds.left;
                const uint8_t* rowData = tile->data + static_cast<intptr_t>(y - tile->bounds.bottom) * tile->rowBytes;
                // Bits u .. u + h - 1 must lie within the tile row's bytes; u 5 and h 20, for
                // example, need (5 + 20 + 7) / 8 = 4 bytes.
                ok = tile->data && (static_cast<int64_t>(u) + h + 7) / 8 <= tile->rowBytes &&
                     RunsFromBits(&piece, rowData, u, h, high);
            }
            for (int k = 0; ok && k < piece.runCount; ++k) {
                if (scratch.runCount >= scratch.capacity) {
                    scratch.capacity = static_cast<int16_t>(scratch.runCount + RUNLIST_GROW);
                    ok = RunListGrow(&scratch) != 0;
                }
                if (ok) scratch.runs[scratch.runCount++] = piece.runs[k];
            }
            RunListFree(&piece);
            // Any allocation or replacement failure stops the whole build and returns 0, with the
            // rows already rewritten left as they are.
            if (!ok || !RunListReplace(list, &scratch, first, last)) {
                failed = true;
                break;
            }
            // d moves past the columns just replaced.
            d += h;
        }
        if (failed) break;
    }
    TileIterFinish(&it);
    RunListFree(&scratch);
    return failed ? 0 : 1;
}

RunMask* RunMaskFromBitmap(GfxImage* image)
{
    // Accepts only one-bit bitmaps, not palette images; the whole image is converted, and a failed
    // build frees the mask.
    if (!image || image->type != IMAGE_BITS || image->bitsPerPixel != 1) return nullptr;
    RunMask* m = RunMaskCreate(image->width, image->height);
    if (!m || !m->rows) {
        RunMaskFree(m);
        return nullptr;
    }
    if (!RunMaskBuildFromBitmap(m, image, nullptr)) {
        RunMaskFree(m);
        return nullptr;
    }
    return m;
}

int RunMaskScale(RunMask* target, const GfxRect* targetRect, const RunMask* source, const GfxRect* sourceRect)
{
    // Scales the source rectangle onto target rows 0 .. th - 1 and columns 0 .. tw - 1; a target
    // without rows is first given that size and reset.
    if (!target || !targetRect || !source || !source->rows || !sourceRect) return 0;
    GfxRect s = *sourceRect;
    // The source rectangle is clipped to the source mask.
    if (s.bottom < 0) s.bottom = 0;
    if (s.top > source->height - 1) s.top = source->height - 1;
    if (s.left < 0) s.left = 0;
    if (s.right > source->width - 1) s.right = source->width - 1;
    int n = s.top - s.bottom + 1;
    int sw = s.right - s.left + 1;
    int tw = targetRect->right - targetRect->left + 1;
    int th = targetRect->top - targetRect->bottom + 1;
    if (n <= 0 || sw <= 0 || tw <= 0 || th <= 0 || tw > RUNMASK_MAX_WIDTH) return 0;
    if (!target->rows) {
        target->width = tw;
        target->height = th;
        if (!RunMaskReset(target)) return 0;
    }
    RunRows* rows = target->rows;
    // An existing target must have at least th rows; its width is not changed.
    if (rows->rowCount < th) return 0;
    // Column scale with 13 fractional bits; sw 100 and tw 50, for example, give 4096, so a source
    // run over columns 0 .. 29 ends at (4096 × 30 + 4096) / 8192 = 15 and covers target columns 0
    // .. 14.
    const int64_t f = static_cast<int64_t>(tw) * 8192 / sw;
    int acc = 0, t = 0;
    // Rows advance as in line drawing: each source row adds th to acc and each target row it
    // produces takes n away. With n 4 and th 6 the source rows produce 1, 2, 1 and 2 target rows;
    // when th < n, any source row that leaves acc below n produces none.
    for (int i = 0; i < n && t < th; ++i) {
        acc += th;
        bool firstOfSource = true;
        while (acc >= n && t < th) {
            RunList* out = &rows->lists[t];
            out->runCount = 0;
            out->length = static_cast<int16_t>(tw);
            bool ok = true;
            if (firstOfSource) {
                const RunList* in = &source->rows->lists[s.bottom + i];
                int start = 0;
                int64_t lastEnd = 0;
                for (int k = 0; ok && k < in->runCount && start <= s.right; ++k) {
                    int len = in->runs[k].length;
                    int end = start + len;
                    if (end > s.left) {
                        int64_t rs = start - s.left < 0 ? 0 : start - s.left;
                        int64_t re = end - s.left > sw ? sw : end - s.left;
                        int64_t ts = (f * rs + 4096) / 8192, te = (f * re + 4096) / 8192;
                        if (te > tw) te = tw;
                        // Rounding can put a mapped start before the previous end; starting at
                        // lastEnd keeps the runs in order without overlap, and runs that shrink to
                        // no width are dropped.
                        if (ts < lastEnd) ts = lastEnd;
                        if (te > ts) {
                            ok = RunListAppend(out, in->runs[k].state, static_cast<int>(te - ts)) != 0;
                            lastEnd = te;
                        }
                    }
                    start = end;
                }
                // Rounding may leave the last pixel or two uncovered: the last run reaches the edge.
                if (ok && lastEnd < tw && out->runCount > 0)
                    out->runs[out->runCount - 1].length = static_cast<int16_t>(out->runs[out->runCount - 1].length + (tw - lastEnd));
            } else {
                // Any further target rows from the same source row repeat the row just built.
                const RunList* prev = &rows->lists[t - 1];
                for (int k = 0; ok && k < prev->runCount; ++k) ok = RunListAppend(out, prev->runs[k].state, prev->runs[k].length) != 0;
            }
            if (!ok) return 0;
            firstOfSource = false;
            ++t;
            acc -= n;
        }
    }
    return 1;
}

GfxImage* MaskImageScale(const GfxRect* rect, GfxImage* maskImage, const GfxRect* sourceRect, int resampleMode)
{
    // Resamples sourceRect of the mask image into a new w × h mask image through a temporary
    // context set to resampleMode; the merge ignores the output's own run mask and mask, and the
    // caller owns the returned image.
    if (!rect || !maskImage || !sourceRect || RectIsEmpty(rect) || RectIsEmpty(sourceRect)) return nullptr;
    int w = rect->right - rect->left + 1, h = rect->top - rect->bottom + 1;
    GfxImage* out = ImageAlloc(IMAGE_MASK, w, h, 0, 0, STORAGE_ALLOW_TILES, nullptr, nullptr);
    if (!out) return nullptr;
    GfxContext* gc = GcCreate();
    if (!gc) {
        ImageFree(out);
        return nullptr;
    }
    GcSetResampleMode(gc, resampleMode);
    int sw = sourceRect->right - sourceRect->left + 1, sh = sourceRect->top - sourceRect->bottom + 1;
    int ok = MergeImage(gc, out, 0, 0, w, h, nullptr, maskImage, sourceRect->left, sourceRect->bottom, sw, sh, nullptr,
                        MERGE_IGNORE_DST_RUNMASK | MERGE_IGNORE_DST_MASK);
    GcFree(gc);
    if (!ok) {
        ImageFree(out);
        return nullptr;
    }
    return out;
}

}  // extern "C"
