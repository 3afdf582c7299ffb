// Block conversion: the choice of converter for one block by the pair of
// pixel types and the dither mode, the palette dispatchers, the temporary
// images of the two-step conversions, and ConvertArea's walk over tiles.
#include "blockconvert.h"

#include "blockconvert_impl.h"
#include "context.h"
#include "convert.h"
#include "dither.h"
#include "geometry.h"
#include "image.h"
#include "merge.h"
#include "palette.h"
#include "qheap.h"
#include "rowreduce.h"
#include "tiles.h"

namespace {

using namespace block;

// MergeImage gets these flags in BlockConvert's fallback, so the destination's masks are ignored
// and every pixel of the block is written.
constexpr uint32_t kIgnoreDestinationMasks = MERGE_IGNORE_DST_RUNMASK | MERGE_IGNORE_DST_MASK;

// Masks count as grey, so each grey pair in Dispatch also covers mask images on either side.
bool IsGrey(int type) { return type == IMAGE_GREY || type == IMAGE_MASK; }
// These are 1 and 4-bit palettes, whose indices the fallback merge cannot read or write.
bool IsLowPalette(const GfxImage* im) { return im->type == IMAGE_PALETTE && im->bitsPerPixel != 8; }

// Without a context the block converts at nearest colour.
int ModeOf(const GfxContext* gc) { return gc ? gc->ditherMode : DITHER_NEAREST; }

// Everything a block's converters need to know about it.
struct Block {
    GfxContext* gc;
    GfxImage* dst;
    ImageTile* dstTile;
    // Offsets of the block inside the destination tile, counted from the tile's first column and
    // bottom row.
    int dx, dy;
    GfxImage* src;
    ImageTile* srcTile;
    // Source offsets inside the source tile, counted the same way; w and h are shared by both
    // sides.
    int sx, sy, w, h;

