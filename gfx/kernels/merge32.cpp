/*
 * merge32.cpp - image kernels of 4-byte CMYK pixels (type 3) and their
 * image tables.
 */
#include <string.h>

#include "gfx/kernels/family32.h"
#include "gfx/kernels/kerneltables.h"

namespace kern {
namespace {

/* Plain mode 0: one 32-bit word per pixel, front to back; runs that do not
   overlap go through memcpy (same bytes). */
void Copy32(MergeOpRecord*, int32_t count, uint8_t* d, const uint8_t* s, WeightRecord*)
{
    if (count <= 0 || d == s) return;
    const size_t bytes = (size_t)count * 4u;
    const uintptr_t ud = (uintptr_t)d, us = (uintptr_t)s;
    if (ud + bytes <= us || us + bytes <= ud) {
        memcpy(d, s, bytes);
        return;
    }
    for (size_t i = 0; i < bytes; i += 4) {
        uint32_t v;
        memcpy(&v, s + i, 4);
        memcpy(d + i, &v, 4);
    }
}

/* Plain mode 6: one inverted word per pixel when both runs are
   word-aligned, else byte by byte. */
void CopyInverted32(MergeOpRecord*, int32_t count, uint8_t* d, const uint8_t* s, WeightRecord*)
{
    if (count <= 0) return;
    const size_t bytes = (size_t)count * 4u;
    if ((((uintptr_t)d | (uintptr_t)s) & 3u) == 0) {
        for (size_t i = 0; i < bytes; i += 4) {
            uint32_t v;
            memcpy(&v, s + i, 4);
            v = ~v;
            memcpy(d + i, &v, 4);
        }
        return;
    }
    for (size_t i = 0; i < bytes; ++i) d[i] = (uint8_t)~s[i];
}

template <int S> constexpr ImageKernel kChannel0Cell = &ImageCell<Cmyk32, OneChannel<0>, S, false>;

/* Rows 19-21 run the row-18 kernel on runs advanced by 1, 2 and 3 bytes. */
template <int M, int S> struct CmykImageCells {
    static constexpr ImageKernel value = (M == 0 && S == 0)   ? &Copy32
                                         : (M == 6 && S == 0) ? &CopyInverted32
                                         : M == 19            ? &ShiftedCell<kChannel0Cell<S>, 1>
                                         : M == 20            ? &ShiftedCell<kChannel0Cell<S>, 2>
                                         : M == 21            ? &ShiftedCell<kChannel0Cell<S>, 3>
                                                              : ImageCellPtr<Cmyk32, typename Cmyk32Mode<M>::type, S, false>();
};

template <int M, int S> struct CmykImageCellsP6 {
    static constexpr ImageKernel value =
        (M != 0 || S == 0) ? nullptr : ImageCellPtr<Cmyk32, PerChannel<OpNormal>, S, true>();
};

constexpr Grid<ImageKernel> kCmyk =
    Compose(kImageShape3, FamilyGrid<ImageKernel, CmykImageCells>(), nullptr, &MergeNoopKernel);

} // namespace

constexpr ImageMergeTable kImageTable3 = ToTable<ImageKernel, ImageMergeTable>(kCmyk);
constexpr ImageMergeTable kImageTable3P6 =
    ToTable<ImageKernel, ImageMergeTable>(WithP6Row0(kCmyk, FamilyGrid<ImageKernel, CmykImageCellsP6>()));

} // namespace kern
