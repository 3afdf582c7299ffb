// Polylines, polygons and the scan converter.
#include "polygon.h"

#include "aalines.h"
#include "context.h"
#include "fill.h"
#include "fillrender.h"
#include "fillstyle.h"
#include "geometry.h"
#include "gfxglobals.h"
#include "image.h"
#include "linearith.h"
#include "lines.h"
#include "palette.h"
#include "pixel.h"
#include "qheap.h"
#include "render.h"
#include "tiles.h"

#include <algorithm>
#include <cstring>

using namespace linearith;

extern "C" {

/* ---- crossing pool -------------------------------------------------------------------------- */

CrossingPool* CrossingPoolCreate(int rows)
{
    // Only the block size and the row count are set here. Every other field, the block list
    // included, is left as the allocation with QHEAP_ZERO gives it.
    auto* pool = static_cast<CrossingPool*>(QHeapAlloc(sizeof(CrossingPool), QHEAP_ZERO));
    if (!pool) return nullptr;
    pool->blockEntries = CROSSING_BLOCK_ENTRIES;
    pool->rows = rows;
    return pool;
}

// Hands out `count` entries from the newest block, carving from its end downwards: `free` counts
// the untaken entries at the front, so the slice starts at `entries + free` after the decrement.
// For example, with 64-entry blocks and free at 64, taking 8 leaves free at 56 and returns entries
// + 56. Zero, negative or larger-than-a-block requests return null.
EdgeCrossing* CrossingPoolTake(CrossingPool* pool, int count)
{
    if (!pool || count <= 0 || count > pool->blockEntries) return nullptr;
    CrossingBlock* block = pool->blocks;
    // A block with too few entries left is not searched again. A fresh block is pushed on the
    // front, and the rest of the old one stays unused until the pool is freed.
    if (!block || block->free < count) {
        // The entries are not cleared. EdgeRowAdd copies the old entries into a new slice and
        // writes each new entry before counting it.
        block = static_cast<CrossingBlock*>(QHeapAlloc(sizeof(CrossingBlock), 0));
        if (!block) return nullptr;
        block->next = pool->blocks;
        block->free = pool->blockEntries;
        pool->blocks = block;
    }
    block->free -= count;
    return block->entries + block->free;
}

// Each block goes with the pool, so every row slice taken from it becomes invalid at once. Free
// the pool only after the rows that point into it are no longer read.
void CrossingPoolFree(CrossingPool* pool)
{
    if (!pool) return;
    for (CrossingBlock* b = pool->blocks; b;) {
        CrossingBlock* next = b->next;
        QHeapFree(b);
        b = next;
    }
    QHeapFree(pool);
}

// Appends one (x, direction) pair. Row runs reuse the pair as first and last column. When the row
// is full, its capacity doubles, or starts at EDGE_ROW_FIRST_CAPACITY, by taking a new slice from
// the pool and copying the old entries over. The old slice is not given back. Because
// CrossingPoolTake refuses more than one block's entries, a row can never grow past the block
// size. Returns 0, with the row unchanged, on a null row or when growth fails.
int EdgeRowAdd(EdgeRow* row, CrossingPool* pool, int x, int direction)
{
    if (!row) return 0;
    if (row->count >= row->capacity) {
        // The doubling is done in 64 bits, so a capacity near INT32_MAX is refused rather than
        // wrapping.
        const int64_t grown = row->capacity > 0 ? 2 * static_cast<int64_t>(row->capacity) : EDGE_ROW_FIRST_CAPACITY;
        if (grown > INT32_MAX) return 0;
        EdgeCrossing* bigger = CrossingPoolTake(pool, static_cast<int>(grown));
        if (!bigger) return 0;
        if (row->count > 0) std::memcpy(bigger, row->crossings, sizeof(EdgeCrossing) * static_cast<size_t>(row->count));
        row->crossings = bigger;
        row->capacity = static_cast<int32_t>(grown);
    }
    row->crossings[row->count].x = x;
    row->crossings[row->count].direction = direction;
    ++row->count;
    return 1;
}

// Maps every point through the context. The result reports whether the unmapped input is closed,
// meaning its first point equals its last; it is 0 for null or empty arguments.
int MapPointsClosed(GfxPoint* out, const GfxContext* gc, const GfxPoint* in, int count)
{
    if (!out || !gc || !in || count <= 0) return 0;
    GcMapPoints(out, gc, in, count);
    return in[0].x == in[count - 1].x && in[0].y == in[count - 1].y;
}

}  // extern "C"

