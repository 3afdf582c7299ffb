/*
 * bilinear.cpp - bilinear scanline kernels of the affine transform for
 * 4-byte, 3-byte, 8-bit grey / mask and 8-bit palette pixels.
 *
 * Each destination pixel blends the 2 x 2 source pixels around its
 * position.  A span runs in three phases: from the right end inwards and
 * from the left end inwards the pixels whose block reaches past the sample
 * rectangle take the edge value (the weighted mean of the neighbours that
 * are there, renormalised over their weights); what remains between them is
 * fully inside and takes the integer interior value.  With a source mask
 * every pixel takes the edge value.  Pixels whose sample pixel and its
 * diagonal neighbour both lie outside are not written.
 *
 * Palette members interpolate the colours of the entries their indices name
 * and turn the result back into an index through the source palette's
 * inverse colour map.
 */
#include <string.h>

#include "gfx/core/geometry.h"
#include "gfx/core/image.h"
#include "gfx/core/invmap.h"
#include "gfx/core/palette.h"
#include "gfx/kernels/transform.h"
#include "gfx/kernels/transform_fixed.h"
#include "gfx/kernels/transform_tiles.h"

using namespace xform;

namespace {

/* Reads pixel (x, y) through its own tile lookup and lock. */
bool ReadPixel(const GfxImage* image, int32_t x, int32_t y, int pixelBytes, uint8_t* out)
{
    ImageTile* t = TransformTileAt(image, x, y);
    if (!t || !transformTileOps->lockRead(t)) return false;
    memcpy(out, TransformTilePixel(t, t->rowBytes, x, y, pixelBytes), static_cast<size_t>(pixelBytes));
    transformTileOps->unlock(t);
    return true;
}

/* Whether the 2 x 2 block at (x, y) lies in the tile holding (x, y). */
bool BlockInOneTile(const GfxImage* image, int32_t x, int32_t y)
{
    const ImageTile* t = TransformTileAt(image, x, y);
    return t && x != t->bounds.right && y != t->bounds.top;
}

inline int Channel(const uint8_t* pixel, int k, const uint8_t* palette)
{
    return palette ? palette[pixel[0] * 3 + k] : pixel[k];
}

/* Edge value of channels k0 .. k0 + nk - 1 into out[0 .. nk - 1].  palette
   is null for direct pixels, else 256 entries of 3 bytes. */
void EdgeValues(const GfxImage* src, const GfxImage* mask, const uint8_t* palette, int pixelBytes,
                int k0, int nk, double fu, double fv, double h, int32_t u, int32_t v, int32_t mu,
                int32_t mv, const GfxRect& sr, uint8_t* out)
{
    memset(out, 0, static_cast<size_t>(nk));
    if (u > sr.right || u < sr.left - 1 || v > sr.top || v < sr.bottom - 1) return;

    struct Candidate {
        int32_t dx, dy;
        bool present;
        double weight;
    };
    const Candidate candidates[4] = {
        {0, 0, v >= sr.bottom && u >= sr.left, (h - fu) * (h - fv)},
        {1, 0, v >= sr.bottom && u < sr.right, fu * (h - fv)},
        {0, 1, v < sr.top && u >= sr.left, (h - fu) * fv},
        {1, 1, v < sr.top && u < sr.right, fu * fv},
    };
    double S[4] = {0, 0, 0, 0};
    double W = 0;
    bool any = false;
    uint8_t lastIncluded[4] = {0, 0, 0, 0};
    for (const Candidate& c : candidates) {
        if (!c.present) continue;
        if (mask) {
            uint8_t m = 0;
            if (!ReadPixel(mask, mu + c.dx, mv + c.dy, 1, &m) || m == 0) continue;
        }
        uint8_t p[4];
        if (!ReadPixel(src, u + c.dx, v + c.dy, pixelBytes, p)) continue;
        for (int k = 0; k < nk; ++k) S[k] += static_cast<double>(Channel(p, k0 + k, palette)) * c.weight;
        W += c.weight;
        memcpy(lastIncluded, p, sizeof lastIncluded);
        any = true;
    }
    if (W != 0) {
        for (int k = 0; k < nk; ++k) out[k] = static_cast<uint8_t>(static_cast<int32_t>(S[k] / W));
        return;
    }
    // Every included candidate weighs 0: P00's own value when its block is
    // whole in one tile (masked out or not), else the last one included.
    uint8_t p00[4];
    const bool p00Inside = u >= sr.left && u <= sr.right && v >= sr.bottom && v <= sr.top;
    if (p00Inside && BlockInOneTile(src, u, v) && (!mask || BlockInOneTile(mask, mu, mv)) &&
        ReadPixel(src, u, v, pixelBytes, p00)) {
        for (int k = 0; k < nk; ++k) out[k] = static_cast<uint8_t>(Channel(p00, k0 + k, palette));
    } else if (any) {
        for (int k = 0; k < nk; ++k) out[k] = static_cast<uint8_t>(Channel(lastIncluded, k0 + k, palette));
    }
}

GfxRect SampleRect(const GfxImage* src, const GfxImage* mask)
{
    GfxRect sr = {0, src->height - 1, src->width - 1, 0};
    if (mask) RectIntersect(&sr, &sr, &src->maskRect);
    return sr;
}

/* One held source tile for the interior run. */
struct HeldTile {
    const GfxImage* image;
    ImageTile* tile = nullptr;
    int32_t left = 0, right = -1, bottom = 0, top = -1;