    // Reaches row y by row bytes, then the byte of pixel x as x times the pixel bits over 8,
    // multiplied in 64 bits; for a 1-bit image, x = 13 lands in byte 1.
    static uint8_t* Pixel(const GfxImage* im, const ImageTile* t, int x, int y)
    {
        return t->data + static_cast<ptrdiff_t>(y) * t->rowBytes + (static_cast<int64_t>(x) * im->bitsPerPixel) / 8;
    }
    // The position inside that byte: for 1-bit x = 13 it is bit 5, and for 4-bit x = 5 (byte 2) it
    // is nibble 1, the low one.
    static int Phase(const GfxImage* im, int x)
    {
        return im->bitsPerPixel == 1 ? (x & 7) : (im->bitsPerPixel == 4 ? (x & 1) : 0);
    }
    // Fills both sides of BlockRows at once: first-pixel pointers, row bytes and phases, ready for
    // any whole-block converter.
    BlockRows Rows() const
    {
        BlockRows b;
        b.gc = gc;
        b.dst = Pixel(dst, dstTile, dx, dy);
        b.dstRowBytes = dstTile->rowBytes;
        b.dstPhase = Phase(dst, dx);
        b.src = Pixel(src, srcTile, sx, sy);
        b.srcRowBytes = srcTile->rowBytes;
        b.srcPhase = Phase(src, sx);
        b.width = w;
        b.height = h;
        return b;
    }
    // Where the block lies in the destination image: the dither phases.
    int Left() const { return dstTile->bounds.left + dx; }
    // Tile origin plus offset gives image coordinates; the same values serve as ConvertArea and
    // MergeImage positions.
    int Bottom() const { return dstTile->bounds.bottom + dy; }
};

// A dither row converter over the block, with a table made for it (and an
// error buffer for error diffusion), both freed after it.
int RunRowConverter(const Block& k, DitherRowConverter fn, int kind, int variant)
{
    // Bit tables are made without a palette; palette variants are built from the destination
    // palette.
    DitherTable* table = DitherTableCreate(kind, variant == DITHER_VARIANT_BITS ? nullptr : k.dst->palette, variant);
    // The error buffer is made only for diffusion and is sized to the block's width.
    int16_t* errors = kind == DITHER_KIND_DIFFUSION ? ErrorBufferCreate(k.w) : nullptr;
    int result = 0;
    // The converter runs only when its table exists and, for diffusion, its buffer too; otherwise
    // result stays 0 as a failure.
    if (table && (errors || kind != DITHER_KIND_DIFFUSION)) {
        const BlockRows b = k.Rows();
        // The destination phase is passed as a bit offset, and the dither pattern is anchored at
        // Left and Bottom, so it follows image coordinates rather than the block's.
        result = fn(k.gc, table, errors, k.w, k.h, b.dst, b.dstRowBytes, k.dst->palette,
                    RowBitOffset(k.dst->bitsPerPixel, b.dstPhase), b.src, b.srcRowBytes, k.src->palette, k.Left(),
                    k.Bottom());
    }
    // Table and buffer are released whether or not the converter ran.
    DitherTableFree(table);
    QHeapFree(errors);
    return result;
}

// Colour, grey or palette source to one bit by the dither mode: error
// diffusion, or ordered by the pattern of the mode (Bayer for mode 3).
int ToBitsByMode(const Block& k, DitherRowConverter diffused, DitherRowConverter ordered, int* handled)
{
    // Mode 1 (nearest) and unknown modes are declined here, so BlockConvert falls back to the
    // merge for them.
    const int mode = ModeOf(k.gc);
    *handled = 1;
    switch (mode) {
    case DITHER_DIFFUSION: return RunRowConverter(k, diffused, DITHER_KIND_DIFFUSION, DITHER_VARIANT_BITS);
    // Plain ordered dither uses the table of the standard 16 pattern; the clustered and standard
    // modes below pass the mode itself as the table kind.
    case DITHER_ORDERED: return RunRowConverter(k, ordered, DITHER_KIND_STANDARD16, DITHER_VARIANT_BITS);
    case DITHER_CLUSTERED4:
    case DITHER_CLUSTERED8:
    case DITHER_STANDARD16: return RunRowConverter(k, ordered, mode, DITHER_VARIANT_BITS);
    default: *handled = 0; return 0;
    }
}

// The dither row converters of a colour or grey source to a palette.
struct ToPaletteFamily {
    // Only the nearest converter takes the depth; the dither converters are chosen by depth before
    // they are called.
    int (*nearest)(const BlockRows*, GfxPalette*, int);
    DitherRowConverter std4Ordered, std8Ordered, cubeDiffused, cubeOrdered, std4Diffused, paletteDiffused,
        paletteOrdered;
};

// The initialiser order must match the member order of ToPaletteFamily.
const ToPaletteFamily kFromColour = {BlockBgrToIndexNearest, RowBgrToStd4Ordered,     RowBgrToStd8Ordered,
                                     RowBgrToCubeDiffused,   RowBgrToCubeOrdered,     RowBgrToStd4Diffused,
                                     RowBgrToPaletteDiffused, RowBgrToPaletteOrdered};
const ToPaletteFamily kFromGrey = {BlockGreyToIndexNearest, RowGreyToStd4Ordered,     RowGreyToStd8Ordered,
                                   RowGreyToCubeDiffused,   RowGreyToCubeOrdered,     RowGreyToStd4Diffused,
                                   RowGreyToPaletteDiffused, RowGreyToPaletteOrdered};

// Example: diffusion to an 8-bit uniform palette picks cubeDiffused; to a 4-bit sixteen-colour
// palette, std4Diffused; to 4 bits of another kind nothing, so *handled is cleared and the merge
// decides.
int ToPalette(const Block& k, const ToPaletteFamily& f, int* handled)
{
    const int mode = ModeOf(k.gc);
    const int depth = k.dst->bitsPerPixel;
    const int kind = GfxPaletteGetKind(k.dst->palette);
    DitherRowConverter fn = nullptr;
    *handled = 1;
    if (mode == DITHER_NEAREST) {
        const BlockRows b = k.Rows();
        return f.nearest(&b, k.dst->palette, depth);
    }
    if (mode == DITHER_STANDARD16) {
        // Standard16 has converters only for 4 and 8-bit palettes; a 1-bit palette leaves fn null.
        fn = depth == 4 ? f.std4Ordered : (depth == 8 ? f.std8Ordered : nullptr);
    } else if (mode == DITHER_DIFFUSION || mode == DITHER_ORDERED) {
        const bool diffused = mode == DITHER_DIFFUSION;
        if (depth == 8 && kind == PALETTE_UNIFORM)
            fn = diffused ? f.cubeDiffused : f.cubeOrdered;
        else if (depth == 4 && kind == PALETTE_SIXTEEN)
            fn = diffused ? f.std4Diffused : f.std4Ordered;
        else if (depth == 8)
            fn = diffused ? f.paletteDiffused : f.paletteOrdered;
    }
    if (!fn) {
        *handled = 0;
        return 0;
    }
    // The mode doubles as the table kind here, unlike ToBitsByMode's mapping.
    return RunRowConverter(k, fn, mode, DITHER_VARIANT_PALETTE);
}

// A strip image of the block's size for a two-step conversion; its one tile.
GfxImage* TemporaryImage(int type, int w, int h, ImageTile** tile)
{
    // A strip image is asked for so that its one tile at (0, 0) covers the whole block; without
    // that tile the image is dropped and null returned.
    GfxImage* im = ImageAlloc(type, w, h, 0, 0, STORAGE_WANT_STRIP, nullptr, nullptr);
    *tile = im ? TileAt(im, 0, 0) : nullptr;
    if (im && !*tile) {
        ImageFree(im);
        return nullptr;
    }
    return im;
}

// The block's source into a temporary image by `first` (the first `part`
// of `parts` of the block's progress), then the temporary image into the
// destination by BlockConvert (the rest).
template <class First>
int ThroughTemporary(const Block& k, int type, int part, int parts, First&& first)
{
    // The temporary tile is (0, 0)-based, so the second step converts it from offset 0, 0 into the
    // block's place.
    ImageTile* tile = nullptr;
    GfxImage* temp = TemporaryImage(type, k.w, k.h, &tile);
    if (!temp) return 0;
    ProgressNode node;
    // The first step reports inside part of parts of the caller's span; for example, CMYK to bits
    // takes 3 of 5 before the grey-to-bits step.
    ProgressPush(&node, k.gc, part, parts);
    int result = first(temp, tile);
    if (result) {
        // The second step is started only after the first succeeded, and it gets the rest of the
        // span.
        ProgressStepRest(&node);
        result = BlockConvert(k.gc, k.dst, k.dstTile, k.dx, k.dy, temp, tile, 0, 0, k.w, k.h);
    }
    // Progress is popped and the image freed on both success and failure.
    ProgressPop(&node, k.gc);
    ImageFree(temp);
    return result;
}

// BlockRows from the block's source into a temporary image's tile.
BlockRows IntoTemporary(const Block& k, GfxImage* temp, ImageTile* tile)
{
    // Only the destination is swapped for the temporary tile; the source position and size stay as
    // the block's.
    Block into = k;
    into.dst = temp;
    into.dstTile = tile;
    into.dx = into.dy = 0;
    return into.Rows();
}

// Converters of one whole block by pointers and row bytes.
using RowsConverter = int (*)(const BlockRows*);

int Run(const Block& k, RowsConverter fn)
{
    const BlockRows b = k.Rows();
    return fn(&b);
}

// The converter for the pair, or 0 with *handled clear when none takes it.
int Dispatch(const Block& k, int* handled)
{
    // *handled starts set; each return below keeps it except the final fall-through and
    // dispatchers that clear it themselves.
    const int s = k.src->type, d = k.dst->type;
    *handled = 1;
    // CMYK and L*a*b* to a palette go through an RGB temporary, half of the progress for each
    // step, and the second step dispatches as colour to palette.
    auto colourThen = [&](RowsConverter first) {
        return ThroughTemporary(k, IMAGE_RGB, 1, 2, [&](GfxImage* temp, ImageTile* tile) {
            const BlockRows b = IntoTemporary(k, temp, tile);
            return first(&b);
        });
    };
    if (s == IMAGE_RGB) {
        if (d == IMAGE_CMYK) return Run(k, BlockBgrToCmyk);
        // The nearest mode is declined by ToBitsByMode and then reaches the merge.
        if (d == IMAGE_BITS) return ToBitsByMode(k, RowBgrToBitsDiffused, RowBgrToBitsOrdered, handled);
        if (d == IMAGE_PALETTE) return BlockBgrToIndex(k.gc, k.dst, k.dstTile, k.dx, k.dy, k.src, k.srcTile, k.sx, k.sy, k.w, k.h, handled);
        if (d == IMAGE_LAB) return Run(k, BlockBgrToLab);
    } else if (s == IMAGE_CMYK) {
        if (d == IMAGE_RGB) return Run(k, BlockCmykToBgr);
        if (IsGrey(d)) return Run(k, BlockCmykToGrey);
        if (d == IMAGE_LAB) return Run(k, BlockCmykToLab);
        // CMYK reaches one bit through a grey temporary, whose second step dithers as grey to
        // bits.
        if (d == IMAGE_BITS)
            return ThroughTemporary(k, IMAGE_GREY, 3, 5, [&](GfxImage* temp, ImageTile* tile) {
                const BlockRows b = IntoTemporary(k, temp, tile);
                return BlockCmykToGrey(&b);
            });
        if (d == IMAGE_PALETTE) return colourThen(BlockCmykToBgr);
    } else if (IsGrey(s)) {
        if (d == IMAGE_CMYK) return Run(k, BlockGreyToCmyk);
        if (d == IMAGE_BITS) return ToBitsByMode(k, RowGreyToBitsDiffused, RowGreyToBitsOrdered, handled);
        if (d == IMAGE_PALETTE) return BlockGreyToIndex(k.gc, k.dst, k.dstTile, k.dx, k.dy, k.src, k.srcTile, k.sx, k.sy, k.w, k.h, handled);
        if (d == IMAGE_LAB) return Run(k, BlockGreyToLab);
    } else if (s == IMAGE_BITS) {
        if (d == IMAGE_CMYK) return Run(k, BlockMonoToCmyk);
        if (d == IMAGE_PALETTE) {
            // Through colour by ConvertArea both ways: the second step converts
            // by the dither mode as any colour area would.
            ImageTile* tile = nullptr;
            // Bits to palette go through an RGB image by two ConvertArea calls, in image
            // coordinates: the source tile's origin plus the block offsets.
            GfxImage* temp = TemporaryImage(IMAGE_RGB, k.w, k.h, &tile);
            if (!temp) return 0;
            ProgressNode node;
            ProgressPush(&node, k.gc, 1, 2);
            int result = ConvertArea(k.gc, temp, 0, 0, k.src, k.srcTile->bounds.left + k.sx,
                                     k.srcTile->bounds.bottom + k.sy, k.w, k.h);
            if (result) {
                ProgressStepRest(&node);
                result = ConvertArea(k.gc, k.dst, k.Left(), k.Bottom(), temp, 0, 0, k.w, k.h);
            }
            ProgressPop(&node, k.gc);
            ImageFree(temp);
            return result;
        }
    } else if (s == IMAGE_PALETTE) {
        const BlockRows b = k.Rows();
        const int depth = k.src->bitsPerPixel;
        if (d == IMAGE_RGB) return BlockIndexToBgr(&b, k.src->palette, depth);
        if (d == IMAGE_CMYK) return BlockIndexToCmyk(&b, k.src->palette, depth);
        if (IsGrey(d)) return BlockIndexToGrey(&b, k.src->palette, depth);
        if (d == IMAGE_BITS) return BlockIndexToBits(k.gc, k.dst, k.dstTile, k.dx, k.dy, k.src, k.srcTile, k.sx, k.sy, k.w, k.h, handled);
        if (d == IMAGE_PALETTE) return BlockIndexToIndex(k.gc, k.dst, k.dstTile, k.dx, k.dy, k.src, k.srcTile, k.sx, k.sy, k.w, k.h, handled);
        // 8-bit indices to L*a*b* are left to the merge, which can read them.
        if (d == IMAGE_LAB && depth != 8) {
            // 1 and 4-bit indices, which the merge cannot read: their colours,
            // then as colour to L*a*b*.
            return ThroughTemporary(k, IMAGE_RGB, 1, 2, [&](GfxImage* temp, ImageTile* tile) {
                const BlockRows rows = IntoTemporary(k, temp, tile);
                return BlockIndexToBgr(&rows, k.src->palette, depth);
            });
        }
    } else if (s == IMAGE_LAB) {
        if (d == IMAGE_RGB) return Run(k, BlockLabToBgr);
        if (d == IMAGE_CMYK) return Run(k, BlockLabToCmyk);
        if (IsGrey(d)) return Run(k, BlockLabToGrey);
        if (d == IMAGE_PALETTE) return colourThen(BlockLabToBgr);
    }
    *handled = 0;
    return 0;
}

// Compares in 64 bits against the tile's inclusive bounds; a tile from left 0 to right 63 takes x
// = 60, w = 4 but not w = 5.
bool BlockInTile(const ImageTile* t, int x, int y, int w, int h)
{
    return static_cast<int64_t>(x) + w <= static_cast<int64_t>(t->bounds.right) - t->bounds.left + 1 &&
           static_cast<int64_t>(y) + h <= static_cast<int64_t>(t->bounds.top) - t->bounds.bottom + 1;
}

}  // namespace