namespace {

// An image counts as drawable only when it has tile rows.
bool HasPixels(const GfxImage* image) { return image && image->tileRows; }

// Anti-alias settings 1 (smooth whole-pixel edges) and 2 (sub-pixel edges) pass through. Every
// other value means solid drawing, mode 0.
int Mode(const GfxContext* gc) { return gc->antiAlias == 1 || gc->antiAlias == 2 ? gc->antiAlias : 0; }

// A colour as the image stores it: palette images take the nearest index.
ColorSpec ForImage(const GfxImage* image, const ColorSpec& colour)
{
    ColorSpec out;
    if (image->type == IMAGE_PALETTE)
        ColorToPaletteIndex(&out, image->palette, &colour);
    else
        ColorForImageType(&out, image, &colour);
    return out;
}

int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

// Blocks of the engine's heap freed on every way out.
template <typename T>
class HeapArray {
public:
    // Nothing is allocated for a count of zero or less, or when the byte size would overflow
    // size_t. get() then stays null, and callers check it before use.
    explicit HeapArray(int64_t count, unsigned flags = 0)
    {
        if (count > 0 && static_cast<uint64_t>(count) <= SIZE_MAX / sizeof(T))
            p_ = static_cast<T*>(QHeapAlloc(sizeof(T) * static_cast<size_t>(count), flags));
    }
    ~HeapArray() { QHeapFree(p_); }
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    T* get() const { return p_; }
    T& operator[](int64_t i) const { return p_[i]; }

private:
    T* p_ = nullptr;
};

// The mapping of a context, put back on every way out.
class MappingKeeper {
public:
    // `saved_` is zeroed first so that the fields GcCopyMapping does not copy are still defined.
    // The destructor copies the saved mapping back into the context.
    explicit MappingKeeper(GfxContext* gc) : gc_(gc)
    {
        std::memset(&saved_, 0, sizeof saved_);
        GcCopyMapping(&saved_, gc);
    }
    ~MappingKeeper() { GcCopyMapping(gc_, &saved_); }
    MappingKeeper(const MappingKeeper&) = delete;
    MappingKeeper& operator=(const MappingKeeper&) = delete;
    // The mapping as it was on entry. ScaleToSubpixels reads it after the live context has already
    // been changed.
    const GfxContext* saved() const { return &saved_; }

private:
    GfxContext* gc_;
    GfxContext saved_;
};

// Sets the context to map source points to 1/256 pixel: the target zoom
// terms and the target origin multiplied by 256.  False when they do not fit.
bool ScaleToSubpixels(GfxContext* gc, const GfxContext* from)
{
    // The products are formed in 64 bits. For example, a target zoom of 3 becomes 768 and a target
    // origin of 10 becomes 2560. The source zoom is kept, so every mapped point comes out 256
    // times larger. All four values are checked before anything is set, so on false the context is
    // untouched.
    const int64_t tx = static_cast<int64_t>(from->zoomTargetX) * 256,
                  ty = static_cast<int64_t>(from->zoomTargetY) * 256;
    const int64_t ox = static_cast<int64_t>(from->targetOrigin.x) * 256;
    const int64_t oy = static_cast<int64_t>(from->targetOrigin.y) * 256;
    for (int64_t v : {tx, ty, ox, oy})
        if (v < INT32_MIN || v > INT32_MAX) return false;
    GcSetZoom(gc, from->zoomSourceX, from->zoomSourceY, static_cast<int>(tx), static_cast<int>(ty));
    const GfxPoint origin = {static_cast<int32_t>(ox), static_cast<int32_t>(oy)};
    GcSetTargetOrigin(nullptr, gc, &origin);
    return true;
}

// Maps points in 1/256 pixel to whole pixels: scale 1/256, zero origins.
void MapFromSubpixels(GfxContext* gc)
{
    // This is the inverse scale: 256 source units become one target unit with both origins at
    // zero. For example, the sub-pixel point 2560 maps to pixel 10.
    GcSetZoom(gc, 256, 256, 1, 1);
    const GfxPoint zero = {0, 0};
    GcSetSourceOrigin(nullptr, gc, &zero);
    GcSetTargetOrigin(nullptr, gc, &zero);
}

/* ---- edge tracing ------------------------------------------------------------------------- */

constexpr int64_t kCoverage2Size = 768;

// Gathers crossings for each row of the drawing rectangle while tracing edges, then fills between
// them. Anti-aliased modes plot their edge pixels during tracing. Mode 0 keeps edge pixels as row
// runs, which are written together with the spans. Call Open first, then TracePolygon for each
// polygon, then FillSpans once. After any failure, tracing stops and failed() stays true. The
// destructor frees whatever Open managed to allocate, even if Open stopped part way.
class ScanConverter {
public:
    ScanConverter(GfxContext* gc, GfxImage* image, int mode) : gc_(gc), image_(image), mode_(mode) {}
    ~ScanConverter()
    {
        PixelPlotterFree(plotter_);
        FillOpFree(fill_);
        QHeapFree(cover_);
        CrossingPoolFree(pool_);
        QHeapFree(table_.rows);
        QHeapFree(runs_);
    }
    ScanConverter(const ScanConverter&) = delete;
    ScanConverter& operator=(const ScanConverter&) = delete;

    // Tables, plotter and fill operation for the drawing rectangle `draw`.
    bool Open(const GfxRect& draw, const ColorSpec& colour)
    {
        draw_ = draw;
        colour_ = colour;
        // The merge flags and opacity are read once. Every later span and plot uses these copies.
        flags_ = static_cast<uint32_t>(GcGetMergeMode(gc_));
        opacity_ = GcGetOpacity(gc_);
        multiply_ = GfxMultiplyTable();
        if (!multiply_) return false;
        table_.bottom = draw.bottom;
        // Rows run upward from `bottom`. For example, draw.bottom 5 and draw.top 14 give 10 table
        // rows, and table row r is image row 5 + r.
        table_.rowCount = draw.top - draw.bottom + 1;
        table_.rows =
            static_cast<EdgeRow*>(QHeapAlloc(sizeof(EdgeRow) * static_cast<size_t>(table_.rowCount), QHEAP_ZERO));
        pool_ = CrossingPoolCreate(table_.rowCount);
        if (!table_.rows || !pool_) return false;
        // Only solid drawing needs per-row edge-pixel runs. The anti-aliased modes plot edge
        // pixels immediately.
        if (mode_ == 0) {
            runs_ =
                static_cast<EdgeRow*>(QHeapAlloc(sizeof(EdgeRow) * static_cast<size_t>(table_.rowCount), QHEAP_ZERO));
            if (!runs_) return false;
        }
        // The fill operation is as wide as the drawing rectangle and carries the fill colour and
        // merge flags.
        fill_ = FillOpCreate(gc_, image_, draw.right - draw.left + 1, &colour_, flags_);
        if (!fill_) return false;
        uint32_t plotFlags = flags_;
        bool invert = false;
        if (mode_ == 2) {
            // Coverage lightens the image; under the subtract mode it darkens
            // it by the inverted coverage.
            invert = (flags_ & MERGE_MODE_MASK) == MergeSubtract;
            plotFlags = (flags_ & ~MERGE_MODE_MASK) | (invert ? MergeIfDarker : MergeIfLighter);
        }
        // Only the anti-aliased modes need a plotter and the coverage table.
        if (mode_ != 0) {
            plotter_ = PixelPlotterCreate(image_, &colour_, plotFlags);
            if (!plotter_) return false;
            // `cover_` receives its own copy of coverage table 2, so inverting it in place below
            // leaves the shared table unchanged.
            if (!CoverageTableCopy(&cover_, 2)) return false;
            if (invert)
                for (int64_t i = 0; i < kCoverage2Size; ++i) cover_[i] = static_cast<uint8_t>(255 - cover_[i]);
            // `far_` is the coverage given to distances past the end of the table: zero normally,
            // and 255 once the table is inverted, which is the inverted zero.
            far_ = invert ? 255 : 0;
        }
        // A scratch grey colour. TraceSubpixel rewrites its first channel before each plot.
        grey_ = ColorMakeGrey(0);
        return true;
    }

    bool failed() const { return failed_; }
    const ColorSpec& colour() const { return colour_; }

    // One closed polygon: edges from vertex i to i + 1 and from the last to 0.
    void TracePolygon(const GfxPoint* points, const GfxPoint* subpixel, int count)
    {
        // The loop stops at the first failure. The closing edge from the last vertex back to
        // vertex 0 is added here, so callers pass each vertex once.
        for (int i = 0; i < count && !failed_; ++i) {
            const int j = i + 1 < count ? i + 1 : 0;
            if (mode_ == 2)
                TraceSubpixel(subpixel[i], subpixel[j]);
            else
                TraceEdge(points[i], points[j]);
        }
    }

