// Drawing images into windows through GDI: the screen's capabilities, the background around a
// view, the palette and stretch mode of a drawing, and StretchDIBits.
#include <windows.h>

#include "displayrender.h"
#include "gfx/core/context.h"
#include "gfx/core/image.h"
#include "view.h"

#include <cstddef>

// These asserts let DisplayBitmapInfo be handed to StretchDIBits by a plain cast in
// DisplayBlitStretchDIBits.
static_assert(sizeof(DisplayBitmapHeader) == sizeof(BITMAPINFOHEADER), "bitmap header");
static_assert(offsetof(DisplayBitmapHeader, bitCount) == offsetof(BITMAPINFOHEADER, biBitCount), "bitmap header");
static_assert(offsetof(DisplayBitmapHeader, coloursUsed) == offsetof(BITMAPINFOHEADER, biClrUsed), "bitmap header");
static_assert(offsetof(DisplayBitmapInfo, colours) == offsetof(BITMAPINFO, bmiColors), "colour table");
static_assert(sizeof(DisplayRgbQuad) == sizeof(RGBQUAD), "colour table entries");

namespace {

// Window rectangle of a device rectangle in record order (top the larger y).
RECT WindowRect(const GfxRect& r)
{
    // Record rectangles are inclusive, with top the larger y; RECT has an exclusive right and
    // bottom. The area of x 10, y 5, w 20, h 15 is {10, 19, 29, 5} and becomes RECT {10, 5, 30,
    // 20}.
    RECT w = {r.left, r.bottom, r.right + 1, r.top + 1};
    return w;
}

}  // namespace

extern "C" {

int DisplayReadSystemCaps(DisplayCaps* out)
{
    if (!out) return 0;
    // A device context over the whole screen is made just for these queries and deleted before
    // returning. The result is 0 when it cannot be made.
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return 0;
    out->horzRes = GetDeviceCaps(dc, HORZRES);
    out->vertRes = GetDeviceCaps(dc, VERTRES);
    out->logPixelsX = GetDeviceCaps(dc, LOGPIXELSX);
    out->logPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
    out->bitsPixel = GetDeviceCaps(dc, BITSPIXEL);
    out->planes = GetDeviceCaps(dc, PLANES);
    out->rasterCaps = GetDeviceCaps(dc, RASTERCAPS);
    out->sizePalette = GetDeviceCaps(dc, SIZEPALETTE);
    DeleteDC(dc);
    // The button-face colour needs no device context, so it is read after DeleteDC.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The colour is stored blue, green, red, the same order as GfxDisplay::background.
    out->buttonFace[0] = GetBValue(face);
    out->buttonFace[1] = GetGValue(face);
    out->buttonFace[2] = GetRValue(face);
    return 1;
}

int DisplayBlitStretchDIBits(const ViewChunk* chunk, int sourceWidth, int sourceHeight, const void* bits,
                             const DisplayBitmapInfo* header)
{
    if (!chunk || !bits || !header) return 0;
    // The source is always the whole sourceWidth x sourceHeight bitmap from (0, 0), stretched onto
    // the chunk's device rectangle. StretchDIBits returns 0 on failure, and that becomes this
    // function's 0.
    return StretchDIBits(chunk->dc, chunk->deviceX, chunk->deviceY, chunk->deviceWidth, chunk->deviceHeight, 0, 0,
                         sourceWidth, sourceHeight, bits, reinterpret_cast<const BITMAPINFO*>(header),
                         DIB_RGB_COLORS, static_cast<DWORD>(chunk->rop)) != 0;
}

int PaintViewBackground(const GfxDisplay* d, HDC dc, const GfxRect* area, const ViewPlan* plan)
{
    if (!d || !dc || !area) return 0;
    GfxRect bands[4];
    const int n = ViewBackgroundBands(area, plan, bands);
    // When no band lies outside the drawn view, there is nothing to paint, and that counts as
    // success.
    if (!n) return 1;
    // The background is stored blue, green, red, so index 2 supplies red to RGB().
    HBRUSH brush = CreateSolidBrush(RGB(d->background[2], d->background[1], d->background[0]));
    if (!brush) return 0;
    POINT previousOrigin;
    // The previous brush origin is saved here and restored after the bands are painted.
    SetBrushOrgEx(dc, 0, 0, &previousOrigin);
    HGDIOBJ previous = SelectObject(dc, brush);
    int ok = 1;
    for (int i = 0; i < n; ++i) {
        const RECT r = WindowRect(bands[i]);
        // A failed band does not stop the others; the result is 0 if any band failed.
        if (!PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY)) ok = 0;
    }
    // The brush is deselected before DeleteObject, so the device context is left with its previous
    // brush.
    SelectObject(dc, previous);
    SetBrushOrgEx(dc, previousOrigin.x, previousOrigin.y, nullptr);
    DeleteObject(brush);
    return ok;
}

