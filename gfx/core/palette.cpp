// Palettes: standard contents, nearest-entry lookups, colours for images.
#include "palette.h"

#include "image.h"
#include "invmap.h"
#include "qheap.h"

#include <cstddef>
#include <cstring>

namespace {

GfxPalette* AllocPalette(int kind, int count)
{
    // Header bytes plus 3 bytes per entry, but never less than the struct itself, which already
    // holds one entry.
    size_t bytes = offsetof(GfxPalette, entries) + 3 * static_cast<size_t>(count);
    // Zero-filled, so the sized kinds, which FillStandard leaves alone, start with every entry
    // black.
    auto* p = static_cast<GfxPalette*>(QHeapAlloc(bytes < sizeof(GfxPalette) ? sizeof(GfxPalette) : bytes, QHEAP_ZERO));
    if (!p) return nullptr;
    p->kind = static_cast<uint16_t>(kind);
    p->count = static_cast<int16_t>(count);
    p->mapKind = 0;
    p->inverseMap = nullptr;
    return p;
}

void SetEntry(GfxPalette* p, int i, int red, int green, int blue)
{
    // Entries are stored blue, green, red, the reverse of the argument order.
    p->entries[3 * i + 0] = static_cast<uint8_t>(blue);
    p->entries[3 * i + 1] = static_cast<uint8_t>(green);
    p->entries[3 * i + 2] = static_cast<uint8_t>(red);
}

void FillStandard(GfxPalette* p)
{
    switch (p->kind) {
    case PALETTE_BW:
        SetEntry(p, 0, 0, 0, 0);
        SetEntry(p, 1, 255, 255, 255);
        break;
    case PALETTE_GREY:
        for (int i = 0; i < 256; ++i) SetEntry(p, i, i, i, i);
        break;
    case PALETTE_UNIFORM:
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) SetEntry(p, 36 * r + 6 * g + b, r * 51, g * 51, b * 51);
        for (int k = 0; k < 20; ++k) {
            // Twenty greys fill 216..235 from 0 to 255 in steps of 255 / 19: k = 1 gives 13, k =
            // 19 gives 255.
            int v = 255 * k / 19;
            SetEntry(p, 216 + k, v, v, v);
        }
        break;
    case PALETTE_SIXTEEN:
        for (int i = 0; i < 16; ++i) {
            // Entries 0..7 use level 128 and 8..15 use 255; bit 0 selects red, bit 1 green and bit
            // 2 blue.
            int level = i < 8 ? 128 : 255;
            int bits = i & 7;
            SetEntry(p, i, (bits & 1) ? level : 0, (bits & 2) ? level : 0, (bits & 4) ? level : 0);
        }
        // Index 8, which the loop would make black, becomes light grey.
        SetEntry(p, 8, 192, 192, 192);
        break;
    default:
        break;
    }
}

uint32_t Sq(int d) { return static_cast<uint32_t>(d * d); }

// The square function is a parameter so the same search can run on a multiply or on a lookup
// table.
template <typename SquareFn>
int SixteenIndex(SquareFn sq, int r, int g, int b)
{
    // Three candidates are compared by squared distance: the nearest half-level colour (each
    // component 0 or 128, split at 64), the nearest full-level colour (0 or 255, split at 128) and
    // grey 192 at index 8. Example: (200, 200, 200) gives D = 15552 (index 7), B = 9075 (index 15)
    // and G = 192, so the result is 8.
    int dr = r >= 64 ? 128 : 0, dg = g >= 64 ? 128 : 0, db = b >= 64 ? 128 : 0;
    uint32_t D = sq(r - dr) + sq(g - dg) + sq(b - db);
    int darkIndex = (dr ? 1 : 0) | (dg ? 2 : 0) | (db ? 4 : 0);
    int br = r >= 128 ? 255 : 0, bg = g >= 128 ? 255 : 0, bb = b >= 128 ? 255 : 0;
    uint32_t B = sq(r - br) + sq(g - bg) + sq(b - bb);
    int brightIndex = 8 + ((br ? 1 : 0) | (bg ? 2 : 0) | (bb ? 4 : 0));
    uint32_t G = sq(r - 192) + sq(g - 192) + sq(b - 192);
    // A tie between B and D goes to the half-level colour; grey 192 wins only when strictly
    // closer.
    if (B >= D) return G < D ? 8 : darkIndex;
    return G < B ? 8 : brightIndex;
}

}  // namespace

