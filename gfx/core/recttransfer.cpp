// Rectangle transfer between images and linear buffers, and the one-bit and
// four-bit row copies it uses.
#include "tiles.h"

#include "geometry.h"
#include "merge.h"

#include <cstring>

namespace {

// How rows of an image are copied: whole pixels as bytes, packed 1-bit rows, packed 4-bit rows, or
// a layout neither transfer can copy directly.
enum class Depth { Bytes, Bits, Nibbles, Unsupported };

// How rows of an image are copied, and the bytes of one pixel for Bytes.
Depth DepthOf(const GfxImage* im, int* pixelBytes)
{
    *pixelBytes = 0;
    switch (im->type) {
    case IMAGE_RGB:
    // Only the listed type and depth pairs are accepted, so a 16-bit grey image gives Unsupported;
    // pixelBytes stays 0 for Bits and Nibbles, which are addressed by bit position instead.
    case IMAGE_LAB: *pixelBytes = 3; return im->bitsPerPixel == 24 ? Depth::Bytes : Depth::Unsupported;
    case IMAGE_CMYK: *pixelBytes = 4; return im->bitsPerPixel == 32 ? Depth::Bytes : Depth::Unsupported;
    case IMAGE_GREY:
    case IMAGE_MASK: *pixelBytes = 1; return im->bitsPerPixel == 8 ? Depth::Bytes : Depth::Unsupported;
    case IMAGE_BITS: return im->bitsPerPixel == 1 ? Depth::Bits : Depth::Unsupported;
    case IMAGE_PALETTE:
        if (im->bitsPerPixel == 8) {
            *pixelBytes = 1;
            return Depth::Bytes;
        }
        if (im->bitsPerPixel == 4) return Depth::Nibbles;
        if (im->bitsPerPixel == 1) return Depth::Bits;
        return Depth::Unsupported;
    default: return Depth::Unsupported;
    }
}

int BufferRowBytes(int w, int bits)
{
    // Bits are rounded up to whole bytes, then up to a multiple of 4: w=10 at 1 bit gives 2 bytes,
    // then 4; w=5 at 24 bits gives 15 bytes, then 16. The product is formed in 64 bits so w*bits
    // cannot overflow.
    return static_cast<int>(((static_cast<int64_t>(w) * bits + 7) / 8 + 3) & ~static_cast<int64_t>(3));
}

// One row of `count` pixels from (src, srcBit) to (dst, dstBit); bit
// positions count from the most significant bit of the byte.
void CopyRow(Depth d, int pixelBytes, uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count)
{
    switch (d) {
    // For Bytes every pixel position is a whole number of bytes, so the bit offsets are 0 and can
    // be ignored.
    case Depth::Bytes: std::memmove(dst, src, static_cast<size_t>(count) * pixelBytes); break;
    case Depth::Bits: BitRowCopy(dst, dstBit, src, srcBit, count); break;
    // A bit offset of 0 becomes nibble 0, the high half of the byte; an offset of 4 becomes nibble
    // 1, the low half.
    case Depth::Nibbles: NibbleRowCopy(dst, dstBit / 4, src, srcBit / 4, count); break;
    case Depth::Unsupported: break;
    }
}

inline int GetBit(const uint8_t* p, int64_t i)
{
    // Bit i counts from the most significant bit of p[0], so i=9 reads mask 0x40 of p[1].
    return (p[i >> 3] >> (7 - (i & 7))) & 1;
}

}  // namespace

