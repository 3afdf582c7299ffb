// Solid line segments, the line clipper and the run-slice stepper.
#include "lines.h"

#include "context.h"
#include "fill.h"
#include "geometry.h"
#include "image.h"
#include "linearith.h"
#include "render.h"
#include "tiles.h"

#include <cstring>

using namespace linearith;

// ---- run-slice stepper ---------------------------------------------------

namespace {

// Error-term extras of the middle runs: how many of runs 1 .. k took one
// pixel more than the whole run, and the error term after run k.  Exact
// for any extents below 2^33: k x remainder stays below 2^64.
void ExtrasUpTo(const LineRuns* s, int64_t k, int64_t* extras, int64_t* error)
{
    // With k of 0 or less no middle run has been taken, so there are no extras and the error term
    // is still the one after run 0.
    if (k <= 0) {
        *extras = 0;
        *error = s->errorStart;
        return;
    }
    // Writing k x remainder as q x minor + r, the extras are q or q + 1, because errorStart + 2r
    // lies between -2 x minor and 2 x minor and one more subtraction of errorDown brings it into
    // range. Example: major 7, minor 3, k 2 gives product 2, q 0, r 2, e = -5 + 4 = -1, no carry,
    // so extras 0 and error -1, which is what two steps of LineRunsNext give.
    const uint64_t product = static_cast<uint64_t>(k) * static_cast<uint64_t>(s->remainder);
    const int64_t q = static_cast<int64_t>(product / static_cast<uint64_t>(s->minor));
    const int64_t r = static_cast<int64_t>(product % static_cast<uint64_t>(s->minor));
    // errorStart + k x errorUp - extras x errorDown lies in (-errorDown, 0].
    const int64_t e = s->errorStart + 2 * r;
    const int64_t carry = e > 0 ? 1 : 0;
    *extras = q + carry;
    *error = e - carry * s->errorDown;
}

// Offset of run k's first pixel, skips not taken off.
int64_t StartOf(const LineRuns* s, int64_t k)
{
    // Run k (k >= 1) starts after run 0's firstRun pixels and k - 1 middle runs of whole pixels
    // plus their extras. With major 7 and minor 3, run 3 starts at 2 + 2 x 2 + 0 = 6.
    if (k <= 0) return 0;
    int64_t extras, error;
    ExtrasUpTo(s, k - 1, &extras, &error);
    return s->firstRun + (k - 1) * s->whole + extras;
}

}  // namespace

