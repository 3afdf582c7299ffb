// The format matrix and its row converters.
#include "formatmatrix.h"

#include "clrmain.h"
#include "image.h"
#include "rowconvert.h"

#include <cstring>

namespace {

// Colour-managed row conversions.  Without colour management the built-in
// separation rule of the colour record applies and L*a*b* rows pass through.
void RgbRowToCmyk(uint8_t* dst, const uint8_t* src, int count)
{
    // Source pixels are three bytes stored blue, green, red, so the colour record gets them as
    // src[2], src[1], src[0]. The first four bytes of each converted record become that pixel's
    // CMYK. The output advances four bytes for every three read, so an in-place caller must keep
    // writes behind unread input, as FormatGreyToCmyk does.
    for (int i = 0; i < count; ++i, src += 3, dst += 4) {
        ColorSpec c = ColorMakeRGB(src[2], src[1], src[0]);
        ColorSpec k;
        ColorConvert(&k, COLOR_MODEL_CMYK255, &c);
        std::memcpy(dst, k.c, 4);
    }
}

void CmykRowToRgb(uint8_t* dst, const uint8_t* src, int count)
{
    // Each pixel's four bytes are read into a record before its blue, green, red bytes are
    // written, so dst may equal src: write position 3i + 2 stays below the next read at 4(i + 1).
    for (int i = 0; i < count; ++i, src += 4, dst += 3) {
        ColorSpec c = ColorMakeCMYK(src[0], src[1], src[2], src[3]);
        ColorSpec r;
        ColorConvert(&r, COLOR_MODEL_RGB255, &c);
        dst[0] = r.c[2];
        dst[1] = r.c[1];
        dst[2] = r.c[0];
    }
}

void PassThrough(uint8_t* dst, const uint8_t* src, int count)
{
    // Three bytes a pixel are copied unchanged; memmove tolerates overlapping rows.
    if (dst != src) std::memmove(dst, src, static_cast<size_t>(count) * 3);
}

}  // namespace

