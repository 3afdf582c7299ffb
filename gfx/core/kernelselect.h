// Which pixel layouts the engine takes straight to a kernel table: every type, palette images only
// with 8-bit indices, and only the merge modes the tables have rows for.
#pragma once

#include "gfx/kernels/kernels.h"
#include "image.h"

inline bool KernelTableServes(int type, int bits, int mode)
{
    if (mode < 0 || mode >= KERNEL_MODE_COUNT) return false;
    switch (type) {
    case IMAGE_RGB:
    case IMAGE_CMYK:
    case IMAGE_GREY:
    case IMAGE_MASK:
    case IMAGE_BITS:
    case IMAGE_LAB: return true;
    case IMAGE_PALETTE: return bits == 8;
    default: return false;
    }
}
