// Flips of a rectangle in place, and the area copy.
#include "flip.h"

#include "context.h"
#include "geometry.h"
#include "image.h"
#include "merge.h"
#include "qheap.h"
#include "tiles.h"

#include <cstring>

namespace {

enum class Layout { None, Bytes, Nibbles, Bits };

// The flip routine family of an image, with the bytes of a byte pixel.
Layout LayoutOf(const GfxImage* im, int* pixelBytes)
{
    const int bits = im->bitsPerPixel;
    *pixelBytes = 0;
    switch (im->type) {
    case IMAGE_RGB:
    case IMAGE_LAB:
        if (bits != 24) break;
        *pixelBytes = 3;
        return Layout::Bytes;
    case IMAGE_CMYK:
        if (bits != 32) break;
        *pixelBytes = 4;
        return Layout::Bytes;
    case IMAGE_GREY:
    case IMAGE_MASK:
        if (bits != 8) break;
        *pixelBytes = 1;
        return Layout::Bytes;
    case IMAGE_PALETTE:
        if (bits == 8) {
            *pixelBytes = 1;
            return Layout::Bytes;
        }
        if (bits == 4) return Layout::Nibbles;
        if (bits == 1) return Layout::Bits;
        break;
    case IMAGE_BITS:
        if (bits == 1) return Layout::Bits;
        break;
    default: break;
    }
    return Layout::None;
}

// The strip tile of an image stored as one strip; null for tiled storage.
ImageTile* OneStrip(const GfxImage* im)
{
    if (!ImagePixelAddress(im, 0, 0) || im->tilesAcross != 1 || im->tilesDown != 1) return nullptr;
    ImageTile* t = im->tileRows[0];
    if (t->bounds.left > 0 || t->bounds.bottom > 0 || t->bounds.right < im->width - 1 ||
        t->bounds.top < im->height - 1)
        return nullptr;
    return t;
}

int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Reports over `units` of work: N reports (20 under a client callback,
// the open span's share inside one) one step of units / N apart, the first
// after what does not divide evenly.
class FlipProgress {
public:
    FlipProgress(GfxContext* gc, int64_t units)
    {
        if (!gc || !gc->progress || units <= 0) return;
        int64_t n = ProgressReportCount(gc);
        if (n < 1) n = 1;
        step_ = units / n;
        if (step_ < 1) step_ = 1;
        const int64_t first = units - n * step_;
        next_ = first > 0 ? first : step_;
        units_ = units;
        gc_ = gc;
    }
    // One unit more is done; false when the callback asks to stop.
    bool Done()
    {
        if (!gc_ || ++done_ < next_) return true;
        next_ += step_;
        return gc_->progress(Clamp32(done_), Clamp32(units_), gc_->progressData) != 0;
    }

private:
    GfxContext* gc_ = nullptr;
    int64_t units_ = 0, step_ = 1, next_ = 0, done_ = 0;
};

// A tile held locked while a pointer walks inside it.
class HeldTile {
public:
    ~HeldTile() { Release(); }
    // Holds the tile with the pixels x0 .. x1 of row y, keeping the one
    // held when it has them.
    bool Cover(GfxImage* im, int x0, int x1, int y)
    {
        if (tile_ && Holds(tile_, x0, x1, y)) return true;
        if (!Release()) return false;
        ImageTile* t = TileAt(im, x0, y);
        if (!t || !Holds(t, x0, x1, y) || !TileLockWrite(t)) return false;
        if (!t->data) {
            TileUnlock(t);
            return false;
        }
        tile_ = t;
        return true;
    }
    bool Release()
    {
        ImageTile* t = tile_;
        tile_ = nullptr;
        return !t || TileUnlock(t);
    }
    const ImageTile* tile() const { return tile_; }
    // First byte of row y.
    uint8_t* Row(int y) const { return tile_->data + static_cast<intptr_t>(y - tile_->bounds.bottom) * tile_->rowBytes; }

private:
    static bool Holds(const ImageTile* t, int x0, int x1, int y)
    {
        return x0 >= t->bounds.left && x1 <= t->bounds.right && y >= t->bounds.bottom && y <= t->bounds.top;
    }
    ImageTile* tile_ = nullptr;
};

// ---- top to bottom -------------------------------------------------------

// 8-, 24- and 32-bit pixels: tile column by tile column, one row pair at a
// time through the buffer.
int VerticalBytes(GfxContext* gc, GfxImage* im, const GfxRect& r, int pixelBytes)
{
    const int64_t pairs = (static_cast<int64_t>(r.top) - r.bottom + 1) / 2;
    if (pairs == 0) return 1;
    const int tw = im->tileWidth;
    const int firstColumn = r.left / tw, lastColumn = r.right / tw;
    const int64_t widest = (r.right - r.left + 1) < tw ? (r.right - r.left + 1) : tw;
    auto* buffer = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(widest * pixelBytes), 0));
    if (!buffer) return 0;
    FlipProgress progress(gc, pairs * (lastColumn - firstColumn + 1));
    int result = 1;
    {
        HeldTile low, high;
        for (int column = firstColumn; result && column <= lastColumn; ++column) {
            const int64_t tileLeft = static_cast<int64_t>(column) * tw;
            const int x0 = r.left > tileLeft ? r.left : static_cast<int>(tileLeft);
            const int x1 = r.right < tileLeft + tw - 1 ? r.right : static_cast<int>(tileLeft + tw - 1);
            const size_t bytes = static_cast<size_t>(x1 - x0 + 1) * static_cast<size_t>(pixelBytes);
            for (int64_t k = 0; k < pairs; ++k) {
                const int yb = static_cast<int>(r.bottom + k), yt = static_cast<int>(r.top - k);
                if (!low.Cover(im, x0, x1, yb) || !high.Cover(im, x0, x1, yt)) {
                    result = 0;
                    break;
                }
                uint8_t* a = low.Row(yb) + static_cast<intptr_t>(x0 - low.tile()->bounds.left) * pixelBytes;
                uint8_t* b = high.Row(yt) + static_cast<intptr_t>(x0 - high.tile()->bounds.left) * pixelBytes;
                std::memcpy(buffer, b, bytes);
                std::memcpy(b, a, bytes);
                std::memcpy(a, buffer, bytes);
                if (!progress.Done()) {
                    result = 0;
                    break;
                }
            }
        }
        if (!low.Release()) result = 0;
        if (!high.Release()) result = 0;
    }
    QHeapFree(buffer);
    return result;
}

