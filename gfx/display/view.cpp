// View mapping: zoom ratios and chunk sizes, device and image rectangles, the drawing plan of
// an area, and the walk over its chunks.
#include "view.h"

#include "displayrender.h"
#include "gfx/core/context.h"
#include "gfx/core/geometry.h"
#include "gfx/core/image.h"

#include <climits>
#include <cstring>

namespace {

// Saturates a 64-bit result into int32 range, so sums of coordinates and sizes stop at the limits
// instead of wrapping.
int32_t Clamp32(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Division that rounds toward minus infinity. C++ truncates, so one is subtracted when the
// remainder is nonzero and the signs differ: FloorDiv(-7, 3) is -3, not -2.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// CeilDiv(7, 3) = -FloorDiv(-7, 3) = 3.
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Euclid's algorithm on non-negative values; Gcd(a, 0) is a.
int64_t Gcd(int64_t a, int64_t b)
{
    while (b) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }
int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// Counts up to the floor of the square root. ViewSetZoomRatios passes at most 16383, so the loop
// runs at most 127 times.
int64_t ISqrt(int64_t v)
{
    int64_t r = 0;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// Sizes are inclusive, and Height takes top minus bottom because the top field holds the larger
// coordinate. The empty rect {0, -1, -1, 0} measures 0 by 0.
int32_t Width(const GfxRect& r) { return Clamp32(int64_t(r.right) - r.left + 1); }
int32_t Height(const GfxRect& r) { return Clamp32(int64_t(r.top) - r.bottom + 1); }

// Zeroed chunk sizes and units make ViewIsDrawable false, and each rectangle gets the 0 by 0 empty
// rect.
void EmptyView(ViewRecord* view)
{
    std::memset(view, 0, sizeof *view);
    const GfxRect empty = {0, -1, -1, 0};
    view->deviceRect = view->imageRect = view->innerDeviceRect = view->innerImageRect = empty;
}

bool FitsChunk(int64_t v) { return v >= 1 && v <= INT32_MAX; }

}  // namespace

extern "C" {

// Device units come from the context's source zoom terms and image units from its target terms,
// each pair reduced by its gcd: source 6 over target 4 gives 3 device pixels per 2 image pixels. A
// zero term or an oversized reduced term returns 0 before anything in view is written.
int ViewSetZoomRatios(GfxContext* gc, ViewRecord* view, int wideChunks, int tallChunks)
{
    if (!gc || !view) return 0;
    const int64_t sx = gc->zoomSourceX, sy = gc->zoomSourceY, tx = gc->zoomTargetX, ty = gc->zoomTargetY;
    if (!sx || !sy || !tx || !ty) return 0;
    const int64_t gx = Gcd(Abs(sx), Abs(tx)), gy = Gcd(Abs(sy), Abs(ty));
    int64_t c = Abs(sx) / gx, b = Abs(tx) / gx, r = Abs(sy) / gy, m = Abs(ty) / gy;
    if (!FitsChunk(c) || !FitsChunk(b) || !FitsChunk(r) || !FitsChunk(m)) return 0;
    // Signs stay in the units; chunk sizes use the magnitudes.
    const int64_t units[4] = {sx < 0 ? -c : c, sy < 0 ? -r : r, tx < 0 ? -b : b, ty < 0 ? -m : m};
    int unit = 0;
    // A 1:1 map keeps 1-pixel chunks and sets unitZoom, which ViewPlanCreate turns into row bands.
    if (b == 1 && m == 1 && c == 1 && r == 1) {
        unit = 1;
    } else {
        // An image chunk of four-byte pixels within 64 KB; reckoned in 64 bits.
        const int64_t B = Max64(1, static_cast<int64_t>(65535u / (static_cast<uint64_t>(m) * 4u * static_cast<uint64_t>(b))));
        if (wideChunks || tallChunks) {
            // Chunks long on one axis: that axis to about 80 device pixels, the rest of the
            // budget to the other.
            int64_t& along = wideChunks ? c : r;
            int64_t& alongImage = wideChunks ? b : m;
            int64_t& across = wideChunks ? r : c;
            int64_t& acrossImage = wideChunks ? m : b;
            // A is about 80 divided by the axis's device unit, capped at B: a unit of 3 gives A =
            // 82 / 3 = 27, an 81-pixel device chunk. With b = m = 1, the other axis then takes B /
            // A = 606 units, an image chunk of 27 x 606 x 4 = 65448 bytes.
            const int64_t A = (along + 79) / along < B ? (along + 79) / along : B;
            along *= A;
            alongImage *= A;
            if (B / A > 1) {
                across *= B / A;
                acrossImage *= B / A;
            }
        } else {
            // Square chunks: both axes scale by the square root of B unless the device side would
            // pass 80. At 300%, B = 16383 and S = 127, but 3 x 127 > 80, so k = j = 26, giving
            // 78-pixel device chunks over 26-pixel image chunks.
            const int64_t S = ISqrt(B);
            int64_t k = S, j = S;
            if (Max64(b, c) * S > 80) k = Max64(1, 80 / Max64(b, c));
            if (Max64(m, r) * S > 80) j = Max64(1, 80 / Max64(m, r));
            c *= k;
            b *= k;
            r *= j;
            m *= j;
        }
        // Scaling can overflow int32, so the sizes are checked again before anything is written.
        if (!FitsChunk(c) || !FitsChunk(b) || !FitsChunk(r) || !FitsChunk(m)) return 0;
    }
    view->deviceUnitsX = static_cast<int32_t>(units[0]);
    view->deviceUnitsY = static_cast<int32_t>(units[1]);
    view->imageUnitsX = static_cast<int32_t>(units[2]);
    view->imageUnitsY = static_cast<int32_t>(units[3]);
    view->unitZoom = unit;
    view->deviceChunkWidth = static_cast<int32_t>(c);
    view->deviceChunkHeight = static_cast<int32_t>(r);
    view->imageChunkWidth = static_cast<int32_t>(b);
    view->imageChunkHeight = static_cast<int32_t>(m);
    return 1;
}

// Every mapping function below requires this and writes nothing when it fails.
int ViewIsDrawable(const ViewRecord* view)
{
    return view && view->deviceChunkWidth > 0 && view->deviceChunkHeight > 0 && view->imageChunkWidth > 0 &&
           view->imageChunkHeight > 0 && view->deviceUnitsX && view->deviceUnitsY && view->imageUnitsX &&
           view->imageUnitsY;
}

void ViewDeviceToImage(const ViewRecord* v, int x, int y, int32_t* outX, int32_t* outY)
{
    if (!ViewIsDrawable(v)) return;
    // A linear map about the two origins, with division that truncates toward zero. With device
    // units 3, image units 1, device origin 11 and image origin 0, x = 17 maps to (17 - 11) * 1 /
    // 3 = 2.
    if (outX) *outX = Clamp32(v->imageOriginX + (int64_t(x) - v->deviceOriginX) * v->imageUnitsX / v->deviceUnitsX);
    if (outY) *outY = Clamp32(v->imageOriginY + (int64_t(y) - v->deviceOriginY) * v->imageUnitsY / v->deviceUnitsY);
}

void ViewImageToDevice(const ViewRecord* v, int x, int y, int32_t* outX, int32_t* outY)
{
    if (!ViewIsDrawable(v)) return;
    // The inverse map: with the same view, image column 2 maps back to 11 + 2 * 3 = 17, the first
    // device pixel of that cell.
    if (outX) *outX = Clamp32(v->deviceOriginX + (int64_t(x) - v->imageOriginX) * v->deviceUnitsX / v->imageUnitsX);
    if (outY) *outY = Clamp32(v->deviceOriginY + (int64_t(y) - v->imageOriginY) * v->deviceUnitsY / v->imageUnitsY);
}

void ViewDeviceToImageSize(const ViewRecord* v, int w, int h, int32_t* outW, int32_t* outH)
{
    if (!ViewIsDrawable(v)) return;
    // Sizes scale by the positive chunk ratio, so their sign never changes; they are exact for
    // whole chunks, which ViewSnapToChunks produces.
    if (outW) *outW = Clamp32(int64_t(w) * v->imageChunkWidth / v->deviceChunkWidth);
    if (outH) *outH = Clamp32(int64_t(h) * v->imageChunkHeight / v->deviceChunkHeight);
}

// Grows the area to whole chunks on a grid anchored at the device origin. With origin 11, chunk
// 78, x = 100 and w = 10: rx = 89 and fx = 1, so x becomes 89 and w = ceil((10 - 78 + 89) / 78) *
// 78 = 78, covering 89 to 166.
void ViewSnapToChunks(const ViewRecord* v, int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    if (!ViewIsDrawable(v) || !x || !y || !w || !h) return;
    const int64_t cw = v->deviceChunkWidth, ch = v->deviceChunkHeight;
    const int64_t rx = int64_t(*x) - v->deviceOriginX, ry = int64_t(*y) - v->deviceOriginY;
    const int64_t fx = FloorDiv(rx, cw), fy = FloorDiv(ry, ch);
    *w = Clamp32(CeilDiv(*w - fx * cw + rx, cw) * cw);
    *h = Clamp32(CeilDiv(*h - fy * ch + ry, ch) * ch);
    *x = Clamp32(v->deviceOriginX + fx * cw);
    *y = Clamp32(v->deviceOriginY + fy * ch);
}

// The snapped corners pick the chunks that hold rect's low and high corners. The result runs from
// the chunk after the first to the end of the chunk before the second, so every chunk it covers
// lies wholly inside rect. When none fit, right or top falls one below left or bottom, making the
// rect empty.
GfxRect ViewInnerRect(const ViewRecord* v, const GfxRect* rect)
{
    GfxRect result = {0, -1, -1, 0};
    if (!ViewIsDrawable(v) || !rect) return result;
    int32_t x0 = rect->left, y0 = rect->bottom, w0 = 1, h0 = 1;
    int32_t x1 = rect->right, y1 = rect->top, w1 = 1, h1 = 1;
    ViewSnapToChunks(v, &x0, &y0, &w0, &h0);
    ViewSnapToChunks(v, &x1, &y1, &w1, &h1);
    result.left = Clamp32(int64_t(x0) + v->deviceChunkWidth);
    result.bottom = Clamp32(int64_t(y0) + v->deviceChunkHeight);
    result.right = Clamp32(int64_t(rect->right >= result.left ? x1 : result.left) - 1);
    result.top = Clamp32(int64_t(rect->top >= result.bottom ? y1 : result.bottom) - 1);
    return result;
}

void ViewInit(GfxContext* gc, ViewRecord* view, const GfxRect* imageRect, int wideChunks, int tallChunks)
{
    if (!view) return;
    // Emptied first, so every early return leaves a record that ViewIsDrawable rejects.
    EmptyView(view);
    if (!gc || !imageRect || !ViewSetZoomRatios(gc, view, wideChunks, tallChunks)) {
        EmptyView(view);
        return;
    }
    const int64_t P = int64_t(imageRect->right) - imageRect->left + 1;
    const int64_t Q = int64_t(imageRect->top) - imageRect->bottom + 1;
    // The device size of the whole image: 90 image columns at 78 device pixels per 26 come to 78 *
    // 90 / 26 = 270.
    const int64_t dw = view->deviceChunkWidth * P / view->imageChunkWidth;
    const int64_t dh = view->deviceChunkHeight * Q / view->imageChunkHeight;
    // The context's source origin is a device point and its target origin an image point, matching
    // how the units were assigned.
    view->deviceOriginX = gc->sourceOrigin.x;
    view->deviceOriginY = gc->sourceOrigin.y;
    view->imageOriginX = gc->targetOrigin.x;
    view->imageOriginY = gc->targetOrigin.y;
    view->imageRect = *imageRect;
    int32_t x = 0, y = 0;
    // The image's left column and top row map to one device corner, and the device rect spans dw x
    // dh from there.
    ViewImageToDevice(view, imageRect->left, imageRect->top, &x, &y);
    GfxRect device = {x, Clamp32(y + dh - 1), Clamp32(x + dw - 1), y};
    RectNormalize(&view->deviceRect, &device);
    view->innerDeviceRect = ViewInnerRect(view, &view->deviceRect);
    const GfxRect& in = view->innerDeviceRect;
    int32_t u = 0, v = 0, p = 0, q = 0;
    // The inner image rect takes its left and top from the inner device rect's low corner, so
    // image rows count down as device y grows, and its bottom is top - q + 1.
    ViewDeviceToImage(view, in.left, in.bottom, &u, &v);
    ViewDeviceToImageSize(view, Width(in), Height(in), &p, &q);
    view->innerImageRect.left = u;
    view->innerImageRect.top = v;
    view->innerImageRect.right = Clamp32(int64_t(u) + p - 1);
    view->innerImageRect.bottom = Clamp32(int64_t(v) - q + 1);
}

int ViewPlanCreate(ViewPlan* plan, const ViewRecord* view, int x, int y, int w, int h, const GfxImage* image,
                   const GfxPoint* imageOffset)
{
    if (!plan) return 0;
    std::memset(plan, 0, sizeof *plan);
    // The plan is zeroed first, so an early 0 return leaves no strips and no grid.
    if (!ViewIsDrawable(view) || !image || w < 1 || h < 1) return 0;
    int32_t sx = x, sy = y, sw = w, sh = h;
    // Snapping makes the device area whole chunks, so it maps to an exact image area.
    ViewSnapToChunks(view, &sx, &sy, &sw, &sh);
    int32_t u = 0, v = 0, p = 0, q = 0;
    ViewDeviceToImage(view, sx, sy, &u, &v);
    ViewDeviceToImageSize(view, sw, sh, &p, &q);
    const GfxRect imageArea = {u, v, Clamp32(int64_t(u) + p - 1), Clamp32(int64_t(v) - q + 1)};
    const GfxRect deviceArea = {sx, Clamp32(int64_t(sy) + sh - 1), Clamp32(int64_t(sx) + sw - 1), sy};
    // An area that misses either the view's device rect or its image rect returns 0.
    if (!RectIntersect(&plan->deviceClip, &deviceArea, &view->deviceRect) ||
        !RectIntersect(&plan->imageClip, &imageArea, &view->imageRect))
        return 0;
    GfxRect& dc = plan->deviceClip;
    GfxRect& ic = plan->imageClip;

    if (view->unitZoom) {
        // Bands of whole rows within 64,000 bytes.
        const int32_t width = Width(dc);
        const int bytes = (image->bitsPerPixel + 7) / 8 > 0 ? (image->bitsPerPixel + 7) / 8 : 1;
        int32_t n = 64000 / width / bytes;
        // Fewer than two rows becomes one row, and no band is taller than the clip.
        if (n < 2) n = 1;
        if (n > Height(dc)) n = Height(dc);
        plan->deviceChunkWidth = plan->imageChunkWidth = width;
        plan->deviceChunkHeight = plan->imageChunkHeight = n;
        // g is the number of rows covered by whole bands: 230 rows in bands of 71 give g = 213,
        // and the 17 rows left over become the bottom strip.
        const int32_t g = Height(dc) / n * n;
        plan->imageGrid = {ic.left, ic.top, ic.left + width - 1, ic.top - g + 1};
        plan->deviceGrid = {dc.left, dc.bottom + g - 1, dc.left + width - 1, dc.bottom};
    } else {
        plan->deviceChunkWidth = view->deviceChunkWidth;
        plan->deviceChunkHeight = view->deviceChunkHeight;
        plan->imageChunkWidth = view->imageChunkWidth;
        plan->imageChunkHeight = view->imageChunkHeight;
        // Otherwise the grid is the clip cut to the inner rects, so it holds whole chunks only.
        const GfxRect& id = view->innerDeviceRect;
        const GfxRect& ii = view->innerImageRect;
        plan->deviceGrid = {Max(dc.left, id.left), Min(dc.top, id.top), Min(dc.right, id.right), Max(dc.bottom, id.bottom)};
        plan->imageGrid = {Max(ic.left, ii.left), Min(ic.top, ii.top), Min(ic.right, ii.right), Max(ic.bottom, ii.bottom)};
    }
    // The offset moves the image grid and the image clip alike, before the strips are cut from
    // them.
    if (imageOffset) {
        RectOffset(&plan->imageGrid, -imageOffset->x, -imageOffset->y);
        RectOffset(&ic, -imageOffset->x, -imageOffset->y);
    }
    const GfxRect& dg = plan->deviceGrid;
    const GfxRect& ig = plan->imageGrid;
    const int32_t gw = Width(ig), gh = Height(ig);
    // Counts the whole chunks in the image grid; an empty or inverted grid gives none.
    plan->columns = gw < 1 ? 0 : gw / plan->imageChunkWidth;
    plan->rows = gh < 1 ? 0 : gh / plan->imageChunkHeight;

    // Strips are the parts of the clip outside the grid. Left and right keep the clip's full
    // height, but only their x extents are used; top and bottom supply y extents. Device rows
    // below the grid's bottom pair with image rows above the grid's top, because device y runs
    // against image rows.
    if (dc.left <= int64_t(dg.left) - 1) {
        plan->hasLeft = 1;
        plan->leftDevice = dc;
        plan->leftDevice.right = Max(dc.left, Min(dc.right, dg.left - 1));
        plan->leftImage = ic;
        plan->leftImage.right = Max(ic.left, Min(ic.right, ig.left - 1));
    }
    if (int64_t(dg.right) + 1 <= dc.right) {
        plan->hasRight = 1;
        plan->rightDevice = dc;
        plan->rightDevice.left = Max(dc.left, dg.right + 1);
        plan->rightImage = ic;
        plan->rightImage.left = Max(ic.left, ig.right + 1);
    }
    if (dc.bottom <= int64_t(dg.bottom) - 1) {
        plan->hasTop = 1;
        plan->topDevice = dc;
        plan->topDevice.top = Min(dc.top, dg.bottom - 1);
        plan->topImage = ic;
        plan->topImage.bottom = Max(ic.bottom, ig.top + 1);
    }
    if (int64_t(dg.top) + 1 <= dc.top) {
        plan->hasBottom = 1;
        plan->bottomDevice = dc;
        plan->bottomDevice.bottom = Max(dc.bottom, dg.top + 1);
        plan->bottomImage = ic;
        plan->bottomImage.top = Min(ic.top, ig.bottom - 1);
    }
    // Every area drawn from one view gets the same dither origin, the view's device origin, rather
    // than the area's own corner.
    plan->ditherOriginX = view->deviceOriginX;
    plan->ditherOriginY = view->deviceOriginY;
    return 1;
}

// Splits the area minus the plan's device clip into up to four non-empty bands. For an area of
// 0..259 by 0..199 and a clip of 20..199 by 10..149, the bands are rows 0..9, columns 0..19 and
// 200..259 on rows 10..149, and rows 150..199. Without a plan, the whole area is one band.
int ViewBackgroundBands(const GfxRect* area, const ViewPlan* plan, GfxRect bands[4])
{
    if (!area || !bands || RectIsEmpty(area)) return 0;
    if (!plan) {
        bands[0] = *area;
        return 1;
    }
    const GfxRect& c = plan->deviceClip;
    int n = 0;
    auto add = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        const GfxRect r = {left, top, right, bottom};
        if (!RectIsEmpty(&r)) bands[n++] = r;
    };
    add(area->left, Min(area->top, c.bottom - 1), area->right, area->bottom);   // above the clip
    // Side bands span only the rows the area shares with the clip, so no band overlaps another.
    const int32_t rowsTop = Min(area->top, c.top), rowsBottom = Max(area->bottom, c.bottom);
    add(area->left, rowsTop, Min(area->right, c.left - 1), rowsBottom);        // left of it
    add(Max(area->left, c.right + 1), rowsTop, area->right, rowsBottom);       // right of it
    add(area->left, area->top, area->right, Max(area->bottom, c.top + 1));      // below it
    return n;
}

// Merge modes 1 to 4 choose AND, OR, XOR and AND-with-inverted-source; every other mode copies.
uint32_t RopOfMergeMode(const GfxContext* gc)
{
    switch (GcGetMergeMode(gc)) {
    case 1: return VIEW_ROP_SRCAND;
    case 2: return VIEW_ROP_SRCPAINT;
    case 3: return VIEW_ROP_SRCINVERT;
    case 4: return VIEW_ROP_AND_NOT_SOURCE;
    default: return VIEW_ROP_SRCCOPY;
    }
}

int ViewDrawChunks(GfxDisplay* d, GfxContext* gc, HDC dc, GfxImage* image, const ViewRecord* view,
                   const ViewPlan* plan, DisplayBlitFn blit)
{
    // A renderer is made for each call and freed on every path that made one.
    if (!d || !image || !view || !plan || !blit) return 0;
    DisplayRenderer* renderer = DisplayRendererCreate(d, plan, image);
    if (!renderer) return 0;
    renderer->blit = blit;
    ViewChunk chunk = {};
    chunk.dc = dc;
    chunk.display = d;
    chunk.image = image;
    // Every chunk in the call uses the one raster operation derived from the context's merge mode.
    chunk.rop = static_cast<int32_t>(RopOfMergeMode(gc));

    // cell sets the x fields of the shared chunk and draws it. row sets the y fields, then draws
    // the left strip, each grid column and the right strip. A zero from drawChunk stops the walk
    // at once.
    auto cell = [&](int32_t dx, int32_t dw, int32_t ix, int32_t iw) {
        chunk.deviceX = dx;
        chunk.deviceWidth = dw;
        chunk.imageX = ix;
        chunk.imageWidth = iw;
        return renderer->drawChunk(gc, renderer, plan, &chunk) != 0;
    };
    auto row = [&](int32_t dy, int32_t dh, int32_t iy, int32_t ih) {
        chunk.deviceY = dy;
        chunk.deviceHeight = dh;
        chunk.imageY = iy;
        chunk.imageHeight = ih;
        if (plan->hasLeft && !cell(plan->leftDevice.left, Width(plan->leftDevice), plan->leftImage.left,
                                   Width(plan->leftImage)))
            return false;
        for (int32_t i = 0; i < plan->columns; ++i)
            if (!cell(Clamp32(plan->deviceGrid.left + int64_t(i) * plan->deviceChunkWidth), plan->deviceChunkWidth,
                      Clamp32(plan->imageGrid.left + int64_t(i) * plan->imageChunkWidth), plan->imageChunkWidth))
                return false;
        if (plan->hasRight && !cell(plan->rightDevice.left, Width(plan->rightDevice), plan->rightImage.left,
                                    Width(plan->rightImage)))
            return false;
        return true;
    };

    bool ok = true;
    // Rows are drawn in rising device y: the top strip, then the grid rows, then the bottom strip.
    // A strip whose device or image height is below 1 is skipped.
    if (plan->hasTop && Height(plan->topDevice) >= 1 && Height(plan->topImage) >= 1)
        ok = row(plan->topDevice.bottom, Height(plan->topDevice), plan->topImage.bottom, Height(plan->topImage));
    for (int32_t r = 0; ok && r < plan->rows; ++r) {
        // Grid row r starts r chunks up from the grid's device bottom and takes image rows
        // counting down from the grid's top: with top 69 and chunks of 26, row 0 covers image rows
        // 44 to 69 and row 1 covers 18 to 43.
        const int32_t dy = Clamp32(plan->deviceGrid.bottom + int64_t(r) * plan->deviceChunkHeight);
        const int32_t iy = Clamp32(int64_t(plan->imageGrid.top) - plan->imageChunkHeight + 1 -
                                   int64_t(r) * plan->imageChunkHeight);
        ok = row(dy, plan->deviceChunkHeight, iy, plan->imageChunkHeight);
    }
    if (ok && plan->hasBottom && Height(plan->bottomDevice) >= 1 && Height(plan->bottomImage) >= 1)
        ok = row(plan->bottomDevice.bottom, Height(plan->bottomDevice), plan->bottomImage.bottom,
                 Height(plan->bottomImage));
    DisplayRendererFree(renderer);
    // If any chunk failed, the call returns 0.
    return ok ? 1 : 0;
}

}  // extern "C"