extern "C" {

// Gives the row or column of FormatMatrix for an image's type, with grey and mask sharing
// FORMAT_GREY. A null image or any other type gives -1, so callers must test before indexing the
// matrix.
int FormatIndexOf(const GfxImage* image)
{
    if (!image) return -1;
    switch (image->type) {
    case IMAGE_RGB: return FORMAT_BGR;
    case IMAGE_GREY:
    case IMAGE_MASK: return FORMAT_GREY;
    case IMAGE_CMYK: return FORMAT_CMYK;
    case IMAGE_BITS: return FORMAT_BITS;
    case IMAGE_PALETTE: return FORMAT_INDEX;
    case IMAGE_LAB: return FORMAT_LAB;
    default: return -1;
    }
}

int FormatBgrToGrey(FormatRowState*, int count, uint8_t* dst, const uint8_t* src)
{
    // This works in place front to back, because byte i is written only after bytes 3i..3i+2 have
    // been read.
    for (int i = 0; i < count; ++i, src += 3) dst[i] = static_cast<uint8_t>(BgrGrey(src));
    return 1;
}

int FormatBgrToCmyk(FormatRowState*, int count, uint8_t* dst, const uint8_t* src)
{
    RgbRowToCmyk(dst, src, count);
    return 1;
}

int FormatBgrToLab(FormatRowState*, int count, uint8_t* dst, const uint8_t* src)
{
    PassThrough(dst, src, count);
    return 1;
}

int FormatBgrToBits(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    RowBgrToBits(dst, s->dstBitOffset, src, count);
    return 1;
}

int FormatBgrToIndex(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    RowBgrToIndex(dst, s->dstPalette, src, count);
    return 1;
}

// Each grey byte becomes three equal bytes, so dst must hold 3 * count bytes.
int FormatGreyToBgr(FormatRowState*, int count, uint8_t* dst, const uint8_t* src)
{
    // Back to front, so that the row may be widened in place.
    for (int i = count - 1; i >= 0; --i) dst[3 * i] = dst[3 * i + 1] = dst[3 * i + 2] = src[i];
    return 1;
}

// The destination buffer needs 4 * count bytes, because the colour stage starts at offset count
// and ends at 4 * count. That stage reads src[i] below count and writes at count and beyond, so
// src may be dst itself.
int FormatGreyToCmyk(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    // Colour behind the first `count` bytes of the destination buffer, then
    // separated from there into the buffer's start.
    uint8_t* colour = dst + count;
    // With count 2 the colour fills bytes 2..7. Pixel 0 reads 2..4 and then writes CMYK to 0..3.
    // Pixel 1 reads 5..7, still intact, before writing 4..7.
    FormatGreyToBgr(s, count, colour, src);
    // Front to back: pixel i's CMYK (bytes 4i..4i+3) never overtakes the
    // colour still to be read (bytes count + 3(i+1) onwards).
    for (int i = 0; i < count; ++i) RgbRowToCmyk(dst + 4 * i, colour + 3 * i, 1);
    return 1;
}

int FormatGreyToBits(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    RowGreyToBits(dst, s->dstBitOffset, src, count);
    return 1;
}

int FormatGreyToIndex(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    RowGreyToIndex(dst, s->dstPalette, src, count);
    return 1;
}

int FormatCmykToBgr(FormatRowState*, int count, uint8_t* dst, const uint8_t* src)
{
    CmykRowToRgb(dst, src, count);
    return 1;
}

int FormatCmykToGrey(FormatRowState*, int count, uint8_t* dst, const uint8_t* src)
{
    // dst is scratch for the colour stage, so it needs 3 * count bytes even though only count grey
    // bytes result. The grey pass shrinks the row in place front to back.
    CmykRowToRgb(dst, src, count);
    for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(BgrGrey(dst + 3 * i));
    return 1;
}

int FormatBitsToBgr(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    RowBitsToBgr(dst, src, s->srcBitOffset, count);
    return 1;
}

int FormatBitsToGrey(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    RowBitsToGrey(dst, src, s->srcBitOffset, count);
    return 1;
}

int FormatBitsToIndex(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    // This converter reads a one-bit row and writes indices, so it takes the source bit offset and
    // the destination palette together.
    RowBitsToIndex(dst, s->dstPalette, src, s->srcBitOffset, count);
    return 1;
}

int FormatIndexToBgr(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    RowIndexToBgr(dst, src, s->srcPalette, count);
    return 1;
}

int FormatIndexToGrey(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    RowIndexToGrey(dst, src, s->srcPalette, count);
    return 1;
}

int FormatIndexToBits(FormatRowState* s, int count, uint8_t* dst, const uint8_t* src)
{
    // It pairs the other way: source palette, destination bit offset.
    RowIndexToBits(dst, s->dstBitOffset, src, s->srcPalette, count);
    return 1;
}

int FormatLabToBgr(FormatRowState*, int count, uint8_t* dst, const uint8_t* src)
{
    // L*a*b* rows are byte copies in both directions, so a round trip through the BGR intermediate
    // leaves them unchanged.
    PassThrough(dst, src, count);
    return 1;
}

// F and N only shorten the table and are undefined after it. Off the diagonal, a cell whose unpack
// and pack are null has equal destination and intermediate bits, so convertSource writes
// destination pixels directly. A cell whose convertSource is null already has its source in the
// intermediate format.
#define F(name) Format##name
#define N nullptr
// [source][destination]: direct, convertSource, unpack, pack, destination bits, intermediate bits, type.
const FormatCell FormatMatrix[FORMAT_COUNT][FORMAT_COUNT] = {
    {
        {N, N, N, N, 0, 0, 1},
        {F(BgrToGrey), F(BgrToGrey), N, N, 8, 8, 5},
        {F(BgrToCmyk), N, F(CmykToBgr), F(BgrToCmyk), 32, 24, 1},
        {F(BgrToBits), F(BgrToGrey), F(BitsToGrey), F(GreyToBits), 1, 8, 5},
        {F(BgrToIndex), N, F(IndexToBgr), F(BgrToIndex), 8, 24, 1},
        {F(BgrToLab), N, F(LabToBgr), F(BgrToLab), 24, 24, 1},
    },
    {
        {F(GreyToBgr), F(GreyToBgr), N, N, 24, 24, 1},
        {N, N, N, N, 0, 0, 5},
        {F(GreyToCmyk), F(GreyToCmyk), N, N, 32, 32, 3},
        {F(GreyToBits), N, F(BitsToGrey), F(GreyToBits), 1, 8, 5},
        {F(GreyToIndex), F(GreyToBgr), F(IndexToBgr), F(BgrToIndex), 8, 24, 1},
        {N, F(GreyToBgr), F(LabToBgr), F(BgrToLab), 24, 24, 1},
    },
    {
        {F(CmykToBgr), F(CmykToBgr), N, N, 24, 24, 1},
        {F(CmykToGrey), F(CmykToGrey), N, N, 8, 8, 5},
        {N, F(CmykToBgr), F(CmykToBgr), F(BgrToCmyk), 32, 24, 1},
        {N, F(CmykToGrey), F(BitsToGrey), F(GreyToBits), 1, 8, 5},
        {N, F(CmykToBgr), F(IndexToBgr), F(BgrToIndex), 8, 24, 1},
        {N, F(CmykToBgr), F(LabToBgr), F(BgrToLab), 24, 24, 1},
    },
    {
        {F(BitsToBgr), F(BitsToBgr), N, N, 24, 24, 1},
        {F(BitsToGrey), F(BitsToGrey), N, N, 8, 8, 5},
        {N, F(BitsToBgr), F(CmykToBgr), F(BgrToCmyk), 32, 24, 1},
        {N, F(BitsToGrey), F(BitsToGrey), F(GreyToBits), 1, 8, 5},
        {F(BitsToIndex), F(BitsToBgr), F(IndexToBgr), F(BgrToIndex), 8, 24, 1},
        {N, F(BitsToBgr), F(LabToBgr), F(BgrToLab), 24, 24, 1},
    },
    {
        {F(IndexToBgr), F(IndexToBgr), N, N, 24, 24, 1},
        {F(IndexToGrey), F(IndexToGrey), N, N, 8, 8, 5},
        {N, F(IndexToBgr), F(CmykToBgr), F(BgrToCmyk), 32, 24, 1},
        {F(IndexToBits), F(IndexToGrey), F(BitsToGrey), F(GreyToBits), 1, 8, 5},
        {N, F(IndexToBgr), F(IndexToBgr), F(BgrToIndex), 8, 24, 1},
        {N, F(IndexToBgr), F(LabToBgr), F(BgrToLab), 24, 24, 1},
    },
    {
        {F(LabToBgr), F(LabToBgr), N, N, 24, 24, 1},
        {N, F(LabToBgr), F(GreyToBgr), F(BgrToGrey), 8, 24, 1},
        {N, F(LabToBgr), F(CmykToBgr), F(BgrToCmyk), 32, 24, 1},
        {N, F(LabToBgr), F(BitsToBgr), F(BgrToBits), 1, 24, 1},
        {N, F(LabToBgr), F(IndexToBgr), F(BgrToIndex), 8, 24, 1},
        {N, F(LabToBgr), F(LabToBgr), F(BgrToLab), 24, 24, 1},
    },
};
#undef F
#undef N

}  // extern "C"