// 1-bit pixels: two band walks hold the tiles of the two rows; each tile's
// span is exchanged through the bit buffer at its own bit offsets.
int VerticalBits(GfxContext* gc, GfxImage* im, const GfxRect& r)
{
    const int64_t pairs = (static_cast<int64_t>(r.top) - r.bottom + 1) / 2;
    if (pairs == 0) return 1;
    const int64_t width = static_cast<int64_t>(r.right) - r.left + 1;
    auto* buffer = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>((width + 7) / 8 + 1), 0));
    if (!buffer) return 0;
    TileIter low, high;
    TileBandFirst(&low, im, &r, 0, 0);
    TileBandFirst(&high, im, &r, 0, 0);
    FlipProgress progress(gc, pairs);
    int result = 1;
    for (int64_t k = 0; result && k < pairs; ++k) {
        const int yb = static_cast<int>(r.bottom + k), yt = static_cast<int>(r.top - k);
        ImageTile* bandLow = TileBandSeek(&low, yb);
        ImageTile* bandHigh = bandLow ? TileBandSeek(&high, yt) : nullptr;
        if (!bandLow || !bandHigh) {
            result = 0;
            break;
        }
        for (int c = 0; c < low.bandTiles; ++c) {
            ImageTile* tl = bandLow + c;
            ImageTile* th = bandHigh + c;
            const int x0 = r.left > tl->bounds.left ? r.left : tl->bounds.left;
            const int x1 = r.right < tl->bounds.right ? r.right : tl->bounds.right;
            if (x1 < x0) continue;
            if (!tl->data || !th->data || th->bounds.left != tl->bounds.left || th->bounds.right < x1 ||
                yb < tl->bounds.bottom || yb > tl->bounds.top || yt < th->bounds.bottom || yt > th->bounds.top) {
                result = 0;
                break;
            }
            const int count = x1 - x0 + 1;
            uint8_t* a = tl->data + static_cast<intptr_t>(yb - tl->bounds.bottom) * tl->rowBytes;
            uint8_t* b = th->data + static_cast<intptr_t>(yt - th->bounds.bottom) * th->rowBytes;
            const int bit = x0 - tl->bounds.left;
            BitRowCopy(buffer, 0, b, bit, count);
            BitRowCopy(b, bit, a, bit, count);
            BitRowCopy(a, bit, buffer, 0, count);
        }
        if (result && !progress.Done()) result = 0;
    }
    if (!TileIterFinish(&low)) result = 0;
    if (!TileIterFinish(&high)) result = 0;
    QHeapFree(buffer);
    return result;
}

inline void SwapMasked(uint8_t* a, uint8_t* b, uint8_t mask)
{
    const uint8_t t = static_cast<uint8_t>((*a ^ *b) & mask);
    *a = static_cast<uint8_t>(*a ^ t);
    *b = static_cast<uint8_t>(*b ^ t);
}

