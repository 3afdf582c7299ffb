// Tile building of types 1 to 12: every tile pixel is a copy of one cell pixel, the cell placed
// two, four or eight times, mirrored, flipped or turned by quarter turns (type 1: the
// parallelogram wrapped into a rectangle). One pass over the cell writes every copy of a pixel.
#include <math.h>
#include <stdlib.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "filters/ornavel.h"
#include "filters/symmetry.h"

namespace {

// The buffers of one build, in picture order: row r of the cell starts at cell + r x cellRow
// (cellRow is negative when the source is stored bottom row first).
struct Buffers {
    const uint8_t* cell;
    ptrdiff_t cellRow;
    int cellPixel;
    uint8_t* tile;
    ptrdiff_t tileRow;
    int tilePixel;
    int bytes;

    const uint8_t* At(int32_t r, int32_t c) const { return cell + r * cellRow + ptrdiff_t(c) * cellPixel; }
};

bool OpenBuffers(Buffers* b, const SymmetryPattern& p, int32_t lastRow, const uint8_t* src, int32_t srcStride,
                 int16_t srcKind, uint8_t* dst, int32_t dstStride, int16_t dstKind) {
    b->cellPixel = PixelKindBytes(srcKind);
    b->tilePixel = PixelKindBytes(dstKind);
    b->bytes = std::min(PixelKindCopyBytes(srcKind), PixelKindCopyBytes(dstKind));
    if (!src || !dst || b->bytes == 0 || !p.CellUsable()) return false;
    const int srcSkip = srcKind == kPixelSkipFirst, dstSkip = dstKind == kPixelSkipFirst;
    b->cell = src + srcSkip + (p.bottomUp ? ptrdiff_t(lastRow) * srcStride : 0);
    b->cellRow = p.bottomUp ? -ptrdiff_t(srcStride) : ptrdiff_t(srcStride);
    b->tile = dst + dstSkip;
    b->tileRow = dstStride;
    return true;
}

// Copies count pixels from s (step sStep) to N places d[k] (steps dStep[k]).
template <int Bytes, int N>
void CopyRun(const uint8_t* s, ptrdiff_t sStep, int32_t count, uint8_t* const* d0, const ptrdiff_t* dStep) {
    uint8_t* d[N];
    for (int k = 0; k < N; ++k) d[k] = d0[k];
    for (int32_t i = 0; i < count; ++i) {
        for (int k = 0; k < N; ++k) {
            memcpy(d[k], s, Bytes);
            d[k] += dStep[k];
        }
        s += sStep;
    }
}

template <int N>
void CopyRunN(int bytes, const uint8_t* s, ptrdiff_t sStep, int32_t count, uint8_t* const* d, const ptrdiff_t* dStep) {
    switch (bytes) {
    case 1: CopyRun<1, N>(s, sStep, count, d, dStep); break;
    case 3: CopyRun<3, N>(s, sStep, count, d, dStep); break;
    case 4: CopyRun<4, N>(s, sStep, count, d, dStep); break;
    default: break;
    }
}

void CopyToPlaces(int bytes, int n, const uint8_t* s, ptrdiff_t sStep, int32_t count, uint8_t* const* d,
                  const ptrdiff_t* dStep) {
    if (count <= 0) return;
    switch (n) {
    case 1: CopyRunN<1>(bytes, s, sStep, count, d, dStep); break;
    case 2: CopyRunN<2>(bytes, s, sStep, count, d, dStep); break;
    case 4: CopyRunN<4>(bytes, s, sStep, count, d, dStep); break;
    case 8: CopyRunN<8>(bytes, s, sStep, count, d, dStep); break;
    default: break;
    }
}

// Where cell pixel (r, c) lands: tile row rw w + rh h + rk + rr r + rc c, and the column
// likewise (w = h = s for the square and triangle cells).
struct Place {
    int8_t rw, rh, rk, rr, rc;
    int8_t cw, ch, ck, cr, cc;
};

struct Arrangement {
    int count;
    Place places[8];
};

// T(r, c), T(c, r) and so on, as the arrangements of the types list them.
constexpr Place kSame = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1};  // T(r, c)

