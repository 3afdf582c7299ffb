// Anti-aliased line segments on whole-pixel and sub-pixel end points.
#include "aalines.h"

#include "context.h"
#include "fill.h"
#include "gfxglobals.h"
#include "image.h"
#include "linearith.h"
#include "lines.h"
#include "pixel.h"
#include "qheap.h"

#include <cmath>
#include <cstring>

using namespace linearith;

namespace {

// The byte count CoverageTableCopy gives table 1 (1 x 128 + 512); Coverage bounds every index by
// it.
constexpr int64_t kTableSize = 640;  // coverage table 1

// A coverage from the table for a distance index; indices past either end
// cover nothing.
inline int Coverage(const uint8_t* table, int64_t index)
{
    return index >= 0 && index < kTableSize ? table[index] : 0;
}

// The caller's table, or a private copy of coverage table 1 freed with this.
class TableCopy {
public:
    // A given table is only borrowed; given null, ok() tells whether the private copy was made,
    // and callers check it before get().
    explicit TableCopy(const uint8_t* given) : table_(given)
    {
        if (!given) {
            // CoverageTableCopy can leave a block in own_ while reporting failure; the destructor
            // frees own_ in both cases.
            ok_ = CoverageTableCopy(&own_, 1) != 0;
            table_ = own_;
        }
    }
    ~TableCopy() { QHeapFree(own_); }
    bool ok() const { return ok_; }
    const uint8_t* get() const { return table_; }

private:
    const uint8_t* table_;
    uint8_t* own_ = nullptr;
    bool ok_ = true;
};

// Owns one pixel plotter for one draw; get() is null when creation failed, which every caller
// checks before plotting.
class Plotter {
public:
    Plotter(GfxImage* image, const ColorSpec* colour, uint32_t flags) : p_(PixelPlotterCreate(image, colour, flags)) {}
    ~Plotter() { PixelPlotterFree(p_); }
    PixelPlotter* get() const { return p_; }

private:
    PixelPlotter* p_;
};

// The segment from its lower end, with the skips following their ends.
struct Ends {
    int64_t x0, y0, x1, y1;
    int skip0, skip1;
};

// Swaps the ends when p0 lies higher, so y0 <= y1, and each skip stays with its point as 0 or 1.
// Example: p0 (5, 9) with skip0 3 and p1 (2, 3) with skip1 0 give (2, 3)-(5, 9), skip0 0, skip1 1.
// Equal y keeps the given order, so dx may be negative.
Ends Order(const GfxPoint* p0, const GfxPoint* p1, int skip0, int skip1)
{
    Ends e = {p0->x, p0->y, p1->x, p1->y, skip0 ? 1 : 0, skip1 ? 1 : 0};
    if (e.y0 > e.y1) e = {p1->x, p1->y, p0->x, p0->y, e.skip1, e.skip0};
    return e;
}

int64_t Clamp(int64_t v, int64_t low, int64_t high)
{
    return v < low ? low : v > high ? high : v;
}

// The step n = lo .. hi (within first .. last) of an axis whose pixel
// position is base + sign x n and must lie in 0 .. limit - 1.
bool ClipSteps(int64_t* first, int64_t* last, int64_t base, int sign, int64_t limit)
{
    int64_t lo, hi;
    if (sign > 0) {
        // Position base + n must lie in 0 .. limit - 1: base -3, limit 10 allows n 3 .. 12.
        lo = -base;
        hi = limit - 1 - base;
    } else {
        // Position base - n: base 4, limit 10 allows n -5 .. 4.
        lo = base - (limit - 1);
        hi = base;
    }
    if (*first < lo) *first = lo;
    if (*last > hi) *last = hi;
    // False for an empty range; the callers then draw nothing and still return 1.
    return *first <= *last;
}

// The pixel across the axis at the current cell and the line's place in it.
void SubpixelPlace(SubpixelWalk* w)
{
    const int64_t across = w->minorStart + w->minorSign * w->offset;
    // Floor division keeps fraction in 0 .. 255 for negative coordinates: across -1 gives pixel
    // -1, fraction 255.
    w->pixel = FloorDiv(across, 256);
    w->fraction = static_cast<int32_t>(across - w->pixel * 256);
}

}  // namespace

