// Image records: creation, aliasing, duplication, release, pixel storage and
// whole-image fills.
#include "image.h"

#include "gfxglobals.h"
#include "gfx/kernels/kernels.h"
#include "palette.h"
#include "qheap.h"
#include "runmask.h"
#include "strip.h"
#include "merge.h"
#include "tiles.h"
#include "tilecache.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// ---- mode-0 row fills ----------------------------------------------------
// Whole-image fills of the three- and four-byte types go through the kernels'
// plain row fills with a record holding only the colour.

void FillPixels(uint8_t* row, size_t count, const ColorSpec& colour, bool four)
{
    // The record is zeroed so that only the colour is set; count is in pixels, not bytes.
    FillOpRecord op;
    std::memset(&op, 0, sizeof op);
    op.colour = colour;
    four ? FillRow32(&op, static_cast<uint32_t>(count), row, nullptr)
         : FillRow24(&op, static_cast<uint32_t>(count), row, nullptr);
}

// ---- helpers --------------------------------------------------------------

bool IsStripKind(int kind)
{
    // Each of these kinds keeps its pixels in one tile whose pointer is tileRows[0].
    return kind == STORAGE_STRIP || kind == STORAGE_CALLER || kind == STORAGE_ALIAS_STRIP;
}

ImageTile* StripTile(const GfxImage* image)
{
    if (!image || !IsStripKind(image->storageKind) || !image->tileRows) return nullptr;
    return image->tileRows[0];
}

GfxRect BoundsOf(int width, int height)
{
    // Inclusive bounds with y upwards: a 4 x 3 image gives {0, 2, 3, 0}.
    GfxRect r = {0, height - 1, width - 1, 0};
    return r;
}

// A new header: sizes checked in 64 bits; null when the image's byte size
// cannot be held (or allocated) in this process.
GfxImage* NewHeader(int type, int width, int height, int bits, int planes, int xRes, int yRes)
{
    // Each product is checked against INT32_MAX before it is formed, so rowBytes, byteSize and
    // their int32 fields cannot overflow; e.g. width 101 at 24 bits gives 303 pixel bytes, rounded
    // to 304 row bytes.
    if (width < 0 || height < 0 || planes < 0 || bits < 0) return nullptr;
    int64_t rowBytes = ImageRowBytesFor(width, bits);
    if (rowBytes < 0 || rowBytes > INT32_MAX) return nullptr;
    int64_t byteSize = rowBytes;
    if (height && byteSize > INT32_MAX / height) return nullptr;
    byteSize *= height;
    if (planes && byteSize > INT32_MAX / planes) return nullptr;
    byteSize *= planes;
    if (static_cast<uint64_t>(byteSize) > static_cast<uint64_t>(SIZE_MAX / 2)) return nullptr;
    auto* im = static_cast<GfxImage*>(QHeapAlloc(sizeof(GfxImage), QHEAP_ZERO));
    if (!im) return nullptr;
    im->type = type;
    im->width = width;
    im->height = height;
    im->planes = planes;
    im->bitsPerPixel = bits;
    im->rowBytes = static_cast<int32_t>(rowBytes);
    im->byteSize = static_cast<int32_t>(byteSize);
    im->xResolution = xRes;
    im->yResolution = yRes;
    im->bounds = BoundsOf(width, height);
    im->maskRect = im->bounds;
    im->runMaskRect = im->bounds;
    // A header starts with no tileRows, i.e. no pixel storage, until storage is allocated or
    // attached.
    im->storageKind = STORAGE_CALLER;
    return im;
}

// One tile and its one-entry row-pointer array over `data`.
bool MakeStripGrid(GfxImage* im, uint8_t* data, int kind)
{
    // One pointer and one tile, both zeroed; on partial failure whichever was allocated is freed
    // and the image is left unchanged.
    auto** rows = static_cast<ImageTile**>(QHeapAlloc(sizeof(ImageTile*), QHEAP_ZERO));
    auto* tile = static_cast<ImageTile*>(QHeapAlloc(sizeof(ImageTile), QHEAP_ZERO));
    if (!rows || !tile) {
        QHeapFree(rows);
        QHeapFree(tile);
        return false;
    }
    tile->data = data;
    tile->bounds = im->bounds;
    tile->rowBytes = im->rowBytes;
    tile->type = im->type;
    rows[0] = tile;
    im->tileRows = rows;
    im->tilesAcross = im->tilesDown = 1;
    // The single tile spans the whole image.
    im->tileWidth = im->width;
    im->tileHeight = im->height;
    im->storageKind = kind;
    return true;
}

// Strip storage; `cleared` false when the caller writes every byte at once.
bool AllocStrip(GfxImage* im, bool cleared)
{
    size_t bytes = static_cast<size_t>(static_cast<uint32_t>(im->byteSize));
    void* strip = cleared ? StripAlloc(bytes) : StripAllocUncleared(bytes);
    if (!strip) return false;
    if (!MakeStripGrid(im, static_cast<uint8_t*>(strip), STORAGE_STRIP)) {
        StripFree(strip);
        return false;
    }
    // Strip memory shrinks the tile cache's budget while it lives.
    if (tileCache) {
        tileCache->AddStripBytes(static_cast<uint32_t>(im->byteSize));
        im->flags |= IMAGE_STRIP_COUNTED;
    }
    return true;
}