    // The spans of the rows strictly between the bottom and top of `bounds`
    // under the fill rule (and, without anti-aliasing, the edge pixels kept
    // for every row), through the region renderer tile by tile.
    int FillSpans(const GfxRect& bounds, int fillRule)
    {
        auto* s = static_cast<FillOpState*>(fill_->state);
        if (!s->image) return 1;  // the mode changes nothing here
        // Spans cover only the rows strictly inside the bounds and the drawing rectangle. For
        // example, bounds from row 3 to row 9 inside draw rows 0..20 give span rows 4..8.
        spanBottom_ = Max(draw_.bottom, static_cast<int64_t>(bounds.bottom) + 1);
        spanTop_ = Min(draw_.top, static_cast<int64_t>(bounds.top) - 1);
        GfxRect rows = draw_;
        // In mode 0, every drawing row must still be visited so that edge-pixel runs on the top
        // and bottom rows get written. The anti-aliased modes have already plotted their edges, so
        // with no inner rows there is nothing left to do.
        if (mode_ != 0) {
            if (spanBottom_ > spanTop_) return 1;
            rows.bottom = static_cast<int32_t>(spanBottom_);
            rows.top = static_cast<int32_t>(spanTop_);
        }
        // Crossings must be sorted by column before SpanCursor pairs them up. Runs are sorted and
        // joined so that WriteRow can merge both lists in one pass.
        for (int32_t r = 0; r < table_.rowCount; ++r) {
            EdgeRow& row = table_.rows[r];
            std::sort(row.crossings, row.crossings + row.count,
                      [](const EdgeCrossing& a, const EdgeCrossing& b) { return a.x < b.x; });
            if (runs_) MergeRuns(&runs_[r]);
        }
        // Fill rule 1 is non-zero winding; any other value means even-odd pairing.
        nonZero_ = fillRule == 1;
        // The image's run mask and mask image limit the spans unless the merge flags say to ignore
        // them.
        RunMask* runMask = (flags_ & MERGE_IGNORE_DST_RUNMASK) ? nullptr : image_->runMask;
        GfxImage* maskImage = (flags_ & MERGE_IGNORE_DST_MASK) ? nullptr : image_->maskImage;
        // Only SpanWrite does any work. The renderer calls it with this converter as its state,
        // once per row piece.
        RenderOps ops = {this, SpanBegin, SpanNextRow, SpanWrite, nullptr};
        int result = 1;
        TileIter it;
        // The region is rendered one tile at a time, and `tile_` tells WriteRow which tile's rows
        // it writes into. Having no first tile counts as a failure.
        ImageTile* t = TileIterFirst(&it, image_, &rows, 0);
        if (!t) result = 0;
        for (; t; t = TileIterNext(&it)) {
            tile_ = t;
            if (!RenderRegion(gc_, &ops, &it.part, &it.part, runMask, &image_->runMaskRect, maskImage,
                              &image_->maskRect, nullptr, nullptr, nullptr, nullptr)) {
                result = 0;
                break;
            }
        }
        // TileIterEnd runs even after a break, and its failure is reported too.
        if (!TileIterEnd(&it)) result = 0;
        return result;
    }

private:
    // ---- writing edge pixels and crossings ----

    void Record(int64_t y, int64_t x, int direction)
    {
        // Rows outside the edge table are dropped without error. Only a failed append marks the
        // converter as failed.
        if (y < table_.bottom || y > table_.bottom + table_.rowCount - 1 || failed_) return;
        if (!EdgeRowAdd(&table_.rows[y - table_.bottom], pool_, static_cast<int>(x), direction)) failed_ = true;
    }

    void Plot(int64_t x, int64_t y, int weight)
    {
        // Zero or negative weights and pixels off the image are skipped. The plotter receives no
        // colour and uses the weight as coverage.
        if (weight <= 0 || x < 0 || y < 0 || x >= image_->width || y >= image_->height) return;
        if (!PixelPlot(plotter_, static_cast<int>(x), static_cast<int>(y), nullptr, weight)) failed_ = true;
    }

    // Columns a .. b (either order) of row y in the fill colour at full
    // weight.  Without anti-aliasing they are kept as a pixel run of the row
    // and written with its spans, so that every pixel is written once;
    // otherwise they go through the fill operation (or the plotter) now.
    void Solid(int64_t a, int64_t b, int64_t y)
    {
        // The columns are clamped to the image. For example, a = -3 and b = 5 in a 4-pixel-wide
        // image give columns 0..3. Rows outside the image are dropped.
        if (failed_ || y < 0 || y >= image_->height) return;
        const int64_t left = Max(Min(a, b), 0), right = Min(Max(a, b), image_->width - 1);
        if (left > right) return;
        // In mode 0 the run is stored as (first column, last column) in `runs_`, so that WriteRow
        // joins it with the spans and writes it once.
        if (mode_ == 0) {
            if (y < table_.bottom || y >= table_.bottom + table_.rowCount) return;
            if (!EdgeRowAdd(&runs_[y - table_.bottom], pool_, static_cast<int>(left), static_cast<int>(right)))
                failed_ = true;
            return;
        }
        // A single pixel goes through the plotter at the context opacity. Longer runs go through
        // the fill operation.
        if (left == right) {
            Plot(left, y, opacity_);
            return;
        }
        if (!FillOpFillRun(fill_, gc_, static_cast<int>(left), static_cast<int>(y), static_cast<int>(right - left + 1)))
            failed_ = true;
    }

    // Looks up opacity × coverage in the multiply table, indexed opacity * 256 + coverage. For
    // example, opacity 255 and coverage 128 read entry 65408.
    int Weight(int coverage) const { return multiply_[opacity_ * 256 + coverage]; }

    // Indices outside 0..767 fall back to `far_`, so distant pixels get no coverage, or full
    // inverted coverage after inversion.
    int Coverage(int64_t index) const { return index >= 0 && index < kCoverage2Size ? cover_[index] : far_; }

    // Whole-pixel edge, modes 0 and 1.
    void TraceEdge(const GfxPoint& p, const GfxPoint& q)
    {
        // A zero-length edge is drawn as one pixel and records no crossing.
        if (p.x == q.x && p.y == q.y) {
            Solid(p.x, p.x, p.y);
            return;
        }
        // Direction is +1 for upward edges, −1 for downward edges and 0 for horizontal ones. The
        // edge is always walked from its lower end, so dy ≥ 0.
        const int direction = q.y > p.y ? 1 : (q.y < p.y ? -1 : 0);
        const GfxPoint& lower = direction > 0 ? p : q;
        const GfxPoint& upper = direction > 0 ? q : p;
        const int64_t x0 = lower.x, y0 = lower.y, x1 = upper.x, y1 = upper.y;
        const int64_t dx = x1 - x0, adx = dx < 0 ? -dx : dx, dy = y1 - y0;
        const int sx = dx < 0 ? -1 : 1;
        const int64_t H = image_->height;
        // A horizontal edge is drawn but never crosses a row, so it records nothing.
        if (dy == 0) {
            Solid(x0, x1, y0);
            return;
        }
        // A vertical edge gets a pixel and a crossing on rows y0..y1−1. Leaving out the upper end
        // keeps a vertex shared by two edges from counting twice. For example, y0 = 2 and y1 = 5
        // record rows 2, 3 and 4.
        if (adx == 0) {
            for (int64_t y = Max(y0, 0); y <= Min(y1 - 1, H - 1) && !failed_; ++y) {
                Solid(x0, x0, y);
                Record(y, x0, direction);
            }
            return;
        }
        if (adx == dy) {
            // The k range is clipped to image rows. For example, y0 = −2, dy = 5 and H = 10 give k
            // = 2..4, which is rows 0..2.
            if (mode_ == 0) {
                // The end pulled one step back: |dy| pixels.
                for (int64_t k = Max(0, -y0); k <= Min(dy - 1, H - 1 - y0) && !failed_; ++k) {
                    Solid(x0 + sx * k, x0 + sx * k, y0 + k);
                    Record(y0 + k, x0 + sx * k, direction);
                }
                return;
            }
            // End to end at the centre coverage, and at each step but the
            // last the two pixels of the corner it turns.
            const int centre = Weight(cover_[0]), side = Weight(cover_[294]);
            // k starts one row lower than the clipped range would, at −1 − y0, because a step on
            // row −1 still plots its corner pixel at y + 1 = 0. For example, y0 = −3 starts at k =
            // 2.
            for (int64_t k = Max(0, -1 - y0); k <= Min(dy, H - 1 - y0) && !failed_; ++k) {
                const int64_t x = x0 + sx * k, y = y0 + k;
                Plot(x, y, centre);
                // The last step plots only its centre: no corner pixels and no crossing, matching
                // the half-open rows above.
                if (k == dy) continue;
                Plot(x + sx, y, side);
                Plot(x, y + 1, side);
                Record(y, x, direction);
            }
            return;
        }
        if (mode_ == 0)
            TraceRuns(x0, y0, adx, dy, sx, direction);
        else
            TraceSmooth(x0, y0, adx, dy, sx, direction);
    }

