/*
 * nearest.cpp - nearest-neighbour scanline kernels of the affine
 * transform: every destination pixel of the span takes the source pixel in
 * whose cell its position falls.  One template per pixel size, built for any
 * divisor and with the divisor 16384 built in.
 */
#include <string.h>

#include "gfx/kernels/transform.h"
#include "gfx/kernels/transform_fixed.h"
#include "gfx/kernels/transform_tiles.h"

using namespace xform;

namespace {

// Fixed<Q14>::Pixel turns the position u, v into a source column and row with divisor h, and the
// pixel counts as inside only when both fall within the source width and height.
template <bool Q14>
inline bool Inside(int32_t u, int32_t v, int32_t h, int32_t w, int32_t ht)
{
    const int32_t c = Fixed<Q14>::Pixel(u, h), r = Fixed<Q14>::Pixel(v, h);
    return c >= 0 && c < w && r >= 0 && r < ht;
}

/* Trims both ends of the span to the run of positions inside the source.
   Answers false when nothing is left. */
template <bool Q14>
bool TrimRight(const GfxImage* src, int32_t first, int32_t* last, int32_t u, int32_t v, int32_t du,
               int32_t dv, int32_t h)
{
    // Starts at the position of the last pixel, u + du*n computed with AddW and MulW, and steps
    // back one pixel at a time. For example, with first 0 and last 9, if positions 9 and 8 fall
    // outside, last ends at 7. Only the right end is trimmed here.
    const int32_t n = SubW(*last, first);
    int32_t ul = AddW(u, MulW(du, n)), vl = AddW(v, MulW(dv, n));
    while (first <= *last && !Inside<Q14>(ul, vl, h, src->width, src->height)) {
        ul = SubW(ul, du);
        vl = SubW(vl, dv);
        --*last;
    }
    return first <= *last;
}

// Advances u, v and first together, so u, v always remain the position of pixel *first, which the
// caller's loop starts from.
template <bool Q14>
bool TrimLeft(const GfxImage* src, int32_t* first, int32_t last, int32_t* u, int32_t* v, int32_t du,
              int32_t dv, int32_t h)
{
    while (*first <= last && !Inside<Q14>(*u, *v, h, src->width, src->height)) {
        *u = AddW(*u, du);
        *v = AddW(*v, dv);
        ++*first;
    }
    return *first <= last;
}

/* One held source tile: looked up and locked only when a sample leaves it. */
struct HeldTile {
    const GfxImage* image;
    ImageTile* tile = nullptr;
    // right = -1 with left = 0 is an empty column range, so the first Hold always looks up a tile.
    int32_t left = 0, right = -1, bottom = 0, top = -1;

    explicit HeldTile(const GfxImage* im) : image(im) {}
    ~HeldTile() { Release(); }
    void Release()
    {
        if (tile) transformTileOps->unlock(tile);
        tile = nullptr;
        // Setting right below left empties the range, so a released tile is never matched again.
        right = left - 1;
    }
    /* The tile holding (c, r), locked; null when none can be had. */
    inline ImageTile* Hold(int32_t c, int32_t r)
    {
        // A sample inside the held tile's bounds reuses it with no lookup or lock.
        if (c >= left && c <= right && r >= bottom && r <= top) return tile;
        // Releasing before the lookup means at most one source tile is locked at a time.
        Release();
        ImageTile* t = TransformTileAt(image, c, r);
        // On failure, tile stays null and the range stays empty, so the next sample retries the
        // lookup.
        if (!t || !transformTileOps->lockRead(t)) return nullptr;
        tile = t;
        left = t->bounds.left;
        right = t->bounds.right;
        bottom = t->bounds.bottom;
        top = t->bounds.top;
        return t;
    }
};

template <int PS>
inline void CopyPixel(uint8_t* d, const uint8_t* s)
{
    if (PS == 4) {
        memcpy(d, s, 4);
    } else if (PS == 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    } else {
        d[0] = s[0];
    }
}

template <int PS, bool Q14>
void NearestBytes(ImageTile* tile, int32_t rowOffset, int32_t, const GfxImage* src,
                  int32_t columnOffset, int32_t first, int32_t last, int32_t u, int32_t v,
                  int32_t du, int32_t dv, int32_t divisor)
{
    // An empty span, a missing source or a source without tile rows writes nothing.
    if (first > last || !src || !src->tileRows) return;
    const int32_t h = Fixed<Q14>::Divisor(divisor);
    if (!TrimRight<Q14>(src, first, &last, u, v, du, dv, h)) return;
    if (!TrimLeft<Q14>(src, &first, last, &u, &v, du, dv, h)) return;

    // The row length of tile [0][0] is used as the stride for every source tile.
    const int32_t stride = src->tileRows[0][0].rowBytes;
    int32_t X = columnOffset + first;
    ImageTile* t = tile;
    while (t->bounds.right < X) ++t;
    uint8_t* d = t->data + rowOffset + static_cast<ptrdiff_t>(X - t->bounds.left) * PS;
    int32_t tileRight = t->bounds.right;

    HeldTile held(src);
    for (int32_t x = first;; ++x) {
        const int32_t c = Fixed<Q14>::Pixel(u, h), r = Fixed<Q14>::Pixel(v, h);
        // When no source tile can be held, this destination pixel keeps its old bytes, but the
        // position still advances.
        if (const ImageTile* s = held.Hold(c, r))
            CopyPixel<PS>(d, TransformTilePixel(s, stride, c, r, PS));
        // The loop breaks before stepping, so neither the position nor t moves past the last
        // pixel.
        if (x == last) break;
        ++X;
        d += PS;
        if (X > tileRight) {
            ++t;
            // On a tile crossing, writing restarts at the row start of the next tile, which is
            // taken to begin at column X.
            d = t->data + rowOffset;
            tileRight = t->bounds.right;
        }
        u = AddW(u, du);
        v = AddW(v, dv);
    }
}

/* Destination bit cursor of the 1-bit kernels. */
struct BitCursor {
    ImageTile* tile;
    int32_t rowOffset;
    int32_t rowLength;  /* tile row length in bytes */
    int32_t byteIndex;
    uint8_t mask;

