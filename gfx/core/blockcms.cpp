// Colour-managed block converters: colour, grey, CMYK and L*a*b* blocks
// through the colour library's row transforms, each block in one call
// (no settings: the colour library's current render mode decides).
#include "blockconvert.h"

#include "blockconvert_impl.h"
#include "clrcms.h"
#include "qheap.h"

namespace {

using namespace block;

// Row transform of the colour library: (settings, dst, dstRowBytes, src, srcRowBytes, width, height).
using CmsRows = int (*)(const CmsSettings*, uint8_t*, int, const uint8_t*, int, int, int);

int ColourRowBytes(int width) { return (3 * width + 3) & ~3; }

// A temporary block of packed colour rows; empty when it cannot be made.
class ColourBlock {
public:
    ColourBlock(int width, int height)
    {
        if (width <= 0 || height <= 0 || width > (INT32_MAX - 3) / 3) return;
        rowBytes_ = ColourRowBytes(width);
        data_ = static_cast<uint8_t*>(QHeapAlloc(static_cast<size_t>(rowBytes_) * static_cast<size_t>(height), 0));
    }
    ~ColourBlock() { QHeapFree(data_); }
    ColourBlock(const ColourBlock&) = delete;
    ColourBlock& operator=(const ColourBlock&) = delete;
    uint8_t* Row(int i) const { return data_ + static_cast<ptrdiff_t>(i) * rowBytes_; }
    uint8_t* Data() const { return data_; }
    int RowBytes() const { return rowBytes_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    uint8_t* data_ = nullptr;
    int rowBytes_ = 0;
};

bool Empty(const BlockRows* b) { return b->width <= 0 || b->height <= 0; }

// The block straight through one row transform.
int Direct(const BlockRows* b, CmsRows transform)
{
    if (Empty(b)) return 1;
    transform(nullptr, b->dst, b->dstRowBytes, b->src, b->srcRowBytes, b->width, b->height);
    return ReportDone(b->gc);
}

// The transform into a temporary colour block, then the grey of each pixel;
// reportFirst: the report comes before the destination is written.
int ToGreyThroughColour(const BlockRows* b, CmsRows transform, bool reportFirst)
{
    if (Empty(b)) return 1;
    ColourBlock colour(b->width, b->height);
    if (!colour) return 0;
    transform(nullptr, colour.Data(), colour.RowBytes(), b->src, b->srcRowBytes, b->width, b->height);
    if (reportFirst && !ReportDone(b->gc)) return 0;
    for (int y = 0; y < b->height; ++y) {
        const uint8_t* s = colour.Row(y);
        uint8_t* d = b->dst + static_cast<ptrdiff_t>(y) * b->dstRowBytes;
        for (int x = 0; x < b->width; ++x, s += 3) d[x] = static_cast<uint8_t>(BgrGrey(s));
    }
    return reportFirst ? 1 : ReportDone(b->gc);
}

// Grey repeated into a temporary colour block, then the transform.
int FromGreyThroughColour(const BlockRows* b, CmsRows transform)
{
    if (Empty(b)) return 1;
    ColourBlock colour(b->width, b->height);
    if (!colour) return 0;
    for (int y = 0; y < b->height; ++y) {
        const uint8_t* s = b->src + static_cast<ptrdiff_t>(y) * b->srcRowBytes;
        uint8_t* d = colour.Row(y);
        for (int x = 0; x < b->width; ++x, d += 3) d[0] = d[1] = d[2] = s[x];
    }
    transform(nullptr, b->dst, b->dstRowBytes, colour.Data(), colour.RowBytes(), b->width, b->height);
    return ReportDone(b->gc);
}

}  // namespace

extern "C" {

int BlockCmykToBgr(const BlockRows* b) { return Direct(b, CmsCmykToRgbRows); }
int BlockCmykToGrey(const BlockRows* b) { return ToGreyThroughColour(b, CmsCmykToRgbRows, false); }
int BlockGreyToCmyk(const BlockRows* b) { return FromGreyThroughColour(b, CmsRgbToCmykRows); }
int BlockBgrToCmyk(const BlockRows* b) { return Direct(b, CmsRgbToCmykRows); }
int BlockLabToBgr(const BlockRows* b) { return Direct(b, CmsLabToRgbRows); }
int BlockLabToGrey(const BlockRows* b) { return ToGreyThroughColour(b, CmsLabToRgbRows, true); }
int BlockLabToCmyk(const BlockRows* b) { return Direct(b, CmsLabToCmykRows); }
int BlockBgrToLab(const BlockRows* b) { return Direct(b, CmsRgbToLabRows); }
int BlockGreyToLab(const BlockRows* b) { return FromGreyThroughColour(b, CmsRgbToLabRows); }
int BlockCmykToLab(const BlockRows* b) { return Direct(b, CmsCmykToLabRows); }

int BlockMonoToCmyk(const BlockRows* b)
{
    const uint8_t blackBgr[4] = {0, 0, 0, 0}, whiteBgr[4] = {255, 255, 255, 0};
    uint8_t black[4], white[4];
    CmsRgbToCmyk(nullptr, black, blackBgr, 1, 1);
    CmsRgbToCmyk(nullptr, white, whiteBgr, 1, 1);
    return BlockBitsToCmyk(b, black, white);
}

}  // extern "C"
