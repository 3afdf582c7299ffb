// Dither tables: threshold patterns, quantised-level tables, the uniform
// palette's index tables, second-choice palette entries; the error buffer.
#include "dither.h"

#include "palette.h"
#include "qheap.h"

#include <cstring>

namespace {

constexpr uint8_t kM4[4][4] = {{15, 4, 8, 13}, {10, 1, 2, 7}, {6, 3, 0, 11}, {12, 9, 5, 14}};

constexpr uint8_t kM8[8][8] = {
    {63, 58, 50, 40, 41, 51, 59, 60}, {57, 33, 27, 18, 19, 28, 34, 52}, {49, 26, 13, 11, 12, 15, 29, 44},
    {39, 17, 4, 3, 2, 9, 20, 42},     {38, 16, 5, 0, 1, 10, 21, 43},    {48, 25, 8, 6, 7, 14, 30, 45},
    {56, 32, 24, 23, 22, 31, 35, 53}, {62, 55, 47, 37, 36, 46, 54, 61},
};

// The clustered patterns repeat their matrix with every band of rows shifted
// by half a matrix, which turns the screen diagonal.
struct Cluster4Cells {
    // A constexpr constructor fills these cells, so the tiled pattern exists at compile time. For
    // example, row 4, column 0 reads kM4[0][2], which is the matrix's first row moved two columns.
    uint8_t v[64];
    constexpr Cluster4Cells() : v()
    {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) v[r * 8 + c] = kM4[r % 4][(c + 2 * (r / 4)) % 4];
    }
};

struct Cluster8Cells {
    uint8_t v[256];
    constexpr Cluster8Cells() : v()
    {
        // Rows 8-15 read kM8 with columns moved by 4, half of its side.
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) v[r * 16 + c] = kM8[r % 8][(c + 4 * (r / 8)) % 8];
    }
};

constexpr Cluster4Cells kCluster4Cells;
constexpr Cluster8Cells kCluster8Cells;

// These are the kinds of table area; kFail means the combination has no table.
enum Area { kFail, kEmpty, kReference, kCubeIndex, kOrdered6, kOrdered32, kNeighbour };

Area AreaFor(int kind, int variant, const GfxPalette* palette)
{
    if (variant < DITHER_VARIANT_BITS || variant > DITHER_VARIANT_DIRECT) return kFail;
    const int paletteKind = GfxPaletteGetKind(palette);
    switch (kind) {
    case DITHER_KIND_NEAREST:
    case DITHER_KIND_DIFFUSION:
        // Nearest and diffusion need an area only for the uniform palette. Every other target
        // still gets a table, but nothing reads its 4-byte area.
        return variant == DITHER_VARIANT_PALETTE && paletteKind == PALETTE_UNIFORM ? kCubeIndex : kEmpty;
    case DITHER_KIND_BAYER:
        if (variant == DITHER_VARIANT_BITS) return kReference;
        if (variant == DITHER_VARIANT_DIRECT) return kOrdered32;
        // Bayer to a palette target fails without a palette, whether or not that palette would be
        // uniform.
        if (!palette) return kFail;
        return paletteKind == PALETTE_UNIFORM ? kOrdered6 : kNeighbour;
    case DITHER_KIND_CLUSTER4:
    case DITHER_KIND_CLUSTER8:
        return variant == DITHER_VARIANT_BITS ? kReference : kFail;
    case DITHER_KIND_STANDARD16:
        // Standard16 refers to the Bayer pattern for bit and palette targets and has no 5-bit
        // table.
        return variant == DITHER_VARIANT_DIRECT ? kFail : kReference;
    default:
        return kFail;
    }
}

size_t AreaBytes(Area a)
{
    switch (a) {
    case kEmpty: return 4;
    case kReference: return sizeof(const DitherPattern*);
    case kCubeIndex: return DITHER_CUBE_INDEX_BYTES;
    case kOrdered6:
    case kOrdered32: return DITHER_ORDERED_BYTES;
    case kNeighbour: return DITHER_NEIGHBOUR_BYTES;
    // kFail falls to 0, which DitherTableCreate takes as its failure signal.
    default: return 0;
    }
}

