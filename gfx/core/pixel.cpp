// Pixel access and the pixel plotter.
#include "pixel.h"

#include "context.h"
#include "geometry.h"
#include "palette.h"
#include "qheap.h"
#include "runmask.h"
#include "tiles.h"

#include <cstring>

namespace {

// Work bytes for one pixel in any intermediate layout (four-byte pixels and
// the colour that grey-to-CMYK stages behind them fit).
constexpr int kPixelWork = 16;

bool Inside(const GfxImage* im, int x, int y)
{
    // A null image counts as outside, so every caller rejects it here.
    return im && x >= 0 && y >= 0 && x < im->width && y < im->height;
}

bool InRect(const GfxRect& r, int x, int y)
{
    // Bounds are inclusive, with bottom the smaller y.
    return x >= r.left && x <= r.right && y >= r.bottom && y <= r.top;
}

void SetColour(ColorSpec* out, int model, int c0, int c1, int c2, int c3)
{
    // The record is zeroed first, so bytes not set here are always 0; components are truncated to
    // bytes.
    std::memset(out, 0, sizeof *out);
    out->model = static_cast<int16_t>(model);
    out->source = 5;
    out->index = 0;
    out->c[0] = static_cast<uint8_t>(c0);
    out->c[1] = static_cast<uint8_t>(c1);
    out->c[2] = static_cast<uint8_t>(c2);
    out->c[3] = static_cast<uint8_t>(c3);
}

// Locks the tile of (x, y) keeping solid tiles solid, hands the pixel's
// address (null for a solid tile) and its bit offset to f, unlocks.
template <class F> bool ReadPixel(GfxImage* im, int x, int y, F f)
{
    if (!Inside(im, x, y)) return false;
    ImageTile* t = TileAt(im, x, y);
    if (!t || !TileLockReadKeepSolid(t)) return false;
    const ColorSpec* solid = TileSolidColor(t);
    // Bit offset of the pixel within its tile row: a 1-bit pixel at column 13 of a tile starting
    // at 0 is byte 1, bit 5.
    int64_t b = static_cast<int64_t>(x - t->bounds.left) * im->bitsPerPixel;
    const uint8_t* p =
        solid ? nullptr : t->data + static_cast<intptr_t>(y - t->bounds.bottom) * t->rowBytes + b / 8;
    f(p, static_cast<int>(b % 8), solid);
    // The result is the unlock's; when the pixel is outside or the lock fails, f is never called
    // and the caller's defaults stand.
    return TileUnlock(t) != 0;
}

// Reads the mask byte under image pixel (x, y); -1 when the mask does not
// hold it (the pixel is then not written), else the byte.  `held` keeps the
// mask tile locked between calls when given.
int MaskByte(GfxImage* image, int x, int y, ImageTile** held)
{
    GfxImage* mask = image->maskImage;
    // Mask coordinates are relative to the corner of maskRect.
    int mx = x - image->maskRect.left, my = y - image->maskRect.bottom;
    ImageTile* t = TileAt(mask, mx, my);
    // The tile must actually reach the point, otherwise the pixel counts as unheld.
    if (!t || my > t->bounds.top || mx > t->bounds.right) return -1;
    // A held tile is reused while it covers the point; changing tiles unlocks the old one before
    // locking the new one with TileLockWrite.
    if (!held || *held != t) {
        if (held && *held) TileUnlock(*held);
        if (held) *held = nullptr;
        if (!TileLockWrite(t)) return -1;
        if (held) *held = t;
    }
    const uint8_t* p = t->data + static_cast<intptr_t>(my - t->bounds.bottom) * t->rowBytes + (mx - t->bounds.left);
    int v = *p;
    if (!held) TileUnlock(t);
    return v;
}

}  // namespace

