/*
 * Builds the styles, contexts and strip images the fill tests share, and reads their pixels back
 * by byte or by bit. It also runs the fountain set-up span by span to collect ramp indices. The
 * pixel readers reach every row through the first tile row's data, and Pixels and IndicesOf gather
 * rows bottom first.
 */
#include "fill_test_support.h"

#include <cstring>

namespace filltest {

ColorSpec Rgb(int r, int g, int b) { return ColorMakeRGB(r, g, b); }
ColorSpec Grey(int v) { return ColorMakeGrey(v); }

FillStyle* MakeStyle(const Style& spec)
{
    std::vector<ColorSpec> stops = spec.stops;
    // With no stops the style runs from black to white; empty positions are passed as null.
    if (stops.empty()) stops = {Rgb(0, 0, 0), Rgb(255, 255, 255)};
    const ColorSpec black = Rgb(0, 0, 0);
    FillStyle* s = FillStyleCreate(spec.type, spec.steps, static_cast<uint32_t>(stops.size()), stops.data(),
                                   spec.positions.empty() ? nullptr : spec.positions.data(), &black, &black,
                                   static_cast<uint32_t>(spec.angle), spec.centreX, spec.centreY, spec.edgePad, nullptr,
                                   nullptr, 0);
    if (s) s->midpoint = spec.midpoint;
    return s;
}

GfxContext* MakeContext(const Style& spec, bool antiAlias)
{
    GfxContext* gc = GcCreate();
    if (!gc) return nullptr;
    // The context takes the new style and hands back the one it held, which is freed here.
    FillStyleFree(GcSetFillStyle(gc, MakeStyle(spec)));
    gc->antiAlias = antiAlias ? 1 : 0;
    return gc;
}

GfxImage* MakeImage(int type, int w, int h, int fill)
{
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    if (im) std::memset(im->tileRows[0]->data, fill, static_cast<size_t>(im->rowBytes) * h);
    return im;
}

GfxImage* MakePaletteImage(GfxPalette* palette, int w, int h)
{
    return ImageAllocPaletted(palette, w, h, 8, 1, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
}

uint8_t* Px(GfxImage* im, int x, int y)
{
    // For one-bit images bitsPerPixel / 8 is 0, so x is ignored; use Bit for those.
    return im->tileRows[0]->data + static_cast<size_t>(y) * im->rowBytes + static_cast<size_t>(x) * (im->bitsPerPixel / 8);
}

int Bit(GfxImage* im, int x, int y)
{
    const uint8_t* row = im->tileRows[0]->data + static_cast<size_t>(y) * im->rowBytes;
    // Bits run from the high bit down: x = 3 reads bit 4 of byte 0.
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

std::vector<uint8_t> Pixels(GfxImage* im)
{
    std::vector<uint8_t> out;
    // Only the bytes that hold pixels are kept. A 20-pixel one-bit row gives 3, so row padding
    // never reaches a hash.
    const size_t bytes = (static_cast<size_t>(im->width) * im->bitsPerPixel + 7) / 8;
    for (int y = 0; y < im->height; ++y) {
        const uint8_t* row = im->tileRows[0]->data + static_cast<size_t>(y) * im->rowBytes;
        out.insert(out.end(), row, row + bytes);
    }
    return out;
}

bool IndicesOf(GfxContext* gc, GfxImage* target, const GfxRect& fill, const GfxRect& clip, Indices* out)
{
    FountainState s;
    if (!FountainSetup(&s, gc, target, &fill, &clip)) return false;
    const bool ok = s.indexMode != 0;
    out->rampLength = s.rampLength;
    out->multiplier = s.multiplier;
    out->length = s.length;
    out->scaledRadius = s.scaledRadius;
    out->clip = clip;
    out->index.clear();
    const int w = clip.right - clip.left + 1;
    for (int y = clip.bottom; ok && y <= clip.top; ++y) {
        // Spans of at most rowPixels, as the renderer hands them over.
        for (int x = clip.left; x <= clip.right; x += s.rowPixels) {
            const int count = std::min(s.rowPixels, clip.right - x + 1);
            FountainShadeSpan(&s, x, y, count);
            out->index.insert(out->index.end(), s.indexRow, s.indexRow + count);
        }
    }
    FountainFinish(&s);
    // Fails when indexMode was 0 or when the number of collected indices differs from the clip's
    // area.
    return ok && out->index.size() == static_cast<size_t>(w) * (clip.top - clip.bottom + 1);
}

int CancelProgress(int, int, void* data)
{
    auto* c = static_cast<Canceller*>(data);
    ++c->calls;
    // With stopAt 2, calls 1, 2 and 3 answer 1, 0, 0, or 1, 0, 1 when once is set.
    return c->calls == c->stopAt || (c->calls > c->stopAt && !c->once) ? 0 : 1;
}

}  // namespace filltest
