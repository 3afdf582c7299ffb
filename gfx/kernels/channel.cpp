/*
 * channel.cpp - channel kernels: one byte of each source pixel into one
 * byte of each destination pixel, stepping each run by its own pixel size,
 * with the one-byte arithmetic of the grey kernels.  One table for every
 * pair of image types, no processor variant.
 */
#include "gfx/kernels/family8.h"
#include "gfx/kernels/kerneltables.h"

namespace kern {
namespace {

template <class Mode, int S> constexpr ImageKernel ChannelCellPtr()
{
    if constexpr (std::is_void<Mode>::value)
        return nullptr;
    else
        return &ChannelCell<Mode, S, false>;
}

template <int M, int S> struct ChannelCells {
    static constexpr ImageKernel value = ChannelCellPtr<typename Byte8Mode<M>::type, S>();
};

} // namespace

constexpr ChannelMergeTable kChannelTable = ToTable<ImageKernel, ChannelMergeTable>(
    Compose(kChannelShape, FamilyGrid<ImageKernel, ChannelCells>(), nullptr, &MergeNoopKernel));

} // namespace kern
