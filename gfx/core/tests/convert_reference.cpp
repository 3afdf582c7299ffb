// Slow reference of ConvertArea.
#include "convert_reference.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "image.h"
#include "invmap.h"
#include "rowreduce_reference.h"

namespace cref {

namespace {

// Indices into kDirect's rows and columns; palette images split by depth, 8 bits into kIndex8 and
// every other depth into kIndexLow.
enum Class { kColour = 0, kCmyk = 1, kGrey = 2, kBits = 3, kIndex8 = 4, kLab = 5, kIndexLow = 6 };

// Maps an image to its class; an unknown type gives -1, which Area and ConvertArea answer with 0.
// Mask shares the grey class since both hold one grey byte.
int ClassOf(const Image& im)
{
    switch (im.type) {
    case IMAGE_RGB: return kColour;
    case IMAGE_CMYK: return kCmyk;
    case IMAGE_GREY:
    case IMAGE_MASK: return kGrey;
    case IMAGE_BITS: return kBits;
    case IMAGE_PALETTE: return im.bits == 8 ? kIndex8 : kIndexLow;
    case IMAGE_LAB: return kLab;
    default: return -1;
    }
}

// The pairs the merge converts, [source class][destination class].
const bool kDirect[7][7] = {
    {1, 0, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0}, {1, 0, 1, 1, 0, 1, 0},
    {0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0},
};

bool IsGreyType(int type) { return type == IMAGE_GREY || type == IMAGE_MASK; }
// Palette images of any depth but 8; MergePixel cannot handle their pixels, so BlockConvert
// refuses them when no block converter takes the pair.
bool IsLow(const Image& im) { return im.type == IMAGE_PALETTE && im.bits != 8; }

// The usable entry count: 0 for a null palette, otherwise the stored count clamped to 0..256, so a
// count of 300 serves 256 entries and a negative one none.
int Count(const GfxPalette* p) { return p ? std::min<int>(std::max<int>(p->count, 0), 256) : 0; }

// Entry i's blue, green, red; black past the palette's count.
const uint8_t* Entry(const GfxPalette* p, int i)
{
    // Indices at or past Count read this black triple instead of the palette's entries, so a 4-bit
    // index 9 into a two-entry palette shows black.
    static const uint8_t black[3] = {0, 0, 0};
    return i < Count(p) ? p->entries + 3 * i : black;
}

int Nearest(const GfxPalette* p, int red, int green, int blue)
{
    // An empty or absent palette answers index 0 without searching. The arguments run red, green,
    // blue, so callers holding blue-first arrays pass them reversed.
    return Count(p) ? ref::NearestEntry(p, red, green, blue) : 0;
}

// The colour (blue, green, red) a pixel shows as the conversions read it:
// grey repeated, CMYK composed, a bit black or white, an entry, L*a*b* as is.
void ColourOf(const Image& im, const Px& p, uint8_t* bgr)
{
    switch (im.type) {
    case IMAGE_RGB:
    // L*a*b* bytes pass through unchanged in the blue, green, red slots; no colour space
    // conversion happens here.
    case IMAGE_LAB: std::copy(p.begin(), p.begin() + 3, bgr); break;
    case IMAGE_CMYK: Compose(p.data(), bgr); break;
    case IMAGE_BITS: bgr[0] = bgr[1] = bgr[2] = p[0] ? 255 : 0; break;
    case IMAGE_PALETTE: std::copy(Entry(im.palette, p[0]), Entry(im.palette, p[0]) + 3, bgr); break;
    default: bgr[0] = bgr[1] = bgr[2] = p[0]; break;
    }
}

Px FromColour(int type, const uint8_t* bgr)
{
    Px p{};
    if (type == IMAGE_RGB || type == IMAGE_LAB) {
        std::copy(bgr, bgr + 3, p.begin());
    } else if (type == IMAGE_CMYK) {
        Separate(bgr, p.data());
    } else {
        // Every other type, bits and palette included, gets the weighted grey in its first byte;
        // for blue 10, green 20, red 30 that is (10 + 120 + 90) / 10 = 22.
        p[0] = static_cast<uint8_t>(Grey(bgr));
    }
    return p;
}

// The index a palette image's merge writes for a colour.
int IndexOf(const GfxPalette* p, const uint8_t* bgr)
{
    // A uniform palette's index comes from its formula rather than a search; both calls take red
    // first.
    if (p && p->kind == PALETTE_UNIFORM) return UniformPaletteIndex(bgr[2], bgr[1], bgr[0]);
    return Nearest(p, bgr[2], bgr[1], bgr[0]);
}

// A plain merge in mode 0 through the format matrix's intermediate layouts.
Px MergePixel(const Image& src, const Px& s, const Image& dst)
{
    // Same type and depth copy the bytes; palettes are excluded because two palette images may
    // hold different palettes even at equal depth.
    if (src.type == dst.type && src.bits == dst.bits && src.type != IMAGE_PALETTE) return s;
    // Grey and mask share one grey byte, so either converts to the other by copying.
    if (IsGreyType(src.type) && IsGreyType(dst.type)) return s;
    uint8_t bgr[3] = {0, 0, 0};
    ColourOf(src, s, bgr);
    Px p{};
    switch (dst.type) {
    // The two thresholds part where the weighted sum lies between 1275 and 1279: blue 127, green
    // 128, red 127 sums to 1276, which sets the bit from L*a*b* but gives grey 127 and clears it
    // from any other source.
    case IMAGE_BITS:
        // L*a*b* goes through colour, the others through grey.
        p[0] = src.type == IMAGE_LAB ? (bgr[0] + 6 * bgr[1] + 3 * bgr[2] > 1274) : (Grey(bgr) > 127);
        return p;
    // Only 8-bit palette destinations reach this; lower depths are refused by BlockConvert before
    // the merge runs.
    case IMAGE_PALETTE: p[0] = static_cast<uint8_t>(IndexOf(dst.palette, bgr)); return p;
    default: return FromColour(dst.type, bgr);
    }
}

// The part of the area that lies in both images.
bool Clip(const Image& dst, int& x, int& y, const Image& src, int& sx, int& sy, int& w, int& h)
{
    // Each bound is the tightest of the requested area, the destination and where the source's
    // edge lands in destination coordinates. Example: destination 10 wide, source 8 wide, x -2, sx
    // 1, w 5 gives left 0 and right min(2, 9, 4) = 2, so x 0, sx 3, w 3.
    const int left = std::max({x, 0, x + (0 - sx)});
    const int bottom = std::max({y, 0, y + (0 - sy)});
    const int right = std::min({x + w - 1, dst.width - 1, x + (src.width - 1 - sx)});
    const int top = std::min({y + h - 1, dst.height - 1, y + (src.height - 1 - sy)});
    // No overlap: Area treats this as nothing to do and reports success, not failure.
    if (left > right || bottom > top) return false;
    // The source origin moves by the same amount the destination origin was trimmed, keeping pixel
    // pairs aligned.
    sx += left - x;
    sy += bottom - y;
    x = left;
    y = bottom;
    w = right - left + 1;
    h = top - bottom + 1;
    return true;
}

/* ---- row buffers for the row converters' references -------------------- */

struct Rows {
    std::vector<uint8_t> bytes;
    int rowBytes = 0;
};

// Packs a block into the row layout the reference row converters read: three blue-first bytes per
// pixel for colour, the first byte alone for grey and index. Four zero bytes follow the last row.
Rows SourceRows(const Image& src, int sx, int sy, int w, int h, ref::Src kind)
{
    Rows r;
    const int n = kind == ref::Src::Bgr ? 3 : 1;
    r.rowBytes = n * w;
    r.bytes.assign(static_cast<size_t>(r.rowBytes) * h + 4, 0);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            for (int k = 0; k < n; ++k) r.bytes[static_cast<size_t>(i) * r.rowBytes + n * j + k] = src.At(sx + j, sy + i)[k];
    return r;
}

// Bits per pixel of a row converter's target layout.
int TargetBits(ref::Tgt t) { return t == ref::Tgt::Bits ? 1 : (t == ref::Tgt::Std4 ? 4 : 8); }

// Unpacks pixel j of row i: one-bit rows read the most significant bit first, four-bit rows the
// high nibble first. Pixel 3 of a one-bit row is bit 4 of byte 0; pixel 5 of a four-bit row is the
// low nibble of byte 2.
int Read(const Rows& r, int bits, int i, int j)
{
    const uint8_t* row = &r.bytes[static_cast<size_t>(i) * r.rowBytes];
    if (bits == 1) return (row[j / 8] >> (7 - j % 8)) & 1;
    if (bits == 4) return j % 2 ? row[j / 2] & 15 : row[j / 2] >> 4;
    return row[j];
}

// A row converter's reference over one block, its result written to dst.
void RowConvert(ref::Src kind, ref::Tgt tgt, ref::How how, int patternKind, Image& dst, int x, int y,
                const Image& src, int sx, int sy, int w, int h, int phaseX, int phaseY)
{
    Rows in = SourceRows(src, sx, sy, w, h, kind);
    Rows out;
    const int bits = TargetBits(tgt);
    // Bits rounded up to whole bytes plus one spare byte: 10 one-bit pixels take (10 + 7) / 8 + 1
    // = 3 bytes.
    out.rowBytes = (w * bits + 7) / 8 + 1;
    out.bytes.assign(static_cast<size_t>(out.rowBytes) * h + 4, 0);
    // Three values per pixel plus twelve, the size ErrorBufferCreate gives (width 10: 42).
    std::vector<int16_t> errors(3 * static_cast<size_t>(w) + 12, 0);
    ref::Call c;
    c.width = w;
    c.height = h;
    c.dst = out.bytes.data();
    c.dstRowBytes = out.rowBytes;
    c.dstPalette = dst.palette;
    c.src = in.bytes.data();
    c.srcRowBytes = in.rowBytes;
    c.srcPalette = src.palette;
    // Callers pass the destination position, so ordered patterns stay fixed to destination
    // coordinates across blocks.
    c.phaseX = phaseX;
    c.phaseY = phaseY;
    c.errors = errors.data();
    c.patternKind = patternKind;
    // Only ordered dither into an arbitrary palette needs the bound; the inverse map is built from
    // the destination palette, asked for the bound and freed at once, so dst.palette must be
    // present here.
    if (tgt == ref::Tgt::Palette && how == ref::How::Ordered) {
        InverseColorMap* map = InverseMapCreate(dst.palette->count);
        c.bound = InverseMapBound(map, dst.palette->entries);
        InverseMapFree(map);
    }
    ref::Convert(kind, tgt, how, c);
    // Results land in the first byte of each destination pixel, the other three zeroed.
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) dst.At(x + j, y + i) = Px{static_cast<uint8_t>(Read(out, bits, i, j)), 0, 0, 0};
}

// Serpentine error diffusion of a whole area into an 8-bit palette: row 0
// carries 7/16 of the error two pixels back, the other rows the gather of
// the row converters, odd rows right to left.
void SerpentineArea(Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h)
{
    // Three error lines of w + 1 values, one per channel, in the same buffer size RowConvert uses.
    std::vector<int16_t> errors(3 * static_cast<size_t>(w) + 12, 0);
    int16_t* line[3] = {errors.data(), errors.data() + (w + 1), errors.data() + 2 * (w + 1)};
    const GfxPalette* p = dst.palette;
    for (int i = 0; i < h; ++i) {
        // c holds the previous pixel's error after quantising, back2 the one before it; both
        // restart at zero each row.
        int c[3] = {0, 0, 0}, back2[3] = {0, 0, 0};
        const bool backwards = i % 2 == 1;
        for (int n = 0; n < w; ++n) {
            // Odd rows run right to left, so k walks the same columns backwards.
            const int k = backwards ? w - 1 - n : n;
            uint8_t s[3] = {0, 0, 0};
            ColourOf(src, src.At(sx + k, sy + i), s);
            int v[3];
            for (int ch = 0; ch < 3; ++ch) {
                int16_t* L = line[ch];
                if (i == 0) {
                    // Row 0 has no line above; it seeds the line with the running error for the
                    // next row.
                    L[k] = L[k + 1] = static_cast<int16_t>(c[ch]);
                    // Example: s 100 with back2 -20 gives (1600 - 140) / 16 = 91, the division
                    // truncating toward zero.
                    v[ch] = static_cast<int16_t>(16 * s[ch] + 7 * back2[ch]) / 16;
                    back2[ch] = c[ch];
                } else if (!backwards) {
                    // u is what slot k held from the previous row, read before the slot takes the
                    // error of the pixel just quantised in this row.
                    const int u = L[k];
                    L[k] = static_cast<int16_t>(c[ch]);
                    v[ch] = static_cast<int16_t>(16 * s[ch] + u + 7 * c[ch] + 5 * L[k + 1] + 3 * L[k + 2]) / 16;
                } else {
                    // Mirrored for the backward direction: slot k + 2 lies behind the pixel, slot
                    // k ahead of it.
                    const int u = L[k + 2];
                    L[k + 2] = static_cast<int16_t>(c[ch]);
                    v[ch] = static_cast<int16_t>(16 * s[ch] + u + 7 * c[ch] + 5 * L[k + 1] + 3 * L[k]) / 16;
                }
                v[ch] = std::min(255, std::max(0, v[ch]));
            }
            const int index = Nearest(p, v[2], v[1], v[0]);
            dst.At(x + k, y + i) = Px{static_cast<uint8_t>(index), 0, 0, 0};
            // The new error is the wanted value minus the chosen entry's channel, entries stored
            // blue first like the colour arrays.
            for (int ch = 0; ch < 3; ++ch) c[ch] = v[ch] - p->entries[3 * index + ch];
        }
        // After a row, the last pixel's error goes to the slot just past it in the row's
        // direction: slot 1 going backwards, slot w going forwards.
        for (int ch = 0; ch < 3; ++ch) line[ch][backwards ? 1 : w] = static_cast<int16_t>(c[ch]);
    }
}

// Colour reads as blue-first triples, palettes as indices, and every other type as a single grey
// byte.
ref::Src SourceKind(const Image& im)
{
    if (im.type == IMAGE_RGB) return ref::Src::Bgr;
    return im.type == IMAGE_PALETTE ? ref::Src::Index : ref::Src::Grey;
}

// Declared ahead because Block recurses into both through its temporary strips.
int BlockConvert(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h);
int Area(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h);

// Colour, grey or 8-bit palette to one bit by the mode; -1: not taken.
int ToBits(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h)
{
    // Mode 2 diffuses with pattern kind 3; modes 3 to 6 pass the mode itself as pattern kind.
    // Other modes return -1, so BlockConvert falls back to MergePixel's grey threshold.
    const ref::Src kind = SourceKind(src);
    switch (mode) {
    case 2: RowConvert(kind, ref::Tgt::Bits, ref::How::Diffused, 3, dst, x, y, src, sx, sy, w, h, x, y); return 1;
    case 3:
    case 4:
    case 5:
    case 6: RowConvert(kind, ref::Tgt::Bits, ref::How::Ordered, mode, dst, x, y, src, sx, sy, w, h, x, y); return 1;
    default: return -1;
    }
}

// Colour or grey to a palette by the mode; -1: not taken.
int ToPalette(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h)
{
    const ref::Src kind = SourceKind(src);
    // d is the destination depth, k its palette kind (0 without a palette), count its clamped
    // entry count.
    const int d = dst.bits, k = dst.palette ? dst.palette->kind : 0, count = Count(dst.palette);
    auto rows = [&](ref::Tgt t, ref::How how) {
        RowConvert(kind, t, how, 3, dst, x, y, src, sx, sy, w, h, x, y);
        return 1;
    };
    switch (mode) {
    case 1:
        // A one-bit palette with no entries succeeds without writing; one with more than two
        // entries is refused with 0, which BlockConvert passes on.
        if (d == 1 && count == 0) return 1;
        if (d == 1 && count > 2) return 0;
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                uint8_t c[3] = {0, 0, 0};
                ColourOf(src, src.At(sx + j, sy + i), c);
                // One-bit targets with a single entry write index 0; the sixteen-colour and
                // uniform formulas serve colour sources only, grey sources searching the palette.
                int v;
                if (d == 1)
                    v = count == 1 ? 0 : Nearest(dst.palette, c[2], c[1], c[0]);
                else if (kind == ref::Src::Bgr && d == 4 && k == PALETTE_SIXTEEN)
                    v = SixteenColorIndex(c[2], c[1], c[0]);
                else if (kind == ref::Src::Bgr && d == 8 && k == PALETTE_UNIFORM)
                    v = UniformPaletteIndex(c[2], c[1], c[0]);
                else
                    v = Nearest(dst.palette, c[2], c[1], c[0]);
                dst.At(x + j, y + i) = Px{static_cast<uint8_t>(v), 0, 0, 0};
            }
        return 1;
    case 6:
        // Mode 6 picks the standard four or eight-bit target by depth alone, whatever the
        // palette's kind; a one-bit palette gets -1.
        if (d == 4) return rows(ref::Tgt::Std4, ref::How::Ordered);
        if (d == 8) return rows(ref::Tgt::Std8, ref::How::Ordered);
        return -1;
    case 2:
    case 3: {
        const ref::How how = mode == 2 ? ref::How::Diffused : ref::How::Ordered;
        // Modes 2 and 3 use the cube target for uniform 8-bit palettes, the sixteen-colour target
        // for that 4-bit palette, and the general palette target for any other 8-bit palette.
        if (d == 8 && k == PALETTE_UNIFORM) return rows(ref::Tgt::Cube, how);
        if (d == 4 && k == PALETTE_SIXTEEN) return rows(ref::Tgt::Std4, how);
        if (d == 8) return rows(ref::Tgt::Palette, how);
        return -1;
    }
    // Modes 0, 4 and 5 fall back to the merge, which BlockConvert refuses for one and four-bit
    // palettes.
    default: return -1;
    }
}