void BuildCubeIndex(uint8_t* t, const GfxPalette* palette)
{
    for (int v = 0; v < 256; ++v) {
        // 255 / 43 is 5, so each channel has six levels, and red x 36 + green x 6 + blue adds up
        // to a cube index from 0 to 215. For example, v = 200 gives level 4 and a red part of 144.
        const int level = v / 43;
        t[CUBE_PART_RED + v] = static_cast<uint8_t>(level * 36);
        t[CUBE_PART_GREEN + v] = static_cast<uint8_t>(level * 6);
        t[CUBE_PART_BLUE + v] = static_cast<uint8_t>(level);
    }
    for (int v = 0; v < 256; ++v) t[CUBE_GREY_ENTRY + v] = static_cast<uint8_t>(GfxPaletteNearestGrey(palette, v));
}

// step: width of a level in values (51 for six levels, 8 for 32); top: the
// highest level; scale: what each stored level is multiplied by.
void BuildOrdered(uint8_t* t, int step, int top, int scale)
{
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int m = BayerMatrix[r * 8 + c];
            uint8_t* cell = t + DitherOrderedOffset(r, c, 0);
            for (int v = 0; v < 256; ++v) {
                int q = v / step;
                const int f = v % step;
                // A value moves up a level when its remainder, as a fraction of step, exceeds the
                // cell's threshold m / 63. For example, step 51 and v = 100 give q = 1 and f = 49,
                // and m = 32 bumps it because 1632 < 3087. q never passes top, so with 32 levels v
                // = 255 stays at 31 and is stored as 248.
                if (m * step < f * 63 && q < top) ++q;
                cell[v] = static_cast<uint8_t>(q * scale);
            }
        }
}

// The nearest entry of a different colour for each entry; an entry that no
// other entry differs from is its own second choice.  A table of 256 bytes
// serves at most 256 entries; the bytes past the palette's count are 0.
void BuildNeighbours(uint8_t* t, const GfxPalette* palette)
{
    std::memset(t, 0, DITHER_NEIGHBOUR_BYTES);
    int count = palette->count;
    // A palette of more than 256 entries is only partly covered, and entries past 255 never appear
    // as a choice.
    if (count > DITHER_NEIGHBOUR_BYTES) count = DITHER_NEIGHBOUR_BYTES;
    for (int i = 0; i < count; ++i) {
        const uint8_t* a = palette->entries + 3 * i;
        // 196608 exceeds the largest squared distance, 3 x 255 x 255 = 195075, so the first
        // differing entry always replaces the start value.
        int32_t best = 196608;
        int choice = i;
        for (int j = 0; j < count; ++j) {
            const uint8_t* b = palette->entries + 3 * j;
            const int32_t d = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                              (a[2] - b[2]) * (a[2] - b[2]);
            // d > 0 skips the entry itself and any duplicates of it. The strict < keeps the lowest
            // index among equally near entries.
            if (d > 0 && d < best) {
                best = d;
                choice = j;
            }
        }
        t[i] = static_cast<uint8_t>(choice);
    }
}

size_t AreaSize(const DitherTable* table)
{
    // The area size is whatever the allocation holds beyond the two header fields, as QHeapSize
    // reports it, and 0 when it holds no more.
    const size_t total = QHeapSize(table);
    return total > sizeof(DitherTable) ? total - sizeof(DitherTable) : 0;
}

}  // namespace

