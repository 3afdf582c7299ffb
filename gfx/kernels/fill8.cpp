/*
 * fill8.cpp - solid-colour kernels of one-byte pixels: grey and mask
 * images (types 5 and 99, one family) and their fill tables.
 */
#include <string.h>

#include "gfx/kernels/family8.h"
#include "gfx/kernels/kerneltables.h"

namespace kern {

/* Plain mode 0: the grey value four bytes at a time, then the last count
   mod 4 bytes. */
void FillPlain8(FillOpRecord* op, uint32_t count, uint8_t* row, WeightRecord*)
{
    const uint8_t c = op->colour.c[0];
    const uint32_t word = c * 0x01010101u;
    uint32_t quads = count / 4;
    for (uint32_t i = 0; i < quads; ++i, row += 4) memcpy(row, &word, 4);
    for (uint32_t i = count % 4; i > 0; --i) *row++ = c;
}

namespace {

template <int M, int S> struct GreyFillCells {
    static constexpr FillKernel value =
        (M == 0 && S == 0) ? &FillPlain8 : FillCellPtr<Byte8, typename Byte8Mode<M>::type, S, false>();
};

template <int M, int S> struct GreyFillCellsP6 {
    static constexpr FillKernel value =
        (M != 0 || S == 0) ? nullptr : FillCellPtr<Byte8, PerChannel<OpNormal>, S, true>();
};

constexpr Grid<FillKernel> kGrey =
    Compose(kFillShape5, FamilyGrid<FillKernel, GreyFillCells>(), nullptr, &FillNoopKernel);

} // namespace

constexpr FillMergeTable kFillTable5 = ToTable<FillKernel, FillMergeTable>(kGrey);
constexpr FillMergeTable kFillTable5P6 =
    ToTable<FillKernel, FillMergeTable>(WithP6Row0(kGrey, FamilyGrid<FillKernel, GreyFillCellsP6>()));

} // namespace kern
