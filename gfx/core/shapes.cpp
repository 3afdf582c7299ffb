// Rectangles, ellipses, fast rectangle fills and image rotation.
#include "shapes.h"

#include "aalines.h"
#include "context.h"
#include "fill.h"
#include "fillrender.h"
#include "fillstyle.h"
#include "geometry.h"
#include "gfx/kernels/affine.h"
#include "gfx/kernels/transform.h"
#include "gfxglobals.h"
#include "image.h"
#include "lines.h"
#include "merge.h"
#include "nib.h"
#include "palette.h"
#include "pixel.h"
#include "qheap.h"
#include "tiles.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// An image counts as having pixels only when its tile rows exist.
bool HasPixels(const GfxImage* image) { return image && image->tileRows; }

int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

ColorSpec ForImage(const GfxImage* image, const ColorSpec& colour)
{
    // Converts the colour into the image's model: a palette index for palette images, or the image
    // type's components otherwise.
    ColorSpec out;
    if (image->type == IMAGE_PALETTE)
        ColorToPaletteIndex(&out, image->palette, &colour);
    else
        ColorForImageType(&out, image, &colour);
    return out;
}

int Width(const GfxRect& r) { return r.right - r.left + 1; }
int Height(const GfxRect& r) { return r.top - r.bottom + 1; }

// The rectangle of w x h pixels whose bottom-left pixel is (x, y), in 64 bits
// and clamped to 32; false when it is empty.
bool RectOfSize(GfxRect* out, int64_t x, int64_t y, int64_t w, int64_t h)
{
    if (w < 1 || h < 1) return false;
    // Example: x 5, y 2, w 3, h 4 gives left 5, top 5, right 7, bottom 2; coordinates beyond 32
    // bits are pinned to INT32_MIN or INT32_MAX.
    auto clamp = [](int64_t v) { return static_cast<int32_t>(Max(INT32_MIN, Min(INT32_MAX, v))); };
    *out = {clamp(x), clamp(y + h - 1), clamp(x + w - 1), clamp(y)};
    return true;
}

// Context settings an operation changes for a while and gives back.
class ContextSettings {
public:
    // Saves merge mode, opacity, anti-aliasing and fill style on construction, and puts them back
    // either at an early Restore or at destruction.
    explicit ContextSettings(GfxContext* gc) : gc_(gc)
    {
        mode_ = gc->mergeMode;
        opacity_ = gc->opacity;
        antiAlias_ = gc->antiAlias;
        style_ = gc->fillStyle;
    }
    ~ContextSettings() { Restore(); }
    void Restore()
    {
        // gc_ is cleared after the first restore, so a later call does nothing; copying is deleted
        // so two objects never restore the same context.
        if (!gc_) return;
        gc_->mergeMode = mode_;
        gc_->opacity = opacity_;
        gc_->antiAlias = antiAlias_;
        gc_->fillStyle = style_;
        gc_ = nullptr;
    }
    ContextSettings(const ContextSettings&) = delete;
    ContextSettings& operator=(const ContextSettings&) = delete;

private:
    GfxContext* gc_;
    int32_t mode_;
    uint8_t opacity_;
    int32_t antiAlias_;
    FillStyle* style_;
};

/* ---- the midpoint traversal --------------------------------------------------------------- */

// One point of the traversal: (x, y) from the centre, in the quadrant of
// positive x and y.  Region 1 steps along x and decides y (its outward
// direction is up), region 2 steps along y and decides x (outward is
// right).  f is the signed distance from the pixel's centre to the ideal
// curve along the deciding axis, positive when the curve lies outward.
struct EllipsePoint {
    int64_t x, y;
    int region;
    double f;
};

class EllipseShape {
public:
    EllipseShape(int64_t cx, int64_t cy, int64_t c, int64_t d) : cx_(cx), cy_(cy)
    {
        // a_ and b_ are the half-axes, at least 1; px_ and py_ are 1 for an even width or height,
        // which moves the mirrored half one pixel further out so no column or row is shared. c 7
        // gives a 3, px 0 and columns cx - 3 .. cx + 3; c 6 gives a 2, px 1 and columns cx - 3 ..
        // cx + 2.
        a_ = Max(1, (c - 1) / 2);
        b_ = Max(1, (d - 1) / 2);
        px_ = c % 2 == 0 ? 1 : 0;
        py_ = d % 2 == 0 ? 1 : 0;
    }
    int64_t a() const { return a_; }
    int64_t b() const { return b_; }