const Arrangement& ArrangementOf(int type) {
    static const Arrangement kTable[] = {
        // 2: the triangle and its mirror across the diagonal.
        {2, {kSame, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0}}},
        // 3: C, hm.
        {2, {kSame, {0, 0, 0, 1, 0, 2, 0, -1, 0, -1}}},
        // 4: C, r180.
        {2, {kSame, {0, 1, -1, -1, 0, 2, 0, -1, 0, -1}}},
        // 5: C, vf.
        {2, {kSame, {0, 1, -1, -1, 0, 1, 0, 0, 0, 1}}},
        // 6: C, vf; hm, r180.
        {4,
         {kSame, {0, 1, -1, -1, 0, 1, 0, 0, 0, 1}, {0, 1, 0, 1, 0, 1, 0, -1, 0, -1},
          {0, 2, -1, -1, 0, 2, 0, -1, 0, -1}}},
        // 7: C, hm; vf, r180.
        {4,
         {kSame, {0, 0, 0, 1, 0, 2, 0, -1, 0, -1}, {0, 2, -1, -1, 0, 0, 0, 0, 0, 1},
          {0, 2, -1, -1, 0, 2, 0, -1, 0, -1}}},
        // 8: C, a quarter turn clockwise; a quarter turn anticlockwise, r180.
        {4,
         {kSame, {0, 0, 0, 0, 1, 2, 0, -1, -1, 0}, {2, 0, -1, 0, -1, 0, 0, 0, 1, 0},
          {2, 0, -1, -1, 0, 2, 0, -1, 0, -1}}},
        // 9: the mirrored square D as type 6.
        {4,
         {kSame, {1, 0, -1, -1, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 1, 0, -1, 0, -1},
          {2, 0, -1, -1, 0, 2, 0, -1, 0, -1}}},
        // 10: D as type 7.
        {4,
         {kSame, {0, 0, 0, 1, 0, 2, 0, -1, 0, -1}, {2, 0, -1, -1, 0, 0, 0, 0, 0, 1},
          {2, 0, -1, -1, 0, 2, 0, -1, 0, -1}}},
        // 11: P (the triangle and its half turn), hm(P); hm(P), P.
        {8,
         {kSame,
          {1, 0, -1, -1, 0, 1, 0, -1, 0, -1},
          {0, 0, 0, 1, 0, 2, 0, -1, 0, -1},
          {1, 0, -1, -1, 0, 1, 0, 0, 0, 1},
          {1, 0, 0, 1, 0, 1, 0, -1, 0, -1},
          {2, 0, -1, -1, 0, 0, 0, 0, 0, 1},
          {1, 0, 0, 1, 0, 1, 0, 0, 0, 1},
          {2, 0, -1, -1, 0, 2, 0, -1, 0, -1}}},
        // 12: C, r180, vf, hm.
        {4,
         {kSame, {0, 1, -1, -1, 0, 2, 0, -1, 0, -1}, {0, 1, -1, -1, 0, 2, 0, 0, 0, 1},
          {0, 0, 0, 1, 0, 4, 0, -1, 0, -1}}},
    };
    return kTable[type - kDiagonalMirror];
}

// Copies cell pixels (r, c0) .. (r, c0 + count - 1), read from s in steps of sStep, to every place
// of the arrangement.
void PlaceRun(const Buffers& b, const Arrangement& a, int32_t w, int32_t h, int32_t r, int32_t c0, int32_t count,
              const uint8_t* s, ptrdiff_t sStep) {
    uint8_t* d[8];
    ptrdiff_t step[8];
    for (int k = 0; k < a.count; ++k) {
        const Place& p = a.places[k];
        const int32_t row = p.rw * w + p.rh * h + p.rk + p.rr * r + p.rc * c0;
        const int32_t col = p.cw * w + p.ch * h + p.ck + p.cr * r + p.cc * c0;
        d[k] = b.tile + row * b.tileRow + ptrdiff_t(col) * b.tilePixel;
        step[k] = p.rc * b.tileRow + ptrdiff_t(p.cc) * b.tilePixel;
    }
    CopyToPlaces(b.bytes, a.count, s, sStep, count, d, step);
}

}  // namespace

