/*
 * Builds test images whose pixels sit in separately allocated tile blocks, each with canary-filled
 * guard bytes before and after it and padding after every row. It also provides a counting
 * replacement for the transform's tile-lock table and a per-pixel reference model of the scanline
 * kernels. TileGrid's GfxImage points into its own tile records, so Build must rerun whenever the
 * blocks are created or copied. Storage returns every byte, guards and padding included, so
 * comparing two grids also covers bytes outside the pixels. LockCounter installs its table for its
 * lifetime, and its counters are statics shared by every instance.
 */
#include "transform_support.h"

#include <string.h>

#include "gfx/core/invmap.h"

namespace tt {

TileGrid::TileGrid(int type, int bits, int width, int height, int tw, int th)
{
    im_.type = type;
    im_.width = width;
    im_.height = height;
    im_.planes = 1;
    im_.bitsPerPixel = bits;
    im_.tileWidth = tw;
    im_.tileHeight = th;
    // Tile counts round up, so a partial tile covers the edge: width 10 with tw 4 gives 3 tiles
    // across, the last holding 2 columns.
    im_.tilesAcross = (width + tw - 1) / tw;
    im_.tilesDown = (height + th - 1) / th;
    // Rectangles here are inclusive, in the order left, top, right, bottom, with row 0 at the
    // bottom and height - 1 at the top.
    im_.bounds = {0, height - 1, width - 1, 0};
    im_.maskRect = im_.bounds;
    im_.runMaskRect = im_.bounds;
    im_.storageKind = STORAGE_TILED;
    // Each row holds tw pixels rounded up to whole bytes, plus kRowPad bytes: tw 5 at 1 bit gives
    // 1 + 3 = 4, and tw 4 at 24 bits gives 12 + 3 = 15.
    stride_ = (tw * bits + 7) / 8 + kRowPad;
    // Every block is full size even for edge tiles cut short: a kGuard front guard, th rows and a
    // kGuard back guard, all starting as kCanary. Blocks are stored row-major by tile row.
    blocks_.assign(static_cast<size_t>(im_.tilesAcross * im_.tilesDown),
                   std::vector<uint8_t>(static_cast<size_t>(2 * kGuard + stride_ * th), kCanary));
    Build();
}

// The copied tile records would still point into other's blocks, so Build rebuilds them over this
// object's own copies. Copy assignment is deleted for the same reason.
TileGrid::TileGrid(const TileGrid& other) : im_(other.im_), stride_(other.stride_), blocks_(other.blocks_)
{
    Build();
}

void TileGrid::Build()
{
    const int tw = im_.tileWidth, th = im_.tileHeight;
    tiles_.assign(static_cast<size_t>(im_.tilesDown), std::vector<ImageTile>(static_cast<size_t>(im_.tilesAcross)));
    rowPtrs_.resize(static_cast<size_t>(im_.tilesDown));
    for (int r = 0; r < im_.tilesDown; ++r) {
        for (int c = 0; c < im_.tilesAcross; ++c) {
            ImageTile& t = tiles_[r][c];
            t = ImageTile{};
            // Pixel data starts after the front guard, so kGuard canary bytes stay before the
            // first row.
            t.data = blocks_[static_cast<size_t>(r * im_.tilesAcross + c)].data() + kGuard;
            t.bounds.left = c * tw;
            t.bounds.bottom = r * th;
            // Edge tiles are clipped to the image: width 10, tw 4, c 2 gives min(11, 9) = 9.
            t.bounds.right = std::min(c * tw + tw - 1, im_.width - 1);
            t.bounds.top = std::min(r * th + th - 1, im_.height - 1);
            t.rowBytes = stride_;
            t.type = im_.type;
        }
        // im_.tileRows[r][c] reaches tile (r, c) through these pointers. They stay valid only
        // until tiles_ is reassigned, which happens only in Build.
        rowPtrs_[r] = tiles_[r].data();
    }
    im_.tileRows = rowPtrs_.data();
}

uint8_t* TileGrid::Pixel(int x, int y)
{
    // No bounds check is made: x and y must lie inside the image, or the tile index and offset go
    // out of range.
    ImageTile& t = tiles_[y / im_.tileHeight][x / im_.tileWidth];
    return t.data + (y - t.bounds.bottom) * stride_ + (x - t.bounds.left) * pixelBytes();
}

const uint8_t* TileGrid::Pixel(int x, int y) const { return const_cast<TileGrid*>(this)->Pixel(x, y); }

int TileGrid::Bit(int x, int y) const
{
    const ImageTile& t = tiles_[y / im_.tileHeight][x / im_.tileWidth];
    const int c = x - t.bounds.left;
    // The leftmost pixel is the high bit: tile column 10 reads byte 1, shifted right by 5.
    return (t.data[(y - t.bounds.bottom) * stride_ + c / 8] >> (7 - c % 8)) & 1;
}

void TileGrid::SetBit(int x, int y, int bit)
{
    ImageTile& t = tiles_[y / im_.tileHeight][x / im_.tileWidth];
    const int c = x - t.bounds.left;
    uint8_t& b = t.data[(y - t.bounds.bottom) * stride_ + c / 8];
    // The mask uses the same bit order as Bit, and the other bits of the byte are kept.
    const uint8_t m = static_cast<uint8_t>(0x80 >> (c % 8));
    b = static_cast<uint8_t>(bit ? (b | m) : (b & ~m));
}

void TileGrid::FillRandom(std::mt19937& rng)
{
    for (int y = 0; y < im_.height; ++y)
        for (int x = 0; x < im_.width; ++x) {
            // Only pixel bytes, or pixel bits, are written. Row padding, unused bits in the last
            // byte and guards keep their canary values.
            if (im_.bitsPerPixel == 1)
                SetBit(x, y, static_cast<int>(rng() & 1));
            else
                for (int k = 0; k < pixelBytes(); ++k) Pixel(x, y)[k] = static_cast<uint8_t>(rng());
        }
}

std::vector<uint8_t> TileGrid::Storage() const
{
    std::vector<uint8_t> all;
    // Blocks are concatenated in storage order, row-major by tile row.
    for (const auto& b : blocks_) all.insert(all.end(), b.begin(), b.end());
    return all;
}

// Returns the first record of y's tile row. The band's other tiles follow it contiguously in the
// same vector, as the kernels expect.
ImageTile* TileGrid::BandTile(int y) { return &tiles_[y / im_.tileHeight][0]; }
// The offset of row y inside every tile of its band: th 4, y 6 gives 2 * stride_.
int32_t TileGrid::RowOffset(int y) const { return (y % im_.tileHeight) * stride_; }
// The tile's last column, clipped to the image: tw 4, width 10, x 9 gives min(11, 9) = 9.
int TileGrid::TileRight(int x) const { return std::min((x / im_.tileWidth) * im_.tileWidth + im_.tileWidth - 1, im_.width - 1); }
int TileGrid::TileTop(int y) const
{
    return std::min((y / im_.tileHeight) * im_.tileHeight + im_.tileHeight - 1, im_.height - 1);
}

PaletteHolder::PaletteHolder(int count, std::mt19937& rng, bool withMap)
{
    // The palette has count entries of 3 bytes each, all random.
    palette = GfxPaletteCreate(PALETTE_SIZED_A, count);
    for (int i = 0; i < count * 3; ++i) palette->entries[i] = static_cast<uint8_t>(rng());
    // withMap decides whether GfxPaletteSetMap is called. RefBilinear looks up palette->inverseMap
    // for palette images.
    if (withMap) GfxPaletteSetMap(palette, 1);
}

PaletteHolder::~PaletteHolder() { GfxPaletteFree(palette); }

// All counters are static, so every LockCounter shares them. Reset and the constructor clear them.
int LockCounter::outstanding = 0;
int LockCounter::maxOutstanding = 0;
int LockCounter::locks = 0;
int LockCounter::invalidAfter = -1;
int LockCounter::validCalls = 0;

namespace {
// Counts each lock and records the highest number held at once. It always reports success.
int CountLock(ImageTile*)
{
    ++LockCounter::locks;
    if (++LockCounter::outstanding > LockCounter::maxOutstanding) LockCounter::maxOutstanding = LockCounter::outstanding;
    return 1;
}
int CountUnlock(ImageTile*)
{
    --LockCounter::outstanding;
    return 1;
}
int CountValid(ImageTile*)
{
    // With invalidAfter -1 it always answers 1, and validCalls is not advanced because of the
    // short-circuit. With invalidAfter 2, the first two calls answer 1 and every later call
    // answers 0.
    return LockCounter::invalidAfter < 0 || LockCounter::validCalls++ < LockCounter::invalidAfter;
}
// The first two slots both use CountLock, so either lock kind adds to locks and outstanding.
const TransformTileOps countingOps = {CountLock, CountLock, CountUnlock, CountValid};
}  // namespace

void LockCounter::Reset()
{
    outstanding = maxOutstanding = locks = validCalls = 0;
    invalidAfter = -1;
}

LockCounter::LockCounter()
{
    Reset();
    // Counters are cleared before the table is installed, so only calls made while this object
    // exists are counted. The destructor hands null back.
    TransformSetTileOps(&countingOps);
}

LockCounter::~LockCounter() { TransformSetTileOps(nullptr); }

/* ---- reference model -------------------------------------------------- */

namespace {

int32_t PosAt(int32_t p, int32_t d, int64_t i)
{
    // Computes p + d * i in 64 bits, then keeps the low 32 bits, so the sum wraps like repeated
    // 32-bit addition: p INT32_MAX, d 1, i 1 gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(p) + static_cast<int64_t>(d) * i));
}

void SplitRef(int32_t p, int32_t h, int64_t* pixel, int64_t* frac)
{
    *pixel = static_cast<int64_t>(p) / h;  // truncates toward zero
    // The pixel is truncated toward zero and the fraction is the absolute remainder. With h 16384,
    // p -5000 gives pixel 0 and frac 5000, and p 20000 gives pixel 1 and frac 3616.
    const int64_t r = static_cast<int64_t>(p) - *pixel * h;
    *frac = r < 0 ? -r : r;
}

/* Destination pixel of destination column X in row y. */
uint8_t* DstPixel(TileGrid& dst, int X, int y) { return dst.Pixel(X, y); }

}  // namespace

void RefNearest(TileGrid& dst, int y, const TileGrid& src, const Span& s)
{
    // For each column the source pixel is the truncated quotient of the position. Positions
    // outside the source are skipped and leave the destination byte unchanged.
    for (int64_t x = s.first; x <= s.last; ++x) {
        const int32_t u = PosAt(s.u, s.du, x - s.first), v = PosAt(s.v, s.dv, x - s.first);
        const int64_t c = static_cast<int64_t>(u) / s.h, r = static_cast<int64_t>(v) / s.h;
        if (c < 0 || c >= src.width() || r < 0 || r >= src.height()) continue;
        const int X = static_cast<int>(s.columnOffset + x);
        if (src.image()->bitsPerPixel == 1)
            dst.SetBit(X, y, src.Bit(static_cast<int>(c), static_cast<int>(r)));
        else
            memcpy(DstPixel(dst, X, y), src.Pixel(static_cast<int>(c), static_cast<int>(r)),
                   static_cast<size_t>(src.pixelBytes()));
    }
}

void RefBilinear(TileGrid& dst, int y, const TileGrid& src, const TileGrid* mask,
                 const GfxRect& maskRect, GfxPalette* palette, int channels, const Span& s)
{
    // The sample rectangle is the whole source, narrowed to maskRect when there is a mask.
    GfxRect sr = {0, src.height() - 1, src.width() - 1, 0};
    if (mask) {
        sr.left = std::max(sr.left, maskRect.left);
        sr.right = std::min(sr.right, maskRect.right);
        sr.bottom = std::max(sr.bottom, maskRect.bottom);
        sr.top = std::min(sr.top, maskRect.top);
    }
    auto in = [&](int64_t x, int64_t yy) { return x >= sr.left && x <= sr.right && yy >= sr.bottom && yy <= sr.top; };
    auto value = [&](int64_t x, int64_t yy, int k) -> int {
        const uint8_t* p = src.Pixel(static_cast<int>(x), static_cast<int>(yy));
        // For palette images, channel k is byte k of the entry that the index byte names.
        return palette ? palette->entries[p[0] * 3 + k] : p[k];
    };
    auto maskOn = [&](int64_t x, int64_t yy) {
        // The mask is addressed relative to maskRect's left and bottom corner.
        return !mask || mask->Pixel(static_cast<int>(x - maskRect.left), static_cast<int>(yy - maskRect.bottom))[0] != 0;
    };
    auto oneTile = [&](int64_t x, int64_t yy) {
        // True when (x, y) is neither in its tile's last column nor in its top row, so x + 1 and y
        // + 1 fall in the same tile. With a mask, the same must hold inside the mask.
        if (x != src.TileRight(static_cast<int>(x)) && yy != src.TileTop(static_cast<int>(yy))) {
            if (!mask) return true;
            const int mx = static_cast<int>(x - maskRect.left), my = static_cast<int>(yy - maskRect.bottom);
            return mx != mask->TileRight(mx) && my != mask->TileTop(my);
        }
        return false;
    };
    const int64_t h = s.h;
    for (int64_t x = s.first; x <= s.last; ++x) {
        int64_t u, fu, v, fv;
        SplitRef(PosAt(s.u, s.du, x - s.first), s.h, &u, &fu);
        SplitRef(PosAt(s.v, s.dv, x - s.first), s.h, &v, &fv);
        // a tests the lower-left neighbour and b the upper-right one. When both lie outside, the
        // column is skipped and the destination is left unchanged.
        const bool a = in(u, v), b = in(u + 1, v + 1);
        if (!a && !b) continue;
        int out[4] = {0, 0, 0, 0};
        // The integer path blends vertically first, then horizontally, truncating at each divide.
        // With h 16384, fv 8192 and values 0 and 100, c0 is 50.
        if (a && b && !mask && oneTile(u, v)) {
            for (int k = 0; k < channels; ++k) {
                const int64_t c0 = ((h - fv) * value(u, v, k) + fv * value(u, v + 1, k)) / h;
                const int64_t c1 = ((h - fv) * value(u + 1, v, k) + fv * value(u + 1, v + 1, k)) / h;
                out[k] = static_cast<int>(((h - fu) * c0 + fu * c1) / h);
            }
        } else {
            const double H = static_cast<double>(h), FU = static_cast<double>(fu), FV = static_cast<double>(fv);
            // Each neighbour counts only inside the sample rectangle. A neighbour at u + 1 needs u
            // < right, and one at v + 1 needs v < top.
            struct C { int64_t x, y; bool ok; double w; } cands[4] = {
                {u, v, v >= sr.bottom && u >= sr.left, (H - FU) * (H - FV)},
                {u + 1, v, v >= sr.bottom && u < sr.right, FU * (H - FV)},
                {u, v + 1, v < sr.top && u >= sr.left, (H - FU) * FV},
                {u + 1, v + 1, v < sr.top && u < sr.right, FU * FV},
            };
            double S[4] = {0, 0, 0, 0}, W = 0;
            const C* lastIn = nullptr;
            for (const C& c : cands) {
                if (!c.ok || !maskOn(c.x, c.y)) continue;
                for (int k = 0; k < channels; ++k) S[k] += value(c.x, c.y, k) * c.w;
                W += c.w;
                lastIn = &c;
            }
            // When every counted weight is 0, the pixel falls back to (u, v) if it is inside and
            // within one tile, or else to the last neighbour accepted. With no neighbour accepted,
            // it stays 0.
            for (int k = 0; k < channels; ++k) {
                if (W != 0)
                    out[k] = static_cast<int>(S[k] / W);
                else if (a && oneTile(u, v))
                    out[k] = value(u, v, k);
                else if (lastIn)
                    out[k] = value(lastIn->x, lastIn->y, k);
            }
        }
        uint8_t* d = DstPixel(dst, static_cast<int>(s.columnOffset + x), y);
        // The channels are passed to InverseMapLookup in the order 2, 1, 0, and the index it
        // returns is stored.
        if (palette)
            d[0] = static_cast<uint8_t>(InverseMapLookup(palette->inverseMap, static_cast<uint8_t>(out[2]),
                                                         static_cast<uint8_t>(out[1]),
                                                         static_cast<uint8_t>(out[0]), palette->entries));
        else
            for (int k = 0; k < channels; ++k) d[k] = static_cast<uint8_t>(out[k]);
    }
}

void CallKernel(TransformKernel kernel, TileGrid& dst, int y, const GfxImage* src, const Span& s)
{
    // Passes the destination's band tile, row offset and tile width, as the driver does for row y.
    kernel(dst.BandTile(y), dst.RowOffset(y), dst.tileWidth(), src, s.columnOffset, s.first, s.last,
           s.u, s.v, s.du, s.dv, s.h);
}

}  // namespace tt
