/*
 * Gives the display tests their fixtures. Displays of any depth are made by briefly installing a
 * capability reader that returns a chosen DisplayCaps, and images are filled with repeatable
 * pseudo-random bytes. DrawViewOnCanvas plans the view, paints its background bands in the
 * display's colour, then points the file-wide g_target at the canvas while ViewDrawChunks calls
 * CanvasBlit for each chunk. CanvasBlit records the chunk and reads every bitmap pixel through
 * DibPixel. Because g_caps and g_target are shared globals, only one display creation or one
 * canvas drawing can be in progress at a time.
 */
#include "display_support.h"

#include <cstring>

#include "gfx/core/context.h"
#include "gfx/core/image.h"
#include "gfx/core/palette.h"

namespace displaytest {
namespace {

DisplayCaps g_caps;
Canvas* g_target = nullptr;

int ReadTestCaps(DisplayCaps* out)
{
    *out = g_caps;
    return 1;
}

// One LCG step that returns the top 8 bits (0 to 255). The state is updated through the reference,
// so successive calls continue one sequence.
uint32_t Next(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 24;
}

}  // namespace

uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b; }

DisplayCaps ScreenCaps(int depth)
{
    DisplayCaps c = {};
    c.horzRes = 1280;
    c.vertRes = 1024;
    c.logPixelsX = c.logPixelsY = 96;
    c.bitsPixel = depth;
    c.planes = 1;
    c.rasterCaps = depth <= 8 ? DISPLAY_RC_PALETTE : 0;
    // The palette holds 1 << depth entries: 256 at 8 bits, 16 at 4 and 2 at 1. Deeper screens get
    // none.
    c.sizePalette = depth <= 8 ? (1 << depth) : 0;
    // The button-face colour is stored blue first, as the marked bytes show.
    c.buttonFace[0] = 0xC0;  // blue
    c.buttonFace[1] = 0xC8;
    c.buttonFace[2] = 0xD4;  // red
    return c;
}

GfxDisplay* MakeDisplay(int depth)
{
    // g_caps is filled before the reader is installed. The previous reader is restored right after
    // DisplayCreate.
    g_caps = ScreenCaps(depth);
    DisplayCapsReader previous = DisplaySetCapsReader(ReadTestCaps);
    GfxDisplay* d = DisplayCreate();
    DisplaySetCapsReader(previous);
    return d;
}

uint8_t* At(const GfxImage* im, int x, int y) { return ImagePixelAddress(im, x, y); }

GfxImage* FilledImage(int type, int w, int h, uint32_t seed)
{
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) return nullptr;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = At(im, 0, y);
        // Bytes per row are rounded up. For example, 5 pixels at 4 bits give (20 + 7) / 8 = 3
        // bytes. Only these bytes are filled, and any row padding is left as allocated.
        const int bytes = (w * im->bitsPerPixel + 7) / 8;
        for (int i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(Next(seed));
    }
    return im;
}

GfxImage* FilledPaletteImage(GfxPalette* palette, int bits, int w, int h, uint32_t seed)
{
    GfxImage* im = ImageAllocPaletted(palette, w, h, bits, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (!im) return nullptr;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = At(im, 0, y);
        for (int x = 0; x < w; ++x) {
            // Each index is below the palette's count. At 4 bits an even x goes in the high nibble
            // and an odd x in the low one, with the other nibble kept by masking.
            const int v = static_cast<int>(Next(seed) % palette->count);
            if (bits == 8) row[x] = static_cast<uint8_t>(v);
            else if (x % 2 == 0) row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0F) | (v << 4));
            else row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | v);
        }
    }
    return im;
}

GfxContext* ViewContext(int dx, int ix, int dy, int iy, int ox, int oy, int ix0, int iy0)
{
    GfxContext* gc = GcCreate();
    if (!gc) return nullptr;
    GcSetZoom(gc, dx, dy, ix, -iy);
    GfxPoint device = {ox, oy}, image = {ix0, iy0};
    // The device point is passed to the source-origin setter and the image point to the
    // target-origin setter, each with a null first argument.
    GcSetSourceOrigin(nullptr, gc, &device);
    GcSetTargetOrigin(nullptr, gc, &image);
    return gc;
}