int RenderViewChunks(GfxDisplay* d, GfxContext* gc, HDC dc, GfxImage* image, const ViewRecord* view,
                     const ViewPlan* plan)
{
    if (!d) return 0;
    HPALETTE previousPalette = nullptr;
    // The display's system palette is selected only when one is set, and the one it displaced is
    // restored after drawing.
    if (d->systemPalette) previousPalette = SelectPalette(dc, d->systemPalette, FALSE);
    // SetStretchBltMode returns 0 on failure, which is why the old mode is restored only when it
    // is nonzero.
    const int previousMode = SetStretchBltMode(dc, COLORONCOLOR);
    const int result = ViewDrawChunks(d, gc, dc, image, view, plan, DisplayBlitStretchDIBits);
    if (previousMode) SetStretchBltMode(dc, previousMode);
    if (previousPalette) SelectPalette(dc, previousPalette, FALSE);
    return result;
}

int DisplayDrawView(GfxDisplay* d, GfxContext* gc, HDC dc, int x, int y, int w, int h, GfxImage* image,
                    const ViewRecord* view, const GfxPoint* imageOffset)
{
    // A view whose zoom could not be reduced (a zero term) has nothing to draw by.
    if (!d || !gc || !image || !ViewIsDrawable(view)) return 0;
    // An empty target area is success with nothing painted.
    if (w < 1 || h < 1) return 1;
    // The sums are taken in 64 bits so that y + h - 1 cannot overflow before narrowing. The area
    // is in record order, top the larger y.
    const GfxRect area = {x, static_cast<int32_t>(static_cast<int64_t>(y) + h - 1),
                          static_cast<int32_t>(static_cast<int64_t>(x) + w - 1), y};
    ViewPlan plan;
    const int drawn = ViewPlanCreate(&plan, view, x, y, w, h, image, imageOffset);
    // The background is painted whether or not a plan could be made. Without a plan, the
    // background alone is the whole drawing, and the result is 1.
    PaintViewBackground(d, dc, &area, drawn ? &plan : nullptr);
    if (!drawn) return 1;
    return RenderViewChunks(d, gc, dc, image, view, &plan);
}

int DisplayDrawImageWithContext(GfxDisplay* d, HDC dc, GfxImage* image, const GfxRect* dest,
                                const GfxRect* source, GfxContext* gc)
{
    if (!d || !image || !dest || !gc) return 0;
    // This is the whole image in record order: top is height - 1, bottom 0.
    GfxRect whole = {0, image->height - 1, image->width - 1, 0};
    if (!source) source = &whole;
    // dest is read with bottom below top (dh = bottom - top + 1) while source has top the larger
    // y, so {0, 0, 99, 49} gives dw 100 and dh 50.
    const int dw = dest->right - dest->left + 1, dh = dest->bottom - dest->top + 1;
    const int sw = source->right - source->left + 1, sh = source->top - source->bottom + 1;
    int zsx, zsy, ztx, zty;
    GcGetZoom(gc, &zsx, &zsy, &ztx, &zty);
    // The zoom terms are the destination and source sizes, with the source height negated. The
    // caller's terms were saved just above and are put back after the draw.
    GcSetZoom(gc, dw, dh, sw, -sh);
    GfxPoint deviceOrigin = {dest->left, dest->top}, imageOrigin = {source->left, source->top};
    GfxPoint previousDevice, previousImage;
    // The previous origins are saved here so the context can be returned to the caller unchanged.
    GcSetSourceOrigin(&previousDevice, gc, &deviceOrigin);
    GcSetTargetOrigin(&previousImage, gc, &imageOrigin);
    ViewRecord view;
    ViewInit(gc, &view, source, 0, 0);
    const int result = DisplayDrawView(d, gc, dc, dest->left, dest->top, dw, dh, image, &view, nullptr);
    // The zoom and origins are restored on every outcome, because gc belongs to the caller.
    GcSetZoom(gc, zsx, zsy, ztx, zty);
    GcSetSourceOrigin(nullptr, gc, &previousDevice);
    GcSetTargetOrigin(nullptr, gc, &previousImage);
    return result;
}

int DisplayDrawImage(GfxDisplay* d, HDC dc, GfxImage* image, const GfxRect* dest, const GfxRect* source)
{
    if (!d || !image || !dest) return 0;
    // A context is made only for this one draw and freed afterwards.
    GfxContext* gc = GcCreate();
    if (!gc) return 0;
    const int result = DisplayDrawImageWithContext(d, dc, image, dest, source, gc);
    GcFree(gc);
    return result;
}

}  // extern "C"
