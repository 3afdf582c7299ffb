// Conversion of an image area between pixel types, by dither mode.
#include "convert.h"

#include "blockconvert.h"
#include "context.h"
#include "image.h"
#include "merge.h"
#include "palette.h"

namespace {

// [source class][destination class]: converted by MergeImage.
constexpr unsigned char kDirect[CONVERT_CLASS_COUNT][CONVERT_CLASS_COUNT] = {
    {1, 0, 1, 0, 0, 0, 0},  // colour -> colour, grey
    {0, 1, 0, 0, 0, 0, 0},  // CMYK -> CMYK
    {1, 0, 1, 0, 0, 0, 0},  // grey -> colour, grey
    {1, 0, 1, 1, 0, 1, 0},  // 1-bit -> colour, grey, 1-bit, L*a*b*
    {0, 0, 0, 0, 0, 1, 0},  // 8-bit palette -> L*a*b*
    {0, 0, 0, 1, 0, 1, 0},  // L*a*b* -> 1-bit, L*a*b*
    {0, 0, 0, 0, 0, 0, 0},
};

// Every direct conversion passes these flags, so MergeImage is told to ignore the destination's
// run mask and its mask.
constexpr uint32_t kIgnoreDestinationMasks = MERGE_IGNORE_DST_RUNMASK | MERGE_IGNORE_DST_MASK;

}  // namespace

extern "C" {

// Grey and mask images share one class, and a palette image's class depends on its depth. For
// example, 4 bits gives CONVERT_INDEX_LOW, while 2 bits gives -1, as does any unknown type.
int ImageConvertClass(int type, int bitsPerPixel)
{
    switch (type) {
    case IMAGE_RGB: return CONVERT_BGR;
    case IMAGE_CMYK: return CONVERT_CMYK;
    case IMAGE_GREY:
    case IMAGE_MASK: return CONVERT_GREY;
    case IMAGE_BITS: return CONVERT_BITS;
    case IMAGE_PALETTE:
        if (bitsPerPixel == 8) return CONVERT_INDEX8;
        return bitsPerPixel == 1 || bitsPerPixel == 4 ? CONVERT_INDEX_LOW : -1;
    case IMAGE_LAB: return CONVERT_LAB;
    default: return -1;
    }
}

int ConvertIsDirect(int sourceClass, int destinationClass)
{
    // Classes outside 0 to CONVERT_CLASS_COUNT - 1, such as the -1 that ImageConvertClass returns,
    // answer 0 instead of indexing past the table.
    if (sourceClass < 0 || sourceClass >= CONVERT_CLASS_COUNT || destinationClass < 0 ||
        destinationClass >= CONVERT_CLASS_COUNT)
        return 0;
    return kDirect[sourceClass][destinationClass];
}

int ConvertHasAreaConverter(int sourceClass, int destinationClass)
{
    // Only colour, grey and 8-bit palette sources paired with 1-bit or 8-bit palette targets
    // qualify, so a CMYK source always answers 0.
    const bool from = sourceClass == CONVERT_BGR || sourceClass == CONVERT_GREY || sourceClass == CONVERT_INDEX8;
    const bool to = destinationClass == CONVERT_BITS || destinationClass == CONVERT_INDEX8;
    return from && to ? 1 : 0;
}

int BlockAreaValid(const GfxImage* dst, int dx, int dy, const GfxImage* src, int sx, int sy, int w, int h)
{
    if (!dst || !src || dx < 0 || dy < 0 || sx < 0 || sy < 0 || w < 0 || h < 0) return 0;
    // The sums are taken in 64 bits. For example, dx = 2147483640 with w = 100 fails the width
    // test instead of wrapping negative.
    return static_cast<int64_t>(dx) + w <= dst->width && static_cast<int64_t>(dy) + h <= dst->height &&
           static_cast<int64_t>(sx) + w <= src->width && static_cast<int64_t>(sy) + h <= src->height;
}

int ConvertArea(GfxContext* gc, GfxImage* dst, int x, int y, GfxImage* src, int sx, int sy, int w, int h)
{
    if (!dst || !src) return 0;
    const int from = ImageConvertClass(src->type, src->bitsPerPixel);
    const int to = ImageConvertClass(dst->type, dst->bitsPerPixel);
    if (from < 0 || to < 0) return 0;
    // Direct pairs need no context and merge the same w x h area on both sides. Only the other
    // pairs require gc.
    if (ConvertIsDirect(from, to))
        return MergeImage(gc, dst, x, y, w, h, nullptr, src, sx, sy, w, h, nullptr, kIgnoreDestinationMasks);
    // Every other pair is chosen by the dither mode.
    if (!gc) return 0;
    // Diffusion falls back to the block converter for pairs that have no area converter, such as a
    // colour source with an L*a*b* target.
    if (gc->ditherMode == DITHER_DIFFUSION && ConvertHasAreaConverter(from, to))
        return ConvertAreaDiffused(gc, dst, x, y, src, sx, sy, w, h);
    return ConvertAreaByBlocks(gc, dst, x, y, src, sx, sy, w, h);
}

}  // extern "C"