    /* Steps one pixel right; false when the next tile is not valid. */
    inline bool Step()
    {
        // The mask runs from bit 0x80 down to 0x01. When it empties, the cursor moves to the next
        // byte, and past rowLength it moves to the next tile at the wrapped byte index.
        mask >>= 1;
        if (mask == 0) {
            mask = 0x80;
            if (++byteIndex >= rowLength) {
                ++tile;
                byteIndex -= rowLength;
                if (!transformTileOps->isValid(tile)) return false;
            }
        }
        return true;
    }
};

template <bool Q14>
void Nearest1(ImageTile* tile, int32_t rowOffset, int32_t tileWidth, const GfxImage* src,
              int32_t columnOffset, int32_t first, int32_t last, int32_t u, int32_t v, int32_t du,
              int32_t dv, int32_t divisor)
{
    if (first > last || !src || !src->tileRows) return;
    const int32_t h = Fixed<Q14>::Divisor(divisor);
    if (!TrimRight<Q14>(src, first, &last, u, v, du, dv, h)) return;

    // The destination is found from the untrimmed first; the left trim then
    // steps it one bit per skipped pixel.
    const int32_t X = columnOffset + first;
    BitCursor cur;
    cur.tile = tile;
    while (cur.tile->bounds.right < X) ++cur.tile;
    cur.rowOffset = rowOffset;
    // Tile row bytes are rounded up, for example tileWidth 20 gives 3 bytes.
    cur.rowLength = (tileWidth + 7) / 8;
    cur.byteIndex = (X - cur.tile->bounds.left) / 8;
    // For example, X - left = 13 gives byteIndex 1 and mask 0x80 >> 5 = 0x04.
    cur.mask = static_cast<uint8_t>(0x80 >> ((X - cur.tile->bounds.left) % 8));
    if (!transformTileOps->isValid(cur.tile)) return;

    // The left trim is inline so the bit cursor steps once per skipped pixel.
    while (first <= last && !Inside<Q14>(u, v, h, src->width, src->height)) {
        u = AddW(u, du);
        v = AddW(v, dv);
        ++first;
        if (!cur.Step()) return;
    }
    if (first > last) return;

    const int32_t stride = src->tileRows[0][0].rowBytes;
    HeldTile held(src);
    for (int32_t x = first;; ++x) {
        const int32_t c = Fixed<Q14>::Pixel(u, h), r = Fixed<Q14>::Pixel(v, h);
        if (const ImageTile* s = held.Hold(c, r)) {
            // The source bit lies in row (r - bottom) * stride, at byte (c - left) / 8, and is
            // tested with 0x80 >> (c & 7).
            const uint8_t byte = s->data[static_cast<ptrdiff_t>(r - s->bounds.bottom) * stride +
                                         (c - s->bounds.left) / 8];
            uint8_t* d = cur.tile->data + cur.rowOffset + cur.byteIndex;
            // Sets or clears only the cursor's bit, so the other pixels in the byte are kept.
            if (byte & (0x80 >> (c & 7)))
                *d = static_cast<uint8_t>(*d | cur.mask);
            else
                *d = static_cast<uint8_t>(*d & ~cur.mask);
        }
        if (x == last) break;
        if (!cur.Step()) return;
        u = AddW(u, du);
        v = AddW(v, dv);
    }
}

}  // namespace

extern "C" {

// Forwards the parameters declared by TRANSFORM_KERNEL_DECL to impl unchanged.
#define NEAREST_MEMBER(name, impl)                                                                \
    TRANSFORM_KERNEL_DECL(name)                                                                   \
    {                                                                                             \
        impl(tile, rowOffset, tileWidth, src, columnOffset, first, last, u, v, du, dv, divisor); \
    }

// Each pixel size gets a generic-divisor entry and a Q14 entry.
NEAREST_MEMBER(TransformNearest32, (NearestBytes<4, false>))
NEAREST_MEMBER(TransformNearest32Q14, (NearestBytes<4, true>))
NEAREST_MEMBER(TransformNearest24, (NearestBytes<3, false>))
NEAREST_MEMBER(TransformNearest24Q14, (NearestBytes<3, true>))
NEAREST_MEMBER(TransformNearest8, (NearestBytes<1, false>))
NEAREST_MEMBER(TransformNearest8Q14, (NearestBytes<1, true>))
NEAREST_MEMBER(TransformNearest1, Nearest1<false>)
NEAREST_MEMBER(TransformNearest1Q14, Nearest1<true>)

}  // extern "C"
