/*
 * fill24.cpp - solid-colour kernels of the 3-byte pixel types (colour,
 * type 1, and L*a*b*, type 11) and their fill tables.
 */
#include <string.h>

#include "gfx/kernels/family24.h"
#include "gfx/kernels/kerneltables.h"

/* Four pixels as three 32-bit words c0 c1 c2 c0 / c1 c2 c0 c1 / c2 c0 c1 c2,
   then the last count mod 4 pixels byte by byte. */
extern "C" void FillRow24(FillOpRecord* op, uint32_t count, uint8_t* row, WeightRecord*)
{
    if (count == 0) return;
    const uint8_t c0 = op->colour.c[0], c1 = op->colour.c[1], c2 = op->colour.c[2];
    const uint8_t pattern[12] = {c0, c1, c2, c0, c1, c2, c0, c1, c2, c0, c1, c2};
    uint32_t w[3];
    memcpy(w, pattern, sizeof w);
    uint32_t quads = count / 4;
    for (uint32_t i = 0; i < quads; ++i, row += 12) {
        memcpy(row, &w[0], 4);
        memcpy(row + 4, &w[1], 4);
        memcpy(row + 8, &w[2], 4);
    }
    for (uint32_t i = count % 4; i > 0; --i, row += 3) {
        row[0] = c0;
        row[1] = c1;
        row[2] = c2;
    }
}

namespace kern {
namespace {

/* Generic mode 0, constant weight: T[w][c] is fixed for the whole call, so
   each pixel costs three table reads and three additions. */
void FillNormalConstant24(FillOpRecord* op, uint32_t count, uint8_t* d, WeightRecord* weights)
{
    if (count == 0) return;
    const Mt T = GfxMultiplyTable();
    const unsigned w = weights->constant;
    const unsigned a0 = Mul(T, w, op->colour.c[0]);
    const unsigned a1 = Mul(T, w, op->colour.c[1]);
    const unsigned a2 = Mul(T, w, op->colour.c[2]);
    const uint8_t* tw = T + ((255u - w) << 8);
    for (uint32_t i = 0; i < count; ++i, d += 3) {
        d[0] = (uint8_t)(a0 + tw[d[0]]);
        d[1] = (uint8_t)(a1 + tw[d[1]]);
        d[2] = (uint8_t)(a2 + tw[d[2]]);
    }
}

template <int M, int S> struct RgbFillCells {
    static constexpr FillKernel value = (M == 0 && S == 0)   ? &FillRow24
                                        : (M == 0 && S == 2) ? &FillNormalConstant24
                                                             : FillCellPtr<Rgb24, typename Rgb24Mode<M>::type, S, false>();
};

/* Pentium Pro members: row 0 only; the plain fill writes what FillRow24 writes. */
template <int M, int S> struct RgbFillCellsP6 {
    static constexpr FillKernel value = M != 0   ? nullptr
                                        : S == 0 ? &FillRow24
                                                 : FillCellPtr<Rgb24, PerChannel<OpNormal>, S, true>();
};

template <int M, int S> struct LabFillCells {
    static constexpr FillKernel value = FillCellPtr<Lab24, typename Lab24Mode<M>::type, S, false>();
};

constexpr Grid<FillKernel> kRgb = Compose(kFillShape1, FamilyGrid<FillKernel, RgbFillCells>(), nullptr, &FillNoopKernel);
constexpr Grid<FillKernel> kRgbP6Row0 = FamilyGrid<FillKernel, RgbFillCellsP6>();
constexpr Grid<FillKernel> kLab =
    Compose(kFillShape11, FamilyGrid<FillKernel, LabFillCells>(), &kRgb, &FillNoopKernel);

} // namespace

constexpr FillMergeTable kFillTable1 = ToTable<FillKernel, FillMergeTable>(kRgb);
constexpr FillMergeTable kFillTable1P6 = ToTable<FillKernel, FillMergeTable>(WithP6Row0(kRgb, kRgbP6Row0));
constexpr FillMergeTable kFillTable11 = ToTable<FillKernel, FillMergeTable>(kLab);
constexpr FillMergeTable kFillTable11P6 = ToTable<FillKernel, FillMergeTable>(WithP6Row0(kLab, kRgbP6Row0));

} // namespace kern