extern "C" {

int BlockConvert(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                 ImageTile* srcTile, int sx, int sy, int w, int h)
{
    // Both tiles must carry pixel data before any pointer into them is formed.
    if (!dst || !src || !dstTile || !srcTile || !dstTile->data || !srcTile->data) return 0;
    if (!BlockAreaValid(dst, dx, dy, src, sx, sy, w, h) || !BlockInTile(dstTile, dx, dy, w, h) ||
        !BlockInTile(srcTile, sx, sy, w, h))
        return 0;
    // An empty block is checked only after validation and then succeeds without writing.
    if (w == 0 || h == 0) return 1;
    const Block k = {gc, dst, dstTile, dx, dy, src, srcTile, sx, sy, w, h};
    int handled = 0;
    const int result = Dispatch(k, &handled);
    // Once a converter took the block, its result stands, even 0; only declined pairs reach the
    // merge.
    if (handled) return result;
    // Everything else pixel by pixel as the format matrix converts it; the
    // merge cannot write or read 1 and 4-bit indices, so those pairs fail.
    if (IsLowPalette(dst) || IsLowPalette(src)) return 0;
    return MergeImage(gc, dst, k.Left(), k.Bottom(), w, h, nullptr, src, srcTile->bounds.left + sx,
                      srcTile->bounds.bottom + sy, w, h, nullptr, kIgnoreDestinationMasks);
}

int BlockIndexToBits(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                     ImageTile* srcTile, int sx, int sy, int w, int h, int* handled)
{
    // Callers may pass no handled pointer; a local stands in so the writes below need no checks.
    int took = 1;
    if (!handled) handled = &took;
    *handled = 1;
    const Block k = {gc, dst, dstTile, dx, dy, src, srcTile, sx, sy, w, h};
    const int mode = ModeOf(gc);
    const int depth = src->bitsPerPixel;
    if (mode == DITHER_NEAREST) {
        // Each entry's bit: set where its grey is 128 or more (black past the count).
        PaletteColours colours;
        colours.Load(src->palette);
        uint8_t bits[256];
        // All 256 entries are filled, entries past the palette's count reading as black; grey 128
        // gives bit 1, grey 127 bit 0.
        for (int i = 0; i < 256; ++i) bits[i] = BgrGrey(colours.bgr[i]) >= 128 ? 1 : 0;
        const BlockRows b = k.Rows();
        switch (depth) {
        // With entry 0 white and entry 1 black this is (1, 0), which inverts the run.
        case 1: return BlockBitsToBitsMapped(&b, bits[0], bits[1]);
        case 4: return BlockIndex4ToBits(&b, bits);
        case 8: return BlockIndex8ToBits(&b, bits);
        default: return 0;
        }
    }
    // Dithering to bits covers only 8-bit indices and modes in the listed range; 1 and 4-bit
    // sources fail outside nearest mode.
    if (depth != 8 || mode < DITHER_NEAREST || mode > DITHER_STANDARD16) return 0;
    int took8 = 0;
    // ToBitsByMode's handled goes to a local, so *handled stays 1 and a declined mode ends as
    // failure instead of the merge.
    return ToBitsByMode(k, RowIndexToBitsDiffused, RowIndexToBitsOrdered, &took8);
}

int BlockIndexToIndex(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                      ImageTile* srcTile, int sx, int sy, int w, int h, int* handled)
{
    int took = 1;
    if (!handled) handled = &took;
    *handled = 1;
    const int from = src->bitsPerPixel, to = dst->bitsPerPixel;
    if ((from != 1 && from != 4 && from != 8) || (to != 1 && to != 4 && to != 8)) return 0;
    // The block converts at nearest colour; the caller's mode is given back.
    const int callerMode = ModeOf(gc);
    // Forced to nearest for the block's converters; no return comes between here and the restore,
    // so the caller's mode always comes back.
    if (gc) gc->ditherMode = DITHER_NEAREST;

    GfxPalette* target = dst->palette;
    const int count = PaletteCount(src->palette);
    PaletteColours colours;
    colours.Load(src->palette);
    uint8_t map[256];
    // Only entries that source indices can reach are mapped: 2, 16 or 256.
    const int used = from == 8 ? 256 : (from == 4 ? 16 : 2);
    for (int i = 0; i < used; ++i)
        map[i] = static_cast<uint8_t>(GfxPaletteNearest(target, colours.bgr[i][2], colours.bgr[i][1], colours.bgr[i][0]));
    if (from == 1) {
        // A 1-bit palette of 0 entries maps both bits to entry 0; with 1 entry, bit 1 takes entry
        // 0's match.
        if (count == 0) map[0] = map[1] = 0;
        else if (count == 1) map[1] = map[0];
    }

    const Block k = {gc, dst, dstTile, dx, dy, src, srcTile, sx, sy, w, h};
    const BlockRows b = k.Rows();
    int result = 0;
    // Depths pair into one key, e.g. 4 to 8 gives 48, and unsupported pairs leave result 0.
    switch (from * 10 + to) {
    case 11: result = BlockBitsToBitsMapped(&b, map[0], map[1]); break;
    case 14: result = BlockBitsToIndex4(&b, map[0], map[1]); break;
    case 18: result = BlockBitsToIndex8(&b, map[0], map[1]); break;
    case 41: result = BlockIndex4ToBits(&b, map); break;
    case 44: {
        uint8_t low[16], high[16];
        // low holds each target index for a low nibble and high the same shifted to the high
        // nibble.
        Index4RemapBuild(low, high, src->palette, target);
        // Indices the source palette lacks: the entry the same rule picks for black.
        const int black = target && target->kind == PALETTE_SIXTEEN ? SixteenColorIndex(0, 0, 0)
                                                                     : GfxPaletteNearest(target, 0, 0, 0);
        // With a count of 10, entries 10 to 15 are overwritten with the black entry in both nibble
        // positions.
        for (int i = count < 16 ? count : 16; i < 16; ++i) {
            low[i] = static_cast<uint8_t>(black & 0x0F);
            high[i] = static_cast<uint8_t>((black & 0x0F) << 4);
        }
        result = BlockIndex4ToIndex4(&b, low, high);
        break;
    }
    case 48: result = BlockIndex4ToIndex8(&b, map); break;
    case 81: result = BlockIndex8ToBits(&b, map); break;
    case 84: result = BlockIndex8ToIndex4(&b, map); break;
    case 88: result = BlockIndex8ToIndex8(&b, map); break;
    default: break;
    }
    if (gc) gc->ditherMode = callerMode;
    return result;
}

int BlockBgrToIndex(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                    ImageTile* srcTile, int sx, int sy, int w, int h, int* handled)
{
    // With no handled pointer a local takes ToPalette's flag and the caller sees only the result.
    int took = 0;
    const Block k = {gc, dst, dstTile, dx, dy, src, srcTile, sx, sy, w, h};
    return ToPalette(k, kFromColour, handled ? handled : &took);
}

int BlockGreyToIndex(GfxContext* gc, GfxImage* dst, ImageTile* dstTile, int dx, int dy, GfxImage* src,
                     ImageTile* srcTile, int sx, int sy, int w, int h, int* handled)
{
    int took = 0;
    const Block k = {gc, dst, dstTile, dx, dy, src, srcTile, sx, sy, w, h};
    return ToPalette(k, kFromGrey, handled ? handled : &took);
}

int ConvertAreaDiffused(GfxContext* gc, GfxImage* dst, int x, int y, GfxImage* src, int sx, int sy, int w, int h)
{
    if (!dst || !src) return 0;
    using AreaConverter = int (*)(GfxContext*, GfxImage*, int, int, int, int, GfxImage*, int, int);
    // Both images are classed by type and depth, so only BGR, grey and 8-bit index sources to bits
    // or 8-bit indices have a diffusion converter.
    const int from = ImageConvertClass(src->type, src->bitsPerPixel);
    const int to = ImageConvertClass(dst->type, dst->bitsPerPixel);
    AreaConverter fn = nullptr;
    if (to == CONVERT_BITS)
        fn = from == CONVERT_BGR      ? AreaBgrToBitsDiffused
             : from == CONVERT_GREY   ? AreaGreyToBitsDiffused
             : from == CONVERT_INDEX8 ? AreaIndexToBitsDiffused
                                      : nullptr;
    else if (to == CONVERT_INDEX8)
        fn = from == CONVERT_BGR      ? AreaBgrToIndexDiffused
             : from == CONVERT_GREY   ? AreaGreyToIndexDiffused
             : from == CONVERT_INDEX8 ? AreaIndexToIndexDiffused
                                      : nullptr;
    // A pair with no converter answers 0, the signal that ConvertArea must use another way.
    return fn ? fn(gc, dst, x, y, w, h, src, sx, sy) : 0;
}

int ConvertAreaByBlocks(GfxContext* gc, GfxImage* dst, int x, int y, GfxImage* src, int sx, int sy, int w, int h)
{
    if (!dst || !src) return 0;
    // An empty area succeeds before any tile is touched.
    if (w < 1 || h < 1) return 1;
    // Right and top edges and the source-to-destination shift are computed in 64 bits so large
    // coordinates cannot wrap before the checks.
    const int64_t right = static_cast<int64_t>(x) + w - 1, top = static_cast<int64_t>(y) + h - 1;
    const int64_t shiftX = static_cast<int64_t>(sx) - x, shiftY = static_cast<int64_t>(sy) - y;
    if (right > INT32_MAX || top > INT32_MAX || static_cast<int64_t>(sx) + w - 1 > INT32_MAX ||
        static_cast<int64_t>(sy) + h - 1 > INT32_MAX)
        return 0;
    // Areas this far apart cannot both lie in images.
    if (shiftX < INT32_MIN || shiftX > INT32_MAX || shiftY < INT32_MIN || shiftY > INT32_MAX) return 1;
    // Rectangles are inclusive and given as left, top, right, bottom.
    const GfxRect area = {x, static_cast<int32_t>(top), static_cast<int32_t>(right), y};
    TileIter dstWalk, srcWalk;
    // The source walker is reset once and restarted for each destination tile, with TileIterFinish
    // closing each pass.
    TileIterReset(&srcWalk);
    ProgressNode outer;
    ImageTile* t = TileIterFirst(&dstWalk, dst, &area, 0);
    // The outer span has one step per destination tile the area touches.
    ProgressPush(&outer, gc, 1, TileIterCount(&dstWalk));
    int result = 1;
    for (; t && result; t = TileIterNext(&dstWalk)) {
        GfxRect part = dstWalk.part;
        // The destination tile's part, shifted by the offset, becomes the matching source
        // rectangle.
        RectOffset(&part, static_cast<int>(shiftX), static_cast<int>(shiftY));
        ProgressNode inner;
        ImageTile* s = TileIterFirst(&srcWalk, src, &part, 0);
        ProgressPush(&inner, gc, 1, TileIterCount(&srcWalk));
        for (; s; s = TileIterNext(&srcWalk)) {
            const GfxRect& q = srcWalk.part;
            const int qw = q.right - q.left + 1, qh = q.top - q.bottom + 1;
            // Source parts map back to destination coordinates relative to the tile: with x = 70,
            // sx = 10 (shift -60) and tile left 64, a source part at 10 gives bx = 10 + 60 - 64 =
            // 6.
            const int bx = static_cast<int>(q.left - shiftX) - t->bounds.left;
            const int by = static_cast<int>(q.bottom - shiftY) - t->bounds.bottom;
            // The first failing block stops the inner walk and, through result, the outer one.
            if (!BlockConvert(gc, dst, t, bx, by, src, s, q.left - s->bounds.left, q.bottom - s->bounds.bottom, qw,
                              qh)) {
                result = 0;
                break;
            }
            ProgressStep(&inner, 1);
        }
        ProgressPop(&inner, gc);
        // A failed finish of the source walk also fails the area, even after every block
        // succeeded.
        if (!TileIterFinish(&srcWalk)) result = 0;
        if (result) ProgressStep(&outer, 1);
    }
    ProgressPop(&outer, gc);
    // The destination walk is finished after any stop, and its failure also fails the area.
    if (!TileIterFinish(&dstWalk)) result = 0;
    return result;
}

}  // extern "C"
