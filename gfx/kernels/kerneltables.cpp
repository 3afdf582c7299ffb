/*
 * kerneltables.cpp - table choice: by image type and depth, generic or
 * Pentium Pro, and the no-op kernels the setups recognise.
 */
#include "gfx/core/gfxglobals.h"
#include "gfx/kernels/kerneltables.h"

extern "C" {

// Empty on purpose: no-op rows of the fill tables hold this address, so such a cell is a real
// kernel the engine may call and the run stays untouched, unlike a null cell.
void FillNoopKernel(FillOpRecord*, uint32_t, uint8_t*, WeightRecord*) {}

void MergeNoopKernel(MergeOpRecord*, int32_t, uint8_t*, const uint8_t*, WeightRecord*) {}

// Both tests must hold: class 686 without the conditional-move bit gives 0, as does the bit on any
// other class.
int KernelsPreferP6(int cpuClass, uint32_t cpuFeatures)
{
    return cpuClass == GFX_CPU_686 && (cpuFeatures & GFX_CPUF_CMOV) != 0;
}

const FillMergeTable* KernelFillTable(int imageType, int bitsPerPixel, int useP6)
{
    // Types 5 and 99 share one pair of tables; types 6 and 10 have no Pentium Pro variant, so
    // useP6 is ignored for them. bitsPerPixel matters only for type 10, where anything but 8 gives
    // null.
    switch (imageType) {
    case 1: return useP6 ? &kern::kFillTable1P6 : &kern::kFillTable1;
    case 11: return useP6 ? &kern::kFillTable11P6 : &kern::kFillTable11;
    case 5:
    case 99: return useP6 ? &kern::kFillTable5P6 : &kern::kFillTable5;
    case 3: return useP6 ? &kern::kFillTable3P6 : &kern::kFillTable3;
    case 6: return &kern::kFillTable6;
    case 10: return bitsPerPixel == 8 ? &kern::kFillTable10 : nullptr;
    default: return nullptr;
    }
}

const ImageMergeTable* KernelImageTable(int imageType, int bitsPerPixel, int useP6)
{
    switch (imageType) {
    case 1: return useP6 ? &kern::kImageTable1P6 : &kern::kImageTable1;
    case 11: return useP6 ? &kern::kImageTable11P6 : &kern::kImageTable11;
    case 5:
    case 99: return useP6 ? &kern::kImageTable5P6 : &kern::kImageTable5;
    case 3: return useP6 ? &kern::kImageTable3P6 : &kern::kImageTable3;
    case 6: return &kern::kImageTable6;
    case 10: return bitsPerPixel == 8 ? &kern::kImageTable10 : nullptr;
    default: return nullptr;
    }
}

const ChannelMergeTable* KernelChannelTable(void) { return &kern::kChannelTable; }

const FillKernel* KernelFillRow(int imageType, int bitsPerPixel, int mode, int useP6)
{
    // The range check comes before the lookup because cell[mode] with mode 25 or -1 would index
    // outside the table. The result is the row itself: cell[mode] decays to a pointer to its first
    // of six cells, indexed by MergeWeighting.
    if (mode < 0 || mode >= KERNEL_MODE_COUNT) return nullptr;
    const FillMergeTable* t = KernelFillTable(imageType, bitsPerPixel, useP6);
    return t ? t->cell[mode] : nullptr;
}

const ImageKernel* KernelImageRow(int imageType, int bitsPerPixel, int mode, int useP6)
{
    if (mode < 0 || mode >= KERNEL_MODE_COUNT) return nullptr;
    const ImageMergeTable* t = KernelImageTable(imageType, bitsPerPixel, useP6);
    return t ? t->cell[mode] : nullptr;
}

const ImageKernel* KernelChannelRow(int mode, int srcChannel, int dstChannel, int srcPixelBytes, int dstPixelBytes)
{
    if (mode < 0 || mode >= KERNEL_MODE_COUNT) return nullptr;
    // Channels are 1-based and bounded by their own image's pixel size: a 3-byte source accepts
    // srcChannel 1 to 3, so 0 or 4 is refused.
    if (srcChannel < 1 || srcChannel > srcPixelBytes || dstChannel < 1 || dstChannel > dstPixelBytes)
        return nullptr;
    const ChannelMergeTable* t = KernelChannelTable();
    return t ? t->cell[mode] : nullptr;
}

} /* extern "C" */