void SymmetryPattern::BuildByCopy(int32_t w, int32_t h, const uint8_t* src, int32_t srcStride, int16_t srcKind,
                                  int16_t progressMode, uint8_t* dst, int32_t dstStride, int16_t dstKind) {
    Buffers b;
    if (!OpenBuffers(&b, *this, h - 1, src, srcStride, srcKind, dst, dstStride, dstKind)) return;
    const int type = Type();
    const Arrangement& a = ArrangementOf(type);
    const bool triangle = type == kDiagonalMirror || type == kDiagonalTurnQuad;
    const bool mirroredSquare = type == kDiagonalFlipQuad || type == kDiagonalMirrorQuad;
    // Type 11 announces twice the rows it walks.
    ProgressBegin(progressMode, type == kDiagonalTurnQuad ? 2 * h - 1 : h - 1);
    for (int32_t r = 0; r < h; ++r) {
        if (!RowGoesOn(progressMode)) return;
        if (triangle) {
            PlaceRun(b, a, w, h, r, 0, r + 1, b.At(r, 0), b.cellPixel);
        } else if (mirroredSquare) {
            // D(r, c) = C(r, c) up to the diagonal, C(c, r) beyond it.
            PlaceRun(b, a, w, h, r, 0, r + 1, b.At(r, 0), b.cellPixel);
            PlaceRun(b, a, w, h, r, r + 1, w - r - 1, b.At(r + 1, r), b.cellRow);
        } else {
            PlaceRun(b, a, w, h, r, 0, w, b.At(r, 0), b.cellPixel);
        }
    }
    if (bottomUp) FlipTile(dst, dstStride, dstKind);
}

void RectangleCell::BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode,
                              uint8_t* dst, int32_t dstStride, int16_t dstKind) {
    BuildByCopy(cellWidth, cellHeight, src, srcStride, srcKind, progressMode, dst, dstStride, dstKind);
}

void SquareCell::BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode, uint8_t* dst,
                           int32_t dstStride, int16_t dstKind) {
    BuildByCopy(cellSize, cellSize, src, srcStride, srcKind, progressMode, dst, dstStride, dstKind);
}

void RightTriangleCell::BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode,
                                  uint8_t* dst, int32_t dstStride, int16_t dstKind) {
    BuildByCopy(cellSize, cellSize, src, srcStride, srcKind, progressMode, dst, dstStride, dstKind);
}

// Type 1: tile row i is the parallelogram's row i, whose start moves by k / h per row, wrapped
// modulo w.
void ParallelogramCell::BuildTile(const uint8_t* src, int32_t srcStride, int16_t srcKind, int16_t progressMode,
                                  uint8_t* dst, int32_t dstStride, int16_t dstKind) {
    const int32_t w = cellWidth, h = cellHeight, k = cellShear;
    Buffers b;
    if (!OpenBuffers(&b, *this, h - 1, src, srcStride, srcKind, dst, dstStride, dstKind)) return;
    ProgressBegin(progressMode, h - 1);
    const int32_t c0 = k >= 0 ? w : abs(k);
    for (int32_t i = 0; i < h; ++i) {
        if (!RowGoesOn(progressMode)) return;
        const double t = double(k) / h * (i + 0.5) + (k < 0 ? w : 0);
        // The integer nearest to t, a half going up; a shear beyond the width (a hand-edited
        // block) would push it past the row, so it is held to 0..w.
        const int32_t a = int32_t(std::clamp(floor(t - 0.4999999) + 1, 0.0, double(w)));
        uint8_t* row = b.tile + i * b.tileRow;
        const ptrdiff_t step = b.tilePixel;
        uint8_t* second = row + a * step;
        CopyToPlaces(b.bytes, 1, b.At(i, c0), b.cellPixel, a, &row, &step);
        CopyToPlaces(b.bytes, 1, b.At(i, c0 + a - w), b.cellPixel, w - a, &second, &step);
    }
    if (bottomUp) FlipTile(dst, dstStride, dstKind);
}
