// Block converters that map pixels through tables made once per block
// (bits, nibbles and bytes to bits, nibbles, bytes, colours and CMYK), the
// nearest-colour converters to palettes, and the palette sources.
#include "blockconvert.h"

#include <cstring>

#include "blockconvert_impl.h"
#include "clrcms.h"
#include "invmap.h"
#include "palette.h"

namespace {

using namespace block;
using reduce::BitWriter;
using reduce::ByteWriter;

// 4-bit indices from a nibble phase (0 high, 1 low).
class NibbleWriter : public reduce::NibbleWriter {
public:
    // Passes the base writer a bit offset of 0 for an even phase and 4 for an odd one, the same
    // rule RowBitOffset uses for 4-bit rows; phase 3 gives 4, so writing starts at the low nibble
    // of its byte.
    NibbleWriter(uint8_t* row, int phase) : reduce::NibbleWriter(row, 4 * (phase & 1)) {}
};

// Each destination pixel written from source pixel i by value(i), through
// the writer of the destination layout.
template <class Writer, class Value>
int MapRows(const BlockRows* b, Value&& value)
{
    // A new writer is made for each row, so every row starts at the same dstPhase; Finish runs
    // once the row's width pixels are put, before EachRow moves to the next row. The result is
    // EachRow's: 0 when the progress callback stops the loop.
    return EachRow(b, [&](uint8_t* d, const uint8_t* s) {
        Writer w(d, b->dstPhase);
        for (int i = 0; i < b->width; ++i) w.Put(value(s, i));
        w.Finish();
    });
}

// Pixels of `bytes` bytes each copied from one of a few patterns.
template <int Bytes, class Pick>
int PatternRows(const BlockRows* b, Pick&& pick)
{
    // pick returns the address of a Bytes-byte pattern for source pixel i; the destination is
    // byte-aligned from the row start and advances Bytes per pixel, so dstPhase plays no part
    // here.
    return EachRow(b, [&](uint8_t* d, const uint8_t* s) {
        for (int i = 0; i < b->width; ++i, d += Bytes) std::memcpy(d, pick(s, i), Bytes);
    });
}

// Squared distance over three bytes; the largest is 3 * 255 * 255 = 195075, well inside int.
// Example: (10,20,30) against (13,16,30) gives 9 + 16 + 0 = 25.
int Distance(const uint8_t* bgr, const uint8_t* e)
{
    const int db = bgr[0] - e[0], dg = bgr[1] - e[1], dr = bgr[2] - e[2];
    return db * db + dg * dg + dr * dr;
}

// p is dereferenced, so it must not be null; only a map of kind 1 that is actually present counts.
bool HasMap(const GfxPalette* p) { return p->mapKind == 1 && p->inverseMap; }

// Colour to 4 or 8-bit indices through the palette's inverse colour map.
template <class Writer>
int MappedRows(const BlockRows* b, GfxPalette* palette)
{
    // Fails with 0 rather than falling back when the palette has no usable map; ThroughInverseMap
    // is the caller that attaches one first.
    if (!palette || !HasMap(palette)) return 0;
    InverseColorMap* map = palette->inverseMap;
    const uint8_t* entries = palette->entries;
    return MapRows<Writer>(b, [&](const uint8_t* s, int i) {
        const uint8_t* p = s + 3 * i;
        // The pixel's three bytes are passed in reverse of their memory order, last byte first.
        return InverseMapLookup(map, p[2], p[1], p[0], entries);
    });
}

// Colour to indices by the palette's inverse colour map, attached for this
// call when the palette has none; GfxPaletteNearest per pixel when none can
// be attached.
template <class Writer>
int ThroughInverseMap(const BlockRows* b, GfxPalette* palette)
{
    // attached is true only when this call made the map, so a map the palette already had is left
    // in place and only the temporary one is freed below.
    const bool attached = !HasMap(palette) && GfxPaletteSetMap(palette, 1);
    int result;
    // Checked again after the attach attempt, so a failed GfxPaletteSetMap falls through to the
    // per-pixel nearest search.
    if (HasMap(palette)) {
        result = MappedRows<Writer>(b, palette);
    } else {
        result = MapRows<Writer>(b, [&](const uint8_t* s, int i) {
            const uint8_t* p = s + 3 * i;
            return static_cast<int>(GfxPaletteNearest(palette, p[2], p[1], p[0]));
        });
    }
    // Freed whatever the rows returned, including a run stopped by the progress callback.
    if (attached) GfxPaletteFreeMap(palette);
    return result;
}

// Clears the whole run of every row (a one-entry palette).
int ClearRows(const BlockRows* b)
{
    // Every bit in the run becomes 0 from dstPhase on; the source row is never read, since index 0
    // is the only choice.
    return EachRow(b, [&](uint8_t* d, const uint8_t*) { BitsSetRunAt(d, b->dstPhase, b->width, 0); });
}

// All 256 slots are filled, so any byte index can be looked up; slots past the palette's count
// hold BgrGrey of the black that PaletteColours puts there.
void LoadGreys(uint8_t greys[256], const GfxPalette* palette)
{
    PaletteColours colours;
    colours.Load(palette);
    for (int i = 0; i < 256; ++i) greys[i] = static_cast<uint8_t>(BgrGrey(colours.bgr[i]));
}

}  // namespace