    // Mode 0: the run-slice decomposition of the solid lines.
    void TraceRuns(int64_t x0, int64_t y0, int64_t adx, int64_t dy, int sx, int direction)
    {
        const int64_t H = image_->height;
        LineRuns runs;
        // Shallow edge: k runs over rows 0..dy. The top row's run is drawn, but only rows below it
        // record a crossing.
        if (adx > dy) {
            // One horizontal run per row; rows below the top record their
            // leftmost pixel, the top row's run is drawn only.
            LineRunsInit(&runs, adx, dy, 0, 0);
            const int64_t first = Max(0, -y0), last = Min(dy, H - 1 - y0);
            if (first > last) return;
            // Seeking to the first visible row means runs below the image are never stepped
            // through one by one.
            LineRunsSeek(&runs, first);
            for (int64_t k = first; k <= last && !failed_; ++k) {
                const int64_t a = x0 + sx * runs.start, b = x0 + sx * (runs.start + runs.length - 1);
                Solid(a, b, y0 + k);
                // The leftmost pixel of the row's run is recorded, whichever way the edge slopes.
                if (k < dy) Record(y0 + k, Min(a, b), direction);
                LineRunsNext(&runs);
            }
            return;
        }
        // One vertical run per column, the last one a pixel short so that
        // the upper end is neither plotted nor recorded.
        LineRunsInit(&runs, dy, adx, 0, 1);
        // Steep edge: the last row is dy − 1, so the upper end is neither drawn nor recorded.
        const int64_t first = Max(0, -y0), last = Min(dy - 1, H - 1 - y0);
        if (first > last) return;
        // LineRunsFind gives the run containing the first visible row, and the walk starts there.
        LineRunsSeek(&runs, LineRunsFind(&runs, first));
        do {
            const int64_t x = x0 + sx * runs.run;
            // Each column run is clipped to the visible rows before being drawn.
            const int64_t from = Max(runs.start, first), to = Min(runs.start + runs.length - 1, last);
            for (int64_t t = from; t <= to && !failed_; ++t) {
                Solid(x, x, y0 + t);
                Record(y0 + t, x, direction);
            }
        } while (!failed_ && runs.start + runs.length - 1 < last && LineRunsNext(&runs));
    }

    // Mode 1: the distance walk of the anti-aliased lines, five pixels
    // across the line at each step.
    void TraceSmooth(int64_t x0, int64_t y0, int64_t adx, int64_t dy, int sx, int direction)
    {
        // `n` steps along the major axis and `m` across it. The pixel lambda turns (n, m) back
        // into image x and y for either slope.
        const bool shallow = adx > dy;
        const int64_t major = shallow ? adx : dy, minor = shallow ? dy : adx;
        auto pixel = [&](int64_t n, int64_t m, int64_t* x, int64_t* y) {
            if (shallow) {
                *x = x0 + sx * n;
                *y = y0 + m;
            } else {
                *x = x0 + sx * m;
                *y = y0 + n;
            }
        };
        // Steps whose pixels can land in the image.
        int64_t first, last;
        // For a shallow edge the steps are columns, limited to the image width. For example, x0 =
        // 5, sx = −1 and W = 10 give steps 0..5. Rows outside the image are still clipped by Plot.
        if (shallow) {
            const int64_t W = image_->width;
            first = sx > 0 ? -x0 : x0 - (W - 1);
            last = sx > 0 ? W - 1 - x0 : x0;
        } else {
            first = -y0;
            last = image_->height - 1 - y0;
        }
        first = Max(first, 0);
        last = Min(last, major);
        if (first <= last) {
            SmoothWalk walk;
            SmoothWalkInit(&walk, major, minor, first);
            for (; walk.n <= last && !failed_; SmoothWalkNext(&walk)) {
                const double distance = SmoothWalkDistance(&walk);
                for (int j = -2; j <= 2; ++j) {
                    // The distance from the pixel centre to the line, in 1/256 pixel, indexes the
                    // coverage table by its absolute value. Past the table's end the coverage is
                    // zero, and the pixel is skipped.
                    const int64_t index = static_cast<int64_t>(256.0 * (j * walk.across - distance));
                    const int coverage = Coverage(index < 0 ? -index : index);
                    if (coverage == 0) continue;
                    int64_t x, y;
                    pixel(walk.n, walk.m + j, &x, &y);
                    Plot(x, y, Weight(coverage));
                }
                // A steep trace leaves each row where it is drawn.
                if (!shallow && walk.n < major) Record(y0 + walk.n, x0 + sx * walk.m, direction);
            }
        }
        if (!shallow) return;
        // A shallow trace leaves row y0 + k at its last step there.
        const int64_t kFirst = Max(0, static_cast<int64_t>(table_.bottom) - y0);
        const int64_t kLast = Min(dy - 1, static_cast<int64_t>(table_.bottom) + table_.rowCount - 1 - y0);
        for (int64_t k = kFirst; k <= kLast && !failed_; ++k) {
            int64_t low = 0, high = major;  // the last n whose offset is at most k
            while (low < high) {
                // Rounding mid upward makes `low = mid` always move forward. For example, low = 0
                // and high = 1 give mid = 1, so the search cannot stall.
                const int64_t mid = low + (high - low + 1) / 2;
                if (SmoothWalkOffsetAt(major, minor, mid) <= k)
                    low = mid;
                else
                    high = mid - 1;
            }
            Record(y0 + k, x0 + sx * low, direction);
        }
    }

