// Plain row converters between the one-bit, grey, colour and palette layouts.
#include "rowconvert.h"

#include "invmap.h"
#include "palette.h"

#include <cstring>

namespace {

// Writes one bit per pixel from `bit(i)`, keeping the bits outside the run.
template <class BitOf>
void PackBits(uint8_t* dst, int dstBit, int count, BitOf bit)
{
    // The write goes in three phases: a head up to the byte edge built on the old byte, whole
    // bytes, and a tail that keeps the byte's low bits. Example: dstBit 5 and count 10 write 3
    // head bits, no whole byte, then 7 tail bits keeping bit 0.
    int i = 0;
    if (dstBit) {
        uint8_t b = *dst;
        for (uint8_t mask = static_cast<uint8_t>(0x80u >> dstBit); mask && i < count; mask >>= 1, ++i)
            b = bit(i) ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
        *dst++ = b;
    }
    for (; count - i >= 8; i += 8) {
        uint8_t b = 0;
        for (int k = 0; k < 8; ++k)
            if (bit(i + k)) b |= static_cast<uint8_t>(0x80u >> k);
        *dst++ = b;
    }
    const int r = count - i;
    if (r > 0) {
        // The low 8 - r bits lie past the run and keep their old values.
        uint8_t b = static_cast<uint8_t>(*dst & (0xFFu >> r));
        for (int k = 0; k < r; ++k)
            if (bit(i + k)) b |= static_cast<uint8_t>(0x80u >> k);
        *dst = b;
    }
}

// Bit i after srcBit, counted from the most significant bit of each byte.
inline int BitAt(const uint8_t* src, int srcBit, int i)
{
    const int b = srcBit + i;
    return (src[b >> 3] >> (7 - (b & 7))) & 1;
}

inline int EntryGrey(const GfxPalette* p, int index)
{
    // A null palette or an index past its count reads as black (0).
    if (!p || index >= p->count) return 0;
    return BgrGrey(p->entries + 3 * index);
}

inline void EntryBgr(uint8_t* dst, const GfxPalette* p, int index)
{
    if (!p || index >= p->count) {
        dst[0] = dst[1] = dst[2] = 0;
        return;
    }
    const uint8_t* e = p->entries + 3 * index;
    dst[0] = e[0];
    dst[1] = e[1];
    dst[2] = e[2];
}

// The palette index of a colour by the palette's own means.
inline int IndexOf(GfxPalette* p, int red, int green, int blue)
{
    // A uniform palette computes the index directly. Otherwise an inverse map is used if there is
    // one, and a nearest-entry search if not.
    if (p->kind == PALETTE_UNIFORM) return UniformPaletteIndex(red, green, blue);
    if (p->mapKind && p->inverseMap)
        return InverseMapLookup(p->inverseMap, static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                static_cast<uint8_t>(blue), p->entries);
    return GfxPaletteNearest(p, red, green, blue);
}

inline void PutBit(uint8_t* row, int bit, int value)
{
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit & 7));
    row[bit >> 3] = value ? static_cast<uint8_t>(row[bit >> 3] | mask) : static_cast<uint8_t>(row[bit >> 3] & ~mask);
}

// A bit run copied to another, each bit passed through `invert`.
void CopyBitRun(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count, int invert)
{
    // Head bits are put one by one until the destination reaches a byte edge. Whole bytes are then
    // built from two source bytes by the shift, and the tail goes bit by bit. Example: dstBit 3,
    // srcBit 6, count 20 give 5 head bits, one byte with shift 3, then 7 tail bits.
    if (count <= 0) return;
    int i = 0;
    // Head bit by bit up to the destination's byte boundary.
    for (; i < count && ((dstBit + i) & 7); ++i) PutBit(dst, dstBit + i, BitAt(src, srcBit, i) ^ invert);
    uint8_t* out = dst + ((dstBit + i) >> 3);
    const int shift = (srcBit + i) & 7;
    const uint8_t* in = src + ((srcBit + i) >> 3);
    const uint8_t flip = invert ? 0xFF : 0;
    for (; count - i >= 8; i += 8, ++in) {
        uint8_t b = shift ? static_cast<uint8_t>((in[0] << shift) | (in[1] >> (8 - shift))) : in[0];
        *out++ = static_cast<uint8_t>(b ^ flip);
    }
    for (; i < count; ++i) PutBit(dst, dstBit + i, BitAt(src, srcBit, i) ^ invert);
}

inline int Nibble(const uint8_t* row, int n)
{
    // Even nibble numbers are high nibbles and odd ones are low.
    return (n & 1) ? (row[n >> 1] & 0x0F) : (row[n >> 1] >> 4);
}

inline void PutNibble(uint8_t* row, int n, int value)
{
    uint8_t& b = row[n >> 1];
    b = (n & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (value << 4));
}

}  // namespace

