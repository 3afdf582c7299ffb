// Horizontal fetchers of scaled merges.
#include "gfx/kernels/scalefetch.h"

#include "gfx/core/tiles.h"

#include <cstring>

namespace {

// Reads source pixels by absolute x, from a row in memory or from the
// image's tiles (one tile held locked at a time).
class SourcePixels {
public:
    // With row given it must point at pixel baseX and the image is not consulted; with row null,
    // pixels come from the image's row rowNum, tile by tile. bits is the pixel size in bits: N × 8
    // for the byte fetchers, 1 for the bit fetcher.
    SourcePixels(const uint8_t* row, int baseX, GfxImage* image, int rowNum, int bits)
        : row_(row), baseX_(baseX), image_(image), rowNum_(rowNum), bits_(bits)
    {
    }
    // Releasing here means an early return in a fetcher still unlocks the held tile. On success
    // the fetchers call Release themselves, so that a failed unlock turns into a return of 0.
    ~SourcePixels() { Release(); }
    // Copies are deleted because two copies would both unlock the same held tile.
    SourcePixels(const SourcePixels&) = delete;
    SourcePixels& operator=(const SourcePixels&) = delete;

    // Address of the byte holding pixel x and, for 1-bit pixels, its bit
    // (msb first); null when the tile cannot be had or x is past the edge.
    const uint8_t* At(int x, int* bit)
    {
        *bit = 0;
        if (row_) {
            // Row mode has no bounds check, so the caller must keep x inside the row it handed in.
            // Example: 24-bit pixels, baseX 10, x 12, bitBase 0 gives b = 48, so byte 6, bit 0.
            // With 1-bit pixels and bitBase 3, x = baseX + 6 gives b = 9, so byte 1, bit 1.
            int64_t b = static_cast<int64_t>(x - baseX_) * bits_ + bitBase_;
            *bit = static_cast<int>(b & 7);
            return row_ + (b >> 3);
        }
        // Tiles are switched only when x leaves the held tile's column range. Neighbouring x in
        // one tile reuse line_ without locking again.
        if (!held_ || x < held_->bounds.left || x > held_->bounds.right) {
            // The old tile is unlocked before the next one is locked, so each SourcePixels holds
            // at most one lock. A failed unlock fails the read.
            if (!Release()) return nullptr;
            if (x < 0 || x >= image_->width) return nullptr;
            ImageTile* t = TileAt(image_, x, rowNum_);
            // This lock keeps a single-colour tile's solid form, so no pixel data is read from
            // such a tile here.
            if (!t || !TileLockReadKeepSolid(t)) return nullptr;
            held_ = t;
            solid_ = TileSolidColor(t);
            if (solid_) {
                // A single-colour tile reads as its colour's bytes (1-bit: all
                // ones when the first byte is nonzero).
                std::memcpy(solidBytes_, solid_->c, 4);
                if (bits_ == 1) solidBytes_[0] = solid_->c[0] ? 0xFF : 0x00;
            } else {
                // line_ is the start of row rowNum inside the tile; tile rows are counted up from
                // bounds.bottom.
                line_ = t->data + static_cast<intptr_t>(rowNum_ - t->bounds.bottom) * t->rowBytes;
            }
        }
        // A solid tile returns the same four bytes for every x, with bit left at 0. For 1-bit
        // pixels that byte is all ones or all zeros, so any bit a caller picks reads the same.
        if (solid_) return solidBytes_;
        // In tile mode the offset counts from the tile's left edge, and bitBase_ is not applied.
        int64_t b = static_cast<int64_t>(x - held_->bounds.left) * bits_;
        *bit = static_cast<int>(b & 7);
        return line_ + (b >> 3);
    }
    // Sets the bit, counted from the msb, at which pixel baseX starts in the first byte of a
    // row-mode row.
    void SetBitBase(int bit) { bitBase_ = bit; }
    // Returns false only when the unlock fails. held_ and solid_ are cleared either way, so the
    // next At locks afresh.
    bool Release()
    {
        bool ok = true;
        if (held_ && !TileUnlock(held_)) ok = false;
        held_ = nullptr;
        solid_ = nullptr;
        return ok;
    }

private:
    const uint8_t* row_;
    int baseX_;
    GfxImage* image_;
    int rowNum_;
    int bits_;
    int bitBase_ = 0;
    // This is the one tile locked at present, or null; At's range test and Release both depend on
    // it.
    ImageTile* held_ = nullptr;
    ColorSpec* solid_ = nullptr;
    const uint8_t* line_ = nullptr;
    // Holds the bytes returned for a solid tile. They are rewritten on every tile switch, so a
    // pointer into them is good only until the next At.
    uint8_t solidBytes_[4] = {0, 0, 0, 0};
};

// Each write takes sw off the error, and each source step adds dw. Example: dw 3, sw 2, error 3
// writes p0 (error 1), steps to p1 (error 4), writes p1 twice (error 2, then 0), then steps to p2,
// giving p0 p1 p1 p2.
template <int N>
int Nearest(uint8_t* dst, const uint8_t* srcRow, int dw, int sw, int count, GfxImage* image, int srcX, int rowNum,
            int error)
{
    // A count of zero or less succeeds without writing anything.
    if (count <= 0) return 1;
    if (dw <= 0 || sw <= 0 || (!srcRow && !image)) return 0;
    SourcePixels src(srcRow, srcX, image, rowNum, N * 8);
    int s = srcX;
    int64_t e = error;
    int bit;
    const uint8_t* p = src.At(s, &bit);
    if (!p) return 0;
    // The source advances only once the inner loop runs out, and the return comes at the count-th
    // write. The pixel after the last one used is therefore never read.
    for (int written = 0;;) {
        while (e >= sw) {
            std::memcpy(dst, p, N);
            dst += N;
            e -= sw;
            if (++written == count) return src.Release() ? 1 : 0;
        }
        e += dw;
        p = src.At(++s, &bit);
        if (!p) return 0;
    }
}

// Example: dw 2, sw 5, firstShare 2. Sums start at 2·p0 and p1 adds 2, reaching 4. Column 0 takes
// 1 share of p2, giving (2p0 + 2p1 + p2) / 5, and the other share of p2 carries over. p3 and p4
// then fill column 1 exactly: (p2 + 2p3 + 2p4) / 5.
template <int N>
int Reduce(const int32_t* table, uint8_t* dst, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* image,
           int srcX, int rowNum, int firstShare)
{
    if (count <= 0) return 1;
    if (!table || dw <= 0 || sw <= 0 || (!srcRow && !image)) return 0;
    SourcePixels src(srcRow, srcX, image, rowNum, N * 8);
    int s = srcX, bit;
    const uint8_t* p = src.At(s, &bit);
    if (!p) return 0;
    uint32_t sums[N];
    // The first pixel's share may be less than dw, so it is multiplied directly rather than looked
    // up in the table.
    for (int c = 0; c < N; ++c) sums[c] = static_cast<uint32_t>(firstShare) * p[c];
    int64_t filled = firstShare;
    for (int j = 0; j < count; ++j) {
        while (filled + dw <= sw) {
            if (!(p = src.At(++s, &bit))) return 0;
            // table[v] stands in for dw × v, the weight of a whole source pixel. This matches a
            // table filled by BuildWeightTable with w equal to dw.
            for (int c = 0; c < N; ++c) sums[c] += static_cast<uint32_t>(table[p[c]]);
            filled += dw;
        }
        bool last = j == count - 1;
        // An exact fit ends the column on a pixel boundary. The next pixel is read only when
        // another column follows, so a walk ending here stops at the span's last pixel.
        if (filled == sw) {
            for (int c = 0; c < N; ++c) dst[c] = static_cast<uint8_t>(sums[c] / static_cast<uint32_t>(sw));
            if (!last) {
                if (!(p = src.At(++s, &bit))) return 0;
                for (int c = 0; c < N; ++c) sums[c] = static_cast<uint32_t>(table[p[c]]);
                filled = dw;
            }
        } else {
            if (!(p = src.At(++s, &bit))) return 0;
            // The next pixel straddles the boundary: part of it goes to this column and rest = dw
            // − part starts the next one.
            uint32_t part = static_cast<uint32_t>(sw - filled), rest = static_cast<uint32_t>(dw) - part;
            for (int c = 0; c < N; ++c) {
                dst[c] = static_cast<uint8_t>((sums[c] + part * p[c]) / static_cast<uint32_t>(sw));
                sums[c] = rest * p[c];
            }
            filled = rest;
        }
        dst += N;
    }
    return src.Release() ? 1 : 0;
}

// Column i samples source pixel h = P / 2dw mixed with h + 1, where P = 2·sw·(j0 + i) − dw. Pixels
// are addressed as srcLeft + h; srcX is only the base of a row-mode row.
template <int N>
int Enlarge(uint8_t* dst, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* image, int srcLeft, int srcX,
            int rowNum, int position)
{
    if (count <= 0) return 1;
    if (dw <= 0 || sw <= 0 || (!srcRow && !image)) return 0;
    SourcePixels src(srcRow, srcX, image, rowNum, N * 8);
    int bit;
    // With equal widths every column is a plain copy of pixel srcX + i.
    if (dw == sw) {
        for (int i = 0; i < count; ++i, dst += N) {
            const uint8_t* p = src.At(srcX + i, &bit);
            if (!p) return 0;
            std::memcpy(dst, p, N);
        }
        return src.Release() ? 1 : 0;
    }
    const int64_t twoDw = 2 * static_cast<int64_t>(dw);
    // P counts in units of 1/(2dw) source pixels and grows by 2sw per column, which keeps the
    // arithmetic in integers.
    int64_t P = 2 * static_cast<int64_t>(position) - dw;  // position = sw x j0
    for (int i = 0; i < count; ++i, dst += N, P += 2 * static_cast<int64_t>(sw)) {
        const uint8_t* a;
        // A negative position lies left of the first pixel's centre, so the leftmost pixel is
        // copied.
        if (P < 0) {
            if (!(a = src.At(srcLeft, &bit))) return 0;
            std::memcpy(dst, a, N);
            continue;
        }
        // Example: dw 4, sw 2, j0 0. Column 1 has P 0, so h 0, f 0, a copy of pixel 0. Column 2
        // has P 4, so h 0, f 4, giving (4a + 4b) / 8. Column 3 has P 8, so h 1, and that is the
        // last pixel.
        int64_t h = P / twoDw, f = P % twoDw;
        // Past the last pair no right neighbour is read, so the last source pixel of the map is
        // copied.
        if (h + 1 >= sw) {
            if (!(a = src.At(static_cast<int>(srcLeft + h), &bit))) return 0;
            std::memcpy(dst, a, N);
            continue;
        }
        uint8_t av[N];
        if (!(a = src.At(static_cast<int>(srcLeft + h), &bit))) return 0;
        // The next At may unlock a's tile or rewrite the solid buffer, so a's bytes are copied out
        // first.
        std::memcpy(av, a, N);
        const uint8_t* b = src.At(static_cast<int>(srcLeft + h + 1), &bit);
        if (!b) return 0;
        for (int c = 0; c < N; ++c) dst[c] = static_cast<uint8_t>(((twoDw - f) * av[c] + f * b[c]) / twoDw);
    }
    return src.Release() ? 1 : 0;
}

// Masked-out pixels add neither colour nor weight, so each column averages only the masked-in part
// of its span. weight holds the total share of those pixels.
template <int N>
int ReduceMasked(uint8_t* dst, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* image, int srcX,
                 int rowNum, uint8_t* dstMask, GfxImage* maskImage, int maskLeft, int maskBottom, int firstShare)
{
    if (count <= 0) return 1;
    if (dw <= 0 || sw <= 0 || (!srcRow && !image) || !dstMask || !maskImage) return 0;
    SourcePixels src(srcRow, srcX, image, rowNum, N * 8);
    // The mask is always read from its image, never from a row, one byte per pixel, shifted by
    // maskLeft and maskBottom.
    SourcePixels mask(nullptr, 0, maskImage, rowNum - maskBottom, 8);
    uint64_t sums[N] = {};
    uint64_t weight = 0;
    bool failed = false;
    int bit;
    // Both the mask byte and the colour are read even for a zero share, so any failed read is
    // caught and stops the walk.
    auto contribute = [&](int x, int64_t share) {
        const uint8_t* m = mask.At(x - maskLeft, &bit);
        const uint8_t* p = src.At(x, &bit);
        if (!m || !p) {
            failed = true;
            return;
        }
        if (!*m || share <= 0) return;
        for (int c = 0; c < N; ++c) sums[c] += static_cast<uint64_t>(share) * p[c];
        weight += static_cast<uint64_t>(share);
    };
    auto emit = [&](int j) {
        if (weight > 0) {
            // The divisor is weight, not sw. Example: sw 5 with masked-in shares 2 and 1 averages
            // over 3.
            for (int c = 0; c < N; ++c) dst[j * N + c] = static_cast<uint8_t>(sums[c] / weight);
            dstMask[j] = 255;
        } else {
            // An uncovered column gets mask 0, and its colour bytes are left unwritten.
            dstMask[j] = 0;
        }
        for (int c = 0; c < N; ++c) sums[c] = 0;
        weight = 0;
    };
    int s = srcX;
    int64_t filled = firstShare;
    // This seeds the first column with the first pixel's partial share; a failure here is seen by
    // the loop test.
    contribute(s, firstShare);
    for (int j = 0; j < count && !failed; ++j) {
        while (filled + dw <= sw && !failed) {
            contribute(++s, dw);
            filled += dw;
        }
        if (failed) break;
        if (filled == sw) {
            emit(j);
            if (j < count - 1) {
                contribute(++s, dw);
                filled = dw;
            }
        } else {
            // The straddling pixel is contributed twice: part before emit, and the remainder
            // after, which seeds the next column.
            int64_t part = sw - filled;
            contribute(++s, part);
            emit(j);
            contribute(s, dw - part);
            filled = dw - part;
        }
    }
    if (failed) return 0;
    return src.Release() && mask.Release() ? 1 : 0;
}

// A column is linear only when both neighbours are masked in. With one masked in, that neighbour
// is copied. With neither, mask 0 is written and the colour is left alone. The edge cases copy the
// colour always.
template <int N>
int EnlargeMasked(uint8_t* dst, int dw, const uint8_t* srcRow, int sw, int count, GfxImage* image, int srcLeft,
                  int srcX, int rowNum, uint8_t* dstMask, GfxImage* maskImage, int maskLeft, int maskBottom,
                  int position)
{
    if (count <= 0) return 1;
    if (dw <= 0 || sw <= 0 || (!srcRow && !image) || !dstMask || !maskImage) return 0;
    SourcePixels src(srcRow, srcX, image, rowNum, N * 8);
    SourcePixels mask(nullptr, 0, maskImage, rowNum - maskBottom, 8);
    int bit;
    // One source pixel copied: colour always, mask by its byte.
    auto copy = [&](int i, int x) -> bool {
        const uint8_t* p = src.At(x, &bit);
        const uint8_t* m = mask.At(x - maskLeft, &bit);
        if (!p || !m) return false;
        std::memcpy(dst + i * N, p, N);
        dstMask[i] = *m ? 255 : 0;
        return true;
    };
    // Equal widths copy each pixel together with its mask byte.
    if (dw == sw) {
        for (int i = 0; i < count; ++i)
            if (!copy(i, srcX + i)) return 0;
        return src.Release() && mask.Release() ? 1 : 0;
    }
    const int64_t twoDw = 2 * static_cast<int64_t>(dw);
    int64_t P = 2 * static_cast<int64_t>(position) - dw;
    for (int i = 0; i < count; ++i, P += 2 * static_cast<int64_t>(sw)) {
        if (P < 0) {
            if (!copy(i, srcLeft)) return 0;
            continue;
        }
        int64_t h = P / twoDw, f = P % twoDw;
        int xa = static_cast<int>(srcLeft + h);
        if (h + 1 >= sw) {
            if (!copy(i, xa)) return 0;
            continue;
        }
        // Both colours are copied out before the mask reads. The pointers come from one
        // SourcePixels, and its next call may invalidate them.
        uint8_t av[N], bv[N];
        const uint8_t* a = src.At(xa, &bit);
        if (!a) return 0;
        std::memcpy(av, a, N);
        const uint8_t* b = src.At(xa + 1, &bit);
        if (!b) return 0;
        std::memcpy(bv, b, N);
        const uint8_t* ma = mask.At(xa - maskLeft, &bit);
        if (!ma) return 0;
        bool ina = *ma != 0;
        const uint8_t* mb = mask.At(xa + 1 - maskLeft, &bit);
        if (!mb) return 0;
        bool inb = *mb != 0;
        uint8_t* o = dst + i * N;
        if (ina && inb) {
            for (int c = 0; c < N; ++c) o[c] = static_cast<uint8_t>(((twoDw - f) * av[c] + f * bv[c]) / twoDw);
            dstMask[i] = 255;
        } else if (ina || inb) {
            std::memcpy(o, ina ? av : bv, N);
            dstMask[i] = 255;
        } else {
            dstMask[i] = 0;
        }
    }
    return src.Release() && mask.Release() ? 1 : 0;
}

// Bytes of a pixel of the merge's working layout (0 for one bit).
int WorkBytes(int workType)
{
    // 0 covers the bit layout and any type not listed, and FetchRowSpan treats 0 as failure.
    switch (workType) {
    case IMAGE_RGB:
    case IMAGE_LAB: return 3;
    case IMAGE_CMYK: return 4;
    case IMAGE_GREY:
    case IMAGE_MASK: return 1;
    default: return 0;
    }
}

}  // namespace