    // Mode 2: the sub-pixel walk, five pixels across, no end weighting; a
    // crossing at every row whose centre the edge passes.
    void TraceSubpixel(const GfxPoint& p, const GfxPoint& q)
    {
        // A zero-length sub-pixel edge draws nothing and records nothing.
        if (p.x == q.x && p.y == q.y) return;
        const int direction = q.y > p.y ? 1 : (q.y < p.y ? -1 : 0);
        const GfxPoint& lower = direction > 0 ? p : q;
        const GfxPoint& upper = direction > 0 ? q : p;
        SubpixelWalk walk;
        SubpixelWalkInit(&walk, &lower, &upper, 0);
        // The walk's cells are rows for steep edges and columns otherwise. Steps are clipped to
        // the cells inside the image, measured in the walk's direction.
        const int64_t limit = walk.steep ? image_->height : image_->width;
        int64_t first = walk.step > 0 ? -walk.firstCell : walk.firstCell - (limit - 1);
        int64_t last = walk.step > 0 ? limit - 1 - walk.firstCell : walk.firstCell;
        first = Max(first, 0);
        last = Min(last, (walk.lastCell - walk.firstCell) * walk.step);
        // The first channel of the fill colour is the grey value that coverage scales.
        const int V = colour_.c[0];
        if (first <= last) {
            if (first > 0) SubpixelWalkInit(&walk, &lower, &upper, first);
            for (; walk.n <= last && !failed_; SubpixelWalkNext(&walk)) {
                for (int j = -2; j <= 2; ++j) {
                    const int coverage = Coverage(SubpixelWalkIndex(&walk, j));
                    // After inversion, a zero in the table darkens to zero and so must be plotted.
                    // That is why zero coverage is skipped only when `far_` is 0.
                    if (coverage == 0 && far_ == 0) continue;  // lightening by 0 changes nothing
                    const int64_t across = walk.pixel + j;
                    const int64_t x = walk.steep ? across : walk.cell, y = walk.steep ? walk.cell : across;
                    if (x < 0 || y < 0 || x >= image_->width || y >= image_->height) continue;
                    // The grey is scaled by coverage and plotted at full weight. The lighter or
                    // darker merge set in Open keeps the stronger of the old pixel and this plot.
                    grey_.c[0] = multiply_[V * 256 + coverage];
                    if (!PixelPlot(plotter_, static_cast<int>(x), static_cast<int>(y), &grey_, 255)) failed_ = true;
                }
            }
        }
        // A horizontal edge crosses no row centre.
        if (direction == 0) return;
        // Row r's centre lies at 256 r + 128; the crossing is the first
        // column whose centre lies at or right of the edge there.
        const int64_t x0 = lower.x, y0 = lower.y, dx = static_cast<int64_t>(upper.x) - x0;
        const int64_t dy = static_cast<int64_t>(upper.y) - y0;
        // Only rows whose centre 256r + 128 lies in [y0, y0 + dy) get a crossing. For example, y0
        // = 300 and dy = 600 give rows 1..3, with centres 384, 640 and 896.
        const int64_t rFirst = Max(CeilDiv(y0 - 128, 256), table_.bottom);
        const int64_t rLast =
            Min(CeilDiv(y0 + dy - 128, 256) - 1, static_cast<int64_t>(table_.bottom) + table_.rowCount - 1);
        for (int64_t r = rFirst; r <= rLast && !failed_; ++r) {
            const int64_t t = r * 256 + 128 - y0;  // 0 .. dy - 1
            // The edge's x offset at height t is dx·t/dy. Floor and ceiling agree only when the
            // division is exact.
            const int64_t down = MulDivFloor(dx, t, dy), up = MulDivCeil(dx, t, dy);
            const int64_t z = x0 + down - 128;
            // Column c qualifies when 256c + 128 ≥ x, that is c ≥ (x − 128)/256. When x is exact,
            // the ceiling of z/256 gives the answer. When x lies strictly between integers, it is
            // floor(z/256) + 1. For example, z = 256 exactly gives column 1, whose centre is 384.
            const int64_t column = down == up ? CeilDiv(z, 256) : FloorDiv(z, 256) + 1;
            Record(r, column, direction);
        }
    }

    // Ceiling division written as a negated floor division of the negated numerator.
    static int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

    // ---- spans ----

    static int SpanBegin(void*, const GfxRect*) { return 1; }
    // No per-row state is kept between rows.
    static void SpanNextRow(void*) {}

    // Adapts the renderer's callback to WriteRow on the converter passed as state.
    static int SpanWrite(void* state, int x, int y, int count, WeightRecord* weights)
    {
        auto* self = static_cast<ScanConverter*>(state);
        return self->WriteRow(x, y, count, weights) ? 1 : 0;
    }

    // Pixel runs of a row sorted and joined into disjoint runs.
    static void MergeRuns(EdgeRow* row)
    {
        // Runs hold their first column in `x` and their last in `direction`. After sorting by
        // first column, overlapping or touching runs are joined. For example, [2,4], [5,7] and
        // [9,9] become [2,7] and [9,9].
        EdgeCrossing* r = row->crossings;
        if (row->count < 2) return;
        std::sort(r, r + row->count, [](const EdgeCrossing& a, const EdgeCrossing& b) { return a.x < b.x; });
        int out = 0;
        for (int i = 1; i < row->count; ++i) {
            if (static_cast<int64_t>(r[i].x) <= static_cast<int64_t>(r[out].direction) + 1) {
                if (r[i].direction > r[out].direction) r[out].direction = r[i].direction;
            } else {
                r[++out] = r[i];
            }
        }
        row->count = out + 1;
    }

    // The spans of a row's sorted crossings under the fill rule, in order.
    class SpanCursor {
    public:
        // A row outside the span rows gets a count of 0, so it yields no spans.
        SpanCursor(const EdgeRow& row, bool nonZero, bool active)
            : c_(row.crossings), count_(active ? row.count : 0), nonZero_(nonZero)
        {
        }
        // Even-odd: crossings pair up, and each pair covers the first crossing's column up to one
        // before the second's. For example, crossings at 3 and 8 cover columns 3..7. Pairs that
        // cover nothing are skipped.
        bool Next(int64_t* a, int64_t* b)
        {
            while (i_ < count_) {
                if (!nonZero_) {
                    if (i_ + 1 >= count_) return false;  // an unpaired last crossing
                    *a = c_[i_].x;
                    *b = static_cast<int64_t>(c_[i_ + 1].x) - 1;
                    i_ += 2;
                    if (*a <= *b) return true;
                    continue;
                }
                // Non-zero: a span opens where the winding leaves zero and closes one column
                // before it returns to zero. For example, (2,+1), (5,+1), (9,−1), (12,−1) give
                // columns 2..11.
                const int64_t before = winding_;
                winding_ += c_[i_].direction;
                if (before == 0 && winding_ != 0) start_ = c_[i_].x;
                const int64_t x = c_[i_++].x;
                if (before != 0 && winding_ == 0 && start_ <= x - 1) {
                    *a = start_;
                    *b = x - 1;
                    return true;
                }
            }
            return false;
        }

    private:
        const EdgeCrossing* c_;
        int count_;
        bool nonZero_;
        int i_ = 0;
        int64_t winding_ = 0, start_ = 0;
    };