    // Visits every point from (0, b) to (a, 0); progress about 20 times
    // along x.  False when the visitor or the progress callback stops.
    template <typename Visit>
    bool Traverse(GfxContext* gc, Visit visit) const
    {
        // A and B are the squared half-axes, held as double so large sizes cannot overflow.
        const double A = static_cast<double>(a_) * a_, B = static_cast<double>(b_) * b_;
        ProgressReporter progress;
        // Progress runs from 0 to a_ and is reported as x grows.
        ProgressReporterBegin(&progress, gc, static_cast<int>(Min(a_, INT32_MAX)));
        int64_t x = 0, y = b_;
        // The curve's height over column x, and its reach along row y.
        auto height = [&](int64_t column) {
            const double t = 1.0 - static_cast<double>(column) * static_cast<double>(column) / A;
            return static_cast<double>(b_) * std::sqrt(t > 0 ? t : 0.0);
        };
        auto reach = [&](int64_t row) {
            const double t = 1.0 - static_cast<double>(row) * static_cast<double>(row) / B;
            return static_cast<double>(a_) * std::sqrt(t > 0 ? t : 0.0);
        };
        auto upper = [&]() { return EllipsePoint{x, y, 1, height(x) - static_cast<double>(y)}; };
        auto side = [&]() { return EllipsePoint{x, y, 2, reach(y) - static_cast<double>(x)}; };
        // The midpoint decision at (1, b - 0.5) is B + A(b - 0.5)² - AB, which reduces to this
        // because A·b² equals AB.
        double p = A / 4 - A * static_cast<double>(b_) + B;
        if (!visit(upper())) return false;
        // Region 1 lasts while one step along x moves the curve down by less than a pixel, judged
        // at the next midpoint; y drops by one whenever the midpoint lies outside the curve (p ≥
        // 0).
        while (B * static_cast<double>(x + 1) < A * (static_cast<double>(y) - 0.5)) {
            if (p < 0) {
                p += B * static_cast<double>(2 * x + 3);
            } else {
                p += B * static_cast<double>(2 * x + 3) + A * static_cast<double>(2 - 2 * y);
                --y;
            }
            ++x;
            if (!visit(upper())) return false;
            if (!ProgressReporterAt(&progress, static_cast<int>(Min(x, INT32_MAX)))) return false;
        }
        const double hx = static_cast<double>(x) + 0.5, ym = static_cast<double>(y - 1);
        // Region 2's decision at the midpoint (x + 0.5, y - 1) is A(y - 1)² + B(x + 0.5)² - AB.
        p = A * (ym * ym - B) + B * hx * hx;
        while (y > 0) {
            // Each step lowers y by one and moves x right by one when the midpoint is inside (p <
            // 0), but never past a_; the update uses the new x.
            if (p < 0 && x < a_) {
                ++x;
                p += A * static_cast<double>(3 - 2 * y) + B * static_cast<double>(2 * x);
            } else {
                p += A * static_cast<double>(3 - 2 * y);
            }
            --y;
            if (!visit(side())) return false;
            if (!ProgressReporterAt(&progress, static_cast<int>(Min(x, INT32_MAX)))) return false;
        }
        // A flat ellipse can reach its last row before its last column.
        while (x < a_) {
            ++x;
            if (!visit(side())) return false;
            if (!ProgressReporterAt(&progress, static_cast<int>(Min(x, INT32_MAX)))) return false;
        }
        return true;
    }

    // The up to four pixels a point (x, y) stands for.
    template <typename Put>
    bool Mirror(int64_t x, int64_t y, Put put) const
    {
        // Example: cx 10, x 2 and px 1 give a right column of 12 and a left column of 7.
        const int64_t right = cx_ + x, left = cx_ - px_ - x, top = cy_ + y, bottom = cy_ - py_ - y;
        // With an odd width the centre column (x 0) is a single pixel, and with an odd height so
        // is the centre row, so each pixel is put once.
        const bool oneColumn = x == 0 && px_ == 0, oneRow = y == 0 && py_ == 0;
        if (!put(right, top)) return false;
        if (!oneColumn && !put(left, top)) return false;
        if (oneRow) return true;
        if (!oneColumn && !put(left, bottom)) return false;
        return put(right, bottom);
    }

    // Row y's columns from its widest point x: (left, right), and the mirrored row.
    int64_t Left(int64_t x) const { return cx_ - px_ - x; }
    int64_t Right(int64_t x) const { return cx_ + x; }
    int64_t Top(int64_t y) const { return cy_ + y; }
    int64_t Bottom(int64_t y) const { return cy_ - py_ - y; }

private:
    int64_t cx_, cy_, a_, b_, px_, py_;
};

// Fills the rows of an ellipse once each, at their widest extent, as the
// traversal passes them.
class EllipseRows {
public:
    EllipseRows(GfxContext* gc, const EllipseShape& shape, RenderOps* fill) : gc_(gc), shape_(shape), fill_(fill) {}

