// The display renderer: set-ups by source and screen, the converter table, the chunk routines,
// bitmap headers with their colour tables, and the display corrections.
#include "displayrender.h"

#include "clrcms.h"
#include "gfx/core/context.h"
#include "gfx/core/dither.h"
#include "gfx/core/image.h"
#include "gfx/core/merge.h"
#include "gfx/core/palette.h"
#include "gfx/core/tiles.h"
#include "qheap.h"

#include <algorithm>
#include <cstring>

namespace {

// MergeNormal with the destination's run mask and mask image ignored.
constexpr uint32_t kFetchFlags = 0xC0000;

int Min(int a, int b) { return a < b ? a : b; }

bool IsGreyType(int t) { return t == IMAGE_GREY || t == IMAGE_MASK; }
// Bits images and one-bit palette images both go to the bitmap set-up in DisplayRendererCreate.
bool IsOneBit(const GfxImage* im) { return im->type == IMAGE_BITS || (im->type == IMAGE_PALETTE && im->bitsPerPixel == 1); }
bool IsFourBitPalette(const GfxImage* im) { return im->type == IMAGE_PALETTE && im->bitsPerPixel == 4; }

uint8_t* Pixels(const GfxImage* im) { return ImagePixelAddress(im, 0, 0); }

// An image over another image's pixels: `type`, or an 8-bit palette image over `palette`.
GfxImage* Over(const GfxImage* below, int type, GfxPalette* palette)
{
    // A null address makes Over fail before any image is created.
    uint8_t* pixels = Pixels(below);
    if (!pixels) return nullptr;
    // A palette view is always made at 8 bits and one plane, whatever the image below it is.
    if (type == IMAGE_PALETTE)
        return ImageCreatePaletted(palette, below->width, below->height, 8, 1, below->xResolution,
                                   below->yResolution, pixels);
    GfxImage* im = ImageCreate(type, below->width, below->height, below->xResolution, below->yResolution, pixels);
    // Grey and mask views take `palette` with the borrowed flag set; other types get no palette
    // here.
    if (im && palette && IsGreyType(type)) {
        im->palette = palette;
        im->flags |= IMAGE_PALETTE_BORROWED;
    }
    return im;
}

// The same row bytes and byte size as the image below.
void SameRows(GfxImage* im, const GfxImage* below)
{
    // Row bytes are reset only when they differ, and byteSize is copied as well, so the view spans
    // exactly the bytes of the image below.
    if (im->rowBytes != below->rowBytes) ImageSetRowBytes(im, below->rowBytes);
    im->byteSize = below->byteSize;
}

// ---- the converter table ----------------------------------------------------

struct Choice {
    // The converter for one screen, working kind and dither column; null where the table says
    // NONE.
    DitherRowConverter fn;
    // Diffused converters carry error between rows, so DisplayRendererChooseConverter asks for the
    // error buffer to be cleared before each chunk.
    bool diffused;
};

#define DIFFUSED(f) {f, true}
#define ORDERED(f) {f, false}
#define NONE {nullptr, false}

// The working kind says what the converter reads: BGR colour, plain grey, or palette indexes,
// which include grey with a palette.
enum Working { kColour, kGrey, kPalette, kWorkingCount };
// The screens are 1-bit, 4-bit, the 8-bit uniform cube, other 8-bit palettes, and 15/16-bit. For
// example, the cube screen with grey working rows and Bayer (column 1) gives RowGreyToCubeOrdered,
// with no clearing.
enum Screen { kBits, kStd4, kCube, kOtherPalette, kRgb5, kScreenCount };
// Columns: kind 2, kind 3, kind 6, kinds 1, 4 and 5.
const Choice kConverters[kScreenCount][kWorkingCount][4] = {
    {{DIFFUSED(RowBgrToBitsDiffused), ORDERED(RowBgrToBitsOrdered), ORDERED(RowBgrToBitsOrdered), NONE},
     {DIFFUSED(RowGreyToBitsDiffused), ORDERED(RowGreyToBitsOrdered), ORDERED(RowGreyToBitsOrdered), NONE},
     {DIFFUSED(RowIndexToBitsDiffused), ORDERED(RowIndexToBitsOrdered), ORDERED(RowIndexToBitsOrdered), NONE}},
    {{DIFFUSED(RowBgrToStd4Diffused), ORDERED(RowBgrToStd4Ordered), ORDERED(RowBgrToStd4Ordered),
      ORDERED(RowBgrToStd4Nearest)},
     {DIFFUSED(RowGreyToStd4Diffused), ORDERED(RowGreyToStd4Ordered), ORDERED(RowGreyToStd4Ordered),
      ORDERED(RowGreyToStd4Nearest)},
     {DIFFUSED(RowIndexToStd4Diffused), ORDERED(RowIndexToStd4Ordered), ORDERED(RowIndexToStd4Ordered),
      ORDERED(RowIndexToStd4Nearest)}},
    {{DIFFUSED(RowBgrToCubeDiffused), ORDERED(RowBgrToCubeOrdered), ORDERED(RowBgrToStd8Ordered),
      ORDERED(RowBgrToCubeNearest)},
     {DIFFUSED(RowGreyToCubeDiffused), ORDERED(RowGreyToCubeOrdered), ORDERED(RowGreyToStd8Ordered),
      ORDERED(RowGreyToCubeNearest)},
     {DIFFUSED(RowIndexToCubeDiffused), ORDERED(RowIndexToCubeOrdered), ORDERED(RowIndexToStd8Ordered),
      ORDERED(RowIndexToCubeNearest)}},
    {{DIFFUSED(RowBgrToPaletteDiffused), DIFFUSED(RowBgrToPaletteDiffused), ORDERED(RowBgrToStd8Ordered),
      DIFFUSED(RowBgrToPaletteDiffused)},
     {DIFFUSED(RowGreyToPaletteDiffused), DIFFUSED(RowGreyToPaletteDiffused), ORDERED(RowGreyToStd8Ordered), NONE},
     {DIFFUSED(RowIndexToPaletteDiffused), DIFFUSED(RowIndexToPaletteDiffused), ORDERED(RowIndexToStd8Ordered),
      NONE}},
    {{DIFFUSED(RowBgrToRgb5Diffused), ORDERED(RowBgrToRgb5Ordered), NONE, NONE},
     {DIFFUSED(RowGreyToGrey5Diffused), ORDERED(RowGreyToGrey5Ordered), NONE, NONE},
     {NONE, NONE, NONE, NONE}},
};

#undef DIFFUSED
#undef ORDERED
#undef NONE

// Kinds outside these six map to -1, and the chooser then returns no converter.
int KindColumn(int kind)
{
    switch (kind) {
    case DITHER_KIND_DIFFUSION: return 0;
    case DITHER_KIND_BAYER: return 1;
    case DITHER_KIND_STANDARD16: return 2;
    case DITHER_KIND_NEAREST:
    case DITHER_KIND_CLUSTER4:
    case DITHER_KIND_CLUSTER8: return 3;
    default: return -1;
    }
}

// ---- chunk steps --------------------------------------------------------------

// The chunk's image rectangle of the source into `work` at (0, 0): at the image chunk size,
// or scaled to the device chunk size.
int Fetch(GfxContext* gc, DisplayRenderer* r, const ViewChunk* c, bool deviceSize)
{
    // For a 4-bit palette source, the chunk is first unpacked into r->unpacked at image chunk
    // size, and the merge then reads it from (0, 0).
    GfxImage* src = c->image;
    int sx = c->imageX, sy = c->imageY;
    const int sw = c->imageWidth, sh = c->imageHeight;
    if (r->unpacked) {
        // Rectangles are {left, top, right, bottom}, so `to` covers the whole unpacked chunk.
        const GfxRect to = {0, sh - 1, sw - 1, 0};
        const GfxRect from = {sx, sy + sh - 1, sx + sw - 1, sy};
        if (!ImageUnpackNibbles(r->unpacked, &to, src, &from)) return 0;
        src = r->unpacked;
        sx = sy = 0;
    }
    // With deviceSize, MergeImage scales the sw x sh rectangle to the device chunk: a 50 x 40
    // image chunk fills 100 x 80.
    const int w = deviceSize ? c->deviceWidth : sw, h = deviceSize ? c->deviceHeight : sh;
    return MergeImage(gc, r->work, 0, 0, w, h, nullptr, src, sx, sy, sw, sh, nullptr, kFetchFlags);
}

// Colour correction on deep screens (its result is not a reason to stop).
void Correct(DisplayRenderer* r)
{
    // RGB rows are corrected in place. CMYK and LAB are read from work and written to converted,
    // which the deep set-up makes over work's pixels. Grey and palette rows pass through
    // unchanged.
    GfxImage* w = r->work;
    switch (w->type) {
    case IMAGE_RGB: DisplayCorrectRgbRows(r->display, w->width, w->height, Pixels(w)); break;
    case IMAGE_CMYK: DisplayCorrectCmykRows(r->display, w->width, w->height, Pixels(r->converted), Pixels(w), 0); break;
    case IMAGE_LAB: DisplayCorrectLabRows(r->display, w->width, w->height, Pixels(r->converted), Pixels(w), 0); break;
    default: break;
    }
}

// Converts the chunk's device rectangle of `from` into `output` through the converter.
int Convert(DisplayRenderer* r, const ViewPlan* plan, const ViewChunk* c, const GfxImage* from)
{
    // Without a converter, the output already lies over the converted pixels, so there is nothing
    // to do.
    if (!r->converter) return 1;
    // Diffused converters start each chunk from zeroed error, so error from the previous chunk
    // does not carry over.
    if (r->clearErrors && r->errors) std::memset(r->errors, 0, static_cast<size_t>(r->errorsSize));
    GfxImage* out = r->output;
    // The size is clipped to the smallest of the chunk, the output and the source, so a narrow
    // last chunk converts only its own columns.
    const int w = Min(c->deviceWidth, Min(out->width, from->width));
    const int h = Min(c->deviceHeight, Min(out->height, from->height));
    if (w < 1 || h < 1) return 1;
    // The phases are measured from the plan's dither origin, so patterns meet across chunk edges.
    // Y comes from the chunk's last device row: deviceY 64, height 32 and origin 0 give 95.
    const int phaseX = c->deviceX - plan->ditherOriginX;
    const int phaseY = c->deviceY + c->deviceHeight - 1 - plan->ditherOriginY;
    return r->converter(nullptr, r->display->dither, r->errors, w, h, Pixels(out), out->rowBytes, out->palette, 0,
                        Pixels(from), from->rowBytes, from->palette, phaseX, phaseY);
}

int Blit(DisplayRenderer* r, const ViewChunk* c, int w, int h)
{
    // A renderer with no blit function fails every chunk.
    if (!r->blit) return 0;
    // The blitted size never exceeds the output bitmap.
    w = Min(w, r->output->width);
    h = Min(h, r->output->height);
    return r->blit(c, w, h, Pixels(r->output), r->header);
}

// ---- colour tables ----------------------------------------------------------

void PaletteColours(DisplayRgbQuad* table, int room, const GfxPalette* p)
{
    // A null palette copies nothing. Each colour's three stored bytes fill the first three quad
    // fields in order.
    const int n = p ? Min(p->count, room) : 0;
    for (int i = 0; i < n; ++i)
        table[i] = {p->entries[3 * i], p->entries[3 * i + 1], p->entries[3 * i + 2], 0};
}

void StandardSixteen(DisplayRgbQuad* table)
{
    // The order of the sixteen-colour display palette.
    GfxPalette* p = GfxPaletteCreate(PALETTE_SIXTEEN, 0);
    // The palette's own order is used when it can be made; the loop below is the fallback.
    if (p) {
        PaletteColours(table, 16, p);
        GfxPaletteFree(p);
        return;
    }
    // In the fallback, index bit 2 sets the first field, bit 1 the second and bit 0 the third, at
    // 128 below index 8 and 255 from 8 up. Index 12 gives {255, 0, 0}, and entry 8 is then
    // overwritten with light grey.
    for (int i = 0; i < 16; ++i) {
        const uint8_t level = i < 8 ? 128 : 255;
        table[i] = {static_cast<uint8_t>(i & 4 ? level : 0), static_cast<uint8_t>(i & 2 ? level : 0),
                    static_cast<uint8_t>(i & 1 ? level : 0), 0};
    }
    table[8] = {192, 192, 192, 0};
}

// Only a display whose palette is the uniform kind counts as the colour cube.
bool IsCube(const GfxDisplay* d) { return GfxPaletteGetKind(d->palette) == PALETTE_UNIFORM; }

void FillColours(const GfxDisplay* d, const GfxImage* im, DisplayRgbQuad* table, int count)
{
    // `correct` is set only on screens deeper than 8 bits, so palette screens show their colours
    // uncorrected.
    const bool deep = d->depth > 8;
    const int kind = DitherTableGetKind(d->dither);
    bool correct = false;
    if (IsGreyType(im->type)) {
        if (im->palette) {
            if (deep) {
                PaletteColours(table, count, im->palette);
                correct = true;
            } else {
                // On palette screens, the image's palette is shown when the kind is nearest or the
                // screen is not the cube; otherwise the display's palette is shown.
                PaletteColours(table, count, kind == DITHER_KIND_NEAREST || !IsCube(d) ? im->palette : d->palette);
            }
        } else {
            // A grey image without a palette gets the ramp i, i, i for up to 256 entries.
            for (int i = 0; i < 256 && i < count; ++i)
                table[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
            correct = deep;
        }
    } else if (im->type == IMAGE_BITS) {
        // Bits images are always black then white, and they are never corrected.
        table[0] = {0, 0, 0, 0};
        table[1] = {255, 255, 255, 0};
    } else if (im->type == IMAGE_PALETTE) {
        if (im->bitsPerPixel == 1) {
            PaletteColours(table, Min(count, 2), im->palette);
            correct = deep;
        } else if (im->bitsPerPixel == 4 || kind == DITHER_KIND_STANDARD16) {
            StandardSixteen(table);
        } else {
            const bool own = im->palette && (deep || kind == DITHER_KIND_NEAREST || !IsCube(d));
            PaletteColours(table, count, own ? im->palette : d->palette);
            correct = deep;
        }
    }
    if (correct) DisplayCorrectColours(d, count, table);
}

}  // namespace

extern "C" {

/* ---- temporary images --------------------------------------------------- */

GfxImage* ImageCreateChunkLike(const GfxImage* source, int w, int h)
{
    if (!source) return nullptr;
    // A palette source with a palette keeps 1-bit chunks at 1 bit and makes all others 8-bit, so a
    // 4-bit source's chunk matches what ImageUnpackNibbles writes.
    if (source->type == IMAGE_PALETTE && source->palette)
        return ImageAllocPaletted(source->palette, w, h, source->bitsPerPixel == 1 ? 1 : 8, source->planes,
                                  source->xResolution, source->yResolution, STORAGE_WANT_STRIP, nullptr, nullptr);
    GfxImage* im =
        ImageAlloc(source->type, w, h, source->xResolution, source->yResolution, STORAGE_WANT_STRIP, nullptr, nullptr);
    // Other types keep the source type and borrow its palette, if any, with the borrowed flag set.
    if (im && source->palette) {
        im->palette = source->palette;
        im->flags |= IMAGE_PALETTE_BORROWED;
    }
    return im;
}

int ImageUnpackNibbles(GfxImage* dest, const GfxRect* destRect, GfxImage* source, const GfxRect* sourceRect)
{
    // This needs an 8-bit destination and a 4-bit source; anything else returns 0 and nothing is
    // written.
    if (!dest || !destRect || !source || !sourceRect || dest->bitsPerPixel != 8 || source->bitsPerPixel != 4) return 0;
    // The source rectangle within the source, and moved by (dx, dy) within the destination
    // rectangle and the destination.
    const int64_t dx = int64_t(destRect->left) - sourceRect->left, dy = int64_t(destRect->bottom) - sourceRect->bottom;
    const int64_t left = std::max<int64_t>({sourceRect->left, 0, -dx});
    const int64_t bottom = std::max<int64_t>({sourceRect->bottom, 0, -dy});
    const int64_t right = std::min<int64_t>({sourceRect->right, source->width - 1, dest->width - 1 - dx, destRect->right - dx});
    const int64_t top = std::min<int64_t>({sourceRect->top, source->height - 1, dest->height - 1 - dy, destRect->top - dy});
    // A rectangle clipped to nothing is success with nothing written.
    if (right < left || top < bottom) return 1;
    const GfxRect s = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                       static_cast<int32_t>(bottom)};
    TileIter it;
    // The iterator is reset before the walk, so TileIterFinish releases only what this walk took.
    TileIterReset(&it);
    // The source tiles are walked read-only; `part` is each tile's bounds within s.
    for (ImageTile* t = TileIterFirst(&it, source, &s, 1); t; t = TileIterNext(&it)) {
        const GfxRect& p = it.part;
        for (int y = p.bottom; y <= p.top; ++y) {
            const int u0 = p.left - t->bounds.left;
            const uint8_t* in = TilePixelAddress(source, t, u0, y - t->bounds.bottom);
            uint8_t* out = ImagePixelAddress(dest, static_cast<int>(p.left + dx), static_cast<int>(y + dy));
            if (!in || !out) continue;
            // The high nibble first when the first pixel starts a byte.
            int nibble = (u0 * 4) % 8 == 0 ? 0 : 1;
            for (int x = p.left; x <= p.right; ++x) {
                *out++ = nibble ? (*in++ & 0x0F) : (*in >> 4);
                nibble ^= 1;
            }
        }
    }
    // The walk's result is kept before TileIterFinish releases any locks still held.
    const int ok = TileIterEnd(&it);
    TileIterFinish(&it);
    return ok;
}

/* ---- the renderer ----------------------------------------------------------- */

DitherRowConverter DisplayRendererChooseConverter(DisplayRenderer* r, int t, const GfxPalette* sourcePalette)
{
    if (!r || !r->display) return nullptr;
    // The flag is cleared first, so every null return leaves error clearing off.
    r->clearErrors = 0;
    const GfxDisplay* d = r->display;
    int working;
    if (t == IMAGE_RGB) working = kColour;
    else if (IsGreyType(t)) working = sourcePalette ? kPalette : kGrey;
    else if (t == IMAGE_PALETTE) working = kPalette;
    else return nullptr;
    int screen;
    switch (d->depth) {
    case 1: screen = kBits; break;
    case 4: screen = kStd4; break;
    case 8: screen = IsCube(d) ? kCube : kOtherPalette; break;
    case 15:
    case 16:
        screen = kRgb5;
        // On 15/16-bit screens, only true grey images get a grey converter. A grey image with a
        // palette lands on the all-NONE palette row and gets null.
        if (working == kGrey && t != IMAGE_GREY) return nullptr;  // masks take no grey converter
        break;
    // Depths such as 24 or 32 get no converter.
    default: return nullptr;
    }
    const int column = KindColumn(DitherTableGetKind(d->dither));
    if (column < 0) return nullptr;
    const Choice& c = kConverters[screen][working][column];
    // With depth 16, RGB and Bayer give RowBgrToRgb5Ordered, which needs no clearing; NEAREST
    // gives column 3, which is NONE, so null.
    r->clearErrors = c.fn && c.diffused ? 1 : 0;
    return c.fn;
}

int DisplayRendererSetupBitmap(DisplayRenderer* r, const ViewPlan* plan, GfxImage* source)
{
    r->drawChunk = DrawChunkBitmap;
    // Work is made at device chunk size because DrawChunkBitmap fetches scaled, and the output is
    // a bits view over the same pixels.
    r->work = ImageCreateChunkLike(source, plan->deviceChunkWidth, plan->deviceChunkHeight);
    if (!r->work) return 0;
    r->output = Over(r->work, IMAGE_BITS, nullptr);
    if (!r->output) return 0;
    SameRows(r->output, r->work);
    // The header is built from the bits output: 1-bit, with black and white entries.
    r->header = BitmapInfoCreate(r->display, r->output);
    return r->header != nullptr;
}

int DisplayRendererSetupPalette(DisplayRenderer* r, const ViewPlan* plan, GfxImage* source)
{
    GfxDisplay* d = r->display;
    r->drawChunk = DrawChunkPaletteScreen;
    // 4-bit palette sources need an 8-bit unpack buffer at image chunk size for Fetch.
    if (IsFourBitPalette(source)) {
        r->unpacked = ImageCreateChunkLike(source, plan->imageChunkWidth, plan->imageChunkHeight);
        if (!r->unpacked) return 0;
    }
    r->work = ImageCreateChunkLike(source, plan->deviceChunkWidth, plan->deviceChunkHeight);
    if (!r->work) return 0;
    // CMYK and LAB become an RGB view over work's pixels. That view keeps its own RGB row spacing,
    // so SameRows is skipped for it.
    const bool toRgb = source->type == IMAGE_CMYK || source->type == IMAGE_LAB;
    r->converted = Over(r->work, toRgb ? IMAGE_RGB : r->work->type, r->work->palette);
    if (!r->converted) return 0;
    if (!toRgb) SameRows(r->converted, r->work);
    // The converter is chosen from the converted type, and it is null wherever the table has NONE.
    r->converter = DisplayRendererChooseConverter(r, r->converted->type, source->palette);
    GfxImage* c = r->converted;
    if (r->converter) {
        if (d->depth == 1) {
            // A monochrome screen shows black and white.
            GfxPalette* bw = GfxPaletteCreate(PALETTE_BW, 0);
            if (!bw) return 0;
            r->output = ImageAllocPaletted(bw, c->width, c->height, 1, 1, c->xResolution, c->yResolution,
                                           STORAGE_WANT_STRIP, nullptr, nullptr);
            if (!r->output) {
                GfxPaletteFree(bw);
                return 0;
            }
            r->output->flags &= ~IMAGE_PALETTE_BORROWED;  // the output owns its table
        } else {
            // Other palette screens write indexes into the display's palette at the screen depth.
            r->output = ImageAllocPaletted(d->palette, c->width, c->height, d->depth, 1, c->xResolution,
                                           c->yResolution, STORAGE_WANT_STRIP, nullptr, nullptr);
            if (!r->output) return 0;
        }
        r->errors = ErrorBufferCreate(r->output->width);
        if (!r->errors) return 0;
        // This is the byte count Convert zeroes before each diffused chunk: a width of 256 gives
        // (768 + 12) x 2 = 1560.
        r->errorsSize = (r->output->width * 3 + 12) * 2;
    } else {
        // Without a converter, the output is a view over converted with the same rows, and it is
        // blitted as it stands.
        r->output = Over(c, c->type, c->palette);
        if (!r->output) return 0;
        SameRows(r->output, c);
    }
    r->header = BitmapInfoCreate(d, r->output);
    return r->header != nullptr;
}

int DisplayRendererSetupDeep(DisplayRenderer* r, const ViewPlan* plan, GfxImage* source)
{
    GfxDisplay* d = r->display;
    int k;
    // `k` is the type of the rows the display receives: colour sources become RGB, masks become
    // grey.
    switch (source->type) {
    case IMAGE_RGB:
    case IMAGE_CMYK:
    case IMAGE_LAB: k = IMAGE_RGB; break;
    case IMAGE_GREY:
    case IMAGE_MASK: k = IMAGE_GREY; break;
    case IMAGE_PALETTE: k = IMAGE_PALETTE; break;
    default: return 0;
    }
    if (IsFourBitPalette(source)) {
        r->unpacked = ImageCreateChunkLike(source, plan->imageChunkWidth, plan->imageChunkHeight);
        if (!r->unpacked) return 0;
    }
    // On 24- and 32-bit screens the chooser returns null, so only 15/16-bit screens may get a
    // converter here.
    r->converter = DisplayRendererChooseConverter(r, k, source->palette);
    // Only the widths decide whether the view enlarges or reduces.
    const bool enlarges = plan->imageChunkWidth < plan->deviceChunkWidth;
    const bool reduces = plan->imageChunkWidth > plan->deviceChunkWidth;
    int w = plan->imageChunkWidth, h = plan->imageChunkHeight;
    // Image chunk 100 and device chunk 200 with cpuStretch set take the stretch route. With
    // cpuStretch clear and no converter, the image chunk is left for StretchDIBits to enlarge.
    if ((enlarges && d->cpuStretch) || r->converter) {
        r->drawChunk = DrawChunkStretch;
    } else if (reduces && d->cpuShrink) {
        r->drawChunk = DrawChunkShrink;
        w = plan->deviceChunkWidth;
        h = plan->deviceChunkHeight;
    } else {
        r->drawChunk = DrawChunkGdiStretch;
    }
    // Work is at image chunk size except on the shrink route, where Fetch scales straight to
    // device size.
    r->work = ImageCreateChunkLike(source, w, h);
    if (!r->work) return 0;
    r->converted = Over(r->work, k, source->palette);
    if (!r->converted) return 0;
    // Rows are shared only when converted has work's pixel layout, either the same type or grey
    // over a mask. A CMYK or LAB work image under an RGB view keeps separate spacing.
    if (k == r->work->type || (k == IMAGE_GREY && IsGreyType(r->work->type))) SameRows(r->converted, r->work);
    // The stretch route needs its own device-size output, because DrawChunkStretch merges
    // converted into it.
    if (r->drawChunk == DrawChunkStretch) {
        if (k == IMAGE_PALETTE)
            r->output = ImageAllocPaletted(source->palette, plan->deviceChunkWidth, plan->deviceChunkHeight, 8, 1,
                                           source->xResolution, source->yResolution, STORAGE_WANT_STRIP, nullptr,
                                           nullptr);
        else
            r->output = ImageAlloc(k, plan->deviceChunkWidth, plan->deviceChunkHeight, source->xResolution,
                                   source->yResolution, STORAGE_WANT_STRIP, nullptr, nullptr);
        if (!r->output) return 0;
    } else {
        r->output = Over(r->converted, k, source->palette);
        if (!r->output) return 0;
        SameRows(r->output, r->converted);
    }
    // A grey output borrows the source palette, so the colour table in the header can show it.
    if (k == IMAGE_GREY && source->palette && !r->output->palette) {
        r->output->palette = source->palette;
        r->output->flags |= IMAGE_PALETTE_BORROWED;
    }
    if (r->converter) {
        r->errors = ErrorBufferCreate(r->output->width);
        if (!r->errors) return 0;
        r->errorsSize = (r->output->width * 3 + 12) * 2;
    }
    r->header = BitmapInfoCreate(d, r->output);
    return r->header != nullptr;
}

DisplayRenderer* DisplayRendererCreate(GfxDisplay* d, const ViewPlan* plan, GfxImage* source)
{
    if (!d || !plan || !source) return nullptr;
    // The block is zeroed, so DisplayRendererFree can release a partly built renderer whose later
    // fields are still null.
    auto* r = static_cast<DisplayRenderer*>(QHeapAlloc(sizeof(DisplayRenderer), QHEAP_ZERO));
    if (!r) return nullptr;
    r->display = d;
    int ok;
    // One-bit sources take the bitmap set-up on every screen. Other sources take the palette
    // set-up on 1-, 4- and 8-bit screens and the deep set-up otherwise.
    if (IsOneBit(source)) ok = DisplayRendererSetupBitmap(r, plan, source);
    else if (d->depth == 1 || d->depth == 4 || d->depth == 8) ok = DisplayRendererSetupPalette(r, plan, source);
    else ok = DisplayRendererSetupDeep(r, plan, source);
    if (!ok) {
        DisplayRendererFree(r);
        return nullptr;
    }
    return r;
}

void DisplayRendererFree(DisplayRenderer* r)
{
    if (!r) return;
    QHeapFree(r->header);
    QHeapFree(r->errors);
    ImageFree(r->unpacked);
    ImageFree(r->converted);
    ImageFree(r->work);
    ImageFree(r->output);
    QHeapFree(r);
}

/* ---- chunk routines ------------------------------------------------------------ */

int DrawChunkGdiStretch(GfxContext* gc, DisplayRenderer* r, const ViewPlan*, const ViewChunk* c)
{
    // The unscaled image chunk is blitted, and StretchDIBits enlarges or reduces it to the device
    // rectangle.
    if (!Fetch(gc, r, c, false)) return 0;
    Correct(r);
    return Blit(r, c, c->imageWidth, c->imageHeight);
}

int DrawChunkShrink(GfxContext* gc, DisplayRenderer* r, const ViewPlan*, const ViewChunk* c)
{
    if (!Fetch(gc, r, c, true)) return 0;
    Correct(r);
    return Blit(r, c, c->deviceWidth, c->deviceHeight);
}

int DrawChunkStretch(GfxContext* gc, DisplayRenderer* r, const ViewPlan* plan, const ViewChunk* c)
{
    // The chunk is fetched at image size, corrected, scaled into output at device size, and then
    // converted in place in output.
    if (!Fetch(gc, r, c, false)) return 0;
    Correct(r);
    if (!MergeImage(gc, r->output, 0, 0, c->deviceWidth, c->deviceHeight, nullptr, r->converted, 0, 0,
                    c->imageWidth, c->imageHeight, nullptr, kFetchFlags))
        return 0;
    if (!Convert(r, plan, c, r->output)) return 0;
    return Blit(r, c, c->deviceWidth, c->deviceHeight);
}

int DrawChunkPaletteScreen(GfxContext* gc, DisplayRenderer* r, const ViewPlan* plan, const ViewChunk* c)
{
    // CMYK and LAB are turned into RGB with plain = 1, which skips monitor correction, before the
    // converter reads converted.
    if (!Fetch(gc, r, c, true)) return 0;
    GfxImage* w = r->work;
    if (w->type == IMAGE_CMYK)
        DisplayCorrectCmykRows(r->display, w->width, w->height, Pixels(r->converted), Pixels(w), 1);
    else if (w->type == IMAGE_LAB)
        DisplayCorrectLabRows(r->display, w->width, w->height, Pixels(r->converted), Pixels(w), 1);
    if (!Convert(r, plan, c, r->converted)) return 0;
    return Blit(r, c, c->deviceWidth, c->deviceHeight);
}

int DrawChunkBitmap(GfxContext* gc, DisplayRenderer* r, const ViewPlan*, const ViewChunk* c)
{
    // A one-bit palette image and its work image merge as plain bits.
    GfxImage* src = c->image;
    const int srcType = src->type, workType = r->work->type;
    // Both types are restored even when the fetch fails, because the source image belongs to the
    // caller.
    src->type = IMAGE_BITS;
    r->work->type = IMAGE_BITS;
    const int fetched = Fetch(gc, r, c, true);
    src->type = srcType;
    r->work->type = workType;
    if (!fetched) return 0;
    return Blit(r, c, c->deviceWidth, c->deviceHeight);
}

/* ---- bitmap header ---------------------------------------------------------------- */

DisplayBitmapInfo* BitmapInfoCreate(const GfxDisplay* d, const GfxImage* image)
{
    if (!d || !image) return nullptr;
    int bits, count;
    switch (image->type) {
    case IMAGE_RGB: bits = 24; count = 0; break;
    case IMAGE_GREY:
    case IMAGE_MASK: bits = 8; count = 256; break;
    case IMAGE_BITS: bits = 1; count = 2; break;
    case IMAGE_PALETTE:
        // A palette image of any depth other than 1 or 4 is declared as 8-bit.
        bits = image->bitsPerPixel == 1 ? 1 : image->bitsPerPixel == 4 ? 4 : 8;
        count = image->palette ? image->palette->count : 0;
        break;
    default: return nullptr;
    }
    // Room for the sixteen standard colours whatever the count says.
    const int room = count > 16 ? count : 16;
    const size_t bytes = sizeof(DisplayBitmapHeader) + sizeof(DisplayRgbQuad) * static_cast<size_t>(room);
    auto* info = static_cast<DisplayBitmapInfo*>(QHeapAlloc(bytes, QHEAP_ZERO));
    if (!info) return nullptr;
    DisplayBitmapHeader& h = info->header;
    h.size = sizeof(DisplayBitmapHeader);
    h.width = image->width;
    h.height = image->height;
    h.planes = 1;
    h.bitCount = static_cast<uint16_t>(bits);
    h.compression = 0;
    h.sizeImage = static_cast<uint32_t>(image->byteSize);
    // RGB images have a count of 0, so the header carries no colour table.
    h.coloursUsed = h.coloursImportant = static_cast<uint32_t>(count);
    if (count) FillColours(d, image, info->colours, count);
    return info;
}

/* ---- display corrections ------------------------------------------------------------ */

int DisplayCorrectRgbRows(const GfxDisplay* d, int width, int height, uint8_t* rows)
{
    // Without colour-management settings, rows pass unchanged and the call reports success.
    if (!d || !d->cms) return 1;
    if (!d->cms->printerSim) return CmsRgbToMonitor(d->cms, rows, rows, width, height);
    return CmsPrinterIsCmyk() ? CmsRgbToMonitorCmykPrinter(d->cms, rows, rows, width, height)
                              : CmsRgbToMonitorRgbPrinter(d->cms, rows, rows, width, height);
}

int DisplayCorrectCmykRows(const GfxDisplay* d, int width, int height, uint8_t* dst, const uint8_t* src, int plain)
{
    // Without settings the plain conversion: CMYK bytes are never shown as colour bytes.
    if (!d || !d->cms) return CmsCmykToRgb(nullptr, dst, src, width, height);
    return plain ? CmsCmykToRgb(d->cms, dst, src, width, height) : CmsCmykToMonitor(d->cms, dst, src, width, height);
}

int DisplayCorrectLabRows(const GfxDisplay* d, int width, int height, uint8_t* dst, const uint8_t* src, int plain)
{
    if (!d || !d->cms) return CmsLabToRgb(nullptr, dst, src, width, height);
    if (plain) return CmsLabToRgb(d->cms, dst, src, width, height);
    if (!d->cms->printerSim) return CmsLabToMonitor(d->cms, dst, src, width, height);
    return CmsPrinterIsCmyk() ? CmsLabToMonitorCmykPrinter(d->cms, dst, src, width, height)
                              : CmsLabToMonitorRgbPrinter(d->cms, dst, src, width, height);
}

int DisplayCorrectColours(const GfxDisplay* d, int count, DisplayRgbQuad* table)
{
    if (!d || !table || count < 1) return 0;
    if (!d->cms) return 1;   // nothing to correct by
    // The row is rounded up to 4 bytes: a count of 5 needs 15 bytes and gets 16.
    const size_t bytes = (3 * static_cast<size_t>(count) + 3) & ~static_cast<size_t>(3);
    auto* row = static_cast<uint8_t*>(QHeapAlloc(bytes, 0));
    if (!row) return 0;
    for (int i = 0; i < count; ++i) {
        row[3 * i] = table[i].blue;
        row[3 * i + 1] = table[i].green;
        row[3 * i + 2] = table[i].red;
    }
    // The result of the correction is not checked; the table takes whatever the row holds
    // afterwards.
    DisplayCorrectRgbRows(d, count, 1, row);
    for (int i = 0; i < count; ++i) {
        table[i].blue = row[3 * i];
        table[i].green = row[3 * i + 1];
        table[i].red = row[3 * i + 2];
    }
    QHeapFree(row);
    return 1;
}

}  // extern "C"