// 4-bit pixels of a strip: the first and last byte of a row may hold a
// pixel outside the rectangle; only the rectangle's nibbles of them move.
int VerticalNibbles(GfxContext* gc, ImageTile* strip, const GfxRect& r)
{
    const int64_t pairs = (static_cast<int64_t>(r.top) - r.bottom + 1) / 2;
    if (pairs == 0) return 1;
    if (!TileLockWrite(strip)) return 0;
    auto* buffer = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(strip->rowBytes > 0 ? strip->rowBytes : 1), 0));
    if (!buffer) {
        TileUnlock(strip);
        return 0;
    }
    const int firstByte = r.left >> 1, lastByte = r.right >> 1;
    const uint8_t headMask = (r.left & 1) ? 0x0F : 0xFF;   // odd left: its low nibble only
    const uint8_t tailMask = (r.right & 1) ? 0xFF : 0xF0;  // even right: its high nibble only
    const int wholeFirst = firstByte + (headMask != 0xFF), wholeLast = lastByte - (tailMask != 0xFF);
    FlipProgress progress(gc, pairs);
    int result = 1;
    for (int64_t k = 0; k < pairs; ++k) {
        uint8_t* a = strip->data + static_cast<intptr_t>(r.bottom + k) * strip->rowBytes;
        uint8_t* b = strip->data + static_cast<intptr_t>(r.top - k) * strip->rowBytes;
        if (firstByte == lastByte) {
            SwapMasked(a + firstByte, b + firstByte, static_cast<uint8_t>(headMask & tailMask));
        } else {
            if (headMask != 0xFF) SwapMasked(a + firstByte, b + firstByte, headMask);
            if (tailMask != 0xFF) SwapMasked(a + lastByte, b + lastByte, tailMask);
            if (wholeLast >= wholeFirst) {
                const size_t n = static_cast<size_t>(wholeLast - wholeFirst + 1);
                std::memcpy(buffer, b + wholeFirst, n);
                std::memcpy(b + wholeFirst, a + wholeFirst, n);
                std::memcpy(a + wholeFirst, buffer, n);
            }
        }
        if (!progress.Done()) {
            result = 0;
            break;
        }
    }
    QHeapFree(buffer);
    if (!TileUnlock(strip)) result = 0;
    return result;
}

// ---- left to right -------------------------------------------------------

// n pixels of N bytes from a rightwards and from b leftwards exchanged.
template <int N>
void SwapReversed(uint8_t* a, uint8_t* b, int64_t n)
{
    for (; n > 0; --n, a += N, b -= N) {
        uint8_t t[N];
        std::memcpy(t, a, N);
        std::memcpy(a, b, N);
        std::memcpy(b, t, N);
    }
}

void SwapReversedBytes(uint8_t* a, uint8_t* b, int64_t n, int pixelBytes)
{
    switch (pixelBytes) {
    case 1: SwapReversed<1>(a, b, n); break;
    case 3: SwapReversed<3>(a, b, n); break;
    default: SwapReversed<4>(a, b, n); break;
    }
}

// n one-bit pixels from bit `bitA` of rowA rightwards and from bit `bitB`
// of rowB leftwards exchanged under two walking masks.
void SwapReversedBits(uint8_t* rowA, int64_t bitA, uint8_t* rowB, int64_t bitB, int64_t n)
{
    uint8_t* pa = rowA + (bitA >> 3);
    uint8_t* pb = rowB + (bitB >> 3);
    unsigned ma = 0x80u >> (bitA & 7), mb = 0x80u >> (bitB & 7);
    for (; n > 0; --n) {
        if (((*pa & ma) != 0) != ((*pb & mb) != 0)) {
            *pa = static_cast<uint8_t>(*pa ^ ma);
            *pb = static_cast<uint8_t>(*pb ^ mb);
        }
        if ((ma >>= 1) == 0) {
            ma = 0x80u;
            ++pa;
        }
        if ((mb <<= 1) == 0x100u) {
            mb = 1u;
            --pb;
        }
    }
}