    bool Add(const EllipsePoint& pt)
    {
        // Points of one row arrive together with x growing, so the last point kept before y
        // changes is the widest in that row; a new y fills the previous row first.
        if (has_ && pt.y != y_ && !Flush()) return false;
        has_ = true;
        y_ = pt.y;
        x_ = pt.x;
        return true;
    }

    bool Flush()
    {
        // Must be called once after the traversal for the last row kept; it fills the row and its
        // mirror, and only once when they are the same row (odd height, y 0).
        if (!has_) return true;
        has_ = false;
        if (!Row(shape_.Top(y_))) return false;
        return shape_.Bottom(y_) == shape_.Top(y_) || Row(shape_.Bottom(y_));
    }

private:
    bool Row(int64_t y)
    {
        // Rows outside 32 bits are skipped; the left end is clipped to column 0 and the width
        // capped at INT32_MAX, and nothing is filled when the row lies wholly left of 0.
        if (y < INT32_MIN || y > INT32_MAX) return true;
        const int64_t a = shape_.Left(x_), b = shape_.Right(x_);
        const int64_t left = Max(a, 0), right = b;
        if (left > right) return true;
        const int64_t w = Min(right - left + 1, INT32_MAX);
        if (left > INT32_MAX) return true;
        return FillOpFillRun(fill_, gc_, static_cast<int>(left), static_cast<int>(y), static_cast<int>(w)) != 0;
    }

    GfxContext* gc_;
    const EllipseShape& shape_;
    RenderOps* fill_;
    bool has_ = false;
    int64_t x_ = 0, y_ = 0;
};

class Plotter {
public:
    // Plot skips zero or negative weights and coordinates beyond 32 bits and reports them as
    // success, so the traversal continues; callers check get() for a failed creation.
    Plotter(GfxImage* image, const ColorSpec* colour, uint32_t flags) : p_(PixelPlotterCreate(image, colour, flags)) {}
    ~Plotter() { PixelPlotterFree(p_); }
    PixelPlotter* get() const { return p_; }
    bool Plot(int64_t x, int64_t y, int weight) const
    {
        if (weight <= 0 || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return true;
        return PixelPlot(p_, static_cast<int>(x), static_cast<int>(y), nullptr, weight) != 0;
    }
    Plotter(const Plotter&) = delete;
    Plotter& operator=(const Plotter&) = delete;

private:
    PixelPlotter* p_;
};

class FillOp {
public:
    // The fill operation takes the context's merge mode, with width as its longest run.
    FillOp(GfxContext* gc, GfxImage* image, int width, const ColorSpec* colour)
        : ops_(FillOpCreate(gc, image, width, colour, static_cast<uint32_t>(GcGetMergeMode(gc))))
    {
    }
    ~FillOp() { FillOpFree(ops_); }
    RenderOps* get() const { return ops_; }
    FillOp(const FillOp&) = delete;
    FillOp& operator=(const FillOp&) = delete;

private:
    RenderOps* ops_;
};

// Caps a run width at INT32_MAX - 2.
int ClampSize(int64_t v) { return static_cast<int>(Min(v, INT32_MAX - 2)); }

// The anti-aliased filled ellipse: its coverage drawn into an 8-bit mask
// with the context's mode, opacity and anti-aliasing set aside, then the
// style painted through the mask.
int FillEllipseThroughCoverage(GfxContext* gc, GfxImage* image, int64_t cx, int64_t cy, int64_t c, int64_t d)
{
    // The white uniform style keeps the caller's fill rule, so the coverage follows the same rule
    // as the caller's style.
    FillStyle* own = gc->fillStyle;
    const ColorSpec white = ColorMakeGrey(255);
    FillStyle* grey = FillStyleCreate(FILL_UNIFORM, 1, 1, &white, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr,
                                      nullptr, own->fillRule);
    if (!grey) return 0;
    // The mask is one pixel wider and taller than the ellipse, which is drawn centred at (c / 2, d
    // / 2) in it; sizes at INT32_MAX leave no mask, and the result stays 0.
    GfxImage* mask = c < INT32_MAX && d < INT32_MAX
                         ? ImageAlloc(IMAGE_MASK, static_cast<int>(c + 1), static_cast<int>(d + 1), image->xResolution,
                                      image->yResolution, STORAGE_ALLOW_TILES, nullptr, nullptr)
                         : nullptr;
    int result = 0;
    ProgressNode node;
    ProgressPush(&node, gc, 1, 2);
    if (mask && ImageFillValue(mask, 0)) {
        // The mask is drawn with mode 0, full opacity and anti-aliasing off; FillEllipseAA is
        // called directly, so this path never comes back to itself. Restore runs before the
        // painting, so the image gets the caller's settings and style.
        ContextSettings settings(gc);
        gc->antiAlias = 0;
        gc->mergeMode = 0;
        gc->opacity = 255;
        gc->fillStyle = grey;
        result = FillEllipseAA(gc, mask, static_cast<int>(c / 2), static_cast<int>(d / 2), static_cast<int>(c),
                               static_cast<int>(d), &white);
        settings.Restore();
        ProgressStep(&node, 1);
        if (result) {
            // The mask's origin in the image, placed so that the mask's centre lands on (cx, cy).
            const int64_t x = cx - c / 2, y = cy - d / 2;
            if (x < INT32_MIN || y < INT32_MIN) {
                result = 1;  // wholly left of or below the image
            } else if (own->type == FILL_UNIFORM) {
                result = FillRectMasked(gc, image, static_cast<int>(x), static_cast<int>(y), mask->width, mask->height,
                                        mask, 0, 0, &own->stops[0]);
            } else {
                const GfxPoint at = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
                const GfxRect area = {0, mask->height - 1, mask->width - 1, 0};
                result = FillThroughMasks(gc, image, nullptr, mask, &at, &area);
            }
        }
    }
    // The progress node is popped and the mask and white style are freed on every path.
    ProgressPop(&node, gc);
    ImageFree(mask);
    FillStyleFree(grey);
    return result;
}

}  // namespace