    // Columns x .. x + count - 1 of row y: the union of the row's spans and
    // pixel runs, each pixel written once.
    bool WriteRow(int x, int y, int count, const WeightRecord* weights)
    {
        // `y` is a table row because the renderer's rows lie inside the drawing rectangle.
        const int r = y - table_.bottom;
        auto* s = static_cast<FillOpState*>(fill_->state);
        s->tile = tile_;
        // Tile rows count upward from the tile's bottom, which gives the row's offset into the
        // tile data.
        s->rowPointer = tile_->data + static_cast<intptr_t>(y - tile_->bounds.bottom) * tile_->rowBytes;
        const int64_t lo = x, hi = static_cast<int64_t>(x) + count - 1;
        // Each write is clipped to the slice the renderer asked for. The weight is the context
        // opacity, unless per-pixel weights are given; those rows are advanced by a − x to stay
        // aligned with the clipped start.
        auto write = [&](int64_t a, int64_t b) {
            a = Max(a, lo);
            b = Min(b, hi);
            if (a > b) return true;
            WeightRecord w = {nullptr, nullptr, static_cast<uint8_t>(opacity_)};
            if (weights) {
                w = *weights;
                if (w.rowA) w.rowA += a - x;
                if (w.rowB) w.rowB += a - x;
            }
            return FillOpSpan(s, static_cast<int>(a), y, static_cast<int>(b - a + 1), &w) != 0;
        };
        SpanCursor spans(table_.rows[r], nonZero_, y >= spanBottom_ && y <= spanTop_);
        const EdgeCrossing* runs = runs_ ? runs_[r].crossings : nullptr;
        const int runCount = runs_ ? runs_[r].count : 0;
        int k = 0;
        int64_t sa = 0, sb = -1;
        bool haveSpan = spans.Next(&sa, &sb);
        bool open = false;
        int64_t ua = 0, ub = -1;  // the union run being gathered
        while (haveSpan || k < runCount) {
            int64_t a, b;
            // Spans and runs are merged in order of their first column, with spans taken first on
            // ties.
            if (haveSpan && (k >= runCount || sa <= runs[k].x)) {
                a = sa;
                b = sb;
                haveSpan = spans.Next(&sa, &sb);
            } else {
                a = runs[k].x;
                b = runs[k].direction;
                ++k;
            }
            // A piece that overlaps or touches the gathered run extends it, so each pixel is
            // written once. For example, span 3..7 and run 8..8 become one write of 3..8.
            if (open && a <= ub + 1) {
                ub = Max(ub, b);
                continue;
            }
            if (open && !write(ua, ub)) return false;
            open = true;
            ua = a;
            ub = b;
        }
        // The last gathered run is written here, if there is one.
        return !open || write(ua, ub);
    }

