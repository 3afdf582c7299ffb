/*
 * rowreduce_impl.h - what the reduced-format row converters are
 * generated from (internal to gfx/core): the call's arguments, the source
 * adapters (colour pixel, grey pixel, palette index through per-call
 * tables), the target writers and the row loop with its progress reports.
 */
#ifndef GFX_CORE_ROWREDUCE_IMPL_H
#define GFX_CORE_ROWREDUCE_IMPL_H

#include <cstddef>
#include <cstdint>

#include "context.h"
#include "palette.h"
#include "rowreduce.h"

namespace reduce {

struct Args {
    GfxContext* gc;
    DitherTable* table;
    int16_t* errors;
    int width, height;
    uint8_t* dst;
    int dstRowBytes;
    GfxPalette* dstPalette;
    int dstBit;
    const uint8_t* src;
    int srcRowBytes;
    GfxPalette* srcPalette;
    int phaseX, phaseY;
};

#define REDUCE_ARGS \
    reduce::Args                                                                                     \
    {                                                                                                \
        gc, table, errors, width, height, dst, dstRowBytes, dstPalette, dstBit, src, srcRowBytes,    \
            srcPalette, phaseX, phaseY                                                               \
    }

inline int Clamp255(int v) { return v <= 0 ? 0 : (v >= 255 ? 255 : v); }

// The colours of all 256 indices of a palette (blue, green, red); the
// indices a palette lacks, or all of them without a palette, are black.
struct PaletteColours {
    uint8_t bgr[256][3];
    void Load(const GfxPalette* p)
    {
        const int n = p ? (p->count < 0 ? 0 : (p->count > 256 ? 256 : p->count)) : 0;
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) bgr[i][k] = i < n ? p->entries[3 * i + k] : 0;
    }
};

/* ---- sources ------------------------------------------------------------
 * Colour(row, x, c): blue, green, red of pixel x; Grey: (B + 6G + 3R) / 10;
 * Weighted: B + 6G + 3R, or the grey value of a grey pixel (kWeightScale is
 * the top of that scale as the one-bit thresholds use it). */

struct BgrSource {
    static constexpr int kBytes = 3;
    static constexpr bool kGrey = false;
    static constexpr int kWeightScale = 2560;
    bool Begin(const Args&) { return true; }
    void Colour(const uint8_t* row, int x, int* c) const
    {
        const uint8_t* p = row + 3 * x;
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
    }
    int Weighted(const uint8_t* row, int x) const
    {
        const uint8_t* p = row + 3 * x;
        return p[0] + 6 * p[1] + 3 * p[2];
    }
    int Grey(const uint8_t* row, int x) const { return Weighted(row, x) / 10; }
};

struct GreySource {
    static constexpr int kBytes = 1;
    static constexpr bool kGrey = true;
    static constexpr int kWeightScale = 256;
    bool Begin(const Args&) { return true; }
    void Colour(const uint8_t* row, int x, int* c) const { c[0] = c[1] = c[2] = row[x]; }
    int Weighted(const uint8_t* row, int x) const { return row[x]; }
    int Grey(const uint8_t* row, int x) const { return row[x]; }
};

struct IndexSource {
    static constexpr int kBytes = 1;
    static constexpr bool kGrey = false;
    static constexpr int kWeightScale = 2560;
    PaletteColours colours;
    uint16_t weighted[256];
    uint8_t grey[256];
    bool Begin(const Args& a)
    {
        colours.Load(a.srcPalette);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = colours.bgr[i];
            weighted[i] = static_cast<uint16_t>(e[0] + 6 * e[1] + 3 * e[2]);
            grey[i] = static_cast<uint8_t>(weighted[i] / 10);
        }
        return true;
    }
    void Colour(const uint8_t* row, int x, int* c) const
    {
        const uint8_t* e = colours.bgr[row[x]];
        c[0] = e[0];
        c[1] = e[1];
        c[2] = e[2];
    }
    int Weighted(const uint8_t* row, int x) const { return weighted[row[x]]; }
    int Grey(const uint8_t* row, int x) const { return grey[row[x]]; }
};

/* ---- writers ------------------------------------------------------------ */

// One bit per pixel from a bit offset; the bits around the run keep their values.
class BitWriter {
public:
    BitWriter(uint8_t* row, int bit) : p_(row), mask_(0x80u >> (bit & 7)) {}
    void Put(bool set)
    {
        if (set) acc_ |= mask_;
        run_ |= mask_;
        mask_ >>= 1;
        if (!mask_) {
            *p_ = static_cast<uint8_t>(run_ == 0xFFu ? acc_ : ((*p_ & ~run_) | acc_));
            ++p_;
            mask_ = 0x80u;
            acc_ = run_ = 0;
        }
    }
    void Finish()
    {
        if (run_) *p_ = static_cast<uint8_t>((*p_ & ~run_) | acc_);
    }

private:
    uint8_t* p_;
    unsigned mask_;
    unsigned acc_ = 0;
    unsigned run_ = 0;
};

// 4-bit indices from the high nibble (bit offset 0) or the low one (4).
class NibbleWriter {
public:
    NibbleWriter(uint8_t* row, int bit) : p_(row), low_(bit != 0) {}
    void Put(int index)
    {
        if (low_) {
            *p_ = static_cast<uint8_t>((*p_ & 0xF0) | (index & 0x0F));
            ++p_;
        } else {
            *p_ = static_cast<uint8_t>((*p_ & 0x0F) | (index << 4));
        }
        low_ = !low_;
    }
    void Finish() {}

private:
    uint8_t* p_;
    bool low_;
};

class ByteWriter {
public:
    ByteWriter(uint8_t* row, int) : p_(row) {}
    void Put(int value) { *p_++ = static_cast<uint8_t>(value); }
    void Finish() {}

private:
    uint8_t* p_;
};

/* ---- the row loop -------------------------------------------------------
 * Reports before the row whose number plus one it reports; a stop returns 0
 * with the rows before it written. */
template <class RowFn>
int RunRows(const Args& a, RowFn&& row)
{
    ProgressReporter rep;
    ProgressReporterBegin(&rep, a.gc, a.height);
    for (int i = 0; i < a.height; ++i) {
        if (!ProgressReporterAt(&rep, i + 1)) return 0;
        row(i, a.dst + static_cast<ptrdiff_t>(i) * a.dstRowBytes, a.src + static_cast<ptrdiff_t>(i) * a.srcRowBytes);
    }
    return 1;
}

// Pattern positions: unsigned so that any phase wraps on the low bits.
inline unsigned PhaseAdd(int a, int b) { return static_cast<unsigned>(a) + static_cast<unsigned>(b); }
inline unsigned PhaseSub(int a, int b) { return static_cast<unsigned>(a) - static_cast<unsigned>(b); }

}  // namespace reduce

#endif