// Bytes and bits: per row one walker from the left edge rightwards and one
// from the right edge leftwards, each locking the next tile it enters.
int Horizontal(GfxContext* gc, GfxImage* im, const GfxRect& r, Layout layout, int pixelBytes)
{
    const int64_t swaps = (static_cast<int64_t>(r.right) - r.left + 1) / 2;
    if (swaps == 0) return 1;
    FlipProgress progress(gc, static_cast<int64_t>(r.top) - r.bottom + 1);
    HeldTile left, right;
    int result = 1;
    for (int y = r.bottom; result && y <= r.top; ++y) {
        int xa = r.left, xb = r.right;
        for (int64_t rest = swaps; rest > 0;) {
            if (!left.Cover(im, xa, xa, y) || !right.Cover(im, xb, xb, y)) {
                result = 0;
                break;
            }
            const ImageTile* ta = left.tile();
            const ImageTile* tb = right.tile();
            int64_t n = rest;
            if (ta->bounds.right - xa + 1 < n) n = ta->bounds.right - xa + 1;
            if (xb - tb->bounds.left + 1 < n) n = xb - tb->bounds.left + 1;
            if (layout == Layout::Bits) {
                SwapReversedBits(left.Row(y), xa - ta->bounds.left, right.Row(y), xb - tb->bounds.left, n);
            } else {
                uint8_t* a = left.Row(y) + static_cast<intptr_t>(xa - ta->bounds.left) * pixelBytes;
                uint8_t* b = right.Row(y) + static_cast<intptr_t>(xb - tb->bounds.left) * pixelBytes;
                SwapReversedBytes(a, b, n, pixelBytes);
            }
            xa += static_cast<int>(n);
            xb -= static_cast<int>(n);
            rest -= n;
        }
        if (result && !progress.Done()) result = 0;
    }
    if (!left.Release()) result = 0;
    if (!right.Release()) result = 0;
    return result;
}

inline int Nibble(const uint8_t* row, int x)
{
    const uint8_t v = row[x >> 1];
    return (x & 1) ? (v & 0x0F) : (v >> 4);
}

inline void SetNibble(uint8_t* row, int x, int v)
{
    uint8_t& b = row[x >> 1];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
}

// 4-bit pixels of a strip, nibble by nibble, so that whichever parity the
// two edges have the segment ends up exactly reversed.
int HorizontalNibbles(GfxContext* gc, ImageTile* strip, const GfxRect& r)
{
    const int swaps = (r.right - r.left + 1) / 2;
    if (swaps == 0) return 1;
    if (!TileLockWrite(strip)) return 0;
    FlipProgress progress(gc, static_cast<int64_t>(r.top) - r.bottom + 1);
    int result = 1;
    for (int y = r.bottom; y <= r.top; ++y) {
        uint8_t* row = strip->data + static_cast<intptr_t>(y) * strip->rowBytes;
        for (int j = 0; j < swaps; ++j) {
            const int a = Nibble(row, r.left + j), b = Nibble(row, r.right - j);
            SetNibble(row, r.left + j, b);
            SetNibble(row, r.right - j, a);
        }
        if (!progress.Done()) {
            result = 0;
            break;
        }
    }
    if (!TileUnlock(strip)) result = 0;
    return result;
}

int Flip(GfxContext* gc, GfxImage* image, const GfxRect* rect, bool vertical)
{
    if (!image) return 0;
    int pixelBytes = 0;
    const Layout layout = LayoutOf(image, &pixelBytes);
    if (layout == Layout::None) return 0;
    // 4-bit pixels are addressed as one strip; tiled 4-bit storage is refused.
    ImageTile* strip = layout == Layout::Nibbles ? OneStrip(image) : nullptr;
    if (layout == Layout::Nibbles && !strip) return 0;
    GfxRect whole, r;
    RectOfImage(&whole, image);
    if (rect) {
        if (!RectIntersect(&r, rect, &whole)) return 1;
    } else {
        r = whole;
        if (RectIsEmpty(&r)) return 1;
    }
    if (!image->tileRows || image->tileWidth <= 0 || image->tileHeight <= 0) return 0;
    switch (layout) {
    case Layout::Bytes:
        return vertical ? VerticalBytes(gc, image, r, pixelBytes) : Horizontal(gc, image, r, layout, pixelBytes);
    case Layout::Bits: return vertical ? VerticalBits(gc, image, r) : Horizontal(gc, image, r, layout, 0);
    case Layout::Nibbles: return vertical ? VerticalNibbles(gc, strip, r) : HorizontalNibbles(gc, strip, r);
    default: return 0;
    }
}

}  // namespace

extern "C" {

int FlipVertical(GfxContext* gc, GfxImage* image, const GfxRect* rect)
{
    return Flip(gc, image, rect, true);
}

int FlipHorizontal(GfxContext* gc, GfxImage* image, const GfxRect* rect)
{
    return Flip(gc, image, rect, false);
}

int ImageCopyArea(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy, int sw,
                  int sh, uint32_t flags)
{
    const uint32_t mode = flags & MERGE_MODE_MASK;
    if (mode == MERGE_MODE_FLIP_VERTICAL || mode == MERGE_MODE_FLIP_HORIZONTAL) {
        const GfxRect r = {x, Clamp32(static_cast<int64_t>(y) + h - 1), Clamp32(static_cast<int64_t>(x) + w - 1), y};
        return mode == MERGE_MODE_FLIP_VERTICAL ? FlipVertical(gc, dst, &r) : FlipHorizontal(gc, dst, &r);
    }
    return MergeImage(gc, dst, x, y, w, h, nullptr, src, sx, sy, sw, sh, nullptr, flags);
}

}  // extern "C"
