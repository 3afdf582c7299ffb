/*
 * fill8.cpp - solid-colour kernels of one-byte pixels: grey and mask
 * images (types 5 and 99, one family), 8-bit palette images (type 10),
 * and their fill tables.
 */
#include <string.h>

#include "gfx/core/invmap.h"
#include "gfx/core/palette.h"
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

/* Weighted palette fills: blend the colour's entry into each pixel's entry
   and look the blend up again (the uniform palette by its formula, any
   other palette through its inverse colour map, which the lookup may
   extend).  A palette with neither leaves the row as it was.  An index
   past the palette's entries (colour or pixel) names no colour: the row,
   or that pixel, stays as it was. */
template <int Slot> void FillPalette(FillOpRecord* op, uint32_t count, uint8_t* d, WeightRecord* weights)
{
    if (count == 0) return;
    GfxPalette* palette = op->palette;
    if (!palette) return;
    const bool uniform = palette->kind == PALETTE_UNIFORM;
    if (!uniform && (palette->mapKind != 1 || !palette->inverseMap)) return;
    const unsigned entries = palette->count > 0 ? (unsigned)palette->count : 0u;
    const unsigned ci = op->colour.c[0];
    if (ci >= entries) return;
    const uint8_t* E = palette->entries;
    const uint8_t* C = E + 3 * ci;
    const Mt T = GfxMultiplyTable();
    const Weight<Slot, false> wt(T, weights);
    for (uint32_t i = 0; i < count; ++i) {
        /* pixels the weight rows leave alone; a constant never skips */
        if ((Slot == 1 || Slot == 4 || Slot == 5) && weights->rowA[i] == 0) continue;
        if (Slot == 3 && weights->rowA[i] == 0 && weights->rowB[i] == 0) continue;
        const unsigned di = d[i];
        if (di >= entries) continue;
        const uint8_t* D = E + 3 * di;
        const unsigned w = wt.At(i);
        const unsigned m0 = GenericBlend::Mix(T, w, C[0], D[0]);
        const unsigned m1 = GenericBlend::Mix(T, w, C[1], D[1]);
        const unsigned m2 = GenericBlend::Mix(T, w, C[2], D[2]);
        const int index = uniform ? UniformPaletteIndex((int)m2, (int)m1, (int)m0)
                                  : InverseMapLookup(palette->inverseMap, (uint8_t)m2, (uint8_t)m1, (uint8_t)m0, E);
        d[i] = (uint8_t)index;
    }
}

template <int M, int S> struct PaletteFillCells {
    static constexpr FillKernel value = M != 0 ? nullptr : S == 0 ? &FillPlain8 : &FillPalette<S>;
};

constexpr Grid<FillKernel> kGrey =
    Compose(kFillShape5, FamilyGrid<FillKernel, GreyFillCells>(), nullptr, &FillNoopKernel);

} // namespace

constexpr FillMergeTable kFillTable5 = ToTable<FillKernel, FillMergeTable>(kGrey);
constexpr FillMergeTable kFillTable5P6 =
    ToTable<FillKernel, FillMergeTable>(WithP6Row0(kGrey, FamilyGrid<FillKernel, GreyFillCellsP6>()));
constexpr FillMergeTable kFillTable10 = ToTable<FillKernel, FillMergeTable>(
    Compose(kFillShape10, FamilyGrid<FillKernel, PaletteFillCells>(), nullptr, &FillNoopKernel));

} // namespace kern