extern "C" {

// Derives the run constants. whole and remainder split major by minor. The error term rises by 2 x
// remainder per run and falls by 2 x minor for each extra pixel. Each end run gets about half a
// whole run.
void LineRunsInit(LineRuns* s, int64_t major, int64_t minor, int skip0, int skip1)
{
    std::memset(s, 0, sizeof *s);
    // A minor below 1 is raised to 1 and a major below the minor is raised to it, so the divisions
    // never divide by zero and whole is at least 1.
    if (minor < 1) minor = 1;
    if (major < minor) major = minor;
    s->major = major;
    s->minor = minor;
    s->whole = major / minor;
    s->remainder = major % minor;
    s->errorUp = 2 * s->remainder;
    s->errorDown = 2 * minor;
    // Example: major 7, minor 3 gives whole 2, remainder 1, errorUp 2, errorDown 6, errorStart -5
    // and both end runs 2 pixels. The runs are 2, 2, 2, 2, covering offsets 0 .. 7.
    s->errorStart = s->remainder - 2 * minor;
    if (s->whole & 1) s->errorStart += minor;
    s->finalRun = s->whole / 2 + 1;
    s->firstRun = s->finalRun;
    // With no remainder and an even whole, run 0 is one pixel shorter than the final run: major 4,
    // minor 2 gives runs 1, 2, 2, five pixels in all.
    if (s->errorUp == 0 && (s->whole & 1) == 0) --s->firstRun;
    s->skip0 = skip0 ? 1 : 0;
    s->skip1 = skip1 ? 1 : 0;
    LineRunsSeek(s, 0);
}

// Computes run k in constant time from ExtrasUpTo instead of stepping, so a cursor can start at
// any row of a long segment. Its start and length equal what LineRunsNext calls from run 0 reach.
void LineRunsSeek(LineRuns* s, int64_t k)
{
    if (k < 0) k = 0;
    if (k > s->minor) k = s->minor;
    s->run = k;
    if (k == 0) {
        s->start = s->skip0;
        // Run 0 begins after skip0, so its length drops to 0 when firstRun is 1 and skip0 is set.
        s->length = s->firstRun - s->skip0;
        s->error = s->errorStart;
        return;
    }
    int64_t before, after, errorBefore;
    ExtrasUpTo(s, k - 1, &before, &errorBefore);
    // Runs from 1 on start at absolute offsets; only run 0 is shifted by skip0.
    s->start = s->firstRun + (k - 1) * s->whole + before;
    // The final run's length comes from finalRun, not from the error term, and skip1 comes off it.
    if (k == s->minor) {
        s->length = s->finalRun - s->skip1;
        s->error = 0;
        return;
    }
    ExtrasUpTo(s, k, &after, &s->error);
    // The extras up to run k less those up to run k - 1 is 0 or 1, telling whether run k took an
    // extra pixel. The error after run k is stored for the next LineRunsNext.
    s->length = s->whole + (after - before);
}

int LineRunsNext(LineRuns* s)
{
    if (s->run >= s->minor) return 0;
    // The next run begins right after the current one. Because run 0's start already includes
    // skip0, its start + length is firstRun.
    s->start += s->length;
    ++s->run;
    // Reaching the final run takes its length from finalRun and leaves the error term unchanged.
    if (s->run == s->minor) {
        s->length = s->finalRun - s->skip1;
        return 1;
    }
    s->length = s->whole;
    // Bresenham step: the error rises by 2 x remainder per run. Once it is above 0, the run gets
    // one more pixel and the error drops by 2 x minor.
    s->error += s->errorUp;
    if (s->error > 0) {
        ++s->length;
        s->error -= s->errorDown;
    }
    return 1;
}

// Binary search for the largest run whose start, skips not taken off, is at most offset. Starts
// rise with k, StartOf(0) is 0 and later starts are at least 1, so an offset below 0 gives run 0.
// Each probe costs one ExtrasUpTo, so the search takes O(log minor) steps.
int64_t LineRunsFind(const LineRuns* s, int64_t offset)
{
    int64_t low = 0, high = s->minor;  // the answer lies in low .. high
    while (low < high) {
        // The midpoint rounds up, so low = mid always moves low forward and the loop ends.
        const int64_t mid = low + (high - low + 1) / 2;
        if (StartOf(s, mid) <= offset)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// ---- clipping ------------------------------------------------------------

int LineClip(GfxPoint* out0, GfxPoint* out1, const GfxPoint* p0, const GfxPoint* p1, const GfxRect* rect)
{
    // A rectangle with left beyond right or bottom above top is empty; bottom is the smaller row
    // value.
    if (!p0 || !p1 || !rect || rect->left > rect->right || rect->bottom > rect->top) return 0;
    const int64_t x0 = p0->x, y0 = p0->y, x1 = p1->x, y1 = p1->y;
    const int64_t L = rect->left, R = rect->right, B = rect->bottom, T = rect->top;
    // When both ends lie beyond the same side, nothing is inside; this is decided without any
    // products.
    if ((x0 < L && x1 < L) || (x0 > R && x1 > R) || (y0 < B && y1 < B) || (y0 > T && y1 > T)) return 0;
    const int64_t dx = x1 - x0, dy = y1 - y0;

    // The part of the segment inside is t in [enter, leave] along p0 + t (p1 - p0),
    // each bound a fraction num / den with den > 0, compared by cross products.
    enum Side { kNone, kLeft, kRight, kBottom, kTop };
    // enter starts at t = 0 (p0) and leave at t = 1 (p1). A bound that is never narrowed keeps
    // kNone, and its end stays as given.
    struct Bound {
        int64_t num, den;
        Side side;
    } enter = {0, 1, kNone}, leave = {1, 1, kNone};
    // lower raises enter to num / den when that is larger, comparing num x enter.den with
    // enter.num x den through CompareProducts. Those products of differences below 2^32 can exceed
    // int64. upper lowers leave the same way.
    auto lower = [&](int64_t num, int64_t den, Side side) {
        if (CompareProducts(num, enter.den, enter.num, den) > 0) enter = {num, den, side};
    };
    auto upper = [&](int64_t num, int64_t den, Side side) {
        if (CompareProducts(num, leave.den, leave.num, den) < 0) leave = {num, den, side};
    };
    // For each axis, the side the segment runs towards bounds leave and the side it comes from
    // bounds enter. A zero delta gives no bound, only a range test.
    if (dx == 0) {
        if (x0 < L || x0 > R) return 0;
    } else if (dx > 0) {
        lower(L - x0, dx, kLeft);
        upper(R - x0, dx, kRight);
    } else {
        lower(x0 - R, -dx, kRight);
        upper(x0 - L, -dx, kLeft);
    }
    if (dy == 0) {
        if (y0 < B || y0 > T) return 0;
    } else if (dy > 0) {
        lower(B - y0, dy, kBottom);
        upper(T - y0, dy, kTop);
    } else {
        lower(y0 - T, -dy, kTop);
        upper(y0 - B, -dy, kBottom);
    }
    // If enter lies past leave, the parameter interval is empty.
    if (CompareProducts(enter.num, leave.den, leave.num, enter.den) > 0) return 0;

    // Where the segment crosses a side, measured from p0.
    auto onSide = [&](Side side, const GfxPoint* keep) {
        // Starting from the kept end means a kNone side returns that end unchanged.
        GfxPoint p = *keep;
        switch (side) {
        case kLeft:
        case kRight: {
            const int64_t X = side == kLeft ? L : R;
            p.x = static_cast<int32_t>(X);
            // Example: p0 (-5, 0), p1 (5, 10) against 0 .. 10 x 0 .. 10. enter becomes 5 / 10 on
            // the left side and leave stays at p1, so the new p0 is (0, 0 + 5 x 10 / 10) = (0, 5).
            p.y = static_cast<int32_t>(y0 + MulDivTrunc(X - x0, dy, dx));
            break;
        }
        case kBottom:
        case kTop: {
            const int64_t Y = side == kBottom ? B : T;
            p.y = static_cast<int32_t>(Y);
            p.x = static_cast<int32_t>(x0 + MulDivTrunc(Y - y0, dx, dy));
            break;
        }
        default: break;
        }
        return p;
    };
    const GfxPoint a = onSide(enter.side, p0), b = onSide(leave.side, p1);
    if (out0) *out0 = a;
    if (out1) *out1 = b;
    return 1;
}

}  // extern "C"

// ---- segments ------------------------------------------------------------

namespace {

// Horizontal, vertical and exactly diagonal segments need no runs. Shallow ones have one x run per
// row; steep ones have one y run per column.
enum class Kind { Horizontal, Vertical, Diagonal, Shallow, Steep };

// A segment ordered from its lower end, with the pixels it writes.
struct Segment {
    Kind kind;
    int64_t x0, y0, x1, y1;
    int64_t adx, dy;
    int sx;
    int skip0, skip1;
    LineRuns runs;              // shallow and steep
    int64_t left, right;        // columns of the pixels written
    int64_t bottom, top;        // rows of the pixels written
};

int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

// false when the skips leave no pixel.
bool Prepare(Segment* s, const GfxPoint* p0, const GfxPoint* p1, int skip0, int skip1)
{
    skip0 = skip0 ? 1 : 0;
    skip1 = skip1 ? 1 : 0;
    // Ordering by y makes every segment run upwards, so the row cursor walks from bottom to top.
    // The skips are swapped with their ends.
    if (p0->y > p1->y) {
        const GfxPoint* p = p0;
        p0 = p1;
        p1 = p;
        const int k = skip0;
        skip0 = skip1;
        skip1 = k;
    }
    s->x0 = p0->x;
    s->y0 = p0->y;
    s->x1 = p1->x;
    s->y1 = p1->y;
    s->skip0 = skip0;
    s->skip1 = skip1;
    const int64_t dx = s->x1 - s->x0;
    s->sx = dx < 0 ? -1 : 1;
    s->adx = dx < 0 ? -dx : dx;
    s->dy = s->y1 - s->y0;
    if (s->dy == 0) {
        s->kind = Kind::Horizontal;
        // The smaller x plus its skip to the larger x less its skip.
        const int64_t a = dx >= 0 ? s->x0 + skip0 : s->x1 + skip1;
        const int64_t b = dx >= 0 ? s->x1 - skip1 : s->x0 - skip0;
        s->left = a;
        s->right = b;
        s->bottom = s->top = s->y0;
        // One pixel with any skip, or two pixels with both skips, makes a <= b false.
        return a <= b;
    }
    const int64_t major = Max(s->adx, s->dy);
    // major + 1 pixels are written before the skips. With major 1 and both skips, none remain.
    if (major + 1 - skip0 - skip1 <= 0) return false;
    // Vertical and exactly diagonal segments have one pixel per row; the diagonal moves sx in x
    // per row.
    if (s->adx == 0 || s->adx == s->dy) {
        s->kind = s->adx == 0 ? Kind::Vertical : Kind::Diagonal;
        s->bottom = s->y0 + skip0;
        s->top = s->y1 - skip1;
        const int64_t a = s->x0 + s->sx * skip0, b = s->x1 - s->sx * skip1;
        s->left = Min(a, b);
        s->right = Max(a, b);
        return true;
    }
    int64_t a, b;
    if (s->adx > s->dy) {
        s->kind = Kind::Shallow;
        LineRunsInit(&s->runs, s->adx, s->dy, skip0, skip1);
        // An emptied end run moves that end one row in.
        s->bottom = s->y0 + (s->runs.firstRun - skip0 == 0 ? 1 : 0);
        s->top = s->y1 - (s->runs.finalRun - skip1 == 0 ? 1 : 0);
        a = s->x0 + s->sx * skip0;
        b = s->x1 - s->sx * skip1;
    } else {
        s->kind = Kind::Steep;
        LineRunsInit(&s->runs, s->dy, s->adx, skip0, skip1);
        s->bottom = s->y0 + skip0;
        s->top = s->y1 - skip1;
        // An emptied end run moves that end one column in.
        a = s->x0 + s->sx * (s->runs.firstRun - skip0 == 0 ? 1 : 0);
        b = s->x1 - s->sx * (s->runs.finalRun - skip1 == 0 ? 1 : 0);
    }
    s->left = Min(a, b);
    s->right = Max(a, b);
    return true;
}

// The segment's pixels row by row, upwards: in each row one run of
// columns (shallow and horizontal segments) or one pixel.
class RowCursor {
public:
    // Copies the segment's stepper, so moving the cursor leaves the segment untouched.
    explicit RowCursor(const Segment* s) : s_(s), runs_(s->runs) {}

    // For a shallow segment the row offset from y0 is the run index. For a steep one it is an
    // offset along y: the run holding it is found, and that run's index is also the number of
    // columns moved from x0.
    void Seek(int64_t y)
    {
        y_ = y;
        const int64_t t = y - s_->y0;
        switch (s_->kind) {
        case Kind::Shallow:
            LineRunsSeek(&runs_, t);
            break;
        case Kind::Steep:
            LineRunsSeek(&runs_, LineRunsFind(&runs_, t));
            column_ = s_->x0 + s_->sx * runs_.run;
            break;
        default: break;
        }
        Fill();
    }

    void Next()
    {
        ++y_;
        switch (s_->kind) {
        case Kind::Shallow:
            LineRunsNext(&runs_);
            break;
        case Kind::Steep: {
            const int64_t t = y_ - s_->y0;
            while (t >= runs_.start + runs_.length && LineRunsNext(&runs_)) column_ += s_->sx;
            break;
        }
        default: break;
        }
        Fill();
    }

    bool has = false;
    int64_t left = 0, right = -1;

private:
    void Fill()
    {
        // Rows outside bottom .. top, which already account for the skips, write nothing.
        has = y_ >= s_->bottom && y_ <= s_->top;
        if (!has) return;
        const int64_t t = y_ - s_->y0;
        switch (s_->kind) {
        case Kind::Horizontal:
            left = s_->left;
            right = s_->right;
            break;
        case Kind::Vertical: left = right = s_->x0; break;
        case Kind::Diagonal: left = right = s_->x0 + s_->sx * t; break;
        case Kind::Steep: left = right = column_; break;
        case Kind::Shallow: {
            // A shallow row whose run the skips emptied writes nothing. With sx -1 the run goes
            // leftwards, hence the Min and Max.
            has = runs_.length > 0;
            const int64_t a = s_->x0 + s_->sx * runs_.start;
            const int64_t b = s_->x0 + s_->sx * (runs_.start + runs_.length - 1);
            left = Min(a, b);
            right = Max(a, b);
            break;
        }
        }
    }

    const Segment* s_;
    LineRuns runs_;
    int64_t y_ = 0;
    int64_t column_ = 0;
};

// Writes runs of one row through the fill operation's row routine, tile by
// tile, keeping the last tile locked.
class RunWriter {
public:
    RunWriter(GfxImage* image, FillOpState* fill, uint8_t opacity) : image_(image), fill_(fill), opacity_(opacity) {}
    ~RunWriter() { Release(); }

    // Columns a .. b of row y (inside the image); weights belong to column a.
    bool Write(int64_t a, int64_t b, int64_t y, const WeightRecord* weights)
    {
        const int row = static_cast<int>(y);
        // Splits the columns at each tile's right edge, since the fill writes through one tile's
        // row pointer at a time.
        for (int64_t x = a; x <= b;) {
            if (!Cover(static_cast<int>(x), row)) return false;
            const int64_t end = Min(b, tile_->bounds.right);
            WeightRecord w = {nullptr, nullptr, opacity_};
            if (weights) {
                w = *weights;
                // Weight rows are indexed by column, so they are moved to start at this piece's
                // first column.
                if (w.rowA) w.rowA += x - a;
                if (w.rowB) w.rowB += x - a;
            }
            fill_->tile = tile_;
            // Tile rows are stored from the tile's bottom row upwards, rowBytes apart.
            fill_->rowPointer = tile_->data + static_cast<intptr_t>(row - tile_->bounds.bottom) * tile_->rowBytes;
            if (!FillOpSpan(fill_, static_cast<int>(x), row, static_cast<int>(end - x + 1), &w)) return false;
            x = end + 1;
        }
        return true;
    }

    bool Release()
    {
        ImageTile* t = tile_;
        // tile_ is cleared before the unlock, so a second Release, such as the destructor's, does
        // nothing.
        tile_ = nullptr;
        return !t || TileUnlock(t);
    }

private:
    // Keeps the locked tile while it covers the pixel. Otherwise it unlocks that tile, then
    // fetches and write-locks the tile for the pixel, failing if there is none, it does not hold
    // the pixel or the lock fails.
    bool Cover(int x, int y)
    {
        if (tile_ && x >= tile_->bounds.left && x <= tile_->bounds.right && y >= tile_->bounds.bottom &&
            y <= tile_->bounds.top)
            return true;
        if (!Release()) return false;
        ImageTile* t = TileAt(image_, x, y);
        if (!t || x < t->bounds.left || x > t->bounds.right || y < t->bounds.bottom || y > t->bounds.top ||
            !TileLockWrite(t))
            return false;
        // A locked tile without data is unlocked again, so a failure leaves no lock behind.
        if (!t->data) {
            TileUnlock(t);
            return false;
        }
        tile_ = t;
        return true;
    }

    GfxImage* image_;
    FillOpState* fill_;
    uint8_t opacity_;
    ImageTile* tile_ = nullptr;
};

// The region writer's row operation.
struct RegionLine {
    RowCursor* cursor;
    RunWriter* writer;
    uint8_t opacity;
};

// Begin seeks the cursor to the area's bottom row and NextRow advances it one row per call, so the
// cursor's row follows the renderer's row calls.
int RegionBegin(void* state, const GfxRect* area)
{
    static_cast<RegionLine*>(state)->cursor->Seek(area->bottom);
    return 1;
}

void RegionNextRow(void* state)
{
    static_cast<RegionLine*>(state)->cursor->Next();
}

int RegionSpan(void* state, int x, int y, int count, WeightRecord* weights)
{
    auto* line = static_cast<RegionLine*>(state);
    const RowCursor& c = *line->cursor;
    if (!c.has) return 1;
    // The renderer offers columns x .. x + count - 1 of row y. Only their overlap with this row's
    // run is written, and a row with no overlap is not an error.
    const int64_t a = Max(c.left, x), b = Min(c.right, static_cast<int64_t>(x) + count - 1);
    if (a > b) return 1;
    WeightRecord w = {nullptr, nullptr, line->opacity};
    if (weights) {
        w = *weights;
        // Shifts the weight rows from column x to column a, the first column written.
        if (w.rowA) w.rowA += a - x;
        if (w.rowB) w.rowB += a - x;
    }
    return line->writer->Write(a, b, y, &w) ? 1 : 0;
}

void RegionEnd(void* state)
{
    static_cast<RegionLine*>(state)->writer->Release();
}

bool Inside(const GfxImage* im, const GfxPoint* p)
{
    return p->x >= 0 && p->y >= 0 && p->x < im->width && p->y < im->height;
}

enum class Path { Choose, Direct, Region };

// Choose and Direct take the same branch: the direct writer when the image has no run mask or mask
// image and both ends lie inside it, otherwise the region writer. Region always uses the region
// writer.
int DrawSolid(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0, int skip1,
              const ColorSpec* colour, Path path)
{
    if (!image || !colour || !p0 || !p1) return 0;
    // Visible at all?  A pixel of the segment lies within half a pixel of it.
    const GfxRect grown = {-1, image->height, image->width, -1};
    // The clip only decides visibility, and its points are not used. An invisible segment counts
    // as success.
    if (!LineClip(nullptr, nullptr, p0, p1, &grown)) return 1;
    Segment s;
    if (!Prepare(&s, p0, p1, skip0, skip1)) return 1;

    const uint32_t flags = static_cast<uint32_t>(GcGetMergeMode(gc));
    // The merge-mode flags can turn off the run mask or mask image for this draw. The direct test
    // below checks the image's own masks, so an image with either mask uses the region writer even
    // when the flags ignore it.
    RunMask* runMask = (flags & MERGE_IGNORE_DST_RUNMASK) ? nullptr : image->runMask;
    GfxImage* maskImage = (flags & MERGE_IGNORE_DST_MASK) ? nullptr : image->maskImage;
    const bool direct = path != Path::Region && !image->runMask && !image->maskImage && Inside(image, p0) &&
                        Inside(image, p1);

    // The rectangle drawn: the pixels' bounds within the image and the masks.
    GfxRect area;
    // Clamping to -1 .. limit keeps each 64-bit bound inside int32 before the cast. -1 and limit
    // lie outside the image, so the intersection drops them.
    auto clamp = [](int64_t v, int64_t limit) { return static_cast<int32_t>(Min(Max(v, -1), limit)); };
    const GfxRect box = {clamp(s.left, image->width), clamp(s.top, image->height), clamp(s.right, image->width),
                         clamp(s.bottom, image->height)};
    // area is the written pixels' box cut to the image bounds and, off the direct path, to the
    // mask rectangles. An empty result means nothing to draw and counts as success.
    if (!RectIntersect(&area, &box, &image->bounds)) return 1;
    if (!direct) {
        if (runMask && !RectIntersect(&area, &area, &image->runMaskRect)) return 1;
        if (maskImage && !RectIntersect(&area, &area, &image->maskRect)) return 1;
    }

    const int width = area.right - area.left + 1;
    RenderOps* fillOps = FillOpCreate(gc, image, width, colour, flags);
    if (!fillOps) return 0;
    auto* fill = static_cast<FillOpState*>(fillOps->state);
    if (!fill->image) {  // the mode changes nothing here
        FillOpFree(fillOps);
        return 1;
    }
    const uint8_t opacity = static_cast<uint8_t>(GcGetOpacity(gc));
    RowCursor cursor(&s);
    int result = 1;
    {
        // The writer lives in this inner scope, so its destructor unlocks any tile before
        // FillOpFree frees the fill state it writes through.
        RunWriter writer(image, fill, opacity);
        if (direct) {
            const WeightRecord plain = {nullptr, nullptr, opacity};
            cursor.Seek(area.bottom);
            // The increment steps y and the cursor together, one row per pass.
            for (int64_t y = area.bottom; y <= area.top; ++y, cursor.Next()) {
                if (cursor.has && !writer.Write(cursor.left, cursor.right, y, &plain)) {
                    result = 0;
                    break;
                }
            }
        } else {
            RegionLine line = {&cursor, &writer, opacity};
            RenderOps ops = {&line, RegionBegin, RegionNextRow, RegionSpan, RegionEnd};
            result = RenderRegion(gc, &ops, &area, &area, runMask, &image->runMaskRect, maskImage, &image->maskRect,
                                  nullptr, nullptr, nullptr, nullptr);
        }
        // A failed unlock of the last tile also fails the draw.
        if (!writer.Release()) result = 0;
    }
    FillOpFree(fillOps);
    return result;
}

}  // namespace

extern "C" {

int DrawLineSolid(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0, int skip1,
                  const ColorSpec* colour)
{
    return DrawSolid(gc, image, p0, p1, skip0, skip1, colour, Path::Choose);
}

int DrawLineSolidDirect(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0,
                        int skip1, const ColorSpec* colour)
{
    return DrawSolid(gc, image, p0, p1, skip0, skip1, colour, Path::Direct);
}

int DrawLineSolidRegion(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0,
                        int skip1, const ColorSpec* colour)
{
    return DrawSolid(gc, image, p0, p1, skip0, skip1, colour, Path::Region);
}

}  // extern "C"