extern "C" {

int GetPixelBit(GfxImage* image, int x, int y)
{
    int v = 0;
    // The value is the pixel's bit in place (0x80 >> bit), not 1, so callers test it for non-zero;
    // a solid tile counts as set when c[0] or c[1] is non-zero.
    if (!image || image->bitsPerPixel != 1) return 0;
    ReadPixel(image, x, y, [&](const uint8_t* p, int bit, const ColorSpec* solid) {
        if (solid)
            v = (solid->c[0] | solid->c[1]) ? (0x80 >> bit) : 0;
        else
            v = *p & (0x80 >> bit);
    });
    return v;
}

int GetPixelByte(GfxImage* image, int x, int y)
{
    int v = 0;
    if (!image || image->bitsPerPixel != 8) return 0;
    // Only 8-bit images are read; a solid tile gives its first component.
    ReadPixel(image, x, y, [&](const uint8_t* p, int, const ColorSpec* solid) { v = solid ? solid->c[0] : *p; });
    return v;
}

static int ReadBytes(ColorSpec* out, GfxImage* image, int x, int y, int model, int n)
{
    if (!out || !image) return 0;
    // A solid tile's whole colour record is copied as it is; otherwise bytes past n are left 0 and
    // the model number passed by the caller is stored.
    return ReadPixel(image, x, y, [&](const uint8_t* p, int, const ColorSpec* solid) {
        if (solid) {
            *out = *solid;
            return;
        }
        SetColour(out, model, p[0], n > 1 ? p[1] : 0, n > 2 ? p[2] : 0, n > 3 ? p[3] : 0);
    });
}

int GetPixel24(ColorSpec* out, GfxImage* image, int x, int y)
{
    return ReadBytes(out, image, x, y, 5, 3);
}

int GetPixelLab(ColorSpec* out, GfxImage* image, int x, int y)
{
    return ReadBytes(out, image, x, y, 18, 3);
}

int GetPixelCmyk(ColorSpec* out, GfxImage* image, int x, int y)
{
    return ReadBytes(out, image, x, y, 3, 4);
}

int GetPixelColor(ColorSpec* out, GfxImage* image, int x, int y)
{
    if (!out) return 0;
    // A point outside the image yields a zeroed colour and 0.
    if (!Inside(image, x, y)) {
        SetColour(out, 5, 0, 0, 0, 0);
        return 0;
    }
    switch (image->type) {
    case IMAGE_RGB: return GetPixel24(out, image, x, y);
    case IMAGE_LAB: return GetPixelLab(out, image, x, y);
    case IMAGE_CMYK: return GetPixelCmyk(out, image, x, y);
    case IMAGE_GREY:
    // One-channel images expand to three equal bytes, with a 1-bit pixel becoming 0 or 255; these
    // return 1 even when the read itself failed.
    case IMAGE_MASK: {
        int v = GetPixelByte(image, x, y);
        SetColour(out, 5, v, v, v, 0);
        return 1;
    }
    case IMAGE_BITS: {
        int v = GetPixelBit(image, x, y) ? 255 : 0;
        SetColour(out, 5, v, v, v, 0);
        return 1;
    }
    case IMAGE_PALETTE: {
        if (image->bitsPerPixel != 1 && image->bitsPerPixel != 8) return 0;
        // Palette images are read by index at 1 or 8 bits only; other depths give 0.
        int index = image->bitsPerPixel == 1 ? (GetPixelBit(image, x, y) ? 1 : 0) : GetPixelByte(image, x, y);
        const GfxPalette* pal = image->palette;
        // A missing palette or an index past its entries gives black but still reports success.
        if (!pal || index >= pal->count) {
            SetColour(out, 5, 0, 0, 0, 0);
            return 1;
        }
        const uint8_t* e = pal->entries + 3 * index;
        SetColour(out, 5, e[0], e[1], e[2], 0);
        return 1;
    }
    default: return 0;
    }
}

int GetPixelAtCurrent(ColorSpec* out, const GfxContext* gc, GfxImage* image)
{
    if (!out) return 0;
    if (!gc) {
        out->model = 0;
        return 0;
    }
    // Reads at the context's current point as stored, with no further mapping.
    return GetPixelColor(out, image, gc->current.x, gc->current.y);
}

int GetPixelAtPoint(ColorSpec* out, GfxContext* gc, GfxImage* image, int x, int y)
{
    if (!out) return 0;
    out->model = 0;
    GfxPoint p = {x, y};
    // This moves the context's current point to (x, y), and the pixel is read at whatever GcMoveTo
    // stored there.
    if (!GcMoveTo(gc, &p)) return 0;
    return GetPixelColor(out, image, gc->current.x, gc->current.y);
}

int PutPixel(GfxImage* image, int x, int y, const ColorSpec* colour, int coverage, uint32_t mergeFlags)
{
    if (!Inside(image, x, y) || !colour) return 0;
    if (coverage < 0) coverage = 0;
    if (coverage > 255) coverage = 255;
    // Inside the run mask rectangle, a pixel whose state is not 1 is skipped and the call reports
    // success; pixels outside that rectangle are written.
    if (!(mergeFlags & MERGE_IGNORE_DST_RUNMASK) && image->runMask && InRect(image->runMaskRect, x, y) &&
        RunMaskStateAt(image->runMask->rows, x - image->runMaskRect.left, y - image->runMaskRect.bottom) != 1)
        return 1;
    ImageTile* maskTile = nullptr;
    int maskByte = 255;
    if (!(mergeFlags & MERGE_IGNORE_DST_MASK) && image->maskImage && InRect(image->maskRect, x, y)) {
        maskByte = MaskByte(image, x, y, &maskTile);
        // A mask byte of 0 writes nothing and returns 1, while a mask read failure returns 0.
        if (maskByte < 0) return 0;
    }
    int result = 1;
    if (maskByte != 0) {
        uint8_t weightByte = static_cast<uint8_t>(maskByte);
        // The converting set-up works on the one pixel in a small buffer.
        uint8_t work[kPixelWork];
        FillOpState s;
        std::memset(&s, 0, sizeof s);
        // Weighted set-up is asked for only when the mask byte or the coverage is partial.
        s.weighted = (maskByte != 255 || coverage != 255) ? 1 : 0;
        int unchanged = 0;
        // unchanged means the set-up found the merge leaves the pixel as it is, so nothing is
        // drawn and the result stays 1.
        if (!FillOpSetup(&s, image, colour, mergeFlags, &unchanged)) {
            result = 0;
        } else if (!unchanged) {
            const FillKernel* row = s.kernelRow;
            // Coverage below 255 selects the constant-weight kernels; the row kernels also take
            // the per-pixel mask byte.
            bool constant = coverage != 255;
            s.kernelPlain = row[constant ? WeightConstant : WeightNone];
            s.kernelOneRow = row[constant ? WeightConstantRow : WeightRow];
            s.kernelTwoRows = row[constant ? WeightConstantTwoRows : WeightTwoRows];
            s.rowBuffer = work;
            s.rowBufferSize = kPixelWork;
            // The row weight points at the mask byte only when it is partial; the coverage rides
            // along as the constant weight.
            WeightRecord w = {maskByte != 255 ? &weightByte : nullptr, nullptr, static_cast<uint8_t>(coverage)};
            ImageTile* t = TileAt(image, x, y);
            // A partial mask byte needs the row kernel, so its absence fails the call just like a
            // missing tile or lock.
            if (!s.kernelPlain || (w.rowA && !s.kernelOneRow) || !t || !TileLockWrite(t)) {
                result = 0;
            } else {
                s.tile = t;
                // The span covers just this pixel.
                s.part = GfxRect{x, y, x, y};
                FillOpBegin(&s, &s.part);
                result = FillOpSpan(&s, x, y, 1, &w) ? 1 : 0;
                if (!TileUnlock(t)) result = 0;
            }
        }
    }
    // The mask tile held by MaskByte is released only after the write.
    if (maskTile) TileUnlock(maskTile);
    return result;
}

PixelPlotter* PixelPlotterCreate(GfxImage* image, const ColorSpec* colour, uint32_t mergeFlags)
{
    if (!image || !colour) return nullptr;
    auto* p = static_cast<PixelPlotter*>(QHeapAlloc(sizeof(PixelPlotter), QHEAP_ZERO));
    if (!p) return nullptr;
    p->image = image;
    // Both honour flags are fixed at creation, from the merge flags and the image's masks at that
    // time.
    p->honourRunMask = !(mergeFlags & MERGE_IGNORE_DST_RUNMASK) && image->runMask ? 1 : 0;
    p->honourMaskImage = !(mergeFlags & MERGE_IGNORE_DST_MASK) && image->maskImage ? 1 : 0;
    // The fill state is temporary: the plotter copies what it needs, and the state is freed below
    // on every path.
    auto* s = static_cast<FillOpState*>(QHeapAlloc(sizeof(FillOpState), QHEAP_ZERO));
    int unchanged = 0;
    // Plots weigh by coverage and mask bytes: the set-up asks for every
    // weighting, and a layout whose kernels lack one plots through the
    // intermediate layout.
    if (s) s->weighted = 1;
    bool ok = s && FillOpSetup(s, image, colour, mergeFlags, &unchanged);
    if (ok) {
        p->op = s->op;
        p->bytesPerPixel = s->bytesPerPixel;
        p->converting = s->converting;
        p->workType = s->workType;
        // The default colour is worked out once: an index for palette images, otherwise the
        // image's own colour model.
        if (image->type == IMAGE_PALETTE)
            ColorToPaletteIndex(&p->color, image->palette, colour);
        else
            ColorForImageType(&p->color, image, colour);
        if (s->converting) {
            p->unpack = s->unpack;
            p->pack = s->pack;
            p->unpackState = s->unpackState;
            p->packState = s->packState;
        }
        const FillKernel* row = s->kernelRow;
        p->kernelPlain = row[WeightNone];
        p->kernelConstant = row[WeightConstant];
        // Row kernels are needed only when a mask image will be read.
        if (p->honourMaskImage) {
            p->kernelOneRow = row[WeightRow];
            p->kernelConstantRow = row[WeightConstantRow];
        }
        // Creation fails if any kernel a later plot could choose, or a converting layout's unpack
        // or pack, is missing.
        ok = p->kernelPlain && p->kernelConstant && (!p->honourMaskImage || (p->kernelOneRow && p->kernelConstantRow)) &&
             (!p->converting || (p->unpack && p->pack));
    }
    QHeapFree(s);
    if (!ok) {
        QHeapFree(p);
        return nullptr;
    }
    return p;
}

int PixelPlot(PixelPlotter* p, int x, int y, const ColorSpec* colour, int coverage)
{
    if (!p || !p->image) return 0;
    GfxImage* im = p->image;
    // Zero coverage or a point outside the image returns success without writing.
    if (coverage <= 0 || !Inside(im, x, y)) return 1;
    if (coverage > 255) coverage = 255;
    ImageTile* t = p->imageTile;
    // The destination tile stays locked across plots while points stay in it; leaving it unlocks
    // it, and a failed lock drops the pixel but still reports success.
    if (!t || x < t->bounds.left || x > t->bounds.right || y < t->bounds.bottom || y > t->bounds.top) {
        if (t) TileUnlock(t);
        p->imageTile = nullptr;
        t = TileAt(im, x, y);
        if (!t || !TileLockWrite(t)) return 1;
        p->imageTile = t;
    }
    FillKernelOp op = p->op;
    // A colour given per call overrides the set-up colour in a local copy, so the plotter's stored
    // op is never changed.
    if (colour) FillKernelColour(&op.colour, im, p->converting, p->workType, colour);
    // Unlike PutPixel, points outside the run mask rectangle are not plotted either.
    if (p->honourRunMask &&
        (!InRect(im->runMaskRect, x, y) ||
         RunMaskStateAt(im->runMask->rows, x - im->runMaskRect.left, y - im->runMaskRect.bottom) != 1))
        return 1;
    uint8_t weightByte = 255;
    bool row = false;
    if (p->honourMaskImage) {
        // Points outside the mask rectangle, or under a mask byte of 0, are skipped.
        if (!InRect(im->maskRect, x, y)) return 1;
        int v = MaskByte(im, x, y, &p->maskTile);
        if (v <= 0) return 1;
        weightByte = static_cast<uint8_t>(v);
        row = v != 255;
    }
    int64_t b = static_cast<int64_t>(x - t->bounds.left) * im->bitsPerPixel;
    const int bit = static_cast<int>(b % 8);
    uint8_t* target = t->data + static_cast<intptr_t>(y - t->bounds.bottom) * t->rowBytes + b / 8;
    WeightRecord w = {row ? &weightByte : nullptr, nullptr, static_cast<uint8_t>(coverage)};
    // Four kernels cover the cases: a partial mask byte picks a row kernel, and coverage below 255
    // picks its constant-weight form.
    FillKernel k = row ? (coverage != 255 ? p->kernelConstantRow : p->kernelOneRow)
                       : (coverage != 255 ? p->kernelConstant : p->kernelPlain);
    if (!p->converting) {
        // Without conversion the kernel merges straight into the tile at the pixel's bit offset.
        op.bitOffset = bit;
        k(&op, 1, target, &w);
        return 1;
    }
    // Unpack the pixel into the working layout, merge it there, pack it back.
    uint8_t work[kPixelWork];
    // Local copies of the format states are used so that the bit offsets set here never change the
    // plotter's stored ones.
    FormatRowState unpack = p->unpackState, pack = p->packState;
    unpack.srcBitOffset = bit;
    p->unpack(&unpack, 1, work, target);
    op.bitOffset = 0;
    k(&op, 1, work, &w);
    pack.srcBitOffset = 0;
    pack.dstBitOffset = bit;
    p->pack(&pack, 1, target, work);
    return 1;
}

void PixelPlotterFree(PixelPlotter* p)
{
    if (!p) return;
    // Releases the tiles held between plots; the image itself is not freed.
    if (p->imageTile) TileUnlock(p->imageTile);
    if (p->maskTile) TileUnlock(p->maskTile);
    QHeapFree(p);
}

}  // extern "C"
