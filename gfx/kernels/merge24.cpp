/*
 * merge24.cpp - image kernels of the 3-byte pixel types (colour, type 1,
 * and L*a*b*, type 11) and their image tables.
 */
#include <string.h>

#include "gfx/kernels/family24.h"
#include "gfx/kernels/kerneltables.h"

namespace kern {
namespace {

/* Plain mode 0: count*3 bytes, in ascending order as 32-bit words and then
   the last 0-3 bytes.  Runs that do not overlap give the same bytes in any
   order, so they go through memcpy. */
void Copy24(MergeOpRecord*, int32_t count, uint8_t* d, const uint8_t* s, WeightRecord*)
{
    if (count <= 0 || d == s) return;
    const size_t bytes = (size_t)count * 3u;
    const uintptr_t ud = (uintptr_t)d, us = (uintptr_t)s;
    if (ud + bytes <= us || us + bytes <= ud) {
        memcpy(d, s, bytes);
        return;
    }
    const size_t words = bytes / 4u;
    for (size_t i = 0; i < words; ++i) {
        uint32_t v;
        memcpy(&v, s + 4 * i, 4);
        memcpy(d + 4 * i, &v, 4);
    }
    for (size_t i = words * 4; i < bytes; ++i) d[i] = s[i];
}

/* Plain mode 6: NOT s in every byte; whole words when both runs are
   word-aligned and count is a multiple of four. */
void CopyInverted24(MergeOpRecord*, int32_t count, uint8_t* d, const uint8_t* s, WeightRecord*)
{
    if (count <= 0) return;
    const size_t bytes = (size_t)count * 3u;
    if ((((uintptr_t)d | (uintptr_t)s) & 3u) == 0 && (count & 3) == 0) {
        const size_t words = bytes / 4u;
        for (size_t i = 0; i < words; ++i) {
            uint32_t v;
            memcpy(&v, s + 4 * i, 4);
            v = ~v;
            memcpy(d + 4 * i, &v, 4);
        }
        return;
    }
    for (size_t i = 0; i < bytes; ++i) d[i] = (uint8_t)~s[i];
}

template <int S> constexpr ImageKernel kChannel0Cell = &ImageCell<Rgb24, OneChannel<0>, S, false>;

template <int M, int S> struct RgbImageCells {
    static constexpr ImageKernel value = (M == 0 && S == 0)   ? &Copy24
                                         : (M == 6 && S == 0) ? &CopyInverted24
                                         : M == 19            ? &ShiftedCell<kChannel0Cell<S>, 1>
                                         : M == 20            ? &ShiftedCell<kChannel0Cell<S>, 2>
                                                              : ImageCellPtr<Rgb24, typename Rgb24Mode<M>::type, S, false>();
};

/* Pentium Pro members: row 0, weighted cells only (the plain copy stays). */
template <int M, int S> struct RgbImageCellsP6 {
    static constexpr ImageKernel value =
        (M != 0 || S == 0) ? nullptr : ImageCellPtr<Rgb24, PerChannel<OpNormal>, S, true>();
};

template <int M, int S> struct LabImageCells {
    static constexpr ImageKernel value = ImageCellPtr<Lab24, typename Lab24Mode<M>::type, S, false>();
};

constexpr Grid<ImageKernel> kRgb =
    Compose(kImageShape1, FamilyGrid<ImageKernel, RgbImageCells>(), nullptr, &MergeNoopKernel);
constexpr Grid<ImageKernel> kRgbP6Row0 = FamilyGrid<ImageKernel, RgbImageCellsP6>();
constexpr Grid<ImageKernel> kLab =
    Compose(kImageShape11, FamilyGrid<ImageKernel, LabImageCells>(), &kRgb, &MergeNoopKernel);

} // namespace

constexpr ImageMergeTable kImageTable1 = ToTable<ImageKernel, ImageMergeTable>(kRgb);
constexpr ImageMergeTable kImageTable1P6 = ToTable<ImageKernel, ImageMergeTable>(WithP6Row0(kRgb, kRgbP6Row0));
constexpr ImageMergeTable kImageTable11 = ToTable<ImageKernel, ImageMergeTable>(kLab);
constexpr ImageMergeTable kImageTable11P6 = ToTable<ImageKernel, ImageMergeTable>(WithP6Row0(kLab, kRgbP6Row0));

} // namespace kern