extern "C" {

int CoverageTableCopy(uint8_t** out, int which)
{
    if (!out) return 0;
    *out = nullptr;
    if (which != 1 && which != 2) return 0;
    // 640 bytes for table 1, 768 for table 2.
    const size_t size = static_cast<size_t>(which) * 128 + 512;
    *out = static_cast<uint8_t*>(QHeapAlloc(size, 0));
    const uint8_t* source = which == 1 ? GfxCoverageTable1() : GfxCoverageTable2();
    // A block already allocated stays in *out when the source is missing, so the caller frees it
    // even on a 0 return.
    if (!*out || !source) return 0;
    std::memcpy(*out, source, size);
    return 1;
}

int DrawLineSmoothGeneral(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0,
                          int skip1, const ColorSpec* colour, const uint8_t* table)
{
    if (!gc || !image || !colour || !p0 || !p1 || !table) return 0;
    const uint8_t* multiply = GfxMultiplyTable();
    if (!multiply) return 0;
    // Ordered here again, since DrawLineSmooth passes the caller's points as given.
    const Ends e = Order(p0, p1, skip0, skip1);
    const int64_t dx = e.x1 - e.x0, adx = dx < 0 ? -dx : dx, dy = e.y1 - e.y0;
    const int sx = dx < 0 ? -1 : 1;
    // Ties (45 degrees) count as shallow and step along x.
    const bool shallow = adx >= dy;
    // Along the major axis n = 0 .. major; the minor offset m grows from 0.
    const int64_t major = shallow ? adx : dy, minor = shallow ? dy : adx;
    // Skips drop step 0 or step major; with major 0 and either skip set, first exceeds last and
    // nothing is drawn.
    int64_t first = e.skip0, last = major - e.skip1;
    if (first > last) return 1;
    // Only steps whose pixels can land in the image matter.
    if (shallow ? !ClipSteps(&first, &last, e.x0, sx, image->width) : !ClipSteps(&first, &last, e.y0, 1, image->height))
        return 1;

    Plotter plotter(image, colour, static_cast<uint32_t>(GcGetMergeMode(gc)));
    if (!plotter.get()) return 0;
    const int opacity = GcGetOpacity(gc);
    // The multiply table's row for the context's opacity; indexed by a coverage it gives the plot
    // weight.
    const uint8_t* weight = multiply + opacity * 256;

    // Line pixel (n, m) and its neighbours one minor step either side.
    auto plot = [&](int64_t n, int64_t m, int side, int coverage) {
        if (coverage == 0) return true;
        int64_t x, y;
        if (shallow) {
            x = e.x0 + sx * n;
            y = e.y0 + m + side;
        } else {
            x = e.x0 + sx * (m + side);
            y = e.y0 + n;
        }
        // Positions beyond int range are dropped and still count as success; the plotter skips the
        // others outside the image.
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return true;
        return PixelPlot(plotter.get(), static_cast<int>(x), static_cast<int>(y), nullptr, weight[coverage]) != 0;
    };

    // Both ends share one pixel, which takes only the centre coverage table[0].
    if (major == 0) return plot(0, 0, 0, table[0]) ? 1 : 0;

    SmoothWalk walk;
    // Starting directly at first avoids walking the steps clipped away.
    SmoothWalkInit(&walk, major, minor, first);
    for (; walk.n <= last; SmoothWalkNext(&walk)) {
        const double distance = SmoothWalkDistance(&walk);
        // Distances become table indices in 1/256 pixel, truncated. The neighbour one step up lies
        // across - distance from the line, the one below across + distance; since |distance| <=
        // across / 2 both stay non-negative. Example: major 4, minor 0 gives across 1 and distance
        // 0, so indices 0, 256 and 256.
        const int64_t centre = static_cast<int64_t>(256.0 * distance);
        const int64_t above = static_cast<int64_t>(256.0 * (walk.across - distance));
        const int64_t below = static_cast<int64_t>(256.0 * (walk.across + distance));
        // The centre's sign only tells its side, so its magnitude is looked up; any failed plot
        // returns 0, leaving the pixels already plotted.
        if (!plot(walk.n, walk.m, 0, Coverage(table, centre < 0 ? -centre : centre)) ||
            !plot(walk.n, walk.m, 1, Coverage(table, above)) || !plot(walk.n, walk.m, -1, Coverage(table, below)))
            return 0;
    }
    return 1;
}

int DrawLineSmooth(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0, int skip1,
                   const ColorSpec* colour, const uint8_t* table)
{
    if (!gc || !image || !colour || !p0 || !p1) return 0;
    // The image grown by one pixel on every side (left, top, right, bottom); a segment missing it
    // draws nothing.
    const GfxRect grown = {-1, image->height, image->width, -1};
    if (!LineClip(nullptr, nullptr, p0, p1, &grown)) return 1;
    const Ends e = Order(p0, p1, skip0, skip1);
    const int64_t dx = e.x1 - e.x0, adx = dx < 0 ? -dx : dx, dy = e.y1 - e.y0;
    const uint32_t flags = static_cast<uint32_t>(GcGetMergeMode(gc));

    // Coincident points also take this path, as a 1 x 1 fill unless a skip removes it.
    if (dy == 0) {  // one row, solid, from the smaller x + its skip to the larger x - its skip
        int64_t a = dx >= 0 ? e.x0 + e.skip0 : e.x1 + e.skip1;
        int64_t b = dx >= 0 ? e.x1 - e.skip1 : e.x0 - e.skip0;
        if (a > b) return 1;
        // Clamping to -1 .. width stays inside the grown bounds and int range: x from -50 to 3
        // with width 10 fills -1 .. 3, five pixels.
        a = Clamp(a, -1, image->width);
        b = Clamp(b, -1, image->width);
        return FillRect(gc, image, static_cast<int>(a), static_cast<int>(e.y0), static_cast<int>(b - a + 1), 1, nullptr,
                        nullptr, nullptr, nullptr, colour, flags);
    }
    if (adx == 0) {  // one column, solid
        int64_t a = e.y0 + e.skip0, b = e.y1 - e.skip1;
        if (a > b) return 1;
        a = Clamp(a, -1, image->height);
        b = Clamp(b, -1, image->height);
        return FillRect(gc, image, static_cast<int>(e.x0), static_cast<int>(a), 1, static_cast<int>(b - a + 1), nullptr,
                        nullptr, nullptr, nullptr, colour, flags);
    }
    // The table is copied only after the solid cases, which never read it.
    TableCopy copy(table);
    if (!copy.ok()) return 0;
    // The original points and skips are passed on; DrawLineSmoothGeneral orders them itself.
    if (adx != dy)
        return DrawLineSmoothGeneral(gc, image, p0, p1, skip0, skip1, colour, copy.get());

    // 45 degrees: the line pixels at the centre coverage, and at each step
    // but the last the two pixels of the corner it turns at 1/sqrt(2) pixel.
    const uint8_t* multiply = GfxMultiplyTable();
    if (!multiply) return 0;
    Plotter plotter(image, colour, flags);
    if (!plotter.get()) return 0;
    const uint8_t* weight = multiply + GcGetOpacity(gc) * 256;
    // 181 is 256 / sqrt(2) rounded down, the corner pixels' distance in table units.
    const int centre = weight[copy.get()[0]], side = weight[copy.get()[181]];
    const int sx = dx < 0 ? -1 : 1;
    int64_t first = e.skip0, last = adx - e.skip1;
    // Rows y0 + k and y0 + k + 1 outside the image hold nothing to plot.
    first = first > -1 - e.y0 ? first : -1 - e.y0;
    last = last < image->height - 1 - e.y0 ? last : image->height - 1 - e.y0;
    for (int64_t k = first; k <= last; ++k) {
        const int x = static_cast<int>(e.x0 + sx * k), y = static_cast<int>(e.y0 + k);
        if (!PixelPlot(plotter.get(), x, y, nullptr, centre)) return 0;
        // Step adx is the far end, with no corner after it; when skip1 shortens the loop each
        // drawn step keeps its pair.
        if (k == adx) continue;
        // The horizontal and vertical neighbours toward the next step, both 1/sqrt(2) pixel from
        // the diagonal.
        if (!PixelPlot(plotter.get(), x + sx, y, nullptr, side) || !PixelPlot(plotter.get(), x, y + 1, nullptr, side))
            return 0;
    }
    return 1;
}

int DrawLineSubpixel(GfxContext* gc, GfxImage* image, const GfxPoint* p0, const GfxPoint* p1, int skip0, int skip1,
                     const ColorSpec* colour, const uint8_t* table)
{
    if (!gc || !image || !colour || !p0 || !p1) return 0;
    if (p0->x == p1->x && p0->y == p1->y) return 1;
    const uint8_t* multiply = GfxMultiplyTable();
    if (!multiply) return 0;
    TableCopy copy(table);
    if (!copy.ok()) return 0;
    const uint8_t* cover = copy.get();
    Plotter plotter(image, colour, 7);  // add, saturating
    if (!plotter.get()) return 0;

    const Ends e = Order(p0, p1, skip0, skip1);
    const GfxPoint lower = {static_cast<int32_t>(e.x0), static_cast<int32_t>(e.y0)};
    const GfxPoint upper = {static_cast<int32_t>(e.x1), static_cast<int32_t>(e.y1)};
    SubpixelWalk walk;
    // Step 0 first, to learn the cells and direction that bound the steps.
    SubpixelWalkInit(&walk, &lower, &upper, 0);
    const int V = colour->c[0];

    // Steps n along the major axis: cell firstCell + step x n.
    int64_t first = e.skip0, last = (walk.lastCell - walk.firstCell) * walk.step - e.skip1;
    if (first > last) return 1;
    // Steep walks step through rows, others through columns.
    if (!ClipSteps(&first, &last, walk.firstCell, walk.step, walk.steep ? image->height : image->width)) return 1;
    // Re-initialised only when a skip or the clip moved the start.
    if (first > 0) SubpixelWalkInit(&walk, &lower, &upper, first);

    ColorSpec grey;
    std::memset(&grey, 0, sizeof grey);
    grey.model = COLOR_MODEL_GRAY255;
    grey.source = 5;
    for (; walk.n <= last; SubpixelWalkNext(&walk)) {
        int D = V;
        // End cells are weighted by the part the segment reaches: going up from f0 64 it covers
        // 192/256, so V 200 becomes 150; going down it covers 0 .. f0, f0 + 1 units. A one-cell
        // segment takes both factors.
        if (walk.n == 0) D = walk.step > 0 ? (D * (256 - walk.f0)) >> 8 : (D * (walk.f0 + 1)) >> 8;
        if (walk.cell == walk.lastCell) D = walk.step > 0 ? (D * (walk.f1 + 1)) >> 8 : (D * (256 - walk.f1)) >> 8;
        for (int j = -1; j <= 1; ++j) {
            const int coverage = Coverage(cover, SubpixelWalkIndex(&walk, j));
            if (coverage == 0) continue;
            const int64_t other = walk.pixel + j;
            // Steep: the cell is the row and pixel the column; otherwise the reverse.
            const int64_t x = walk.steep ? other : walk.cell, y = walk.steep ? walk.cell : other;
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
            // The weight sits in the grey value, so the plot passes 255.
            grey.c[0] = multiply[D * 256 + coverage];
            if (!PixelPlot(plotter.get(), static_cast<int>(x), static_cast<int>(y), &grey, 255)) return 0;
        }
    }
    return 1;
}

/* ---- the walks ---------------------------------------------------------- */

void SmoothWalkInit(SmoothWalk* w, int64_t major, int64_t minor, int64_t first)
{
    std::memset(w, 0, sizeof *w);
    // Major at least 1 keeps the divisions defined.
    if (major < 1) major = 1;
    if (minor < 0) minor = 0;
    if (first < 0) first = 0;
    w->major = major;
    w->minor = minor;
    w->n = first;
    // m = round half up of n x minor / major; v = 2 (n x minor - m x major).
    const uint64_t product = static_cast<uint64_t>(first) * static_cast<uint64_t>(minor);
    // Example: major 5, minor 2, first 3: product 6, q 1, r 1, no round-up, so m 1, v 2. First 4:
    // product 8, r 3, 2r >= 5 rounds up to m 2, v -4.
    const int64_t q = static_cast<int64_t>(product / static_cast<uint64_t>(major));
    const int64_t r = static_cast<int64_t>(product % static_cast<uint64_t>(major));
    const int64_t up = 2 * r >= major ? 1 : 0;
    w->m = q + up;
    w->v = 2 * (r - up * major);
    // d < 0 exactly when the ideal offset at step n + 1 stays below m + 1/2, so m is kept.
    w->d = w->v + 2 * minor - major;
    w->incrE = 2 * minor;
    w->incrNE = 2 * (minor - major);
    const double majorD = static_cast<double>(major), minorD = static_cast<double>(minor);
    // Example: major 5, minor 2 give length sqrt(29); at step 3, v 2 times k is 1 / sqrt(29), the
    // 0.2 offset times 5 / sqrt(29).
    w->k = 1.0 / (2.0 * std::sqrt(majorD * majorD + minorD * minorD));
    w->across = 2.0 * majorD * w->k;
}

void SmoothWalkNext(SmoothWalk* w)
{
    // The new v is v + 2 minor, less 2 major when m grows; as d = v + 2 minor - major that is d +
    // major or d - major. From n 3 (v 2, d 1) the walk reaches m 2, v -4, d -5, as SmoothWalkInit
    // gives for step 4.
    if (w->d < 0) {
        w->v = w->d + w->major;
        w->d += w->incrE;
    } else {
        w->v = w->d - w->major;
        w->d += w->incrNE;
        ++w->m;
    }
    ++w->n;
}

double SmoothWalkDistance(const SmoothWalk* w)
{
    return static_cast<double>(w->v) * w->k;
}

int64_t SmoothWalkOffsetAt(int64_t major, int64_t minor, int64_t n)
{
    // Bad extents or a negative step give 0; otherwise the rounding matches SmoothWalkInit's m.
    if (major < 1 || minor < 0 || n < 0) return 0;
    const uint64_t product = static_cast<uint64_t>(n) * static_cast<uint64_t>(minor);
    const int64_t q = static_cast<int64_t>(product / static_cast<uint64_t>(major));
    const int64_t r = static_cast<int64_t>(product % static_cast<uint64_t>(major));
    return q + (2 * r >= major ? 1 : 0);
}

void SubpixelWalkInit(SubpixelWalk* w, const GfxPoint* lower, const GfxPoint* upper, int64_t first)
{
    std::memset(w, 0, sizeof *w);
    const int64_t x0 = lower->x, y0 = lower->y, x1 = upper->x, y1 = upper->y;
    const int64_t dx = x1 - x0, adx = dx < 0 ? -dx : dx, dy = y1 - y0;
    const int sx = dx < 0 ? -1 : 1;
    // Ties count as shallow; from the lower end dy >= 0, so steep walks always go upwards.
    w->steep = adx < dy ? 1 : 0;
    w->step = w->steep ? 1 : sx;
    int64_t major = w->steep ? dy : adx;
    const int64_t minor = w->steep ? adx : dy;
    // Keeps the divisions defined when both extents are zero.
    if (major < 1) major = 1;
    w->major = major;
    w->minorSign = w->steep ? sx : 1;
    const int64_t start = w->steep ? y0 : x0, end = w->steep ? y1 : x1;
    w->minorStart = w->steep ? x0 : y0;
    // Floor division: start -10 gives cell -1 with fraction 246.
    w->firstCell = FloorDiv(start, 256);
    w->lastCell = FloorDiv(end, 256);
    w->f0 = static_cast<int32_t>(start - w->firstCell * 256);
    w->f1 = static_cast<int32_t>(end - w->lastCell * 256);
    const double length = std::sqrt(static_cast<double>(adx) * adx + static_cast<double>(dy) * dy);
    w->u = length > 0 ? static_cast<double>(major) / length : 1.0;
    if (first < 0) first = 0;
    w->n = first;
    w->cell = w->firstCell + w->step * first;

    // The minor coordinate at the centre of the first cell, then cell by
    // cell: ceil(t x minor / major) exactly, t the distance travelled.
    const int64_t t = w->cell * 256 + 128 - start;
    const int64_t distance = w->step > 0 ? t : -t;
    const int64_t qt = FloorDiv(distance, major), rt = distance - qt * major;
    const uint64_t rm = static_cast<uint64_t>(rt) * static_cast<uint64_t>(minor);
    // FloorDiv keeps rt in 0 .. major - 1 for the unsigned ceiling; qt x minor is whole, so offset
    // is the ceiling of distance x minor / major. Example: major 512, minor 256, distance -72: qt
    // -1, rt 440, c1 220, offset -36.
    const int64_t c1 = static_cast<int64_t>((rm + static_cast<uint64_t>(major) - 1) / static_cast<uint64_t>(major));
    w->offset = qt * minor + c1;
    // rest is offset x major less distance x minor, the ceiling's overshoot.
    w->rest = static_cast<int64_t>(static_cast<uint64_t>(c1) * static_cast<uint64_t>(major) - rm);  // 0 .. major - 1
    // Each cell moves 256 along the axis, so the exact offset grows by advance + carry / major.
    w->advance = (256 * minor) / major;
    w->carry = (256 * minor) % major;
    SubpixelPlace(w);
}

void SubpixelWalkNext(SubpixelWalk* w)
{
    w->offset += w->advance;
    // Subtracting carry keeps rest equal to the overshoot; a negative rest means the ceiling rises
    // by one and rest regains major.
    w->rest -= w->carry;
    if (w->rest < 0) {
        ++w->offset;
        w->rest += w->major;
    }
    ++w->n;
    w->cell += w->step;
    SubpixelPlace(w);
}

int64_t SubpixelWalkIndex(const SubpixelWalk* w, int j)
{
    // Pixel j's centre lies 128 + 256 j - fraction across from the line; u turns that axis offset
    // into a perpendicular distance. Example: fraction 128, u 1: j 0 gives 0, j 1 gives 256.
    const int64_t index = static_cast<int64_t>((128 + 256 * j - w->fraction) * w->u);
    return index < 0 ? -index : index;
}

}  // extern "C"
