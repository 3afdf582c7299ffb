// What the display tests share: displays of any depth through the capability reader, filled
// images, and a canvas that takes the chunks a drawing hands to the screen.
#ifndef GFX_DISPLAY_TESTS_DISPLAY_SUPPORT_H
#define GFX_DISPLAY_TESTS_DISPLAY_SUPPORT_H

#include <stdint.h>

#include <vector>

#include "gfx/display/display.h"
#include "gfx/display/displayrender.h"
#include "gfx/display/view.h"

namespace displaytest {

// The screen a test describes: depth (bits per pixel on one plane), palette device or not.
DisplayCaps ScreenCaps(int depth);
// A display for a screen of `depth` bits, made through the capability reader.
GfxDisplay* MakeDisplay(int depth);

// Images of strip storage filled with a repeatable pattern of bytes.
GfxImage* FilledImage(int type, int w, int h, uint32_t seed);
// An 8-bit or 4-bit palette image over `palette`, indices below the palette's count.
GfxImage* FilledPaletteImage(GfxPalette* palette, int bits, int w, int h, uint32_t seed);
uint8_t* At(const GfxImage* im, int x, int y);

// A context mapping device to image space at device:image = dx:ix across and dy:iy down, the
// device point (ox, oy) on the image point (ix0, iy0).
GfxContext* ViewContext(int dx, int ix, int dy, int iy, int ox = 0, int oy = 0, int ix0 = 0, int iy0 = 0);

// A screen of w x h pixels (0x00RRGGBB, top row first) that the chunk walk blits into; the
// chunks it is handed are kept in order.
struct Chunk {
    int x, y, w, h;           // device rectangle
    int sourceW, sourceH;     // bitmap part drawn
    int bitCount;
};
struct Canvas {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    std::vector<Chunk> chunks;
    Canvas(int width, int height, uint32_t fill = 0xFF00FF);
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};
// Blits into the canvas named by SetTarget: the bitmap's part stretched to the chunk by nearest
// pixels (exact when the sizes agree), colours through its table.
int CanvasBlit(const ViewChunk* chunk, int sourceWidth, int sourceHeight, const void* bits,
               const DisplayBitmapInfo* header);
void SetTarget(Canvas* canvas);
// Draws the device area (x, y, w, h) of the view onto the canvas as DisplayDrawView would, the
// background as the display's colour; returns the chunk walk's result (1 for nothing to draw).
int DrawViewOnCanvas(Canvas& canvas, GfxDisplay* d, GfxContext* gc, GfxImage* image, const ViewRecord& view, int x,
                     int y, int w, int h);

// The colour a bitmap's pixel shows: its table entry or its bytes.
uint32_t DibPixel(const DisplayBitmapInfo* header, const void* bits, int x, int rowFromBottom);
uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b);

}  // namespace displaytest

#endif