extern "C" {

void BitsShiftCopy(uint8_t* dst, const uint8_t* src, int srcBit, int count)
{
    if (count <= 0) return;
    // whole counts the bytes before the last one. Bits past count in the last byte come from the
    // source, not from dst. Example: count 10, srcBit 6 give one whole byte, then source byte 1
    // shifted by 6.
    const int whole = (count - 1) / 8;
    int k = 0;
    for (; k < whole; ++k)
        dst[k] = static_cast<uint8_t>((src[k] << srcBit) | (srcBit ? src[k + 1] >> (8 - srcBit) : 0));
    const int rest = count - 8 * whole;
    uint8_t b = static_cast<uint8_t>(src[k] << srcBit);
    // The next source byte is read only when the run reaches into it.
    if (srcBit && rest > 8 - srcBit) b = static_cast<uint8_t>(b | (src[k + 1] >> (8 - srcBit)));
    dst[k] = b;
}

void BitsCopy(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count)
{
    CopyBitRun(dst, dstBit, src, srcBit, count, 0);
}

void BitsCopyInverted(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count)
{
    CopyBitRun(dst, dstBit, src, srcBit, count, 1);
}

void BitsSetMasked(uint8_t* row, int startBit, const uint8_t* mask, int count, int set)
{
    // Each mask byte controls one bit. A zero byte leaves its bit unchanged.
    for (int i = 0; i < count; ++i)
        if (mask[i]) PutBit(row, startBit + i, set);
}

void BitsSetMasked2(uint8_t* row, int startBit, const uint8_t* maskA, const uint8_t* maskB, int count, int set)
{
    for (int i = 0; i < count; ++i)
        if (maskA[i] && maskB[i]) PutBit(row, startBit + i, set);
}

void Row4Copy(uint8_t* dst, int dstPhase, GfxPalette* dstPalette, const uint8_t* src, int srcPhase,
              GfxPalette* srcPalette, int count)
{
    // Palettes are compared by pointer. Different palettes always go through remap tables, even if
    // their entries are equal.
    if (dstPalette != srcPalette) {
        uint8_t low[16], high[16];
        Index4RemapBuild(low, high, srcPalette, dstPalette);
        Row4Remap(dst, dstPhase, src, srcPhase, count, low, high);
        return;
    }
    if (dstPhase == srcPhase) {
        int i = 0;
        // With phase 1 the first pixel is the low nibble of byte 0, copied alone so that memcpy
        // starts on a byte edge.
        if (dstPhase && count > 0) PutNibble(dst, 1, Nibble(src, 1)), ++i;
        const int bytes = (count - i) / 2;
        std::memcpy(dst + ((dstPhase + i) >> 1), src + ((srcPhase + i) >> 1), static_cast<size_t>(bytes));
        i += 2 * bytes;
        if (i < count) PutNibble(dst, dstPhase + i, Nibble(src, srcPhase + i));
        return;
    }
    for (int i = 0; i < count; ++i) PutNibble(dst, dstPhase + i, Nibble(src, srcPhase + i));
}

void Index4RemapBuild(uint8_t low[16], uint8_t high[16], GfxPalette* srcPalette, GfxPalette* dstPalette)
{
    std::memset(low, 0, 16);
    std::memset(high, 0, 16);
    if (!srcPalette || !dstPalette) return;
    // Only the first 16 source entries are mapped. The rest, and every entry when a palette is
    // null, map to index 0.
    const int n = srcPalette->count < 16 ? srcPalette->count : 16;
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = srcPalette->entries + 3 * i;
        int index;
        if (dstPalette->kind == PALETTE_SIXTEEN)
            index = SixteenColorIndex(e[2], e[1], e[0]);
        else if (dstPalette->mapKind && dstPalette->inverseMap)
            index = InverseMapLookup(dstPalette->inverseMap, e[2], e[1], e[0], dstPalette->entries);
        else
            index = GfxPaletteNearest(dstPalette, e[2], e[1], e[0]);
        low[i] = static_cast<uint8_t>(index & 0x0F);
        // high holds the index already shifted for the high nibble, so Row4Remap only masks and
        // ORs.
        high[i] = static_cast<uint8_t>((index & 0x0F) << 4);
    }
}

void Row4Remap(uint8_t* dst, int dstPhase, const uint8_t* src, int srcPhase, int count, const uint8_t low[16],
               const uint8_t high[16])
{
    for (int i = 0; i < count; ++i) {
        const int n = dstPhase + i;
        const int v = Nibble(src, srcPhase + i);
        uint8_t& b = dst[n >> 1];
        b = (n & 1) ? static_cast<uint8_t>((b & 0xF0) | low[v]) : static_cast<uint8_t>((b & 0x0F) | high[v]);
    }
}