int IndexToBits(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h)
{
    // Out-of-range modes return 0 rather than -1, so no merge is tried.
    if (mode < 1 || mode > 6) return 0;
    if (mode == 1) {
        // Mode 1 thresholds each source entry's grey at 128, at any source depth.
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
                dst.At(x + j, y + i) = Px{static_cast<uint8_t>(Grey(Entry(src.palette, src.At(sx + j, sy + i)[0])) >= 128), 0, 0, 0};
        return 1;
    }
    // Modes 2 to 6 need an 8-bit source; a 4-bit source to one bit with diffusion fails here.
    if (src.bits != 8) return 0;
    return ToBits(mode, dst, x, y, src, sx, sy, w, h);
}

int IndexToIndex(Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h)
{
    // The mode plays no part: every pair of palettes maps by nearest colour.
    const GfxPalette* t = dst.palette;
    const int count = Count(src.palette);
    int map[256];
    // All 256 indices are mapped; indices past the source's count read black through Entry and map
    // to black's nearest.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = Entry(src.palette, i);
        map[i] = Nearest(t, e[2], e[1], e[0]);
    }
    // A one-entry 1-bit source sends index 1 where index 0 goes instead of to black.
    if (src.bits == 1 && count == 1) map[1] = map[0];
    // Between two 4-bit images with a sixteen-colour destination, the formula replaces the search
    // for the first 16 indices.
    if (src.bits == 4 && dst.bits == 4 && t && t->kind == PALETTE_SIXTEEN)
        for (int i = 0; i < 16; ++i) {
            const uint8_t* e = Entry(src.palette, i);
            map[i] = SixteenColorIndex(e[2], e[1], e[0]);
        }
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const int v = map[src.At(sx + j, sy + i)[0]];
            // One-bit destinations store any nonzero mapped index as 1.
            dst.At(x + j, y + i) = Px{static_cast<uint8_t>(dst.bits == 1 ? v != 0 : v), 0, 0, 0};
        }
    return 1;
}

