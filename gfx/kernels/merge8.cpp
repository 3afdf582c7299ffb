/*
 * merge8.cpp - image kernels of one-byte pixels: grey and mask images
 * (types 5 and 99) and the byte copy of 8-bit palette images (type 10),
 * with their image tables.
 */
#include <string.h>

#include "gfx/kernels/family8.h"
#include "gfx/kernels/kerneltables.h"

namespace kern {
namespace {

/* Plain mode 0: four bytes at a time, front to back, then the last count
   mod 4 bytes.  Runs that do not overlap go through memcpy (same bytes). */
void Copy8(MergeOpRecord*, int32_t count, uint8_t* d, const uint8_t* s, WeightRecord*)
{
    if (count <= 0 || d == s) return;
    const size_t n = (size_t)count;
    const uintptr_t ud = (uintptr_t)d, us = (uintptr_t)s;
    if (ud + n <= us || us + n <= ud) {
        memcpy(d, s, n);
        return;
    }
    const size_t words = n / 4u;
    for (size_t i = 0; i < words; ++i) {
        uint32_t v;
        memcpy(&v, s + 4 * i, 4);
        memcpy(d + 4 * i, &v, 4);
    }
    for (size_t i = words * 4; i < n; ++i) d[i] = s[i];
}

/* Plain mode 6: whole words when count and both addresses are multiples of
   four, else byte by byte. */
void CopyInverted8(MergeOpRecord*, int32_t count, uint8_t* d, const uint8_t* s, WeightRecord*)
{
    if (count <= 0) return;
    const size_t n = (size_t)count;
    if ((((uintptr_t)d | (uintptr_t)s) & 3u) == 0 && (n & 3u) == 0) {
        for (size_t i = 0; i < n; i += 4) {
            uint32_t v;
            memcpy(&v, s + i, 4);
            v = ~v;
            memcpy(d + i, &v, 4);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) d[i] = (uint8_t)~s[i];
}

template <int M, int S> struct GreyImageCells {
    static constexpr ImageKernel value = (M == 0 && S == 0)   ? &Copy8
                                         : (M == 6 && S == 0) ? &CopyInverted8
                                                              : ImageCellPtr<Byte8, typename Byte8Mode<M>::type, S, false>();
};

template <int M, int S> struct GreyImageCellsP6 {
    static constexpr ImageKernel value =
        (M != 0 || S == 0) ? nullptr : ImageCellPtr<Byte8, PerChannel<OpNormal>, S, true>();
};

template <int M, int S> struct NoCells {
    static constexpr ImageKernel value = nullptr;
};

constexpr Grid<ImageKernel> kGrey =
    Compose(kImageShape5, FamilyGrid<ImageKernel, GreyImageCells>(), nullptr, &MergeNoopKernel);

} // namespace

constexpr ImageMergeTable kImageTable5 = ToTable<ImageKernel, ImageMergeTable>(kGrey);
constexpr ImageMergeTable kImageTable5P6 =
    ToTable<ImageKernel, ImageMergeTable>(WithP6Row0(kGrey, FamilyGrid<ImageKernel, GreyImageCellsP6>()));
/* Palette indices are copied as bytes, in modes 0 and 18 unweighted only. */
constexpr ImageMergeTable kImageTable10 = ToTable<ImageKernel, ImageMergeTable>(
    Compose(kImageShape10, FamilyGrid<ImageKernel, NoCells>(), nullptr, &MergeNoopKernel, &Copy8));

} // namespace kern