extern "C" {

void BitRowCopy(uint8_t* dst, int dstBit, const uint8_t* src, int srcBit, int count)
{
    if (!dst || !src || count <= 0) return;
    // Both positions are reduced to a byte pointer plus a bit 0..7 so that the loops below work
    // from small offsets.
    dst += dstBit >> 3;
    dstBit &= 7;
    src += srcBit >> 3;
    srcBit &= 7;
    int i = 0;
    // Whole destination bytes once the destination is byte aligned.
    while (i < count && dstBit != 0) {
        int b = GetBit(src, srcBit + i);
        uint8_t m = static_cast<uint8_t>(0x80u >> dstBit);
        *dst = static_cast<uint8_t>(b ? (*dst | m) : (*dst & ~m));
        ++i;
        if (++dstBit == 8) {
            dstBit = 0;
            ++dst;
        }
    }
    // s is the source bit that belongs in the first byte-aligned destination byte.
    int64_t s = srcBit + i;
    if ((s & 7) == 0) {
        // When the source is aligned too, whole bytes copy straight across; the remainder of fewer
        // than 8 bits is left for the last loop.
        size_t whole = static_cast<size_t>((count - i) / 8);
        std::memmove(dst, src + (s >> 3), whole);
        dst += whole;
        i += static_cast<int>(whole * 8);
        s += static_cast<int64_t>(whole) * 8;
    } else {
        // Each destination byte joins the low 8-sh bits of one source byte with the high sh bits
        // of the next, so sh=3 gives (p0<<3)|(p1>>5).
        int sh = static_cast<int>(s & 7);
        while (count - i >= 8) {
            const uint8_t* p = src + (s >> 3);
            *dst++ = static_cast<uint8_t>((p[0] << sh) | (p[1] >> (8 - sh)));
            i += 8;
            s += 8;
        }
    }
    // k restarts at 0 because dst is byte aligned here, or no bits remain.
    for (int k = 0; i < count; ++i, ++k, ++s) {
        uint8_t m = static_cast<uint8_t>(0x80u >> k);
        *dst = static_cast<uint8_t>(GetBit(src, s) ? (*dst | m) : (*dst & ~m));
    }
}

void NibbleRowCopy(uint8_t* dst, int dstNibble, const uint8_t* src, int srcNibble, int count)
{
    if (!dst || !src || count <= 0) return;
    for (int i = 0; i < count; ++i) {
        int si = srcNibble + i, di = dstNibble + i;
        // An even nibble index is the high half of its byte and an odd one the low half; the other
        // half of the destination byte is kept.
        uint8_t v = (si & 1) ? (src[si >> 1] & 0x0F) : (src[si >> 1] >> 4);
        uint8_t& d = dst[di >> 1];
        d = (di & 1) ? static_cast<uint8_t>((d & 0xF0) | v) : static_cast<uint8_t>((d & 0x0F) | (v << 4));
    }
}

int ImageGetRect(GfxImage* image, int x, int y, int w, int h, void* buffer)
{
    if (!image || !buffer) return 0;
    int pixelBytes;
    Depth d = DepthOf(image, &pixelBytes);
    if (d == Depth::Unsupported) return 0;
    const int bits = image->bitsPerPixel;
    const int rowLen = BufferRowBytes(w, bits);
    auto* out = static_cast<uint8_t*>(buffer);
    int bitOffset = 0;
    // Clipping a negative x advances the buffer start rather than the copy. At 4 bits, x=-3 skips
    // 12 bits, which gives out+1 with bitOffset 4, and w shrinks by 3.
    if (x < 0) {
        int64_t skip = -static_cast<int64_t>(x) * bits;
        out += skip / 8;
        bitOffset = static_cast<int>(skip % 8);
        w += x;
        x = 0;
    }
    if (y < 0) {
        // Skipping the clipped rows keeps buffer row row-y matched to image row row.
        out += static_cast<intptr_t>(-static_cast<int64_t>(y)) * rowLen;
        h += y;
        y = 0;
    }
    // A rectangle that misses the image still succeeds and leaves the buffer untouched.
    if (x >= image->width || y >= image->height) return 1;
    if (w > image->width - x) w = image->width - x;
    if (h > image->height - y) h = image->height - y;
    if (w <= 0 || h <= 0) return 1;

    GfxRect r = {x, y + h - 1, x + w - 1, y};
    TileIter it;
    for (ImageTile* t = TileIterFirst(&it, image, &r, 1); t; t = TileIterNext(&it)) {
        const GfxRect& p = it.part;
        int count = p.right - p.left + 1;
        for (int row = p.bottom; row <= p.top; ++row) {
            const uint8_t* src = t->data + static_cast<intptr_t>(row - t->bounds.bottom) * t->rowBytes;
            int64_t srcBitPos = static_cast<int64_t>(p.left - t->bounds.left) * bits;
            // Each tile part is copied to its own column and row of the buffer, so the order in
            // which tiles are visited does not matter.
            int64_t dstBitPos = static_cast<int64_t>(p.left - x) * bits + bitOffset;
            uint8_t* dst = out + static_cast<intptr_t>(row - y) * rowLen;
            CopyRow(d, pixelBytes, dst + dstBitPos / 8, static_cast<int>(dstBitPos % 8), src + srcBitPos / 8,
                    static_cast<int>(srcBitPos % 8), count);
        }
    }
    TileIterEnd(&it);
    return 1;
}

int ImagePutRect(GfxImage* image, int x, int y, int w, int h, int rowStep, const void* pixels,
                 uint32_t mergeFlags)
{
    // Unlike ImageGetRect, a negative origin or an empty size is rejected here rather than
    // clipped.
    if (!image || !pixels || w <= 0 || h <= 0 || x < 0 || y < 0) return 0;
    int pixelBytes;
    Depth d = DepthOf(image, &pixelBytes);
    bool subBytePalette = image->type == IMAGE_PALETTE && image->bitsPerPixel < 8;
    bool inside = static_cast<int64_t>(x) + w <= image->width && static_cast<int64_t>(y) + h <= image->height;
    bool runMask = image->runMask && image->runMask->rows && !(mergeFlags & MERGE_IGNORE_DST_RUNMASK);
    bool maskImage = image->maskImage && !(mergeFlags & MERGE_IGNORE_DST_MASK);
    // Masks on a palette image below 8 bits do not force the merge path.
    bool masks = !subBytePalette && (runMask || maskImage);
    auto* src = static_cast<const uint8_t*>(pixels);

    // The direct copy is taken only when the rectangle lies wholly inside the image, the low 16
    // bits of mergeFlags are clear, no destination mask applies and the depth is supported.
    if (!inside || (mergeFlags & 0xFFFF) != 0 || masks || d == Depth::Unsupported) {
        // Through the merge: a header of the image's type over the caller's pixels.
        GfxImage* header;
        // Palette images are wrapped as an 8-bit paletted header, so on this path the caller's
        // pixels are read one byte each.
        if (image->type == IMAGE_PALETTE)
            header = ImageCreatePaletted(image->palette, w, h, 8, 1, 0, 0, const_cast<uint8_t*>(src));
        else
            header = ImageCreate(image->type, w, h, 0, 0, const_cast<uint8_t*>(src));
        if (!header) return 0;
        // The header takes the caller's rowStep, and it is freed on this failure as well as after
        // the merge.
        if (!ImageSetRowBytes(header, rowStep)) {
            ImageFree(header);
            return 0;
        }
        int result = MergeImage(nullptr, image, x, y, w, h, nullptr, header, 0, 0, w, h, nullptr, mergeFlags);
        ImageFree(header);
        return result;
    }

    const int bits = image->bitsPerPixel;
    GfxRect r = {x, y + h - 1, x + w - 1, y};
    TileIter it;
    for (ImageTile* t = TileIterFirst(&it, image, &r, 0); t; t = TileIterNext(&it)) {
        const GfxRect& p = it.part;
        int count = p.right - p.left + 1;
        for (int row = p.bottom; row <= p.top; ++row) {
            uint8_t* dst = t->data + static_cast<intptr_t>(row - t->bounds.bottom) * t->rowBytes;
            int64_t dstBitPos = static_cast<int64_t>(p.left - t->bounds.left) * bits;
            int64_t srcBitPos = static_cast<int64_t>(p.left - x) * bits;
            // Source rows lie rowStep bytes apart, not at the padded BufferRowBytes stride.
            const uint8_t* s = src + static_cast<intptr_t>(row - y) * rowStep;
            CopyRow(d, pixelBytes, dst + dstBitPos / 8, static_cast<int>(dstBitPos % 8), s + srcBitPos / 8,
                    static_cast<int>(srcBitPos % 8), count);
        }
    }
    // The direct path returns the iterator's ending result.
    return TileIterEnd(&it);
}

}  // extern "C"