// Every pixel by a colour rule.
template <class Rule>
int EachPixel(Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h, Rule&& rule)
{
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            uint8_t bgr[3] = {0, 0, 0};
            ColourOf(src, src.At(sx + j, sy + i), bgr);
            // The rule sees both the raw source pixel and its colour; EachPixel always reports
            // success.
            dst.At(x + j, y + i) = rule(src.At(sx + j, sy + i), bgr);
        }
    return 1;
}

// A strip image of the block's colours (or greys), for the two-step conversions.
Image Temporary(int type, const Image& src, int sx, int sy, int w, int h)
{
    // A strip (tile size 0) with no palette, 24-bit colour or 8-bit grey, its pixels placed from
    // (0, 0).
    Image t = MakeImage(type, type == IMAGE_RGB ? 24 : 8, nullptr, w, h);
    EachPixel(t, 0, 0, src, sx, sy, w, h, [&](const Px&, const uint8_t* bgr) { return FromColour(type, bgr); });
    return t;
}

// One block by the pair's converter; -1 when none takes it.
int Block(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h)
{
    const int s = src.type, d = dst.type;
    auto colour = [&](const Px&, const uint8_t* bgr) { return FromColour(d, bgr); };
    // CMYK and L*a*b* reach a palette through a colour strip, so ToPalette's colour rules apply.
    auto throughColour = [&]() {
        const Image t = Temporary(IMAGE_RGB, src, sx, sy, w, h);
        return BlockConvert(mode, dst, x, y, t, 0, 0, w, h);
    };
    // Colour and grey among themselves are direct pairs, so no branch takes them here.
    if (s == IMAGE_RGB || IsGreyType(s)) {
        if (d == IMAGE_CMYK || d == IMAGE_LAB) return EachPixel(dst, x, y, src, sx, sy, w, h, colour);
        if (d == IMAGE_BITS) return ToBits(mode, dst, x, y, src, sx, sy, w, h);
        if (d == IMAGE_PALETTE) return ToPalette(mode, dst, x, y, src, sx, sy, w, h);
    } else if (s == IMAGE_CMYK) {
        if (d == IMAGE_RGB || IsGreyType(d) || d == IMAGE_LAB) {
            // CMYK composed; L*a*b* takes the composed colour's bytes.
            return EachPixel(dst, x, y, src, sx, sy, w, h, [&](const Px&, const uint8_t* bgr) {
                return FromColour(d == IMAGE_LAB ? IMAGE_RGB : d, bgr);
            });
        }
        // CMYK to bits goes through a grey strip, whose block then takes ToBits.
        if (d == IMAGE_BITS) {
            const Image t = Temporary(IMAGE_GREY, src, sx, sy, w, h);
            return BlockConvert(mode, dst, x, y, t, 0, 0, w, h);
        }
        if (d == IMAGE_PALETTE) return throughColour();
    } else if (s == IMAGE_BITS) {
        if (d == IMAGE_CMYK) return EachPixel(dst, x, y, src, sx, sy, w, h, colour);
        if (d == IMAGE_PALETTE) {
            // The strip goes back through Area, which reclips, rechecks the pair and walks it as a
            // single-tile strip, so for an 8-bit palette mode 2 reaches the whole-area serpentine.
            const Image t = Temporary(IMAGE_RGB, src, sx, sy, w, h);
            return Area(mode, dst, x, y, t, 0, 0, w, h);
        }
    } else if (s == IMAGE_PALETTE) {
        if (d == IMAGE_RGB || d == IMAGE_CMYK || IsGreyType(d)) return EachPixel(dst, x, y, src, sx, sy, w, h, colour);
        if (d == IMAGE_BITS) return IndexToBits(mode, dst, x, y, src, sx, sy, w, h);
        if (d == IMAGE_PALETTE) return IndexToIndex(dst, x, y, src, sx, sy, w, h);
        // Only low-depth palettes to L*a*b* are handled here; 8 bits to L*a*b* is a direct pair.
        if (d == IMAGE_LAB && src.bits != 8) return EachPixel(dst, x, y, src, sx, sy, w, h, colour);
    } else if (s == IMAGE_LAB) {
        if (d == IMAGE_RGB || d == IMAGE_CMYK || IsGreyType(d)) return EachPixel(dst, x, y, src, sx, sy, w, h, colour);
        if (d == IMAGE_PALETTE) return throughColour();
    }
    return -1;
}