// ---- tiled storage ----------------------------------------------------------

struct TileShape {
    int width, height, rowBytes;
};

// About 64 KB a tile, by pixel type.
TileShape TileShapeOf(int type)
{
    // Each shape holds close to 64 KB: 144 x 151 x 3 = 65,232, 256 x 256 = 65,536, 96 x 682 =
    // 65,472 and 512 x 128 = 65,536 bytes.
    switch (type) {
    case IMAGE_RGB:
    case IMAGE_LAB: return {144, 151, 432};
    case IMAGE_GREY:
    case IMAGE_MASK:
    case IMAGE_PALETTE: return {256, 256, 256};
    case IMAGE_BITS: return {768, 682, 96};
    default: return {128, 128, 512};
    }
}

// Releases every record of a grid (under the cache's guard) and frees its
// arrays; rows not yet made are null.
void FreeTileGrid(GfxImage* im)
{
    // Without a grid there is nothing to release.
    if (!im->tileRows) return;
    if (tileCache) tileCache->EnterGuard();
    for (int r = 0; r < im->tilesDown; ++r) {
        ImageTile* row = im->tileRows[r];
        // A row is null when MakeTileArrays stopped before allocating it.
        if (!row) continue;
        for (int c = 0; c < im->tilesAcross; ++c)
            if (row[c].cacheRecord && tileCache)
                tileCache->ReleaseRecord(static_cast<TileRecord*>(row[c].cacheRecord), 0);
        QHeapFree(row);
    }
    if (tileCache) tileCache->LeaveGuard();
    QHeapFree(im->tileRows);
    im->tileRows = nullptr;
}

// A grid of tile arrays with every tile's bounds, row bytes and type, but no
// records yet.
bool MakeTileArrays(GfxImage* im)
{
    const TileShape shape = TileShapeOf(im->type);
    // Ceiling division: a 300-pixel-wide RGB image needs 3 tiles across, the last covering columns
    // 288 .. 299.
    const int across = (im->width + shape.width - 1) / shape.width;
    const int down = (im->height + shape.height - 1) / shape.height;
    auto** rows = static_cast<ImageTile**>(QHeapAlloc(sizeof(ImageTile*) * static_cast<size_t>(down), QHEAP_ZERO));
    if (!rows) return false;
    // The grid is hung on the image before the rows are allocated, so a failure part-way still
    // leaves FreeTileGrid able to find and free what was made.
    im->tileRows = rows;
    im->tilesAcross = across;
    im->tilesDown = down;
    im->tileWidth = shape.width;
    im->tileHeight = shape.height;
    im->storageKind = STORAGE_TILED;
    for (int r = 0; r < down; ++r) {
        rows[r] = static_cast<ImageTile*>(QHeapAlloc(sizeof(ImageTile) * static_cast<size_t>(across), QHEAP_ZERO));
        // Rows after the failed one stay null from the zeroed allocation.
        if (!rows[r]) return false;
        for (int c = 0; c < across; ++c) {
            ImageTile& t = rows[r][c];
            t.bounds.left = c * shape.width;
            t.bounds.bottom = r * shape.height;
            // Edge tiles are clipped to the image; their rowBytes stays the full shape's.
            t.bounds.right = std::min(im->width, (c + 1) * shape.width) - 1;
            t.bounds.top = std::min(im->height, (r + 1) * shape.height) - 1;
            t.rowBytes = shape.rowBytes;
            t.type = im->type;
        }
    }
    return true;
}

// Palette images of 1 and 4 bits cannot be kept as solid records: a record
// expands to one byte per pixel.
bool SolidTilesFit(const GfxImage* im)
{
    return im->type != IMAGE_PALETTE || im->bitsPerPixel == 8;
}