extern "C" {

GfxPalette* GfxPaletteCreate(int kind, int count)
{
    // The standard kinds ignore the count passed in; only the sized kinds use it.
    switch (kind) {
    case PALETTE_BW: count = 2; break;
    case PALETTE_GREY: count = 256; break;
    case PALETTE_UNIFORM: count = 236; break;
    case PALETTE_SIXTEEN: count = 16; break;
    case PALETTE_SIZED_A:
    case PALETTE_SIZED_B:
        // A palette never holds more entries than an 8-bit index can name.
        if (count <= 0 || count > PALETTE_MAX_ENTRIES) return nullptr;
        break;
    default:
        return nullptr;
    }
    GfxPalette* p = AllocPalette(kind, count);
    if (p) FillStandard(p);
    return p;
}

int GfxPaletteFree(GfxPalette* palette)
{
    // A null palette counts as freed; any inverse map is released before the record.
    if (!palette) return 1;
    GfxPaletteFreeMap(palette);
    QHeapFree(palette);
    return 1;
}

int GfxPaletteGetKind(const GfxPalette* palette) { return palette ? palette->kind : 0; }

GfxPalette* GfxPaletteCopy(const GfxPalette* palette)
{
    // Only entries are copied; the copy starts without an inverse map, which AllocPalette sets to
    // none.
    if (!palette || palette->count <= 0 || palette->count > PALETTE_MAX_ENTRIES) return nullptr;
    GfxPalette* p = AllocPalette(palette->kind, palette->count);
    if (!p) return nullptr;
    std::memcpy(p->entries, palette->entries, 3 * static_cast<size_t>(palette->count));
    return p;
}

int GfxPaletteFits(const GfxPalette* palette, int bits, int planes)
{
    // Only single-plane images fit. For 1, 4 and 8 bits the palette must be non-empty and within
    // 2, 16 or 256 entries; any other depth accepts every palette.
    if (!palette || planes != 1) return 0;
    int n = palette->count;
    switch (bits) {
    case 1: return n >= 1 && n <= 2;
    case 4: return n >= 1 && n <= 16;
    case 8: return n >= 1 && n <= 256;
    default: return 1;
    }
}

int GfxPaletteSetMap(GfxPalette* palette, int mapKind)
{
    if (!palette || mapKind != 1) return 0;
    // Any existing map is dropped first, so a failed build leaves mapKind 0 and no map.
    GfxPaletteFreeMap(palette);
    palette->inverseMap = InverseMapCreate(palette->count);
    if (!palette->inverseMap) return 0;
    palette->mapKind = 1;
    return 1;
}

int GfxPaletteFreeMap(GfxPalette* palette)
{
    if (!palette) return 0;
    // Only a kind-1 map is freed, but the pointer and kind are reset in every case.
    if (palette->mapKind == 1) InverseMapFree(palette->inverseMap);
    palette->inverseMap = nullptr;
    palette->mapKind = 0;
    return 1;
}

uint16_t GfxPaletteNearest(GfxPalette* palette, int red, int green, int blue)
{
    if (!palette) return 0;
    // The inverse map is built on the first lookup and kept on the palette; if it cannot be built
    // the result is 0.
    if (palette->mapKind != 1 || !palette->inverseMap) {
        if (!GfxPaletteSetMap(palette, 1)) return 0;
    }
    // Components are clamped into 0..255 before the lookup, which is also handed the palette's
    // entries.
    auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return static_cast<uint16_t>(
        InverseMapLookup(palette->inverseMap, clamp(red), clamp(green), clamp(blue), palette->entries));
}

int GfxPaletteNearestGrey(const GfxPalette* palette, int v)
{
    if (!palette) return 0;
    int best = -1;
    long long bestD = 0;
    for (int i = 0; i < palette->count; ++i) {
        const uint8_t* e = palette->entries + 3 * i;
        // Only entries with three equal bytes are greys; the first of equally close greys wins.
        if (e[0] != e[1] || e[1] != e[2]) continue;
        long long d = static_cast<long long>(e[0] - v) * (e[0] - v);
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    // With no grey entry the result is count + 1, an index past every entry.
    return best < 0 ? palette->count + 1 : best;
}

int UniformPaletteIndex(int red, int green, int blue)
{
    // Greys map to the ramp at 216 and up: v 128 gives n = 673, so 216 + 10 = 226, whose entry is
    // 134. Black and white map to the cube's corners 0 and 215, as do values from 249 up (n at
    // least 1275).
    if (red == green && green == blue) {
        int v = red;
        if (v <= 0) return 0;
        if (v >= 255) return 215;
        int n = 5 * v + 33;
        if (n >= 1275) return 215;
        return 216 + n / 67;
    }
    // Each component is rounded to the nearest of the six levels: (200, 100, 30) gives levels (4,
    // 2, 1), so index 144 + 12 + 1 = 157.
    auto level = [](int c) {
        int v = c + 25;
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        return v / 51;
    };
    return 36 * level(red) + 6 * level(green) + level(blue);
}

int SixteenColorIndex(int red, int green, int blue)
{
    return SixteenIndex([](int d) { return Sq(d); }, red, green, blue);
}

int SixteenColorIndexTable(const int32_t* squares, int red, int green, int blue)
{
    if (!squares) return SixteenColorIndex(red, green, blue);
    // The table is indexed by the signed difference, so it must cover -255..255; a null table
    // falls back to multiplying.
    return SixteenIndex([squares](int d) { return static_cast<uint32_t>(squares[d]); }, red, green, blue);
}

int32_t* SquaresTableInit(int32_t* table)
{
    if (!table) return nullptr;
    // table must point at the middle entry of a 511-entry array, since indices -255 through 255
    // are written.
    for (int i = -255; i <= 255; ++i) table[i] = i * i;
    return table;
}

int ColorModelForImageType(int imageType)
{
    switch (imageType) {
    case IMAGE_RGB:
    // Palette images take an RGB model because their entries are RGB bytes.
    case IMAGE_PALETTE: return COLOR_MODEL_RGB255;
    case IMAGE_CMYK: return COLOR_MODEL_CMYK255;
    case 4: return COLOR_MODEL_HSB;
    case IMAGE_GREY:
    case IMAGE_MASK: return COLOR_MODEL_GRAY255;
    case IMAGE_BITS: return COLOR_MODEL_BW;
    case IMAGE_LAB: return COLOR_MODEL_LAB255;
    default: return 0;
    }
}

void ColorForImageType(ColorSpec* out, const GfxImage* image, const ColorSpec* colour)
{
    if (!out || !image || !colour) return;
    int model = ColorModelForImageType(image->type);
    // out is left untouched when the type has no model or when the conversion does not produce
    // that model.
    if (!model) return;
    if (colour->model == model) {
        *out = *colour;
        return;
    }
    // A complete record of the image's model: the colour library's steps
    // through its row transforms keep the destination's source and index.
    ColorSpec converted;
    std::memset(&converted, 0, sizeof converted);
    // Model -1 before conversion lets the check below tell whether ColorConvert produced a record
    // in the wanted model.
    converted.model = -1;
    converted.source = 5;
    ColorConvert(&converted, model, colour);
    if (converted.model == model) *out = converted;
}

void ColorToPaletteIndex(ColorSpec* out, GfxPalette* palette, const ColorSpec* colour)
{
    if (!out || !colour) return;
    uint16_t index;
    if (colour->model == COLOR_MODEL_INDEX) {
        // An index colour keeps its raw two-byte index without any palette check.
        std::memcpy(&index, colour->c, 2);
    } else {
        ColorSpec rgb = ColorMakeRGB(0, 0, 0);
        ColorConvert(&rgb, COLOR_MODEL_RGB255, colour);
        // The converted record's c[2] is passed as red and c[0] as blue; with a null palette the
        // lookup gives index 0.
        index = GfxPaletteNearest(palette, rgb.c[2], rgb.c[1], rgb.c[0]);
    }
    ColorSpec r;
    std::memset(&r, 0, sizeof r);
    r.model = COLOR_MODEL_INDEX;
    r.source = 5;
    std::memcpy(r.c, &index, 2);
    *out = r;
}

void PaletteColorToRGB(ColorSpec* out, const GfxPalette* palette, const ColorSpec* colour)
{
    if (!out || !colour) return;
    if (colour->model == COLOR_MODEL_INDEX) {
        uint16_t index;
        std::memcpy(&index, colour->c, 2);
        ColorSpec r = ColorMakeRGB(0, 0, 0);
        // A null palette or an index past the last entry gives black; entries are copied in stored
        // order into c[0..2].
        if (palette && index < palette->count) {
            const uint8_t* e = palette->entries + 3 * index;
            r.c[0] = e[0];
            r.c[1] = e[1];
            r.c[2] = e[2];
        }
        *out = r;
        return;
    }
    // Colours that are not indices go through the colour library into the RGB model.
    ColorConvert(out, COLOR_MODEL_RGB255, colour);
}

}  // extern "C"
