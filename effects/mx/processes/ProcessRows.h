// Row access shared by the filter effects (Gaussian, Edge, Noise, Intensity): the rows of a
// navigator's window, the copy of a source into its destination, where a destination lies in its
// source and in the host image, and the apply step over a source that carries margins.
#pragma once

#include "foundation/CWorkPool.h"
#include "imaging/CNavProcess.h"

#include <cstring>

namespace nxfx {

typedef unsigned char u8;

// A navigator with pixels to work on.
inline bool Usable(const CMemBlock::CNavigator* n) {
    return n && n->B_() && n->TotalX() != 0 && n->TotalY() != 0 && n->BytesPerUnit() != 0;
}
inline long Width(const CMemBlock::CNavigator* n) { return static_cast<long>(n->TotalX()); }
inline long Height(const CMemBlock::CNavigator* n) { return static_cast<long>(n->TotalY()); }
inline long Bpp(const CMemBlock::CNavigator* n) { return static_cast<long>(n->BytesPerUnit()); }
// The first byte of row y of the navigator's window.
inline u8* Row(const CMemBlock::CNavigator* n, long y) {
    return reinterpret_cast<u8*>(n->AtAbs(0, static_cast<unsigned long>(y)));
}

// Source and destination fit together: the same unit size.
inline bool Paired(const CMemBlock::CNavigator* s, const CMemBlock::CNavigator* d) {
    return Usable(s) && Usable(d) && s->BytesPerUnit() == d->BytesPerUnit();
}

// Where the destination's top-left pixel lies in the source: the tile's place inside the read area
// when the record names both (a source read with an overlap), else the same place; never so far
// that the destination's rows would reach past the source.
inline void SourceOffset(const CNavProcess::CProcessData& d, long& ox, long& oy) {
    ox = oy = 0;
    if (d.tile.Empty() || d.readArea.Empty() || !Usable(d.source) || !Usable(d.destination)) return;
    const long spareX = Width(d.source) - Width(d.destination), spareY = Height(d.source) - Height(d.destination);
    const long x = d.tile.left - d.readArea.left, y = d.tile.top - d.readArea.top;
    ox = x < 0 ? 0 : (x > spareX ? (spareX > 0 ? spareX : 0) : x);
    oy = y < 0 ? 0 : (y > spareY ? (spareY > 0 ? spareY : 0) : y);
}

// Where the destination's top-left pixel lies in the host image: the tile's top-left, or the
// area's when the record has no tile.
inline C2iVector ImageOrigin(const CNavProcess::CProcessData& d) {
    if (!d.tile.Empty()) return C2iVector(d.tile.left, d.tile.top);
    if (!d.area.Empty()) return C2iVector(d.area.left, d.area.top);
    return C2iVector(0, 0);
}

// Progress of a tile that ends at `end` in an area running from `begin` over `length` pixels:
// done is clamped to 0..length, so a selection away from the image's top-left still fills the
// whole range.
inline long ProgressDone(long end, long begin, long length) {
    const long done = end - begin;
    return done < 0 ? 0 : (done > length ? length : done);
}

// Copies the rectangle the two windows share, unit by unit, from the source's place (ox, oy).
// When the two lie apart in memory the rows go to the work pool in bands; windows over the same
// pixels are copied row after row from the top, as one thread would.
inline void CopyShared(const CMemBlock::CNavigator* s, long ox, long oy, const CMemBlock::CNavigator* d) {
    if (!Paired(s, d)) return;
    const long bpp = Bpp(d);
    long w = Width(d), h = Height(d);
    if (Width(s) - ox < w) w = Width(s) - ox;
    if (Height(s) - oy < h) h = Height(s) - oy;
    if (w <= 0 || h <= 0) return;
    const std::size_t bytes = static_cast<std::size_t>(w * bpp);
    auto copy = [&](long y0, long y1) {
        for (long y = y0; y < y1; ++y) {
            const u8* from = Row(s, y + oy) + ox * bpp;
            u8* to = Row(d, y);
            if (from != to) std::memmove(to, from, bytes);
        }
    };
    // The first and one past the last byte each window's rows reach (rows may run either way).
    auto reach = [&](const u8* first, const u8* last, const u8*& lo, const u8*& hi) {
        lo = first < last ? first : last;
        hi = (first < last ? last : first) + bytes;
    };
    const u8 *slo, *shi, *dlo, *dhi;
    reach(Row(s, oy) + ox * bpp, Row(s, oy + h - 1) + ox * bpp, slo, shi);
    reach(Row(d, 0), Row(d, h - 1), dlo, dhi);
    if (shi <= dlo || dhi <= slo) {
        const long bands = CWorkPool::PartsFor(h, 4);
        CWorkPool::Run(bands, [&](long band) {
            long y0, y1;
            CWorkPool::Share(0, h, bands, band, y0, y1);
            copy(y0, y1);
        });
    } else {
        copy(0, h);
    }
}

// The apply step and the mix on every destination row, each combined with the source row that
// lies under it (the source may carry margins around the destination).
inline void ApplyOver(const CMemBlock::CNavigator* s, long ox, long oy, const CMemBlock::CNavigator* d,
                      unsigned long mix, unsigned long mode) {
    if (!Paired(s, d)) return;
    const long bpp = Bpp(d);
    long w = Width(d), h = Height(d);
    if (Width(s) - ox < w) w = Width(s) - ox;
    if (Height(s) - oy < h) h = Height(s) - oy;
    for (long y = 0; y < h; ++y)
        CNavProcess::ApplyMode_(Row(s, y + oy) + ox * bpp, Row(d, y), w, bpp, mix, static_cast<long>(mode));
}

// The bytes of two navigators' windows lie apart: rows written into one never change what is read
// from the other.
inline bool Apart(const CMemBlock::CNavigator* a, const CMemBlock::CNavigator* b) {
    if (!Usable(a) || !Usable(b)) return false;
    auto span = [](const CMemBlock::CNavigator* n, const u8*& lo, const u8*& hi) {
        const u8* first = Row(n, 0);
        const u8* last = Row(n, Height(n) - 1);
        lo = first < last ? first : last;
        hi = (first < last ? last : first) + Width(n) * Bpp(n);
    };
    const u8 *alo, *ahi, *blo, *bhi;
    span(a, alo, ahi);
    span(b, blo, bhi);
    return ahi <= blo || bhi <= alo;
}

inline long Clamp(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace nxfx