// Tiled storage: each tile's record made by the cache from the generator,
// from the colour, or empty.  Anything made is released on failure.
bool AllocTiles(GfxImage* im, const ColorSpec* colour, TileGenerator gen)
{
    // A failure in MakeTileArrays still reaches the clean-up below, which frees any part-made
    // grid.
    bool ok = MakeTileArrays(im);
    const bool solid = colour && SolidTilesFit(im);
    if (ok) {
        // Only reached from AllocImagePixels, which calls this only when tileCache is set.
        tileCache->EnterGuard();
        for (int r = 0; ok && r < im->tilesDown; ++r)
            for (int c = 0; ok && c < im->tilesAcross; ++c) {
                ImageTile& t = im->tileRows[r][c];
                TileRecord* record;
                if (gen)
                    record = tileCache->NewGeneratedRecord(t.rowBytes, t.type, &t.bounds,
                                                           reinterpret_cast<uintptr_t>(gen), 0);
                else if (solid)
                    record = tileCache->NewSolidRecord(t.rowBytes, t.type, colour, 0);
                else
                    record = tileCache->NewRecord(t.rowBytes, t.type, 0);
                t.cacheRecord = record;
                // The loops stop at the first record the cache cannot make; later tiles keep a
                // null record, which FreeTileGrid skips.
                ok = record != nullptr;
            }
        tileCache->LeaveGuard();
    }
    // Palette images of 1 and 4 bits get empty records and are then filled byte by byte.
    if (ok && colour && !solid) ok = ImageFillColor(im, colour) != 0;
    if (!ok) {
        FreeTileGrid(im);
        // The header is returned to its no-storage state so that freeing it later touches no grid.
        im->storageKind = STORAGE_CALLER;
        im->tilesAcross = im->tilesDown = 0;
        return false;
    }
    return true;
}

// A tiled copy of a tiled source: new tile arrays whose records the source
// shares until one side writes.
bool ShareTiles(GfxImage* copy, const GfxImage* source)
{
    auto** rows = static_cast<ImageTile**>(QHeapAlloc(sizeof(ImageTile*) * static_cast<size_t>(source->tilesDown), QHEAP_ZERO));
    if (!rows) return false;
    bool ok = true;
    for (int r = 0; ok && r < source->tilesDown; ++r) {
        rows[r] = static_cast<ImageTile*>(QHeapAlloc(sizeof(ImageTile) * static_cast<size_t>(source->tilesAcross), QHEAP_ZERO));
        ok = rows[r] != nullptr;
    }
    if (!ok) {
        // Cleans up the row arrays allocated so far; entries never reached are still zero from the
        // zeroed pointer array.
        for (int r = 0; r < source->tilesDown; ++r) QHeapFree(rows[r]);
        QHeapFree(rows);
        return false;
    }
    tileCache->EnterGuard();
    for (int r = 0; r < source->tilesDown; ++r)
        for (int c = 0; c < source->tilesAcross; ++c) {
            const ImageTile& s = source->tileRows[r][c];
            ImageTile& t = rows[r][c];
            t.bounds = s.bounds;
            t.rowBytes = s.rowBytes;
            t.type = s.type;
            // A source tile without a record leaves its copy without one too.
            if (s.cacheRecord) t.cacheRecord = tileCache->ShareRecord(static_cast<TileRecord*>(s.cacheRecord), 0);
        }
    tileCache->LeaveGuard();
    copy->tileRows = rows;
    copy->tilesAcross = source->tilesAcross;
    copy->tilesDown = source->tilesDown;
    copy->tileWidth = source->tileWidth;
    copy->tileHeight = source->tileHeight;
    // The copy takes the source's row length and byte size, since it now shares the same records.
    copy->rowBytes = source->rowBytes;
    copy->byteSize = source->byteSize;
    copy->storageKind = STORAGE_TILED;
    return true;
}

// Bytes of a row that hold pixels.
size_t PixelBytes(const GfxImage* im)
{
    // Rounded up to whole bytes: 10 pixels of 1 bit need 2 bytes, 101 pixels of 24 bits need 303.
    return static_cast<size_t>((static_cast<int64_t>(im->width) * im->bitsPerPixel + 7) / 8);
}

// Zero the bytes after the last pixel of every row of a strip.
void ClearRowPadding(const GfxImage* im)
{
    ImageTile* t = StripTile(im);
    if (!t || !t->data || t->rowBytes <= 0) return;
    size_t used = PixelBytes(im);
    size_t stride = static_cast<size_t>(t->rowBytes);
    // Rows with no padding need nothing.
    if (used >= stride) return;
    for (int y = 0; y < im->height; ++y) std::memset(t->data + y * stride + used, 0, stride - used);
}

// The standard palette of the creation shorthands 8 and 9.
GfxPalette* ShorthandPalette(int type)
{
    // Shorthand 8 gets the uniform palette, the other shorthand the sixteen-colour one.
    return GfxPaletteCreate(type == IMAGE_PAL8 ? PALETTE_UNIFORM : PALETTE_SIXTEEN, 0);
}

int ShorthandBits(int type) { return type == IMAGE_PAL8 ? 8 : 4; }

// Hands the shorthand's palette to the image, or frees it when there is none.
GfxImage* AdoptPalette(GfxImage* im, GfxPalette* palette)
{
    // With no image the palette has no owner, so it is freed here.
    if (!im) {
        GfxPaletteFree(palette);
        return nullptr;
    }
    // ImageCreatePaletted marked the palette borrowed; clearing the mark makes ImageFree free it
    // with the image.
    im->flags &= ~IMAGE_PALETTE_BORROWED;   // the image owns its standard palette
    return im;
}