// A block through its converter, else through the merge, which cannot
// read or write 1 and 4-bit indices.
int BlockConvert(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h)
{
    // A converter's 0 or 1 stands; only -1 falls through to the merge.
    const int r = Block(mode, dst, x, y, src, sx, sy, w, h);
    if (r >= 0) return r;
    // Refusal reports 0 with nothing written to dst.
    if (IsLow(dst) || IsLow(src)) return 0;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) dst.At(x + j, y + i) = MergePixel(src, src.At(sx + j, sy + i), dst);
    return 1;
}

// Tile columns or rows [first, last] of a span along one axis.
void Cells(int from, int to, int size, std::vector<std::pair<int, int>>& out)
{
    // Splits [from, to] at multiples of size: from 3 to 12 with size 5 gives (3, 4), (5, 9), (10,
    // 12). size must be positive, which MakeImage ensures for images of positive size.
    for (int start = from; start <= to;) {
        const int end = std::min(to, (start / size + 1) * size - 1);
        out.emplace_back(start, end);
        start = end + 1;
    }
}

int Area(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h)
{
    // Rechecked here since Block calls Area directly on its strips.
    const int from = ClassOf(src), to = ClassOf(dst);
    if (from < 0 || to < 0) return 0;
    if (!Clip(dst, x, y, src, sx, sy, w, h)) return 1;
    // Direct pairs are merged over the whole area with no tiling.
    if (kDirect[from][to]) {
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) dst.At(x + j, y + i) = MergePixel(src, src.At(sx + j, sy + i), dst);
        return 1;
    }
    const bool areaPair = (from == kColour || from == kGrey || from == kIndex8) && (to == kBits || to == kIndex8);
    // Diffusion over these pairs runs over the whole clipped area at once, so the error carries
    // across tile boundaries.
    if (mode == 2 && areaPair) {
        if (to == kBits)
            RowConvert(SourceKind(src), ref::Tgt::Bits, ref::How::Diffused, 3, dst, x, y, src, sx, sy, w, h, x, y);
        else
            SerpentineArea(dst, x, y, src, sx, sy, w, h);
        return 1;
    }
    // Destination tiles bottom row first, each split by the source's tiles.
    const int dtw = dst.tileWidth, dth = dst.tileHeight, stw = src.tileWidth, sth = src.tileHeight;
    std::vector<std::pair<int, int>> rows, columns;
    // Rows form the outer loop and start at row 0, the bottom.
    Cells(y, y + h - 1, dth, rows);
    Cells(x, x + w - 1, dtw, columns);
    for (const auto& r : rows)
        for (const auto& c : columns) {
            std::vector<std::pair<int, int>> srows, scolumns;
            // Each destination tile cell is moved into source coordinates and split again at the
            // source's tile edges; bx and by move each piece back.
            Cells(r.first + sy - y, r.second + sy - y, sth, srows);
            Cells(c.first + sx - x, c.second + sx - x, stw, scolumns);
            for (const auto& sr : srows)
                for (const auto& sc : scolumns) {
                    const int bx = sc.first - (sx - x), by = sr.first - (sy - y);
                    // The first refused block stops the walk with 0; blocks already converted keep
                    // their pixels.
                    if (!BlockConvert(mode, dst, bx, by, src, sc.first, sr.first, sc.second - sc.first + 1,
                                      sr.second - sr.first + 1))
                        return 0;
                }
        }
    return 1;
}

}  // namespace