extern "C" {

int GcMapRectCorners(GfxRect* out, const GfxContext* gc, int x, int y, int w, int h)
{
    // A width or height of 0 or less returns 0 and leaves out unchanged, which callers treat as
    // nothing to draw.
    if (!out || !gc || w <= 0 || h <= 0) return 0;
    GcMapRect(out, gc, x, y, w, h);
    return 1;
}

/* ---- rotation ------------------------------------------------------------------------------ */

GfxImage* ImageRotate(GfxContext* gc, GfxImage* image, int angle, int keepSize)
{
    if (!image || !HasPixels(image)) return nullptr;
    int w = 0, h = 0;
    AffineMatrix m;
    // One call gives both the matrix and the output size; an empty size returns null.
    AffineRotateAboutCentre(&w, &h, &m, image->width, image->height, angle, keepSize);
    if (w < 1 || h < 1) return nullptr;
    GfxImage* out;
    if (image->type == IMAGE_PALETTE) {
        // A palette of its own: the turned image may outlive the input.
        GfxPalette* palette = GfxPaletteCopy(image->palette);
        if (!palette) return nullptr;
        out = ImageAllocPaletted(palette, w, h, image->bitsPerPixel, image->planes, image->xResolution,
                                 image->yResolution, STORAGE_ALLOW_TILES, nullptr, nullptr);
        if (!out) {
            GfxPaletteFree(palette);
            return nullptr;
        }
        // The flag is cleared so the output holds the copied palette as its own.
        out->flags &= ~IMAGE_PALETTE_BORROWED;
    } else {
        out = ImageCreateLike(image, w, h);
    }
    if (!out) return nullptr;
    // The output is set to 0 before the transform, so pixels the turned image does not cover stay
    // 0; either failure frees the output.
    if (!ImageFillValue(out, 0) || !TransformImage(gc, image, out, nullptr, m.a, m.b, m.tx, m.c, m.d, m.ty)) {
        ImageFree(out);
        return nullptr;
    }
    return out;
}

/* ---- rectangles ---------------------------------------------------------------------------- */

int FastFillAllowed(const GfxContext* gc, const GfxImage* image)
{
    if (!gc || !image) return 0;
    // Pixels are written directly only for a plain copy at full opacity with no run mask or mask
    // image, and for palette images only at 8 bits per pixel.
    if ((GcGetMergeMode(gc) & 0xFFFF) != 0 || GcGetOpacity(gc) != 255 || image->runMask || image->maskImage) return 0;
    switch (image->type) {
    case IMAGE_RGB:
    case IMAGE_CMYK:
    case IMAGE_GREY:
    case IMAGE_LAB:
    case IMAGE_MASK: return 1;
    case IMAGE_PALETTE: return image->bitsPerPixel == 8;
    default: return 0;
    }
}

int FastFillRect(GfxContext*, GfxImage* image, const GfxRect* rect, const ColorSpec* colour)
{
    if (!image || !rect || !colour) return 0;
    GfxRect r;
    // Unlike DrawRectSolid, a rectangle wholly outside the image returns 0 here.
    if (!RectIntersect(&r, rect, &image->bounds)) return 0;
    FillOpRecord op;
    std::memset(&op, 0, sizeof op);
    op.palette = image->palette;
    // op.colour is the form the row writers below take.
    FillKernelColour(&op.colour, image, 0, image->type, colour);
    const int bytes = (image->bitsPerPixel + 7) / 8;
    // A solid tile holds the colour in the image's own model, as the readers of solid tiles expect.
    ColorSpec solid;
    std::memset(&solid, 0, sizeof solid);
    if (image->type == IMAGE_PALETTE)
        ColorToPaletteIndex(&solid, image->palette, colour);
    else
        ColorForImageType(&solid, image, colour);
    TileIter it;
    int result = 1;
    for (ImageTile* t = TileIterFirstWith(&it, image, &r, nullptr); t; t = TileIterNext(&it)) {
        const GfxRect part = it.part;
        // A whole tile inside the rectangle (not on its outer tile rows and
        // columns) of a tiled image can become a solid tile.
        if (image->storageKind == STORAGE_TILED && RectEqual(&part, &t->bounds) && it.column != it.firstColumn &&
            it.column != it.lastColumn && it.row != it.firstRow && it.row != it.lastRow && TileSetSolid(t, &solid))
            continue;
        // A tile that cannot be locked for writing, or has no data, stops the fill with 0; it is
        // unlocked first if it has data.
        if (!TileLockWrite(t) || !t->data) {
            if (t->data) TileUnlock(t);
            result = 0;
            break;
        }
        const uint32_t count = static_cast<uint32_t>(Width(part));
        // row starts at the part's bottom-left pixel inside the tile and moves up one tile row for
        // each image row.
        uint8_t* row = t->data + static_cast<intptr_t>(part.bottom - t->bounds.bottom) * t->rowBytes +
                       static_cast<intptr_t>(part.left - t->bounds.left) * bytes;
        for (int y = part.bottom; y <= part.top; ++y, row += t->rowBytes) {
            // Three- and four-byte pixels use the row writers; for any other size, count bytes of
            // the row are set to the first component.
            if (bytes == 3)
                FillRow24(&op, count, row, nullptr);
            else if (bytes == 4)
                FillRow32(&op, count, row, nullptr);
            else
                std::memset(row, op.colour.c[0], count);
        }
        if (!TileUnlock(t)) {
            result = 0;
            break;
        }
    }
    TileIterEnd(&it);
    return result;
}

int DrawRectSolid(GfxContext* gc, GfxImage* image, const GfxRect* rect, const ColorSpec* colour)
{
    if (!gc || !image || !rect || !colour) return 0;
    GfxRect clipped;
    // An empty intersection succeeds with nothing drawn.
    if (!RectIntersect(&clipped, rect, &image->bounds)) return 1;  // nothing to fill
    const ColorSpec c = ForImage(image, *colour);
    // The fast path writes the clipped rectangle directly; otherwise FillRect applies the merge
    // mode bits.
    if (FastFillAllowed(gc, image)) return FastFillRect(gc, image, &clipped, &c);
    return FillRect(gc, image, clipped.left, clipped.bottom, Width(clipped), Height(clipped), nullptr, nullptr, nullptr,
                    nullptr, &c, static_cast<uint32_t>(GcGetMergeMode(gc)) & MERGE_MODE_MASK);
}

int DrawRectOutline(GfxContext* gc, GfxImage* image, const GfxRect* rect)
{
    if (!gc || !image || !rect) return 0;
    // The pen colour in the image's model; all four sides use the context's full merge mode, and
    // the rectangle is not clipped here.
    const ColorSpec pen = ForImage(image, gc->penColor);
    const uint32_t flags = static_cast<uint32_t>(GcGetMergeMode(gc));
    const int width = Width(*rect);
    if (!FillRect(gc, image, rect->left, rect->bottom, width, 1, nullptr, nullptr, nullptr, nullptr, &pen, flags))
        return 0;
    // A one-row rectangle is finished after its bottom row.
    if (rect->top == rect->bottom) return 1;
    if (!FillRect(gc, image, rect->left, rect->top, width, 1, nullptr, nullptr, nullptr, nullptr, &pen, flags))
        return 0;
    // The columns between the two rows, from bottom to top without their ends.
    const GfxPoint leftBottom = {rect->left, rect->bottom}, leftTop = {rect->left, rect->top};
    if (!DrawLineSolid(gc, image, &leftBottom, &leftTop, 1, 1, &pen)) return 0;
    // A one-column rectangle is finished after its left side.
    if (rect->right == rect->left) return 1;
    const GfxPoint rightBottom = {rect->right, rect->bottom}, rightTop = {rect->right, rect->top};
    return DrawLineSolid(gc, image, &rightBottom, &rightTop, 1, 1, &pen);
}

int DrawRectFilled(GfxContext* gc, GfxImage* image, const GfxRect* rect)
{
    if (!gc || !image || !rect || !gc->fillStyle) return 0;
    GfxRect clipped;
    if (!RectIntersect(&clipped, rect, &image->bounds)) return 1;
    ProgressNode node;
    ProgressPush(&node, gc, 9, 10);
    int result;
    const int w = Width(clipped), h = Height(clipped);
    // Callback styles on a rectangle smaller than the image are painted into a scratch image; all
    // other styles, and callbacks covering the whole image, fill the image directly.
    if (gc->fillStyle->type == FILL_CALLBACK && (w < image->width || h < image->height)) {
        // The callback paints a scratch image of the rectangle's size, which
        // is then merged in through its own masks.
        GfxImage* scratch = ImageAllocLike(image, w, h);
        result = scratch ? 1 : 0;
        if (result) {
            {
                // The scratch image is painted at full opacity with mode 0; the settings come back
                // when the block ends, so the merge uses the caller's mode and opacity.
                ContextSettings settings(gc);
                gc->opacity = 255;
                gc->mergeMode = 0;
                result = FillArea(gc, scratch, 0, 0, w, h);
            }
            // The merge keeps the caller's mode bits and adds the source's run mask and mask.
            const uint32_t flags = (static_cast<uint32_t>(GcGetMergeMode(gc)) & MERGE_MODE_MASK) |
                                   MERGE_USE_SRC_RUNMASK | MERGE_USE_SRC_MASK;
            if (result)
                result = MergeImage(gc, image, clipped.left, clipped.bottom, w, h, nullptr, scratch, 0, 0, w, h,
                                    nullptr, flags);
        }
        ImageFreeLike(scratch);
    } else {
        // The whole rectangle gives the style its geometry; only the part in
        // the image is painted.
        result = FillArea(gc, image, rect->left, rect->bottom, Width(*rect), Height(*rect));
    }
    ProgressPop(&node, gc);
    return result;
}

int DrawRectStyled(GfxContext* gc, GfxImage* image, const GfxRect* rect)
{
    if (!gc || !image || !rect || !HasPixels(image)) return 0;
    const FillStyle* style = GcGetFillStyle(gc);
    if (!style) return 0;
    // Hollow draws the outline in the pen colour, uniform fills solid with the first stop, the
    // other listed styles go through DrawRectFilled, and any other type returns 0.
    switch (style->type) {
    case FILL_HOLLOW: return DrawRectOutline(gc, image, rect);
    case FILL_UNIFORM: return DrawRectSolid(gc, image, rect, &style->stops[0]);
    case FILL_LINEAR:
    case FILL_RADIAL:
    case FILL_RECT_FITTED:
    case FILL_RECT_SIMILAR:
    case FILL_CONICAL:
    case FILL_TEXTURE:
    case FILL_CALLBACK: return DrawRectFilled(gc, image, rect);
    default: return 0;
    }
}

int DrawRectangle(GfxContext* gc, GfxImage* image, const GfxPoint* corner, int w, int h)
{
    if (!gc || !image || !HasPixels(image) || !corner) return 0;
    GfxRect rect;
    // The corner and size are mapped through the context first.
    if (!GcMapRectCorners(&rect, gc, corner->x, corner->y, w, h)) return 1;  // no size: nothing to draw
    return DrawRectStyled(gc, image, &rect);
}

void FillRectColor(GfxContext* gc, GfxImage* image, int x, int y, int w, int h, const ColorSpec* colour)
{
    // Failures give no result: the caller cannot tell whether the rectangle was drawn.
    if (!gc || !image || !HasPixels(image) || !colour) return;
    GfxRect rect;
    if (!GcMapRectCorners(&rect, gc, x, y, w, h)) return;
    DrawRectSolid(gc, image, &rect, colour);
}

/* ---- ellipses ------------------------------------------------------------------------------ */

int EllipseEdgeProfile(int i)
{
    // An edge falloff indexed by distance in 1/256 pixel: a rising quadratic up to i 255 and a
    // mirrored one after it, halved and taken from 255. i 0 gives 255, i 255 gives 127 and i 511
    // gives 0; indexes out of range give 0.
    if (i < 0 || i >= 512) return 0;
    const double t = static_cast<double>(i);
    const double v = i <= 255 ? t * t / 256.0 : 511.0 - (511.0 - t) * (511.0 - t) / 256.0;
    const double e = 255.0 - v / 2.0;
    return e > 0 ? static_cast<int>(e) : 0;
}

int DrawEllipseOutline(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d, const ColorSpec* colour)
{
    if (!gc || !image || !colour) return 0;
    const EllipseShape shape(cx, cy, c, d);
    // Plots each traversal point's mirrored pixels at one weight, and stops with 0 as soon as a
    // plot or the progress callback fails.
    Plotter plotter(image, colour, static_cast<uint32_t>(GcGetMergeMode(gc)));
    const uint8_t* multiply = GfxMultiplyTable();
    if (!plotter.get() || !multiply) return 0;
    // The shared weight is the multiply table's entry for the context opacity at full coverage
    // 255.
    const int weight = multiply[GcGetOpacity(gc) * 256 + 255];
    return shape.Traverse(gc,
                          [&](const EllipsePoint& pt) {
                              return shape.Mirror(pt.x, pt.y,
                                                  [&](int64_t x, int64_t y) { return plotter.Plot(x, y, weight); });
                          })
               ? 1
               : 0;
}

int DrawEllipseOutlineAA(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d, const ColorSpec* colour)
{
    if (!gc || !image || !colour) return 0;
    const EllipseShape shape(cx, cy, c, d);
    Plotter plotter(image, colour, static_cast<uint32_t>(GcGetMergeMode(gc)));
    const uint8_t* multiply = GfxMultiplyTable();
    uint8_t* table = nullptr;
    // The coverage table is a copy and is freed on both paths.
    const bool ok = CoverageTableCopy(&table, 1) != 0;
    if (!plotter.get() || !multiply || !ok) {
        QHeapFree(table);
        return 0;
    }
    const uint8_t* weight = multiply + GcGetOpacity(gc) * 256;
    auto cover = [&](double distance) {
        // Distance to the curve in 1/256 pixel, of either sign; 640 or more (2.5 pixels) gives no
        // coverage.
        const int64_t i = std::llabs(static_cast<long long>(256.0 * distance));
        return i < 640 ? static_cast<int>(table[i]) : 0;
    };
    const bool done = shape.Traverse(gc, [&](const EllipsePoint& pt) {
        // The current pixel and its neighbours outward and inward along the deciding axis.
        const int dx = pt.region == 2 ? 1 : 0, dy = pt.region == 1 ? 1 : 0;
        const struct {
            int64_t x, y;
            int coverage;
        } pixels[3] = {{pt.x, pt.y, cover(pt.f)},
                       {pt.x + dx, pt.y + dy, cover(1 - pt.f)},
                       {pt.x - dx, pt.y - dy, cover(pt.f + 1)}};
        for (const auto& px : pixels) {
            // Zero coverage and negative offsets are skipped, since Mirror would map those into
            // another quadrant.
            if (px.coverage == 0 || px.x < 0 || px.y < 0) continue;
            const int w = weight[px.coverage];
            if (!shape.Mirror(px.x, px.y, [&](int64_t x, int64_t y) { return plotter.Plot(x, y, w); })) return false;
        }
        return true;
    });
    QHeapFree(table);
    return done ? 1 : 0;
}

int FillEllipseSolid(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d, const ColorSpec* colour)
{
    if (!gc || !image || !colour) return 0;
    const EllipseShape shape(cx, cy, c, d);
    // Fills the interior rows only, with no edge smoothing; the run width allows for c + 2
    // columns.
    FillOp fill(gc, image, ClampSize(static_cast<int64_t>(c) + 2), colour);
    if (!fill.get()) return 0;
    EllipseRows rows(gc, shape, fill.get());
    const bool done = shape.Traverse(gc, [&](const EllipsePoint& pt) { return rows.Add(pt); });
    return done && rows.Flush() ? 1 : 0;
}

int FillEllipseAA(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d, const ColorSpec* colour)
{
    if (!gc || !image || !colour) return 0;
    const EllipseShape shape(cx, cy, c, d);
    FillOp fill(gc, image, ClampSize(static_cast<int64_t>(c) + 2), colour);
    Plotter plotter(image, colour, static_cast<uint32_t>(GcGetMergeMode(gc)));
    const uint8_t* multiply = GfxMultiplyTable();
    if (!fill.get() || !plotter.get() || !multiply) return 0;
    const uint8_t* weight = multiply + GcGetOpacity(gc) * 256;
    uint8_t profile[768];
    // Entries from 512 on are 0, so pixels 2 or more pixels from the curve get no weight.
    for (int i = 0; i < 768; ++i) profile[i] = static_cast<uint8_t>(EllipseEdgeProfile(i));
    auto soft = [&](double distance) {
        const int64_t i = std::llabs(static_cast<long long>(256.0 * distance));
        return i < 768 ? static_cast<int>(profile[i]) : 0;
    };
    EllipseRows rows(gc, shape, fill.get());
    const bool done = shape.Traverse(gc, [&](const EllipsePoint& pt) {
        if (!rows.Add(pt)) return false;
        // The edge pixel, and the pixel outside it along the deciding axis
        // unless that lies beyond the end of the axis.
        const int edge = pt.f > 0 ? 255 : soft(pt.f);
        // A positive f means the curve lies outward of the pixel's centre, so the edge pixel gets
        // full weight; otherwise its weight falls with distance.
        int w = weight[edge];
        if (!shape.Mirror(pt.x, pt.y, [&](int64_t x, int64_t y) { return plotter.Plot(x, y, w); })) return false;
        const int64_t ox = pt.x + (pt.region == 2 ? 1 : 0), oy = pt.y + (pt.region == 1 ? 1 : 0);
        // An outward pixel past a_ or b_ is not plotted.
        if (ox > shape.a() || oy > shape.b()) return true;
        w = weight[soft(1 - pt.f)];
        return shape.Mirror(ox, oy, [&](int64_t x, int64_t y) { return plotter.Plot(x, y, w); });
    });
    return done && rows.Flush() ? 1 : 0;
}

int FillEllipseStyled(GfxContext* gc, GfxImage* image, int cx, int cy, int c, int d)
{
    if (!gc || !image) return 0;
    // A one-bit c × d mask whose ellipse is drawn through the mask context, with the current point
    // at the mask's centre (at least 1); the caller's style is then painted through it at (cx - c
    // / 2, cy - d / 2).
    GfxImage* mask =
        ImageAlloc(IMAGE_BITS, c, d, image->xResolution, image->yResolution, STORAGE_ALLOW_TILES, nullptr, nullptr);
    GfxContext* maskGc = FillMaskContext(gc);
    int result = 0;
    if (mask && maskGc && ImageFillValue(mask, 0)) {
        maskGc->current.x = c / 2 > 1 ? c / 2 : 1;
        maskGc->current.y = d / 2 > 1 ? d / 2 : 1;
        result = DrawEllipse(maskGc, mask, c, d);
        if (result) {
            const GfxPoint at = {static_cast<int32_t>(cx - c / 2), static_cast<int32_t>(cy - d / 2)};
            const GfxRect area = {0, d - 1, c - 1, 0};
            result = FillThroughBitMask(gc, image, mask, &at, &area);
        }
    }
    GcFree(maskGc);
    ImageFree(mask);
    return result;
}

int DrawEllipse(GfxContext* gc, GfxImage* image, int w, int h)
{
    if (!gc || !image || !HasPixels(image)) return 0;
    FillStyle* style = GcGetFillStyle(gc);
    if (!style) return 0;
    // Sizes are mapped through the context and taken without their sign; the centre is the
    // context's current point.
    const int64_t c = std::llabs(static_cast<long long>(GcMapWidth(gc, w)));
    const int64_t d = std::llabs(static_cast<long long>(GcMapHeight(gc, h)));
    const int64_t cx = gc->current.x, cy = gc->current.y;
    // Example: c 2 and d 5 with centre (10, 10) give columns 9 .. 10 and rows 8 .. 12.
    if (c < 3 || d < 3) {
        // Too small for a curve: the rectangle it spans, already in image space.
        GfxRect rect;
        if (!RectOfSize(&rect, cx - c / 2, cy - d / 2, c, d)) return 1;
        return DrawRectStyled(gc, image, &rect);
    }
    // Sizes beyond 32 bits return 0.
    if (c > INT32_MAX || d > INT32_MAX) return 0;
    const int ci = static_cast<int>(c), di = static_cast<int>(d);
    const int x = static_cast<int>(cx), y = static_cast<int>(cy);
    // Anti-aliasing modes 1 and 2 send every filled style through the coverage mask, and the
    // hollow style to the anti-aliased outline.
    if ((gc->antiAlias == 1 || gc->antiAlias == 2) && style->type != FILL_HOLLOW)
        return FillEllipseThroughCoverage(gc, image, cx, cy, c, d);
    switch (style->type) {
    case FILL_HOLLOW: {
        const ColorSpec pen = gc->penColor;
        return gc->antiAlias == 1 || gc->antiAlias == 2 ? DrawEllipseOutlineAA(gc, image, x, y, ci, di, &pen)
                                                        : DrawEllipseOutline(gc, image, x, y, ci, di, &pen);
    }
    case FILL_UNIFORM: return FillEllipseSolid(gc, image, x, y, ci, di, &style->stops[0]);
    case FILL_LINEAR:
    case FILL_RADIAL:
    case FILL_RECT_FITTED:
    case FILL_RECT_SIMILAR:
    case FILL_CONICAL:
    case FILL_TEXTURE:
    case FILL_CALLBACK: return FillEllipseStyled(gc, image, x, y, ci, di);
    default: return 0;
    }
}

}  // extern "C"