bool ValidStorage(int storageFlags, const ColorSpec* fill, TileGenerator gen)
{
    // storageFlags must be exactly one of the two values, not a combination.
    if (storageFlags != STORAGE_ALLOW_TILES && storageFlags != STORAGE_WANT_STRIP) return false;
    // A tile generator needs tiled storage and excludes a fill colour.
    if (gen && (storageFlags != STORAGE_ALLOW_TILES || fill)) return false;
    return true;
}

bool KnownType(int type)
{
    // Palette and shorthand types are not accepted here; ImageAlloc handles the shorthands before
    // this check.
    switch (type) {
    case IMAGE_RGB: case IMAGE_CMYK: case IMAGE_GREY: case IMAGE_BITS:
    case IMAGE_LAB: case IMAGE_MASK:
        return true;
    default:
        return false;
    }
}

// A whole-image fill of a tiled image: every tile becomes a solid tile of
// the converted colour; palette images of 1 and 4 bits get their pixel
// bytes written instead.
int FillTiles(GfxImage* im, const ColorSpec& c)
{
    if (!im->tileRows) return 0;
    const bool solid = SolidTilesFit(im);
    uint8_t v = 0;
    // Fills a byte with the index repeated: a 4-bit index 5 gives 0x55, a 1-bit index 1 gives
    // 0xFF.
    if (!solid) v = im->bitsPerPixel == 4 ? static_cast<uint8_t>((c.c[0] & 0xF) * 17) : (c.c[0] & 1) ? 0xFF : 0;
    for (int r = 0; r < im->tilesDown; ++r)
        for (int col = 0; col < im->tilesAcross; ++col) {
            ImageTile* t = &im->tileRows[r][col];
            if (solid) {
                if (!TileSetSolid(t, &c)) return 0;
                continue;
            }
            // The whole tile is written, padding included, between a write lock and an unlock; any
            // failure stops the fill with 0.
            if (!TileLockWrite(t)) return 0;
            std::memset(t->data, v, static_cast<size_t>(t->rowBytes) * (t->bounds.top - t->bounds.bottom + 1));
            if (!TileUnlock(t)) return 0;
        }
    return 1;
}

}  // namespace