extern "C" {

const uint8_t BayerMatrix[64] = {
    0,  32, 8,  40, 2,  34, 10, 42,  //
    48, 16, 56, 24, 50, 18, 58, 26,  //
    12, 44, 4,  36, 14, 46, 6,  38,  //
    60, 28, 52, 20, 62, 30, 54, 22,  //
    3,  35, 11, 43, 1,  33, 9,  41,  //
    51, 19, 59, 27, 49, 17, 57, 25,  //
    15, 47, 7,  39, 13, 45, 5,  37,  //
    63, 31, 55, 23, 61, 29, 53, 21,
};

const DitherPattern BayerPattern = {8, 63, BayerMatrix};
const DitherPattern ClusterPattern4 = {8, 16, kCluster4Cells.v};
const DitherPattern ClusterPattern8 = {16, 64, kCluster8Cells.v};

DitherTable* DitherTableCreate(int kind, GfxPalette* palette, int variant)
{
    if (kind < DITHER_KIND_NEAREST || kind > DITHER_KIND_STANDARD16) return nullptr;
    const Area area = AreaFor(kind, variant, palette);
    const size_t bytes = AreaBytes(area);
    if (bytes == 0) return nullptr;
    // Header and area are one allocation, so the single QHeapFree in DitherTableFree releases
    // both.
    auto* table = static_cast<DitherTable*>(QHeapAlloc(sizeof(DitherTable) + bytes, 0));
    if (!table) return nullptr;
    table->kind = kind;
    // table + 1 is the first byte after the header, which is where the area begins.
    table->data = table + 1;
    auto* t = static_cast<uint8_t*>(table->data);
    switch (area) {
    case kReference: {
        const DitherPattern* p = kind == DITHER_KIND_CLUSTER4   ? &ClusterPattern4
                                 : kind == DITHER_KIND_CLUSTER8 ? &ClusterPattern8
                                                                : &BayerPattern;
        // The area holds the pattern's address itself, copied bytewise, and DitherTablePattern
        // copies it back the same way.
        std::memcpy(t, &p, sizeof p);
        break;
    }
    case kCubeIndex: BuildCubeIndex(t, palette); break;
    case kOrdered6: BuildOrdered(t, 51, 5, 1); break;
    case kOrdered32: BuildOrdered(t, 8, 31, 8); break;
    case kNeighbour: BuildNeighbours(t, palette); break;
    default: break;   // empty: nothing reads it
    }
    return table;
}

int DitherTableFree(DitherTable* table)
{
    if (!table) return 0;
    QHeapFree(table);
    return 1;
}

int DitherTableGetKind(const DitherTable* table) { return table ? table->kind : 0; }

int16_t* ErrorBufferCreate(int width)
{
    if (width < 0) return nullptr;
    // Each pixel gets three values, plus 12 spare. For example, width 100 gives 312 values, or 624
    // bytes.
    const size_t n = 3 * static_cast<size_t>(width) + 12;
    if (n > SIZE_MAX / sizeof(int16_t)) return nullptr;
    return static_cast<int16_t*>(QHeapAlloc(n * sizeof(int16_t), QHEAP_ZERO));
}

const void* DitherTableArea(const DitherTable* table, size_t bytes)
{
    // Readers pass the size they are about to index, so a table built for another area answers
    // NULL. For example, a 4-byte empty area asked for 1024 bytes gives NULL.
    if (!table || !table->data || AreaSize(table) < bytes) return nullptr;
    return table->data;
}

const DitherPattern* DitherTablePattern(const DitherTable* table)
{
    // The kind test comes first because, on a 32-bit build, the 4-byte empty area of a kind 1 or 2
    // table has the same size as a pattern reference.
    if (!table || table->kind < DITHER_KIND_BAYER || table->kind > DITHER_KIND_STANDARD16) return nullptr;
    if (AreaSize(table) != sizeof(const DitherPattern*)) return nullptr;
    const DitherPattern* p;
    std::memcpy(&p, table->data, sizeof p);
    // The stored address must be one of the three static patterns; any other address answers NULL.
    if (p != &BayerPattern && p != &ClusterPattern4 && p != &ClusterPattern8) return nullptr;
    return p;
}

}  // extern "C"