extern "C" {

/* ---- index maps ----------------------------------------------------------- */

int BlockBitsToBgr(const BlockRows* b, const uint8_t clear[3], const uint8_t set[3])
{
    // A set bit copies the 3-byte set pattern, a clear bit the clear one.
    return PatternRows<3>(b, [&](const uint8_t* s, int i) { return BitAt(s, b->srcPhase, i) ? set : clear; });
}

// As the colour case but with 4-byte patterns.
int BlockBitsToCmyk(const BlockRows* b, const uint8_t clear[4], const uint8_t set[4])
{
    return PatternRows<4>(b, [&](const uint8_t* s, int i) { return BitAt(s, b->srcPhase, i) ? set : clear; });
}

int BlockBitsToBitsMapped(const BlockRows* b, int bitForClear, int bitForSet)
{
    // Both are normalised to 0 or 1, so a value of 2 counts as set. Equal values fill the run with
    // that bit; set = 1 copies the bits; otherwise clear = 1, set = 0 copies them inverted.
    const int clear = bitForClear != 0, set = bitForSet != 0;
    return EachRow(b, [&](uint8_t* d, const uint8_t* s) {
        if (clear == set)
            BitsSetRunAt(d, b->dstPhase, b->width, set);
        else if (set)
            BitsCopy(d, b->dstPhase, s, b->srcPhase, b->width);
        else
            BitsCopyInverted(d, b->dstPhase, s, b->srcPhase, b->width);
    });
}

int BlockBitsToIndex4(const BlockRows* b, int clear, int set)
{
    return MapRows<NibbleWriter>(b, [&](const uint8_t* s, int i) { return BitAt(s, b->srcPhase, i) ? set : clear; });
}

int BlockBitsToIndex8(const BlockRows* b, int clear, int set)
{
    return MapRows<ByteWriter>(b, [&](const uint8_t* s, int i) { return BitAt(s, b->srcPhase, i) ? set : clear; });
}

// Any nonzero map entry writes a 1 bit.
int BlockIndex4ToBits(const BlockRows* b, const uint8_t map[16])
{
    return MapRows<BitWriter>(b, [&](const uint8_t* s, int i) { return map[NibbleAt(s, b->srcPhase, i)] != 0; });
}

int BlockIndex4ToIndex4(const BlockRows* b, const uint8_t low[16], const uint8_t high[16])
{
    return EachRow(
        b, [&](uint8_t* d, const uint8_t* s) { Row4Remap(d, b->dstPhase, s, b->srcPhase, b->width, low, high); });
}

int BlockIndex4ToIndex8(const BlockRows* b, const uint8_t map[16])
{
    return MapRows<ByteWriter>(b, [&](const uint8_t* s, int i) { return map[NibbleAt(s, b->srcPhase, i)]; });
}

int BlockIndex8ToBits(const BlockRows* b, const uint8_t map[256])
{
    // Also serves BlockGreyToIndexNearest, whose grey bytes are looked up directly as indices.
    return MapRows<BitWriter>(b, [&](const uint8_t* s, int i) { return map[s[i]] != 0; });
}

int BlockIndex8ToIndex4(const BlockRows* b, const uint8_t map[256])
{
    return MapRows<NibbleWriter>(b, [&](const uint8_t* s, int i) { return map[s[i]]; });
}

int BlockIndex8ToIndex8(const BlockRows* b, const uint8_t map[256])
{
    return EachRow(b, [&](uint8_t* d, const uint8_t* s) {
        // Byte source and destination, no phase; each d[i] is written only after s[i] is read.
        for (int i = 0; i < b->width; ++i) d[i] = map[s[i]];
    });
}

/* ---- nearest colours ------------------------------------------------------- */

int BlockBgrToBitsNearest(const BlockRows* b, const GfxPalette* palette)
{
    // Only the first two entries are used; they are 3-byte colours, index 1 starting 3 bytes after
    // index 0.
    if (!palette || palette->count < 2) return 0;
    const uint8_t* zero = palette->entries;
    const uint8_t* one = palette->entries + 3;
    return MapRows<BitWriter>(b, [&](const uint8_t* s, int i) {
        const uint8_t* p = s + 3 * i;
        // Strictly less, so a pixel equally far from both entries gets bit 0.
        return Distance(p, one) < Distance(p, zero);
    });
}

int BlockIndex8ToBgr(const BlockRows* b, const GfxPalette* palette)
{
    return EachRow(b, [&](uint8_t* d, const uint8_t* s) { RowIndexToBgr(d, s, palette, b->width); });
}

int BlockIndex4ToBgr(const BlockRows* b, const GfxPalette* palette)
{
    return EachRow(b, [&](uint8_t* d, const uint8_t* s) { RowIndex4ToBgr(d, s, b->srcPhase, palette, b->width); });
}

int BlockBgrToCube(const BlockRows* b)
{
    return EachRow(b, [&](uint8_t* d, const uint8_t* s) {
        // One destination byte per 3-byte source pixel, the bytes passed in reverse order as in
        // MappedRows.
        for (int i = 0; i < b->width; ++i, s += 3) d[i] = static_cast<uint8_t>(UniformPaletteIndex(s[2], s[1], s[0]));
    });
}

int BlockBgrToIndex8Mapped(const BlockRows* b, GfxPalette* palette)
{
    // No map is attached here: without one of kind 1 this returns 0.
    return MappedRows<ByteWriter>(b, palette);
}

int BlockBgrToIndex4Mapped(const BlockRows* b, GfxPalette* palette)
{
    return MappedRows<NibbleWriter>(b, palette);
}

int BlockBgrToStd4(const BlockRows* b)
{
    int32_t table[511];
    // The pointer is to the middle element, so indices from -255 to 255 stay inside the 511
    // entries; the table is built once per block, not per pixel.
    const int32_t* squares = SquaresTableInit(table + 255);
    return MapRows<NibbleWriter>(b, [&](const uint8_t* s, int i) {
        const uint8_t* p = s + 3 * i;
        return SixteenColorIndexTable(squares, p[2], p[1], p[0]);
    });
}

int BlockBgrToIndexNearest(const BlockRows* b, GfxPalette* palette, int depth)
{
    // PaletteCount clamps to 0..256 and gives 0 for a null palette, so depth 1 with no palette
    // succeeds below without writing.
    const int count = PaletteCount(palette);
    switch (depth) {
    case 1:
        // No entries: reports success with the rows untouched and no progress report.
        if (count == 0) return 1;
        if (count == 1) return ClearRows(b);
        if (count == 2) return BlockBgrToBitsNearest(b, palette);
        // More than two colours cannot be written as 1-bit indices.
        return 0;
    case 4:
        if (!palette) return 0;
        // The sixteen-colour kind is matched by the fixed table, not by the palette's entries.
        if (palette->kind == PALETTE_SIXTEEN) return BlockBgrToStd4(b);
        return ThroughInverseMap<NibbleWriter>(b, palette);
    case 8:
        if (!palette) return 0;
        // A uniform palette is matched by cube arithmetic, not by its entries.
        if (palette->kind == PALETTE_UNIFORM) return BlockBgrToCube(b);
        return ThroughInverseMap<ByteWriter>(b, palette);
    default: return 0;
    }
}

int BlockGreyToIndexNearest(const BlockRows* b, GfxPalette* palette, int depth)
{
    const int count = PaletteCount(palette);
    // Same one-bit rules as the colour case: count 0 succeeds without writing, count 1 clears.
    if (depth == 1 && count < 2) return count == 0 ? 1 : ClearRows(b);
    if ((depth == 1 && count > 2) || (depth != 1 && depth != 4 && depth != 8) || !palette) return 0;
    uint8_t map[256];
    // A grey source has only 256 possible values, so the nearest search runs 256 times per block,
    // whatever its size, and the rows then go through the index converters.
    for (int v = 0; v < 256; ++v) map[v] = static_cast<uint8_t>(GfxPaletteNearest(palette, v, v, v));
    if (depth == 1) return BlockIndex8ToBits(b, map);
    return depth == 4 ? BlockIndex8ToIndex4(b, map) : BlockIndex8ToIndex8(b, map);
}

/* ---- palette sources ------------------------------------------------------- */

int BlockIndexToBgr(const BlockRows* b, const GfxPalette* palette, int depth)
{
    switch (depth) {
    case 1: {
        PaletteColours colours;
        // Index 1 of a one-entry palette reads as the black that fills slots past the count.
        colours.Load(palette);
        return BlockBitsToBgr(b, colours.bgr[0], colours.bgr[1]);
    }
    case 4: return BlockIndex4ToBgr(b, palette);
    case 8: return BlockIndex8ToBgr(b, palette);
    default: return 0;
    }
}

int BlockIndexToGrey(const BlockRows* b, const GfxPalette* palette, int depth)
{
    uint8_t greys[256];
    // All 256 greys are built even at depth 1, where only two are read.
    LoadGreys(greys, palette);
    switch (depth) {
    case 1: return BlockBitsToIndex8(b, greys[0], greys[1]);
    case 4: return BlockIndex4ToIndex8(b, greys);
    case 8: return BlockIndex8ToIndex8(b, greys);
    default: return 0;
    }
}

int BlockIndexToCmyk(const BlockRows* b, const GfxPalette* palette, int depth)
{
    // Depth is checked before the 256-colour conversion so an unsupported depth costs nothing.
    if (depth != 1 && depth != 4 && depth != 8) return 0;
    // The entries as one packed colour row of 256 pixels (768 bytes, no padding).
    PaletteColours colours;
    colours.Load(palette);
    uint8_t cmyk[256][4];
    // All 256 colours are converted in one call, so each pixel afterwards is a 4-byte table copy.
    CmsRgbToCmyk(nullptr, &cmyk[0][0], &colours.bgr[0][0], 256, 1);
    if (depth == 1) return BlockBitsToCmyk(b, cmyk[0], cmyk[1]);
    // The nibble at the source phase selects one of the first 16 CMYK patterns.
    if (depth == 4) return PatternRows<4>(b, [&](const uint8_t* s, int i) { return cmyk[NibbleAt(s, b->srcPhase, i)]; });
    return PatternRows<4>(b, [&](const uint8_t* s, int i) { return cmyk[s[i]]; });
}

}  // extern "C"