    explicit HeldTile(const GfxImage* im) : image(im) {}
    ~HeldTile()
    {
        if (tile) transformTileOps->unlock(tile);
    }
    inline ImageTile* Hold(int32_t c, int32_t r)
    {
        if (tile && c >= left && c <= right && r >= bottom && r <= top) return tile;
        if (tile) transformTileOps->unlock(tile);
        tile = TransformTileAt(image, c, r);
        if (tile && !transformTileOps->lockRead(tile)) tile = nullptr;
        if (tile) {
            left = tile->bounds.left;
            right = tile->bounds.right;
            bottom = tile->bounds.bottom;
            top = tile->bounds.top;
        }
        return tile;
    }
};

template <int PS, int NCH, bool PAL, bool Q14>
void Bilinear(ImageTile* tile, int32_t rowOffset, int32_t tileWidth, const GfxImage* src,
              int32_t columnOffset, int32_t first, int32_t last, int32_t u, int32_t v, int32_t du,
              int32_t dv, int32_t divisor)
{
    if (first > last || !src || !src->tileRows) return;

    uint8_t paletteTable[256 * 3];
    const uint8_t* palette = nullptr;
    const GfxPalette* gp = nullptr;
    if (PAL) {
        gp = src->palette;
        if (!gp || gp->mapKind != 1 || !gp->inverseMap) return;
        // Indices past the entry count read black rather than past the palette.
        memset(paletteTable, 0, sizeof paletteTable);
        const int count = gp->count < 0 ? 0 : (gp->count > 256 ? 256 : gp->count);
        memcpy(paletteTable, gp->entries, static_cast<size_t>(count) * 3);
        palette = paletteTable;
    }

    const int32_t h = Fixed<Q14>::Divisor(divisor);
    const double hd = static_cast<double>(h);
    const GfxImage* mask = ImageGetMask(src);
    const GfxRect sr = SampleRect(src, mask);
    const int32_t ml = mask ? src->maskRect.left : 0, mb = mask ? src->maskRect.bottom : 0;

    auto inside00 = [&](int32_t cu, int32_t cv) {
        return cu >= sr.left && cu <= sr.right && cv >= sr.bottom && cv <= sr.top;
    };
    auto inside11 = [&](int32_t cu, int32_t cv) {
        return cu >= sr.left - 1 && cu < sr.right && cv >= sr.bottom - 1 && cv < sr.top;
    };
    auto store = [&](uint8_t* d, const uint8_t* values) {
        if (PAL)
            d[0] = static_cast<uint8_t>(
                InverseMapLookup(gp->inverseMap, values[2], values[1], values[0], gp->entries));
        else
            for (int k = 0; k < NCH; ++k) d[k] = values[k];
    };
    auto edge = [&](uint8_t* d, int32_t cu, int32_t fu, int32_t cv, int32_t fv) {
        uint8_t values[4];
        EdgeValues(src, mask, palette, PS, 0, NCH, fu, fv, hd, cu, cv, cu - ml, cv - mb, sr, values);
        store(d, values);
    };

    // Phase 1, from the right.
    int32_t x;
    {
        const int32_t n = SubW(last, first);
        int32_t pu = AddW(u, MulW(du, n)), pv = AddW(v, MulW(dv, n));
        int32_t X = columnOffset + last;
        ImageTile* t = tile;
        while (t->bounds.right < X) ++t;
        uint8_t* d = t->data + rowOffset + static_cast<ptrdiff_t>(X - t->bounds.left) * PS;
        for (x = last; x >= first; --x) {
            int32_t cu, fu, cv, fv;
            Fixed<Q14>::Split(pu, h, &cu, &fu);
            Fixed<Q14>::Split(pv, h, &cv, &fv);
            const bool a = inside00(cu, cv), b = inside11(cu, cv);
            if (a && b && !mask) break;
            if (a || b) edge(d, cu, fu, cv, fv);
            if (x == first) continue;
            --X;
            if (X < t->bounds.left) {
                --t;
                d = t->data + rowOffset + static_cast<ptrdiff_t>(tileWidth - 1) * PS;
            } else {
                d -= PS;
            }
            pu = SubW(pu, du);
            pv = SubW(pv, dv);
        }
        last = x;
    }
    if (first > last) return;

    // Phase 2 from the left, then phase 3 over the fully inside run.
    int32_t X = columnOffset + first;
    ImageTile* t = tile;
    while (t->bounds.right < X) ++t;
    uint8_t* d = t->data + rowOffset + static_cast<ptrdiff_t>(X - t->bounds.left) * PS;
    int32_t tileRight = t->bounds.right;
    auto stepRight = [&]() {
        ++X;
        if (X > tileRight) {
            ++t;
            d = t->data + rowOffset;
            tileRight = t->bounds.right;
        } else {
            d += PS;
        }
        u = AddW(u, du);
        v = AddW(v, dv);
    };

    for (x = first; x <= last; ++x) {
        int32_t cu, fu, cv, fv;
        Fixed<Q14>::Split(u, h, &cu, &fu);
        Fixed<Q14>::Split(v, h, &cv, &fv);
        const bool a = inside00(cu, cv), b = inside11(cu, cv);
        if (a && b) break;
        if (a || b) edge(d, cu, fu, cv, fv);
        if (x < last) stepRight();
    }

    const int32_t stride = src->tileRows[0][0].rowBytes;
    HeldTile held(src);
    for (; x <= last; ++x) {
        int32_t cu, fu, cv, fv;
        Fixed<Q14>::Split(u, h, &cu, &fu);
        Fixed<Q14>::Split(v, h, &cv, &fv);
        const ImageTile* s = held.Hold(cu, cv);
        if (s && cu != held.right && cv != held.top) {
            const uint8_t* p00 = TransformTilePixel(s, stride, cu, cv, PS);
            const uint8_t* p01 = p00 + stride;
            uint8_t values[4];
            for (int k = 0; k < NCH; ++k) {
                const int32_t a00 = Channel(p00, k, palette), a10 = Channel(p00 + PS, k, palette);
                const int32_t a01 = Channel(p01, k, palette), a11 = Channel(p01 + PS, k, palette);
                int32_t value;
                if (Q14) {
                    const int32_t c0 = ((16384 - fv) * a00 + fv * a01) >> 14;
                    const int32_t c1 = ((16384 - fv) * a10 + fv * a11) >> 14;
                    value = ((16384 - fu) * c0 + fu * c1) >> 14;
                } else {
                    const int64_t H = h;
                    const int64_t c0 = ((H - fv) * a00 + static_cast<int64_t>(fv) * a01) / H;
                    const int64_t c1 = ((H - fv) * a10 + static_cast<int64_t>(fv) * a11) / H;
                    value = static_cast<int32_t>(((H - fu) * c0 + static_cast<int64_t>(fu) * c1) / H);
                }
                values[k] = static_cast<uint8_t>(value);
            }
            store(d, values);
        } else {
            edge(d, cu, fu, cv, fv);
        }
        if (x < last) stepRight();
    }
}

}  // namespace