Canvas::Canvas(int width, int height, uint32_t fill) : w(width), h(height), px(size_t(width) * height, fill) {}

void SetTarget(Canvas* canvas) { g_target = canvas; }

// Rows are padded to 4 bytes: 5 pixels at 24 bits give (120 + 31) / 32 * 4 = 16 bytes. 24-bit
// pixels are read blue first, 4-bit pixels high nibble first and 1-bit pixels most significant bit
// first. Other depths, and indices at or beyond coloursUsed, return fixed marker values.
uint32_t DibPixel(const DisplayBitmapInfo* header, const void* bits, int x, int rowFromBottom)
{
    const DisplayBitmapHeader& hd = header->header;
    const size_t stride = ((size_t(hd.width) * hd.bitCount + 31) / 32) * 4;
    const uint8_t* row = static_cast<const uint8_t*>(bits) + stride * rowFromBottom;
    int index;
    switch (hd.bitCount) {
    case 24: return Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 8: index = row[x]; break;
    case 4: index = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4); break;
    case 1: index = (row[x / 8] >> (7 - (x & 7))) & 1; break;
    default: return 0xDEADBE;
    }
    if (static_cast<uint32_t>(index) >= hd.coloursUsed) return 0xBADBAD;
    const DisplayRgbQuad& q = header->colours[index];
    return Rgb(q.red, q.green, q.blue);
}

// Returns 0 without touching the canvas when there is no target, no bits or header, or an empty
// source. Otherwise it records the chunk, then maps each device pixel to the nearest lower source
// pixel. For example, a width of 4 over a source of 2 gives i = 0, 1 → 0 and i = 2, 3 → 1. Rows
// are flipped because the DIB is bottom-up, products are taken in 64 bits, and pixels off the
// canvas are skipped.
int CanvasBlit(const ViewChunk* c, int sw, int sh, const void* bits, const DisplayBitmapInfo* header)
{
    Canvas* canvas = g_target;
    if (!canvas || !bits || !header || sw < 1 || sh < 1) return 0;
    canvas->chunks.push_back({c->deviceX, c->deviceY, c->deviceWidth, c->deviceHeight, sw, sh,
                              header->header.bitCount});
    for (int j = 0; j < c->deviceHeight; ++j) {
        const int y = c->deviceY + j;
        if (y < 0 || y >= canvas->h) continue;
        const int fromTop = static_cast<int>(int64_t(j) * sh / c->deviceHeight);
        for (int i = 0; i < c->deviceWidth; ++i) {
            const int x = c->deviceX + i;
            if (x < 0 || x >= canvas->w) continue;
            const int sx = static_cast<int>(int64_t(i) * sw / c->deviceWidth);
            canvas->px[size_t(y) * canvas->w + x] = DibPixel(header, bits, sx, sh - 1 - fromTop);
        }
    }
    return 1;
}

// The background bands are found with the plan only when it could be made. They are painted in the
// display's colour, whose red is at index 2. With no plan it returns 1 without walking chunks, and
// the target is set only for the walk.
int DrawViewOnCanvas(Canvas& canvas, GfxDisplay* d, GfxContext* gc, GfxImage* image, const ViewRecord& view, int x,
                     int y, int w, int h)
{
    const GfxRect area = {x, y + h - 1, x + w - 1, y};
    ViewPlan plan;
    const int drawn = ViewPlanCreate(&plan, &view, x, y, w, h, image, nullptr);
    GfxRect bands[4];
    const int n = ViewBackgroundBands(&area, drawn ? &plan : nullptr, bands);
    const uint32_t bg = Rgb(d->background[2], d->background[1], d->background[0]);
    for (int i = 0; i < n; ++i)
        for (int yy = bands[i].bottom; yy <= bands[i].top; ++yy)
            for (int xx = bands[i].left; xx <= bands[i].right; ++xx)
                if (xx >= 0 && yy >= 0 && xx < canvas.w && yy < canvas.h) canvas.px[size_t(yy) * canvas.w + xx] = bg;
    if (!drawn) return 1;
    SetTarget(&canvas);
    const int result = ViewDrawChunks(d, gc, nullptr, image, &view, &plan, CanvasBlit);
    SetTarget(nullptr);
    return result;
}

}  // namespace displaytest