    GfxContext* gc_;
    GfxImage* image_;
    int mode_;
    GfxRect draw_{};
    ColorSpec colour_{};
    uint32_t flags_ = 0;
    int opacity_ = 255;
    const uint8_t* multiply_ = nullptr;
    EdgeTable table_{0, 0, nullptr};
    CrossingPool* pool_ = nullptr;
    RenderOps* fill_ = nullptr;
    PixelPlotter* plotter_ = nullptr;
    uint8_t* cover_ = nullptr;
    // The coverage used past the end of the coverage table.
    int far_ = 0;
    ColorSpec grey_{};
    EdgeRow* runs_ =
        nullptr;  // without anti-aliasing: each row's edge pixels, x the first column and direction the last
    // An empty span range until FillSpans sets it.
    int64_t spanBottom_ = 0, spanTop_ = -1;
    bool failed_ = false;
    bool nonZero_ = false;
    ImageTile* tile_ = nullptr;
};

// Points in image space made relative to `corner`; the sub-pixel ones (when
// given) by the same corner in 1/256 pixel.
bool Relative(HeapArray<GfxPoint>* out, HeapArray<GfxPoint>* outSub, const GfxPoint* points, const GfxPoint* subpixel,
              int count, const GfxRect& box)
{
    // Fails when either allocation failed.
    if (!out->get() || (subpixel && !outSub->get())) return false;
    for (int i = 0; i < count; ++i) {
        (*out)[i].x = points[i].x - box.left;
        (*out)[i].y = points[i].y - box.bottom;
        if (subpixel) {
            // The corner is moved into 1/256 pixel before subtracting. For example, box.left 10
            // and sub-pixel x 2700 give 140. Results that do not fit in 32 bits fail.
            const int64_t sx = static_cast<int64_t>(subpixel[i].x) - static_cast<int64_t>(box.left) * 256;
            const int64_t sy = static_cast<int64_t>(subpixel[i].y) - static_cast<int64_t>(box.bottom) * 256;
            if (sx < INT32_MIN || sx > INT32_MAX || sy < INT32_MIN || sy > INT32_MAX) return false;
            (*outSub)[i].x = static_cast<int32_t>(sx);
            (*outSub)[i].y = static_cast<int32_t>(sy);
        }
    }
    return true;
}

// Width and height of a bounding rectangle when both fit an image.
bool BoxSize(const GfxRect& box, int* w, int* h)
{
    // Computed in 64 bits. For example, left 0 and right 99 give a width of 100.
    const int64_t width = static_cast<int64_t>(box.right) - box.left + 1;
    const int64_t height = static_cast<int64_t>(box.top) - box.bottom + 1;
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return false;
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

// Context state the anti-aliased mask path changes, given back on every way out.
class MaskDrawingState {
public:
    // Saves the merge mode, opacity and fill style, then sets merge mode 0 and full opacity, so
    // the grey style writes coverage into the mask unaltered. Restore clears `gc_`, so an explicit
    // Restore followed by the destructor puts the state back only once.
    MaskDrawingState(GfxContext* gc, FillStyle* style) : gc_(gc)
    {
        mode_ = gc->mergeMode;
        opacity_ = gc->opacity;
        // GcSetFillStyle's return value is what Restore later puts back.
        style_ = GcSetFillStyle(gc, style);
        gc->mergeMode = 0;
        gc->opacity = 255;
    }
    ~MaskDrawingState() { Restore(); }
    void Restore()
    {
        if (!gc_) return;
        gc_->mergeMode = mode_;
        gc_->opacity = opacity_;
        GcSetFillStyle(gc_, style_);
        gc_ = nullptr;
    }
    MaskDrawingState(const MaskDrawingState&) = delete;
    MaskDrawingState& operator=(const MaskDrawingState&) = delete;

private:
    GfxContext* gc_;
    int32_t mode_;
    uint8_t opacity_;
    FillStyle* style_;
};

// How far past its line an anti-aliased edge writes pixels.
constexpr int kEdgeReach = 2;

// Anti-aliased fountain, texture and callback fills: the polygon scan-filled
// as grey coverage into an 8-bit mask over its bounding rectangle grown by
// the edges' reach, and the context's style painted through it.
int FillPolygonThroughCoverage(GfxContext* gc, GfxImage* image, const GfxPoint* points, const GfxPoint* subpixel,
                               int count)
{
    GfxRect box;
    int w, h;
    if (!RectFromPoints(&box, points, count)) return 0;
    // The box is grown by two pixels on each side in 64 bits. A bound that no longer fits in 32
    // bits fails. The rectangle order is left, top, right, bottom.
    const int64_t grown[4] = {static_cast<int64_t>(box.left) - kEdgeReach, static_cast<int64_t>(box.top) + kEdgeReach,
                              static_cast<int64_t>(box.right) + kEdgeReach,
                              static_cast<int64_t>(box.bottom) - kEdgeReach};
    for (int64_t v : grown)
        if (v < INT32_MIN || v > INT32_MAX) return 0;
    box = {static_cast<int32_t>(grown[0]), static_cast<int32_t>(grown[1]), static_cast<int32_t>(grown[2]),
           static_cast<int32_t>(grown[3])};
    if (!BoxSize(box, &w, &h)) return 0;
    HeapArray<GfxPoint> rel(count), relSub(subpixel ? count : 0);
    if (!Relative(&rel, &relSub, points, subpixel, count, box)) return 0;
    const ColorSpec white = ColorMakeGrey(255);
    const FillStyle* own = GcGetFillStyle(gc);
    // A uniform white style with the context's own fill rule. The mask ends up holding coverage
    // from 0 to 255.
    FillStyle* grey = FillStyleCreate(FILL_UNIFORM, 1, 1, &white, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr,
                                      nullptr, own->fillRule);
    if (!grey) return 0;
    GfxImage* mask =
        ImageAlloc(IMAGE_MASK, w, h, image->xResolution, image->yResolution, STORAGE_ALLOW_TILES, nullptr, nullptr);
    int result = 0;
    // The mask starts at zero, so only covered pixels become non-zero.
    if (mask && ImageFillValue(mask, 0)) {
        // The same context and its anti-alias mode scan the polygon into the mask, so the mask
        // receives the anti-aliased edges.
        MaskDrawingState state(gc, grey);
        result = ScanFillPolygon(gc, mask, rel.get(), subpixel ? relSub.get() : nullptr, count, nullptr,
                                 static_cast<int>(grey->fillRule));
        // The context is restored before painting, so FillThroughMasks uses the original style,
        // merge mode and opacity.
        state.Restore();
        if (result) {
            // The whole mask is painted with its bottom-left corner at the grown box's corner.
            const GfxPoint at = {box.left, box.bottom};
            const GfxRect area = {0, h - 1, w - 1, 0};
            result = FillThroughMasks(gc, image, nullptr, mask, &at, &area);
        }
    }
    // The mask and the grey style are released on every path out.
    ImageFree(mask);
    FillStyleFree(grey);
    return result;
}

}  // namespace

extern "C" {

// Maps each point through the context and draws the segments one by one in the mode chosen by the
// context's anti-alias setting. The current point follows each mapped end. Drawing stops at the
// first failed segment.
int DrawPolyline(GfxContext* gc, GfxImage* image, const GfxPoint* points, int count)
{
    if (!gc || !image || !HasPixels(image) || !points || count < 2) return 0;
    const int mode = Mode(gc);
    uint8_t* table = nullptr;
    // Only the anti-aliased modes need coverage table 1.
    if (mode != 0 && !CoverageTableCopy(&table, 1)) {
        QHeapFree(table);
        return 0;
    }
    int result = 1;
    {
        // The keeper puts the mapping back when this block ends, before the table is freed.
        MappingKeeper keep(gc);
        // In mode 2, points map to 1/256 pixel, and DrawLineSubpixel receives those coordinates.
        if (mode == 2 && !ScaleToSubpixels(gc, keep.saved())) result = 0;
        if (result) {
            const ColorSpec pen = ForImage(image, gc->penColor);
            GfxPoint previous;
            GcMapPoint(&previous, gc, &points[0]);
            gc->current = previous;
            for (int i = 1; i < count; ++i) {
                GfxPoint next;
                GcMapPoint(&next, gc, &points[i]);
                if (mode == 0)
                    result = DrawLineSolid(gc, image, &previous, &next, 0, 1, &pen);
                else if (mode == 1)
                    result = DrawLineSmooth(gc, image, &previous, &next, 0, 1, &pen, table);
                else
                    result = DrawLineSubpixel(gc, image, &previous, &next, 0, 0, &pen, table);
                // The current point is updated before the failure check, so after a failure it is
                // the end of the failed segment.
                gc->current = next;
                previous = next;
                if (!result) break;
            }
        }
    }
    QHeapFree(table);
    return result;
}

// The points are taken as already in image space; no mapping is applied. The closing edge from the
// last point back to the first is drawn as well.
int DrawPolygonOutline(GfxContext* gc, GfxImage* image, const GfxPoint* points, const GfxPoint* subpixel, int count)
{
    if (!gc || !image || (count > 0 && !points)) return 0;
    if (count <= 0) return 1;
    gc->current = points[0];
    const ColorSpec pen = ForImage(image, gc->penColor);
    const uint32_t flags = static_cast<uint32_t>(GcGetMergeMode(gc));
    // A single point becomes one pixel at the context opacity. Off-image points succeed and draw
    // nothing.
    if (count == 1) {
        const GfxPoint& p = points[0];
        if (p.x < 0 || p.y < 0 || p.x >= image->width || p.y >= image->height) return 1;
        return PutPixel(image, p.x, p.y, &pen, GcGetOpacity(gc), flags);
    }
    // Mode 2 without sub-pixel points falls back to smooth whole-pixel lines.
    const int mode = Mode(gc) == 2 && !subpixel ? 1 : Mode(gc);
    uint8_t* table = nullptr;
    if (mode != 0 && !CoverageTableCopy(&table, 1)) {
        QHeapFree(table);
        return 0;
    }
    int result = 1;
    for (int i = 0; i < count && result; ++i) {
        const int j = i + 1 < count ? i + 1 : 0;
        if (mode == 0)
            result = DrawLineSolid(gc, image, &points[i], &points[j], 0, 1, &pen);
        else if (mode == 1)
            result = DrawLineSmooth(gc, image, &points[i], &points[j], 0, 1, &pen, table);
        else
            result = DrawLineSubpixel(gc, image, &subpixel[i], &subpixel[j], 0, 0, &pen, table);
    }
    QHeapFree(table);
    return result;
}

// `counts`, when given, splits the points into consecutive polygons. Polygons of three or more
// points are traced together, so the fill rule applies across all of them, for example leaving a
// hole under even-odd. Single points become pixels, and pairs become lines.
int ScanFillPolygon(GfxContext* gc, GfxImage* image, const GfxPoint* points, const GfxPoint* subpixel, int count,
                    const int* counts, int fillRule)
{
    if (!gc || !image || count < 0 || (count > 0 && !points)) return 0;
    if (count == 0) return 1;
    const FillStyle* style = GcGetFillStyle(gc);
    if (!style || !HasPixels(image)) return 0;
    // Every polygon's count must be known and the counts must add up.
    if (counts) {
        int64_t sum = 0;
        // The loop reads counts until they reach `count`. For example, with count 7, {3, 4}
        // passes, while {3, 5} reaches 8 and fails, as does any zero or negative count.
        for (int k = 0; sum < count; ++k) {
            if (counts[k] <= 0) return 0;
            sum += counts[k];
        }
        if (sum != count) return 0;
    }
    int mode = Mode(gc);
    // Sub-pixel drawing without sub-pixel points: the pixel centres.
    HeapArray<GfxPoint> centres(mode == 2 && !subpixel ? count : 0);
    if (mode == 2 && !subpixel) {
        if (!centres.get()) return 0;
        for (int i = 0; i < count; ++i) {
            // Each whole-pixel point becomes the centre of its pixel in 1/256 pixel, clamped to 32
            // bits. For example, 10 becomes 2688.
            centres[i].x =
                static_cast<int32_t>(std::min<int64_t>(INT32_MAX, static_cast<int64_t>(points[i].x) * 256 + 128));
            centres[i].y =
                static_cast<int32_t>(std::min<int64_t>(INT32_MAX, static_cast<int64_t>(points[i].y) * 256 + 128));
            centres[i].x = std::max<int32_t>(centres[i].x, INT32_MIN);
            centres[i].y = std::max<int32_t>(centres[i].y, INT32_MIN);
        }
        subpixel = centres.get();
    }
    GfxRect bounds, draw;
    // The bounds cover every point. A polygon entirely off the image succeeds and draws nothing.
    RectFromPoints(&bounds, points, count);
    if (!RectIntersect(&draw, &bounds, &image->bounds)) return 1;

    ScanConverter scan(gc, image, mode);
    // The fill colour is the style's first stop, converted to the image's form.
    if (!scan.Open(draw, ForImage(image, style->stops[0]))) return 0;
    const uint32_t flags = static_cast<uint32_t>(GcGetMergeMode(gc));
    bool traced = false;
    int result = 1;
    for (int start = 0, k = 0; start < count && result; ++k) {
        const int n = counts ? counts[k] : count;
        const GfxPoint* p = points + start;
        const GfxPoint* s = subpixel ? subpixel + start : nullptr;
        if (n > 2) {
            scan.TracePolygon(p, s, n);
            traced = true;
            if (scan.failed()) result = 0;
        } else if (n == 1) {
            if (p[0].x >= 0 && p[0].y >= 0 && p[0].x < image->width && p[0].y < image->height)
                result = PutPixel(image, p[0].x, p[0].y, &scan.colour(), GcGetOpacity(gc), flags);
        } else if (n == 2) {
            if (mode == 0)
                result = DrawLineSolid(gc, image, &p[0], &p[1], 0, 0, &scan.colour());
            else if (mode == 1)
                result = DrawLineSmooth(gc, image, &p[0], &p[1], 0, 0, &scan.colour(), nullptr);
            else
                result = DrawLineSubpixel(gc, image, &s[0], &s[1], 0, 0, &scan.colour(), nullptr);
        }
        start += n;
        // Without counts, all the points form one polygon.
        if (!counts) break;
    }
    // The spans are filled once, after every polygon has been traced into the shared table.
    if (result && traced) result = scan.FillSpans(bounds, fillRule);
    return result;
}

// Used for styles painted through a mask without anti-aliasing. The polygon is scanned into a
// 1-bit mask the size of its bounding box, using the mask context's fill rule, and the context's
// style is painted through that mask at the box's corner.
int FillPolygonThroughMask(GfxContext* gc, GfxImage* image, const GfxPoint* points, int count, const int* counts)
{
    if (!gc || !image || !points || count <= 0) return 0;
    GfxRect box;
    int w, h;
    if (!RectFromPoints(&box, points, count) || !BoxSize(box, &w, &h)) return 0;
    HeapArray<GfxPoint> rel(count), none(0);
    if (!Relative(&rel, &none, points, nullptr, count, box)) return 0;
    GfxImage* mask =
        ImageAlloc(IMAGE_BITS, w, h, image->xResolution, image->yResolution, STORAGE_ALLOW_TILES, nullptr, nullptr);
    // The mask context comes from FillMaskContext and is released once the painting is done.
    GfxContext* maskGc = FillMaskContext(gc);
    int result = 0;
    if (mask && maskGc && ImageFillValue(mask, 0)) {
        const int scanned = ScanFillPolygon(maskGc, mask, rel.get(), nullptr, count, counts,
                                            static_cast<int>(GcGetFillStyle(maskGc)->fillRule));
        const GfxPoint at = {box.left, box.bottom};
        const GfxRect area = {0, h - 1, w - 1, 0};
        result = scanned && FillThroughBitMask(gc, image, mask, &at, &area) ? 1 : 0;
    }
    GcFree(maskGc);
    ImageFree(mask);
    return result;
}

int DrawPolygon(GfxContext* gc, GfxImage* image, const GfxPoint* points, int count)
{
    if (!gc || !image || !HasPixels(image) || count < 0) return 0;
    FillStyle* style = GcGetFillStyle(gc);
    if (!style || count == 0) return 1;
    if (!points) return 0;
    const int mode = Mode(gc);
    // A repeated closing point is dropped because TracePolygon closes each polygon itself. For
    // example, five points with the first equal to the last give four vertices.
    const bool closed = count > 1 && points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
    const int n = closed ? count - 1 : count;
    MappingKeeper keep(gc);
    // In mode 2, the points are first mapped to 1/256 pixel. The context is then set to scale
    // those down, so the whole-pixel points come from the sub-pixel ones and both sets agree.
    HeapArray<GfxPoint> subpixel(mode == 2 ? count : 0);
    if (mode == 2) {
        if (!subpixel.get() || !ScaleToSubpixels(gc, keep.saved())) return 0;
        GcMapPoints(subpixel.get(), gc, points, count);
        MapFromSubpixels(gc);
    }
    HeapArray<GfxPoint> mapped(count);
    if (!mapped.get()) return 0;
    // The closure result is not needed here, because `n` already accounts for it.
    MapPointsClosed(mapped.get(), gc, mode == 2 ? subpixel.get() : points, count);
    const GfxPoint* sub = mode == 2 ? subpixel.get() : nullptr;
    // Uniform styles scan-fill directly. Gradient, texture and callback styles paint through a
    // coverage mask when anti-aliased, and through a bit mask otherwise. Any other style type
    // draws only the outline. The keeper restores the mapping on every return.
    switch (style->type) {
    case FILL_UNIFORM:
        return ScanFillPolygon(gc, image, mapped.get(), sub, n, nullptr, static_cast<int>(style->fillRule));
    case FILL_LINEAR:
    case FILL_RADIAL:
    case FILL_RECT_FITTED:
    case FILL_RECT_SIMILAR:
    case FILL_CONICAL:
    case FILL_TEXTURE:
    case FILL_CALLBACK:
        if (mode != 0) return FillPolygonThroughCoverage(gc, image, mapped.get(), sub, n);
        return FillPolygonThroughMask(gc, image, mapped.get(), n, nullptr);
    default: return DrawPolygonOutline(gc, image, mapped.get(), sub, n);
    }
}

}  // extern "C"