extern "C" {

uint8_t BilinearEdgeSample(const GfxImage* src, const GfxImage* mask, int channel, double fu,
                           double fv, double h, int32_t u, int32_t v, int32_t maskU, int32_t maskV,
                           const GfxRect* sampleRect)
{
    if (!src || !sampleRect || channel < 0 || channel > 3) return 0;
    const int pixelBytes = src->bitsPerPixel >= 8 ? src->bitsPerPixel / 8 : 1;
    if (channel >= pixelBytes) return 0;
    uint8_t out = 0;
    EdgeValues(src, mask, nullptr, pixelBytes, channel, 1, fu, fv, h, u, v, maskU, maskV,
               *sampleRect, &out);
    return out;
}

uint8_t BilinearEdgeSamplePalette(const uint8_t* entries, int channel, const GfxImage* src,
                                  const GfxImage* mask, int, double fu, double fv, double h,
                                  int32_t u, int32_t v, int32_t maskU, int32_t maskV,
                                  const GfxRect* sampleRect)
{
    if (!entries || !src || !sampleRect || channel < 0 || channel > 2) return 0;
    uint8_t out = 0;
    EdgeValues(src, mask, entries, 1, channel, 1, fu, fv, h, u, v, maskU, maskV, *sampleRect, &out);
    return out;
}

#define BILINEAR_MEMBER(name, impl)                                                               \
    TRANSFORM_KERNEL_DECL(name)                                                                   \
    {                                                                                             \
        impl(tile, rowOffset, tileWidth, src, columnOffset, first, last, u, v, du, dv, divisor); \
    }

BILINEAR_MEMBER(TransformBilinear32, (Bilinear<4, 4, false, false>))
BILINEAR_MEMBER(TransformBilinear32Q14, (Bilinear<4, 4, false, true>))
BILINEAR_MEMBER(TransformBilinear24, (Bilinear<3, 3, false, false>))
BILINEAR_MEMBER(TransformBilinear24Q14, (Bilinear<3, 3, false, true>))
BILINEAR_MEMBER(TransformBilinear8, (Bilinear<1, 1, false, false>))
BILINEAR_MEMBER(TransformBilinear8Q14, (Bilinear<1, 1, false, true>))
BILINEAR_MEMBER(TransformBilinearPal8, (Bilinear<1, 3, true, false>))
BILINEAR_MEMBER(TransformBilinearPal8Q14, (Bilinear<1, 3, true, true>))

}  // extern "C"