void BitsSetRun(uint8_t* row, int startBit, int count, int set)
{
    if (count <= 0) return;
    auto apply = [set](uint8_t* b, unsigned mask) {
        *b = set ? static_cast<uint8_t>(*b | mask) : static_cast<uint8_t>(*b & ~mask);
    };
    if (startBit) {
        const int a = 8 - startBit;
        // With startBit set, the first byte is touched only from that bit on. Example: startBit 3,
        // count 2 give a = 5 and mask (0xFF >> 6) << 3 = 0x18.
        unsigned mask = count > a ? (0xFFu >> startBit) : ((0xFFu >> (8 - count)) << (a - count)) & 0xFFu;
        apply(row++, mask);
        count -= count < a ? count : a;
    }
    for (; count >= 8; count -= 8) *row++ = set ? 0xFF : 0;
    if (count > 0) apply(row, (0xFFu << (8 - count)) & 0xFFu);
}

void BitsSetRunAt(uint8_t* row, int bitIndex, int count, int set)
{
    // Splits a non-negative bit index into its byte and its bit within the byte.
    BitsSetRun(row + bitIndex / 8, bitIndex % 8, count, set);
}

void RowBitsToGrey(uint8_t* dst, const uint8_t* src, int srcBit, int count)
{
    for (int i = 0; i < count; ++i) dst[i] = BitAt(src, srcBit, i) ? 255 : 0;
}

void RowBitsToBgr(uint8_t* dst, const uint8_t* src, int srcBit, int count)
{
    for (int i = 0; i < count; ++i, dst += 3) dst[0] = dst[1] = dst[2] = BitAt(src, srcBit, i) ? 255 : 0;
}

void RowBitsToIndex(uint8_t* dst, GfxPalette* palette, const uint8_t* src, int srcBit, int count)
{
    if (!palette || count <= 0) return;
    // The nearest white and black entries are looked up once per call. A set bit becomes white.
    const uint8_t white = static_cast<uint8_t>(GfxPaletteNearest(palette, 255, 255, 255));
    const uint8_t black = static_cast<uint8_t>(GfxPaletteNearest(palette, 0, 0, 0));
    for (int i = 0; i < count; ++i) dst[i] = BitAt(src, srcBit, i) ? white : black;
}

void RowGreyToBits(uint8_t* dst, int dstBit, const uint8_t* src, int count)
{
    // Grey values above 127 become 1 (white).
    PackBits(dst, dstBit, count, [src](int i) { return src[i] > 127; });
}

void RowBgrToBits(uint8_t* dst, int dstBit, const uint8_t* src, int count)
{
    PackBits(dst, dstBit, count, [src](int i) {
        const uint8_t* p = src + 3 * i;
        // The weighted sum is compared before dividing by 10. Example: B=G=R=128 give 1280, which
        // is white; 127 gives 1270, which is black.
        return p[0] + 6 * p[1] + 3 * p[2] > 1274;
    });
}

void RowIndexToBits(uint8_t* dst, int dstBit, const uint8_t* src, const GfxPalette* palette, int count)
{
    // An index with no palette entry reads as grey 0, so it becomes black.
    PackBits(dst, dstBit, count, [src, palette](int i) { return EntryGrey(palette, src[i]) > 127; });
}

void RowIndexToBgr(uint8_t* dst, const uint8_t* src, const GfxPalette* palette, int count)
{
    for (int i = 0; i < count; ++i, dst += 3) EntryBgr(dst, palette, src[i]);
}

void RowIndex4ToBgr(uint8_t* dst, const uint8_t* src, int srcPhase, const GfxPalette* palette, int count)
{
    for (int i = 0; i < count; ++i, dst += 3) {
        const int n = srcPhase + i;
        // Even pixel positions take the high nibble, as in Nibble.
        const int index = (n & 1) ? (src[n >> 1] & 0x0F) : (src[n >> 1] >> 4);
        EntryBgr(dst, palette, index);
    }
}

void RowIndexToGrey(uint8_t* dst, const uint8_t* src, const GfxPalette* palette, int count)
{
    for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(EntryGrey(palette, src[i]));
}

void RowBgrToIndex(uint8_t* dst, GfxPalette* palette, const uint8_t* src, int count)
{
    if (!palette) return;
    // Source rows are blue, green, red, so they are passed to IndexOf as red, green, blue.
    for (int i = 0; i < count; ++i, src += 3) dst[i] = static_cast<uint8_t>(IndexOf(palette, src[2], src[1], src[0]));
}

void RowGreyToIndex(uint8_t* dst, GfxPalette* palette, const uint8_t* src, int count)
{
    if (!palette) return;
    // Grey is looked up as a colour with equal red, green and blue.
    for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(IndexOf(palette, src[i], src[i], src[i]));
}

}  // extern "C"