extern "C" {

// The clamped span is walked tile by tile. Each piece is converted straight from the locked tile's
// bytes and written on after the previous piece, so output pixel 0 is source pixel x0.
int FetchRowSpan(ImageMergeOp* m, int row, int x0, int x1)
{
    if (!m || !m->source || !m->convertSource) return 0;
    GfxImage* src = m->source;
    if (x0 < 0) x0 = 0;
    if (x1 > src->width - 1) x1 = src->width - 1;
    if (x1 < x0 || row < 0 || row >= src->height) return 0;
    // Scaled merges convert into convertRow, others into sourceBuffer; both are filled from their
    // start, not from x0.
    uint8_t* out = m->scaled ? m->convertRow : m->sourceBuffer;
    const int workBytes = WorkBytes(m->workType);
    if (!out || !workBytes) return 0;
    // The destination offset and palette are reset on every call. Only srcBitOffset changes per
    // tile.
    m->sourceState.srcBitOffset = 0;
    m->sourceState.srcPalette = src->palette;
    m->sourceState.dstBitOffset = 0;
    m->sourceState.dstPalette = nullptr;
    const int64_t bits = src->bitsPerPixel;
    for (int x = x0; x <= x1;) {
        // A one-colour tile is expanded: its pixels go through the same conversion as any
        // other's (the colour library's conversion of the colour need not agree with it).
        ImageTile* t = TileAt(src, x, row);
        // This lock does not keep the solid form, so a single-colour tile yields ordinary pixel
        // rows for the converter.
        if (!t || !TileLockRead(t)) return 0;
        const int right = t->bounds.right < x1 ? t->bounds.right : x1;
        const int n = right - x + 1;
        // Example: 24 bits per pixel, tile left 256, x 300 gives b = 1056, byte 132, offset 0. For
        // 1 bit with x − left = 13, it gives byte 1, bit 5.
        const int64_t b = (x - t->bounds.left) * bits;
        const uint8_t* p = t->data + static_cast<intptr_t>(row - t->bounds.bottom) * t->rowBytes + b / 8;
        m->sourceState.srcBitOffset = static_cast<int32_t>(b % 8);
        m->convertSource(&m->sourceState, n, out, p);
        if (!TileUnlock(t)) return 0;
        // The output moves by work-layout bytes, not source bytes, since the converter writes the
        // work layout.
        out += static_cast<intptr_t>(n) * workBytes;
        x = right + 1;
    }
    return 1;
}

// The byte fetchers ignore both bit offsets; pixels start at whole bytes.
int FetchNearest24(uint8_t* d, int, const uint8_t* s, int, int dw, int sw, int n, GfxImage* im, int x, int r, int e)
{
    return Nearest<3>(d, s, dw, sw, n, im, x, r, e);
}

int FetchNearest32(uint8_t* d, int, const uint8_t* s, int, int dw, int sw, int n, GfxImage* im, int x, int r, int e)
{
    return Nearest<4>(d, s, dw, sw, n, im, x, r, e);
}

int FetchNearest8(uint8_t* d, int, const uint8_t* s, int, int dw, int sw, int n, GfxImage* im, int x, int r, int e)
{
    return Nearest<1>(d, s, dw, sw, n, im, x, r, e);
}

// This is the nearest walk of Nearest applied to single bits, msb first. Each written bit is set
// or cleared in place, so the other bits of a destination byte survive.
int FetchNearest1(uint8_t* dst, int dstBit, const uint8_t* srcRow, int srcBit, int dw, int sw, int count,
                  GfxImage* image, int srcX, int rowNum, int error)
{
    if (count <= 0) return 1;
    if (dw <= 0 || sw <= 0 || (!srcRow && !image)) return 0;
    SourcePixels src(srcRow, srcX, image, rowNum, 1);
    src.SetBitBase(srcBit);
    int s = srcX, bit;
    int64_t e = error;
    const uint8_t* p = src.At(s, &bit);
    if (!p) return 0;
    // Any bit offset is accepted. Example: dstBit 11 becomes byte 1, bit 3, so the first mask is
    // 0x10.
    dst += dstBit >> 3;
    dstBit &= 7;
    for (int written = 0;;) {
        while (e >= sw) {
            int v = (*p >> (7 - bit)) & 1;
            uint8_t m = static_cast<uint8_t>(0x80u >> dstBit);
            *dst = static_cast<uint8_t>(v ? (*dst | m) : (*dst & ~m));
            if (++dstBit == 8) {
                dstBit = 0;
                ++dst;
            }
            e -= sw;
            if (++written == count) return src.Release() ? 1 : 0;
        }
        e += dw;
        p = src.At(++s, &bit);
        if (!p) return 0;
    }
}

int ReduceRow24(const int32_t* t, uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int x, int r, int f)
{
    return Reduce<3>(t, d, dw, s, sw, n, im, x, r, f);
}

int ReduceRow32(const int32_t* t, uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int x, int r, int f)
{
    return Reduce<4>(t, d, dw, s, sw, n, im, x, r, f);
}

int ReduceRow8(const int32_t* t, uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int x, int r, int f)
{
    return Reduce<1>(t, d, dw, s, sw, n, im, x, r, f);
}

int EnlargeRow24(uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int l, int x, int r, int p)
{
    return Enlarge<3>(d, dw, s, sw, n, im, l, x, r, p);
}

int EnlargeRow32(uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int l, int x, int r, int p)
{
    return Enlarge<4>(d, dw, s, sw, n, im, l, x, r, p);
}

int EnlargeRow8(uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int l, int x, int r, int p)
{
    return Enlarge<1>(d, dw, s, sw, n, im, l, x, r, p);
}

int ReduceRowMasked24(const int32_t*, uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int x, int r,
                      uint8_t* dm, GfxImage* mi, int ml, int mb, int f)
{
    return ReduceMasked<3>(d, dw, s, sw, n, im, x, r, dm, mi, ml, mb, f);
}

int ReduceRowMasked32(const int32_t*, uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int x, int r,
                      uint8_t* dm, GfxImage* mi, int ml, int mb, int f)
{
    return ReduceMasked<4>(d, dw, s, sw, n, im, x, r, dm, mi, ml, mb, f);
}

int ReduceRowMasked8(const int32_t*, uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int x, int r,
                     uint8_t* dm, GfxImage* mi, int ml, int mb, int f)
{
    return ReduceMasked<1>(d, dw, s, sw, n, im, x, r, dm, mi, ml, mb, f);
}

int EnlargeRowMasked24(uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int l, int x, int r,
                       uint8_t* dm, GfxImage* mi, int ml, int mb, int p)
{
    return EnlargeMasked<3>(d, dw, s, sw, n, im, l, x, r, dm, mi, ml, mb, p);
}

int EnlargeRowMasked32(uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int l, int x, int r,
                       uint8_t* dm, GfxImage* mi, int ml, int mb, int p)
{
    return EnlargeMasked<4>(d, dw, s, sw, n, im, l, x, r, dm, mi, ml, mb, p);
}

int EnlargeRowMasked8(uint8_t* d, int dw, const uint8_t* s, int sw, int n, GfxImage* im, int l, int x, int r,
                      uint8_t* dm, GfxImage* mi, int ml, int mb, int p)
{
    return EnlargeMasked<1>(d, dw, s, sw, n, im, l, x, r, dm, mi, ml, mb, p);
}

// The table must have room for 256 entries; a null table is ignored.
void BuildWeightTable(int32_t* table, int w)
{
    if (!table) return;
    for (int v = 0; v < 256; ++v) table[v] = v * w;
}

}  // extern "C"
