/*
 * fill32.cpp - solid-colour kernels of 4-byte CMYK pixels (type 3) and
 * their fill tables.  FillRow32 is also the engine's 4-byte row fill.
 */
#include <string.h>

#include "gfx/kernels/family32.h"
#include "gfx/kernels/kerneltables.h"

/* One 32-bit store per pixel, bytes c[0] c[1] c[2] c[3] in memory order. */
extern "C" void FillRow32(FillOpRecord* op, uint32_t count, uint8_t* row, WeightRecord*)
{
    uint32_t v;
    memcpy(&v, op->colour.c, 4);
    for (uint32_t i = 0; i < count; ++i, row += 4) memcpy(row, &v, 4);
}

namespace kern {
namespace {

/* Generic mode 0, constant weight: the four products T[w][c] packed into
   one word and added to the word of the scaled destination bytes (no byte
   sum exceeds 255, so nothing carries into the next byte). */
void FillNormalConstant32(FillOpRecord* op, uint32_t count, uint8_t* d, WeightRecord* weights)
{
    if (count == 0) return;
    const Mt T = GfxMultiplyTable();
    const unsigned w = weights->constant;
    const uint8_t* tw = T + ((255u - w) << 8);
    const uint8_t add[4] = {(uint8_t)Mul(T, w, op->colour.c[0]), (uint8_t)Mul(T, w, op->colour.c[1]),
                            (uint8_t)Mul(T, w, op->colour.c[2]), (uint8_t)Mul(T, w, op->colour.c[3])};
    uint32_t addWord;
    memcpy(&addWord, add, 4);
    for (uint32_t i = 0; i < count; ++i, d += 4) {
        const uint8_t scaled[4] = {tw[d[0]], tw[d[1]], tw[d[2]], tw[d[3]]};
        uint32_t v;
        memcpy(&v, scaled, 4);
        v += addWord;
        memcpy(d, &v, 4);
    }
}

template <int M, int S> struct CmykFillCells {
    static constexpr FillKernel value = (M == 0 && S == 0)   ? &FillRow32
                                        : (M == 0 && S == 2) ? &FillNormalConstant32
                                                             : FillCellPtr<Cmyk32, typename Cmyk32Mode<M>::type, S, false>();
};

template <int M, int S> struct CmykFillCellsP6 {
    static constexpr FillKernel value =
        (M != 0 || S == 0) ? nullptr : FillCellPtr<Cmyk32, PerChannel<OpNormal>, S, true>();
};

constexpr Grid<FillKernel> kCmyk =
    Compose(kFillShape3, FamilyGrid<FillKernel, CmykFillCells>(), nullptr, &FillNoopKernel);

} // namespace

constexpr FillMergeTable kFillTable3 = ToTable<FillKernel, FillMergeTable>(kCmyk);
constexpr FillMergeTable kFillTable3P6 =
    ToTable<FillKernel, FillMergeTable>(WithP6Row0(kCmyk, FamilyGrid<FillKernel, CmykFillCellsP6>()));

} // namespace kern
