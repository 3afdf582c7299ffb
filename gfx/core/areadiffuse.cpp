// Whole-area error diffusion of colour, grey and 8-bit palette areas to
// 1-bit and 8-bit palette images: the errors run across tile seams, the
// tiles of both images walked band by band.
//
// Error lines as the row converters keep them (rowreduce.h): blue, or the
// only channel, at element 0, green at width + 1, red at 2 x (width + 1);
// after a row line[k] holds the error of that row's pixel k - 1.
#include "blockconvert.h"

#include <cstring>

#include "blockconvert_impl.h"
#include "dither.h"
#include "geometry.h"
#include "invmap.h"
#include "merge.h"
#include "palette.h"
#include "qheap.h"
#include "tiles.h"

namespace {

using reduce::BitWriter;
using reduce::Clamp255;

// The rows of an area across the tiles of its bands.  A row that lies in
// one tile is read and written in place; one that spans tiles goes through
// a row buffer, gathered before it is read and scattered after it is written.
class AreaRows {
public:
    AreaRows() { TileIterReset(&it_); }
    ~AreaRows()
    {
        TileIterFinish(&it_);
        QHeapFree(buffer_);
    }
    AreaRows(const AreaRows&) = delete;
    AreaRows& operator=(const AreaRows&) = delete;

    bool Begin(GfxImage* image, const GfxRect& area, bool readOnly)
    {
        TileBandFirst(&it_, image, &area, 0, readOnly ? 1 : 0);
        if (!it_.image) return false;
        left_ = area.left;
        width_ = area.right - area.left + 1;
        bits_ = image->bitsPerPixel;
        spans_ = it_.lastColumn != it_.firstColumn;
        if (spans_) {
            buffer_ = static_cast<uint8_t*>(QHeapAlloc((static_cast<size_t>(width_) * bits_ + 7) / 8 + 4, QHEAP_ZERO));
            if (!buffer_) return false;
        }
        return true;
    }

    // Row y of the area; its first pixel at bit `*phase` of the byte
    // returned (0 for whole-byte layouts).  gather: a row that spans tiles
    // is read into the buffer first.  Null when the band cannot be locked.
    uint8_t* Row(int y, bool gather, int* phase)
    {
        ImageTile* band = TileBandSeek(&it_, y);
        if (!band) return nullptr;
        if (!spans_) return At(band, left_, y, phase);
        *phase = 0;
        if (gather) Pieces(band, y, [&](uint8_t* p, int bit, int offset, int count) { Move(buffer_, offset, p, bit, count); });
        return buffer_;
    }

    // After a row from Row was written through the buffer: the pixels go to their tiles.
    void Put(int y)
    {
        if (!spans_) return;
        ImageTile* band = TileBandSeek(&it_, y);
        if (!band) return;
        Pieces(band, y, [&](uint8_t* p, int bit, int offset, int count) {
            if (bits_ == 1)
                BitsCopy(p, bit, buffer_ + (offset >> 3), offset & 7, count);
            else
                std::memcpy(p, buffer_ + static_cast<size_t>(offset) * (bits_ / 8), static_cast<size_t>(count) * (bits_ / 8));
        });
    }

    bool Finish() { return TileIterFinish(&it_) != 0; }

private:
    uint8_t* At(ImageTile* tile, int x, int y, int* phase) const
    {
        const int64_t bit = static_cast<int64_t>(x - tile->bounds.left) * bits_;
        *phase = static_cast<int>(bit & 7);
        return tile->data + static_cast<ptrdiff_t>(y - tile->bounds.bottom) * tile->rowBytes + bit / 8;
    }

    // fn(tile pointer, bit phase, offset in the row, count) for each tile's piece of the row.
    template <class Fn>
    void Pieces(ImageTile* band, int y, Fn&& fn) const
    {
        int x = left_;
        const int right = left_ + width_ - 1;
        for (ImageTile* t = band; x <= right; ++t) {
            const int end = t->bounds.right < right ? t->bounds.right : right;
            int bit;
            uint8_t* p = At(t, x, y, &bit);
            fn(p, bit, x - left_, end - x + 1);
            x = end + 1;
        }
    }