extern "C" {

int ImageTypeBits(int type)
{
    // Bits per pixel of the fixed types; 0 for the palette types, which are created through the
    // paletted routines.
    switch (type) {
    case IMAGE_RGB:
    case IMAGE_LAB: return 24;
    case IMAGE_CMYK: return 32;
    case IMAGE_GREY:
    case IMAGE_MASK: return 8;
    case IMAGE_BITS: return 1;
    default: return 0;
    }
}

int64_t ImageRowBytesFor(int64_t width, int bits)
{
    if (width < 0 || bits < 0) return -1;
    // Pixel bytes rounded up to a multiple of 4: 5 pixels of 8 bits give 8 row bytes; -1 on a
    // negative argument.
    return ((width * bits + 7) / 8 + 3) & ~static_cast<int64_t>(3);
}

/* ---- creation and release ------------------------------------------- */

GfxImage* ImageCreate(int type, int width, int height, int xRes, int yRes, void* pixels)
{
    if (type == IMAGE_PAL8 || type == IMAGE_PAL4) {
        GfxPalette* pal = ShorthandPalette(type);
        if (!pal) return nullptr;
        return AdoptPalette(
            ImageCreatePaletted(pal, width, height, ShorthandBits(type), 1, xRes, yRes, pixels), pal);
    }
    // A plain palette image needs a palette and is only made by ImageCreatePaletted.
    if (type == IMAGE_PALETTE) return nullptr;
    GfxImage* im = NewHeader(type, width, height, ImageTypeBits(type), 1, xRes, yRes);
    if (!im) return nullptr;
    // Attached pixels are caller storage: the image never frees them.
    if (pixels && !ImageAttachPixels(im, pixels)) {
        ImageFree(im);
        return nullptr;
    }
    return im;
}

GfxImage* ImageCreatePaletted(GfxPalette* palette, int width, int height, int bits, int planes,
                              int xRes, int yRes, void* pixels)
{
    // The palette must suit the bit depth and plane count.
    if (!GfxPaletteFits(palette, bits, planes)) return nullptr;
    GfxImage* im = NewHeader(IMAGE_PALETTE, width, height, bits, planes, xRes, yRes);
    if (!im) return nullptr;
    im->palette = palette;
    // The caller keeps ownership of the palette.
    im->flags |= IMAGE_PALETTE_BORROWED;
    if (pixels && !ImageAttachPixels(im, pixels)) {
        ImageFree(im);
        return nullptr;
    }
    return im;
}

GfxImage* ImageAlloc(int type, int width, int height, int xRes, int yRes, int storageFlags,
                     const ColorSpec* fill, TileGenerator gen)
{
    if (!ValidStorage(storageFlags, fill, gen)) return nullptr;
    if (type == IMAGE_PAL8 || type == IMAGE_PAL4) {
        GfxPalette* pal = ShorthandPalette(type);
        if (!pal) return nullptr;
        return AdoptPalette(ImageAllocPaletted(pal, width, height, ShorthandBits(type), 1, xRes, yRes,
                                               storageFlags, fill, gen),
                            pal);
    }
    if (!KnownType(type)) return nullptr;
    GfxImage* im = NewHeader(type, width, height, ImageTypeBits(type), 1, xRes, yRes);
    if (!im) return nullptr;
    ColorSpec converted;
    const ColorSpec* colour = nullptr;
    if (fill) {
        // The fill colour is converted to the image's type before storage is made.
        ColorForImageType(&converted, im, fill);
        colour = &converted;
    }
    if (!AllocImagePixels(im, storageFlags, colour, gen)) {
        ImageFree(im);
        return nullptr;
    }
    return im;
}

GfxImage* ImageAllocPaletted(GfxPalette* palette, int width, int height, int bits, int planes,
                             int xRes, int yRes, int storageFlags, const ColorSpec* fill,
                             TileGenerator gen)
{
    if (!ValidStorage(storageFlags, fill, gen)) return nullptr;
    GfxImage* im = ImageCreatePaletted(palette, width, height, bits, planes, xRes, yRes, nullptr);
    if (!im) return nullptr;
    ColorSpec converted;
    const ColorSpec* colour = nullptr;
    if (fill) {
        // The fill colour becomes the palette index that ColorToPaletteIndex picks.
        ColorToPaletteIndex(&converted, palette, fill);
        colour = &converted;
    }
    if (!AllocImagePixels(im, storageFlags, colour, gen)) {
        ImageFree(im);
        return nullptr;
    }
    return im;
}

int ImageFree(GfxImage* image)
{
    if (!image) return 0;
    // An owned palette, the mask image (recursively) and the run mask go with the image; a
    // borrowed palette stays.
    if (image->palette && !(image->flags & IMAGE_PALETTE_BORROWED)) GfxPaletteFree(image->palette);
    ImageFree(image->maskImage);
    RunMaskFree(image->runMask);
    ImageFreePixels(image);
    QHeapFree(image);
    return 1;
}

// Same type, resolutions and depth with new sizes; a palette of a non-palette image is shared as
// borrowed.
GfxImage* ImageCreateLike(const GfxImage* image, int width, int height)
{
    if (!image) return nullptr;
    GfxImage* im;
    if (image->type == IMAGE_PALETTE) {
        im = ImageAllocPaletted(image->palette, width, height, image->bitsPerPixel, image->planes,
                                image->xResolution, image->yResolution, STORAGE_ALLOW_TILES, nullptr,
                                nullptr);
    } else {
        im = ImageAlloc(image->type, width, height, image->xResolution, image->yResolution,
                        STORAGE_ALLOW_TILES, nullptr, nullptr);
        if (im && image->palette) {
            im->palette = image->palette;
            im->flags |= IMAGE_PALETTE_BORROWED;
        }
    }
    return im;
}

GfxImage* ImageAllocLike(const GfxImage* image, int width, int height)
{
    if (!image) return nullptr;
    // Any image with a palette, grey and mask included, is reallocated as a paletted image with
    // the same borrowed palette.
    if (image->palette)
        return ImageAllocPaletted(image->palette, width, height, image->bitsPerPixel, image->planes,
                                  image->xResolution, image->yResolution, STORAGE_ALLOW_TILES,
                                  nullptr, nullptr);
    return ImageAlloc(image->type, width, height, image->xResolution, image->yResolution,
                      STORAGE_ALLOW_TILES, nullptr, nullptr);
}

// Identical to ImageFree.
int ImageFreeLike(GfxImage* image) { return ImageFree(image); }

// A new header over the same grid: no pixels are copied, and freeing the alias frees none of them.
GfxImage* ImageAlias(const GfxImage* image)
{
    if (!image) return nullptr;
    auto* a = static_cast<GfxImage*>(QHeapAlloc(sizeof(GfxImage), QHEAP_ZERO));
    if (!a) return nullptr;
    a->type = image->type;
    a->width = image->width;
    a->height = image->height;
    a->planes = image->planes;
    a->bitsPerPixel = image->bitsPerPixel;
    a->rowBytes = image->rowBytes;
    a->byteSize = image->byteSize;
    a->xResolution = image->xResolution;
    a->yResolution = image->yResolution;
    // Only palette, grey and mask images pass on their palette, always as borrowed.
    if (image->palette && (image->type == IMAGE_PALETTE || image->type == IMAGE_GREY ||
                           image->type == IMAGE_MASK)) {
        a->palette = image->palette;
        a->flags |= IMAGE_PALETTE_BORROWED;
    }
    a->tilesAcross = image->tilesAcross;
    a->tilesDown = image->tilesDown;
    a->tileWidth = image->tileWidth;
    a->tileHeight = image->tileHeight;
    a->tileRows = image->tileRows;
    a->bounds = image->bounds;
    // The alias carries no mask or run mask, so both rectangles reset to the full bounds.
    a->maskRect = a->bounds;
    a->runMaskRect = a->bounds;
    a->storageKind = IsStripKind(image->storageKind) ? STORAGE_ALIAS_STRIP : STORAGE_ALIAS_TILED;
    return a;
}

GfxImage* ImageDuplicate(const GfxImage* image)
{
    if (!image) return nullptr;
    // The duplicate starts as an alias; ImageCopyPixels below replaces the shared grid with
    // storage of its own.
    GfxImage* d = ImageAlias(image);
    if (!d) return nullptr;
    // A palette the source owns is copied; a borrowed one stays shared.
    if (d->palette && !(image->flags & IMAGE_PALETTE_BORROWED)) {
        GfxPalette* copy = GfxPaletteCopy(image->palette);
        if (!copy) {
            // The borrowed pointers are dropped first so that freeing the half-made duplicate
            // cannot touch the source's palette or grid.
            d->palette = nullptr;
            d->tileRows = nullptr;
            ImageFree(d);
            return nullptr;
        }
        d->palette = copy;
        d->flags &= ~IMAGE_PALETTE_BORROWED;
    }
    if (!ImageCopyPixels(d, image)) {
        // If the copy failed while the duplicate still borrows the source's grid, the pointer is
        // dropped before freeing.
        if (d->storageKind == STORAGE_ALIAS_STRIP || d->storageKind == STORAGE_ALIAS_TILED)
            d->tileRows = nullptr;
        ImageFree(d);
        return nullptr;
    }
    if (image->maskImage) {
        // The mask image is duplicated in full, recursively.
        d->maskImage = ImageDuplicate(image->maskImage);
        if (!d->maskImage) {
            ImageFree(d);
            return nullptr;
        }
    }
    // The mask rectangles are copied only now, because the alias reset them to the bounds.
    d->maskRect = image->maskRect;
    if (image->runMask) {
        d->runMask = RunMaskCopy(image->runMask);
        if (!d->runMask) {
            ImageFree(d);
            return nullptr;
        }
    }
    d->runMaskRect = image->runMaskRect;
    return d;
}

/* ---- accessors ------------------------------------------------------------ */

void ImageSetMask(GfxImage** previous, GfxRect* previousRect, GfxImage* image, GfxImage* mask,
                  const GfxRect* rect)
{
    if (!image) return;
    // The previous mask is handed back, not freed; the caller owns it.
    if (previous) *previous = image->maskImage;
    if (previousRect) *previousRect = image->maskRect;
    image->maskImage = mask;
    if (rect) {
        image->maskRect = *rect;
    } else if (mask) {
        // Without an explicit rectangle the mask covers the overlap of the two sizes from the
        // origin, e.g. a 50 x 80 mask on a 100 x 60 image gives 50 x 60.
        int h = mask->height < image->height ? mask->height : image->height;
        int w = mask->width < image->width ? mask->width : image->width;
        image->maskRect = BoundsOf(w, h);
    } else {
        image->maskRect = image->bounds;
    }
}

GfxImage* ImageGetMask(const GfxImage* image) { return image ? image->maskImage : nullptr; }

RunMask* ImageSetRunMask(GfxImage* image, RunMask* runMask)
{
    if (!image) return nullptr;
    RunMask* previous = image->runMask;
    image->runMask = runMask;
    // A null run mask leaves runMaskRect as it was.
    if (runMask) {
        int h = runMask->height < image->height ? runMask->height : image->height;
        int w = runMask->width < image->width ? runMask->width : image->width;
        image->runMaskRect = BoundsOf(w, h);
    }
    return previous;
}

RunMask* ImageGetRunMask(const GfxImage* image) { return image ? image->runMask : nullptr; }

uint8_t* ImagePixelAddress(const GfxImage* image, int x, int y)
{
    ImageTile* t = StripTile(image);
    if (!t || !t->data) return nullptr;
    // Strip storage only, with no bounds check; for 1- and 4-bit pixels the address is that of the
    // byte holding the pixel.
    return t->data + static_cast<intptr_t>(y) * t->rowBytes +
           (static_cast<intptr_t>(x) * image->bitsPerPixel) / 8;
}

int ImageSetRowBytes(GfxImage* image, int rowBytes)
{
    // Only the image's own strip or attached caller pixels can change stride.
    if (!image || (image->storageKind != STORAGE_STRIP && image->storageKind != STORAGE_CALLER))
        return 0;
    if (rowBytes <= 0) return 0;   // rows run upwards through memory
    if (image->storageKind == STORAGE_STRIP) {
        // The image's own strip holds byteSize bytes: a stride whose rows
        // would not fit in it (or would overlap pixels) is refused.
        if (static_cast<size_t>(rowBytes) < PixelBytes(image) ||
            static_cast<int64_t>(rowBytes) * image->height > image->byteSize)
            return 0;
    }
    int previous = image->rowBytes;
    image->rowBytes = rowBytes;
    // The tile's stride is kept equal to the image's.
    if (ImageTile* t = StripTile(image)) t->rowBytes = rowBytes;
    return previous;
}

/* ---- storage -------------------------------------------------------------- */

int AllocImagePixels(GfxImage* image, int storageFlags, const ColorSpec* colour, TileGenerator gen)
{
    // An image that already has storage is refused.
    if (!image || image->tileRows) return 0;
    if (gen && !tileCache) return 0;
    // Large images are tiled when a tile cache is installed and the caller
    // allows tiles.
    if (tileCache && (storageFlags & STORAGE_ALLOW_TILES) && image->planes == 1 &&
        static_cast<uint32_t>(image->byteSize) > tileThreshold / 2)
        return AllocTiles(image, colour, gen) ? 1 : 0;
    if (gen) return 0;   // generated tiles need a tiled image
    // The strip is cleared only when no colour fill will overwrite it.
    if (!AllocStrip(image, colour == nullptr)) return 0;
    if (colour) {
        if (!ImageFillColor(image, colour)) {
            ImageFreePixels(image);
            return 0;
        }
        // The byte fills write whole rows; the colour fills of three- and
        // four-byte pixels leave the row padding, which must read as zero.
        if (image->type == IMAGE_RGB || image->type == IMAGE_LAB || image->type == IMAGE_CMYK)
            ClearRowPadding(image);
    }
    return 1;
}

int ImageAttachPixels(GfxImage* image, void* pixels)
{
    // Refused when the image already has storage or no pixels are given.
    if (!image || !pixels || image->tileRows) return 0;
    return MakeStripGrid(image, static_cast<uint8_t*>(pixels), STORAGE_CALLER) ? 1 : 0;
}

int ImageFreePixels(GfxImage* image)
{
    if (!image) return 1;
    switch (image->storageKind) {
    case STORAGE_STRIP:
    case STORAGE_CALLER:
        if (image->tileRows) {
            ImageTile* t = image->tileRows[0];
            // Only the image's own strip is freed; caller pixels stay with the caller.
            if (t && image->storageKind == STORAGE_STRIP) StripFree(t->data);
            QHeapFree(t);
            QHeapFree(image->tileRows);
        }
        // Returns the strip's bytes to the cache's budget only if they were counted.
        if (image->flags & IMAGE_STRIP_COUNTED) {
            if (tileCache) tileCache->RemoveStripBytes(static_cast<uint32_t>(image->byteSize));
            image->flags &= ~IMAGE_STRIP_COUNTED;
        }
        break;
    case STORAGE_TILED:
        FreeTileGrid(image);
        break;
    default:
        break;   // aliases free nothing
    }
    // Afterwards the image has no storage, whatever its kind.
    image->tileRows = nullptr;
    return 1;
}

int ImageCopyPixels(GfxImage* copy, const GfxImage* source)
{
    // Needs the engine started and equal width, height and depth.
    if (!copy || !source || !GfxEngineReady()) return 0;
    if (copy->width != source->width || copy->height != source->height ||
        copy->bitsPerPixel != source->bitsPerPixel)
        return 0;
    if (source->storageKind == STORAGE_TILED || source->storageKind == STORAGE_ALIAS_TILED) {
        // Tiled sources need the cache and the same type in the copy.
        if (!tileCache || !source->tileRows || copy->type != source->type) return 0;
        // An alias copy drops the grid it borrows and shares the records.
        if (copy->storageKind == STORAGE_ALIAS_STRIP || copy->storageKind == STORAGE_ALIAS_TILED) {
            copy->tileRows = nullptr;
            copy->storageKind = STORAGE_CALLER;
        }
        // A copy without storage shares the source's records until either side writes.
        if (!copy->tileRows) return ShareTiles(copy, source) ? 1 : 0;
        // A copy with pixels of its own is written pixel by pixel.
        return MergeImage(nullptr, copy, 0, 0, copy->width, copy->height, nullptr, const_cast<GfxImage*>(source), 0,
                          0, source->width, source->height, nullptr, MERGE_IGNORE_DST_RUNMASK | MERGE_IGNORE_DST_MASK);
    }
    const ImageTile* st = StripTile(source);
    if (!st || !st->data) return 0;
    // An alias copy drops the shared grid (it owns none of it) and gets its
    // own strip with the natural row length.
    if (copy->storageKind == STORAGE_ALIAS_STRIP || copy->storageKind == STORAGE_ALIAS_TILED) {
        copy->tileRows = nullptr;
        copy->tilesAcross = copy->tilesDown = 0;
        copy->storageKind = STORAGE_CALLER;
        copy->rowBytes = static_cast<int32_t>(ImageRowBytesFor(copy->width, copy->bitsPerPixel));
        copy->byteSize = copy->rowBytes * copy->height * (copy->planes > 0 ? copy->planes : 1);
    }
    // The strip is left uncleared because every row is written in full below.
    if (!copy->tileRows && !AllocStrip(copy, false)) return 0;
    ImageTile* dt = StripTile(copy);
    if (!dt || !dt->data) return 0;
    size_t used = PixelBytes(source);
    size_t dstride = static_cast<size_t>(dt->rowBytes);
    size_t sstride = static_cast<size_t>(st->rowBytes);
    // Equal strides copy all rows, padding included, in one block.
    if (dstride == sstride && dstride >= used) {
        std::memcpy(dt->data, st->data, dstride * static_cast<size_t>(source->height));
    } else {
        // Otherwise each row copies the shorter of pixel bytes and destination stride and zeroes
        // the rest of the destination row.
        size_t n = used < dstride ? used : dstride;
        for (int y = 0; y < source->height; ++y) {
            std::memcpy(dt->data + y * dstride, st->data + y * sstride, n);
            if (n < dstride) std::memset(dt->data + y * dstride + n, 0, dstride - n);
        }
    }
    return 1;
}

/* ---- fills ---------------------------------------------------------------- */

int ImageFillColor(GfxImage* image, const ColorSpec* colour)
{
    if (!image || !colour || !GfxEngineReady()) return 0;
    ColorSpec c;
    std::memset(&c, 0, sizeof c);
    // The colour is reduced to a palette index or to the image type's components.
    if (image->type == IMAGE_PALETTE)
        ColorToPaletteIndex(&c, image->palette, colour);
    else
        ColorForImageType(&c, image, colour);
    if (image->storageKind == STORAGE_TILED || image->storageKind == STORAGE_ALIAS_TILED)
        return FillTiles(image, c);
    ImageTile* t = StripTile(image);
    if (!t || !t->data) return 0;   // no pixel storage
    // Rows come from the tile's bounds and the width from tileWidth, which for a strip equals the
    // image width.
    const int rows = t->bounds.top - t->bounds.bottom + 1;
    const int width = image->tileWidth;
    if (rows <= 0 || width <= 0) return 1;
    const size_t stride = static_cast<size_t>(t->rowBytes);
    const size_t all = stride * static_cast<size_t>(rows);
    switch (image->type) {
    case IMAGE_RGB:
    case IMAGE_LAB:
    case IMAGE_CMYK: {
        const bool four = image->type == IMAGE_CMYK;
        const size_t pixelBytes = static_cast<size_t>(width) * (four ? 4 : 3);
        // E.g. 4 RGB pixels in a 12-byte stride: the whole strip is one run of 4 x rows pixels.
        if (pixelBytes == stride) {   // rows without padding: one long run
            size_t count = static_cast<size_t>(width) * rows;
            FillPixels(t->data, count, c, four);
        } else {
            // The first row is filled, the others copied from it.
            FillPixels(t->data, static_cast<size_t>(width), c, four);
            // Later rows copy only the pixel bytes, leaving padding as it was.
            for (int y = 1; y < rows; ++y) std::memcpy(t->data + y * stride, t->data, pixelBytes);
        }
        break;
    }
    case IMAGE_GREY:
    case IMAGE_MASK:
        // One byte per pixel: the whole strip, padding included, takes the value.
        std::memset(t->data, c.c[0], all);
        break;
    case IMAGE_PALETTE: {
        unsigned index = c.c[0];
        uint8_t v;
        switch (image->bitsPerPixel) {
        case 8: v = static_cast<uint8_t>(index); break;
        // Both nibbles get the index: index 5 gives 0x55.
        case 4: v = static_cast<uint8_t>((index & 0xF) * 17); break;
        case 1: v = (index & 1) ? 0xFF : 0; break;
        // Other depths are refused with 0.
        default: return 0;
        }
        std::memset(t->data, v, all);
        break;
    }
    case IMAGE_BITS: {
        // Any non-zero component sets every bit; only an all-zero colour clears them.
        bool white = c.c[0] | c.c[1] | c.c[2] | c.c[3];
        std::memset(t->data, white ? 0xFF : 0, all);
        break;
    }
    default:
        return 0;
    }
    return 1;
}

// Makes the colour of value v for the image's type (grey for palette, grey and mask images) and
// fills with it.
int ImageFillValue(GfxImage* image, int v)
{
    if (!image) return 0;
    ColorSpec c;
    switch (image->type) {
    case IMAGE_RGB:
    case IMAGE_LAB: c = ColorMakeRGB(v, v, v); break;
    case IMAGE_CMYK: c = ColorMakeCMYK(v, v, v, v); break;
    case IMAGE_BITS:
        std::memset(&c, 0, sizeof c);
        c.model = COLOR_MODEL_BW;
        c.source = 5;
        // Any non-zero low byte of v gives 1.
        c.c[0] = (v & 0xFF) ? 1 : 0;
        break;
    default: c = ColorMakeGrey(v); break;
    }
    return ImageFillColor(image, &c);
}

// A grey of v, converted to the image's type by ImageFillColor.
int ImageFillGrey(GfxImage* image, int v)
{
    ColorSpec c = ColorMakeGrey(v);
    return ImageFillColor(image, &c);
}

}  // extern "C"