Image MakeImage(int type, int bits, const GfxPalette* palette, int width, int height, int tileWidth, int tileHeight)
{
    Image im;
    im.type = type;
    im.bits = bits;
    im.palette = palette;
    im.width = width;
    im.height = height;
    // A tile size of 0 or less makes the whole image one tile.
    im.tileWidth = tileWidth > 0 ? tileWidth : width;
    im.tileHeight = tileHeight > 0 ? tileHeight : height;
    im.px.assign(static_cast<size_t>(width) * height, Px{});
    return im;
}

int ConvertArea(int mode, Image& dst, int x, int y, const Image& src, int sx, int sy, int w, int h)
{
    const int from = ClassOf(src), to = ClassOf(dst);
    // The class check runs first, so an unknown type fails even for an empty area.
    if (from < 0 || to < 0) return 0;
    if (w < 1 || h < 1) return 1;
    return Area(mode, dst, x, y, src, sx, sy, w, h);
}

// Weights 1, 6 and 3 over blue, green and red sum to 10, so white stays 255; pure red (blue 0,
// green 0, red 255) gives 76.
int Grey(const uint8_t* bgr) { return (bgr[0] + 6 * bgr[1] + 3 * bgr[2]) / 10; }

void Separate(const uint8_t* bgr, uint8_t* cmyk)
{
    // Black takes the ink common to all three: blue 100, green 150, red 200 gives c 55, m 105, y
    // 155, k 55, stored as 0, 50, 100, 55.
    const int c = 255 - bgr[2], m = 255 - bgr[1], y = 255 - bgr[0];
    const int k = std::min({c, m, y});
    cmyk[0] = static_cast<uint8_t>(c - k);
    cmyk[1] = static_cast<uint8_t>(m - k);
    cmyk[2] = static_cast<uint8_t>(y - k);
    cmyk[3] = static_cast<uint8_t>(k);
}

void Compose(const uint8_t* cmyk, uint8_t* bgr)
{
    // Each channel subtracts its ink plus black, clamped at 255; the example 0, 50, 100, 55
    // composes back to blue 100, green 150, red 200.
    bgr[0] = static_cast<uint8_t>(255 - std::min(255, cmyk[2] + cmyk[3]));
    bgr[1] = static_cast<uint8_t>(255 - std::min(255, cmyk[1] + cmyk[3]));
    bgr[2] = static_cast<uint8_t>(255 - std::min(255, cmyk[0] + cmyk[3]));
}

}  // namespace cref