    // count pixels from a tile into the row buffer at offset.
    void Move(uint8_t* row, int offset, const uint8_t* p, int bit, int count) const
    {
        if (bits_ == 1)
            BitsCopy(row + (offset >> 3), offset & 7, p, bit, count);
        else
            std::memcpy(row + static_cast<size_t>(offset) * (bits_ / 8), p, static_cast<size_t>(count) * (bits_ / 8));
    }

    TileIter it_;
    int left_ = 0, width_ = 0, bits_ = 0;
    bool spans_ = false;
    uint8_t* buffer_ = nullptr;
};

// The area clipped to both images: false when nothing of it is left.
bool ClipArea(GfxImage* dst, int* x, int* y, int* w, int* h, GfxImage* src, int* sx, int* sy)
{
    GfxRect s, d;
    if (!ClipCopyRects(&dst->bounds, *x, *y, *w, *h, &src->bounds, *sx, *sy, &s, &d)) return false;
    *x = d.left;
    *y = d.bottom;
    *w = d.right - d.left + 1;
    *h = d.top - d.bottom + 1;
    *sx = s.left;
    *sy = s.bottom;
    return true;
}

GfxRect AreaRect(int x, int y, int w, int h) { return GfxRect{x, y + h - 1, x + w - 1, y}; }

// The row loop shared by both targets: the clipped area's rows from the
// bottom up, each converted by row(i, dst, dstPhase, src, srcPhase).
template <class RowFn>
int EachAreaRow(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy,
                RowFn&& row)
{
    AreaRows in, out;
    if (!in.Begin(src, AreaRect(sx, sy, w, h), true) || !out.Begin(dst, AreaRect(x, y, w, h), false)) return 0;
    ProgressReporter rep;
    ProgressReporterBegin(&rep, gc, h);
    for (int i = 0; i < h; ++i) {
        if (!ProgressReporterAt(&rep, i + 1)) return 0;
        int srcPhase = 0, dstPhase = 0;
        const uint8_t* s = in.Row(sy + i, true, &srcPhase);
        uint8_t* d = out.Row(y + i, false, &dstPhase);
        if (!s || !d) return 0;
        row(i, d, dstPhase, s);
        out.Put(y + i);
    }
    return in.Finish() && out.Finish() ? 1 : 0;
}

reduce::Args SourceArgs(GfxImage* src)
{
    reduce::Args a{};
    a.srcPalette = src->palette;
    return a;
}

// Floyd-Steinberg of the grey to one bit, gathered left to right.
template <class Src>
int BitsArea(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy)
{
    if (!dst || !src || dst->type != IMAGE_BITS) return 0;
    if (w < 1 || h < 1 || !ClipArea(dst, &x, &y, &w, &h, src, &sx, &sy)) return 1;
    Src source;
    if (!source.Begin(SourceArgs(src))) return 0;
    int16_t* line = ErrorBufferCreate(w);
    if (!line) return 0;
    const int result = EachAreaRow(gc, dst, x, y, w, h, src, sx, sy, [&](int, uint8_t* d, int bit, const uint8_t* s) {
        BitWriter out(d, bit);
        int c = 0;
        for (int k = 0; k < w; ++k) {
            const int u = line[k];
            line[k] = static_cast<int16_t>(c);
            const int v = (16 * source.Grey(s, k) + 7 * c + u + 5 * line[k + 1] + 3 * line[k + 2]) / 16;
            const bool white = v >= 128;
            out.Put(white);
            c = white ? v - 255 : v;
        }
        line[w] = static_cast<int16_t>(c);
        out.Finish();
    });
    QHeapFree(line);
    return result;
}

// Serpentine diffusion of three channels into an 8-bit palette through its
// inverse colour map: even rows left to right, odd rows right to left.
template <class Src>
int IndexArea(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy)
{
    if (!dst || !src || dst->type != IMAGE_PALETTE || dst->bitsPerPixel != 8 || !dst->palette) return 0;
    if (w < 1 || h < 1 || !ClipArea(dst, &x, &y, &w, &h, src, &sx, &sy)) return 1;
    Src source;
    if (!source.Begin(SourceArgs(src))) return 0;
    int16_t* errors = ErrorBufferCreate(w);
    if (!errors) return 0;
    GfxPalette* palette = dst->palette;
    if ((palette->mapKind != 1 || !palette->inverseMap) && !GfxPaletteSetMap(palette, 1)) {
        QHeapFree(errors);
        return 0;
    }
    InverseColorMap* map = palette->inverseMap;
    const uint8_t* entries = palette->entries;
    int16_t* line[3] = {errors, errors + (w + 1), errors + 2 * (w + 1)};

    const int result = EachAreaRow(gc, dst, x, y, w, h, src, sx, sy, [&](int i, uint8_t* d, int, const uint8_t* s) {
        int c[3] = {0, 0, 0};
        // Pixel k from its diffused values: the clamped values less the
        // chosen entry carry on.
        auto choose = [&](int k, int* v) {
            for (int n = 0; n < 3; ++n) v[n] = Clamp255(v[n]);
            const int index = InverseMapLookup(map, static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[1]),
                                               static_cast<uint8_t>(v[0]), entries);
            d[k] = static_cast<uint8_t>(index);
            const uint8_t* e = entries + 3 * index;
            for (int n = 0; n < 3; ++n) c[n] = v[n] - e[n];
        };
        int sv[3], v[3];
        if (i == 0) {
            // Only the error carried within the row: 7/16 of the error two
            // pixels back; each position and the next take the error of the
            // pixel before.
            int back2[3] = {0, 0, 0};
            for (int k = 0; k < w; ++k) {
                source.Colour(s, k, sv);
                for (int n = 0; n < 3; ++n) {
                    line[n][k] = line[n][k + 1] = static_cast<int16_t>(c[n]);
                    v[n] = static_cast<int16_t>(16 * sv[n] + 7 * back2[n]) / 16;
                    back2[n] = c[n];
                }
                choose(k, v);
            }
            for (int n = 0; n < 3; ++n) line[n][w] = static_cast<int16_t>(c[n]);
        } else if ((i & 1) == 0) {
            for (int k = 0; k < w; ++k) {
                source.Colour(s, k, sv);
                for (int n = 0; n < 3; ++n) {
                    int16_t* L = line[n];
                    const int u = L[k];
                    L[k] = static_cast<int16_t>(c[n]);
                    v[n] = static_cast<int16_t>(16 * sv[n] + u + 7 * c[n] + 5 * L[k + 1] + 3 * L[k + 2]) / 16;
                }
                choose(k, v);
            }
            for (int n = 0; n < 3; ++n) line[n][w] = static_cast<int16_t>(c[n]);
        } else {
            for (int k = w - 1; k >= 0; --k) {
                source.Colour(s, k, sv);
                for (int n = 0; n < 3; ++n) {
                    int16_t* L = line[n];
                    const int u = L[k + 2];
                    L[k + 2] = static_cast<int16_t>(c[n]);
                    v[n] = static_cast<int16_t>(16 * sv[n] + u + 7 * c[n] + 5 * L[k + 1] + 3 * L[k]) / 16;
                }
                choose(k, v);
            }
            for (int n = 0; n < 3; ++n) line[n][1] = static_cast<int16_t>(c[n]);
        }
    });
    QHeapFree(errors);
    return result;
}

}  // namespace

extern "C" {

int AreaBgrToBitsDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy)
{
    return BitsArea<reduce::BgrSource>(gc, dst, x, y, w, h, src, sx, sy);
}

int AreaIndexToBitsDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx,
                            int sy)
{
    return BitsArea<reduce::IndexSource>(gc, dst, x, y, w, h, src, sx, sy);
}

int AreaGreyToBitsDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy)
{
    return BitsArea<reduce::GreySource>(gc, dst, x, y, w, h, src, sx, sy);
}

int AreaBgrToIndexDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx, int sy)
{
    return IndexArea<reduce::BgrSource>(gc, dst, x, y, w, h, src, sx, sy);
}

int AreaIndexToIndexDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx,
                             int sy)
{
    return IndexArea<reduce::IndexSource>(gc, dst, x, y, w, h, src, sx, sy);
}

int AreaGreyToIndexDiffused(GfxContext* gc, GfxImage* dst, int x, int y, int w, int h, GfxImage* src, int sx,
                            int sy)
{
    return IndexArea<reduce::GreySource>(gc, dst, x, y, w, h, src, sx, sy);
}

}  // extern "C"
