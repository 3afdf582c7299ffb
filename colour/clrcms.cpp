// Pixel-row colour transforms, on the built-in conversions (no profile library bound).
#include "clrcms.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

inline int Min(int a, int b) { return a < b ? a : b; }

// Copies a packed block when source and destination differ.
void CopyBlock(uint8_t* dst, const uint8_t* src, int rowBytes, int height)
{
    if (dst != src && rowBytes > 0 && height > 0)
        std::memmove(dst, src, size_t(rowBytes) * size_t(height));
}

}  // namespace

extern "C" {

int CmsRowBytesRgb(int width) { return (width * 3 + 3) & ~3; }
int CmsRowBytesCmyk(int width) { return width * 4; }

void CmsBasicRgbToCmyk(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * srcStride;
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        for (int x = 0; x < width; ++x, s += 3, d += 4) {
            int c = 255 - s[2], m = 255 - s[1], ye = 255 - s[0];
            int k = Min(c, Min(m, ye));
            d[0] = uint8_t(c - k); d[1] = uint8_t(m - k); d[2] = uint8_t(ye - k); d[3] = uint8_t(k);
        }
    }
}

void CmsBasicCmykToRgb(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * srcStride;
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            int r = 255 - Min(255, s[0] + s[3]);
            int g = 255 - Min(255, s[1] + s[3]);
            int b = 255 - Min(255, s[2] + s[3]);
            d[0] = uint8_t(b); d[1] = uint8_t(g); d[2] = uint8_t(r);
        }
    }
}

void CmsCopyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int bytesPerRow, int rows)
{
    if (dst == src && dstStride == srcStride) return;
    for (int y = 0; y < rows; ++y)
        std::memmove(dst + ptrdiff_t(y) * dstStride, src + ptrdiff_t(y) * srcStride, size_t(bytesPerRow));
}

int CmsRgbToCmyk(const CmsSettings*, uint8_t* dst, const uint8_t* src, int width, int height)
{
    CmsBasicRgbToCmyk(src, CmsRowBytesRgb(width), dst, CmsRowBytesCmyk(width), width, height);
    return 1;
}

int CmsCmykToRgb(const CmsSettings*, uint8_t* dst, const uint8_t* src, int width, int height)
{
    CmsBasicCmykToRgb(src, CmsRowBytesCmyk(width), dst, CmsRowBytesRgb(width), width, height);
    return 1;
}

// Without a CMYK printer profile the basic RGB of the CMYK pixels stands in for Lab.
int CmsCmykToLab(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height)
{
    return CmsCmykToRgb(s, dst, src, width, height);
}

// Without a CMYK printer profile the Lab bytes are separated as if they were RGB.
int CmsLabToCmyk(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height)
{
    return CmsRgbToCmyk(s, dst, src, width, height);
}

int CmsRgbToLab(const CmsSettings*, uint8_t* dst, const uint8_t* src, int width, int height)
{
    CmsCopyRows(dst, CmsRowBytesRgb(width), src, CmsRowBytesRgb(width), width * 3, height);
    return 1;
}

int CmsLabToRgb(const CmsSettings*, uint8_t* dst, const uint8_t* src, int width, int height)
{
    CmsCopyRows(dst, CmsRowBytesRgb(width), src, CmsRowBytesRgb(width), width * 3, height);
    return 1;
}

int CmsRgbToMonitor(const CmsSettings*, uint8_t* dst, const uint8_t* src, int width, int height)
{
    CopyBlock(dst, src, CmsRowBytesRgb(width), height);
    return 1;
}

int CmsCmykToMonitor(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height)
{
    CmsCmykToRgb(s, dst, src, width, height);
    return CmsRgbToMonitor(s, dst, dst, width, height);
}

int CmsRgbToRgbPrinter(const CmsSettings*, uint8_t* dst, const uint8_t* src, int width, int height)
{
    CopyBlock(dst, src, CmsRowBytesRgb(width), height);
    return 1;
}

int CmsRgbToRgbPrinterCmyk(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height)
{
    if (width <= 0 || height <= 0) return 1;
    std::vector<uint8_t> rgb(size_t(CmsRowBytesRgb(width)) * size_t(height));
    CmsRgbToRgbPrinter(s, rgb.data(), src, width, height);
    CmsBasicRgbToCmyk(rgb.data(), CmsRowBytesRgb(width), dst, CmsRowBytesCmyk(width), width, height);
    return 1;
}

int CmsRgbToMonitorRgbPrinter(const CmsSettings*, uint8_t* dst, const uint8_t* src, int width, int height)
{
    CopyBlock(dst, src, CmsRowBytesRgb(width), height);
    return 1;
}

int CmsRgbToMonitorCmykPrinter(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height)
{
    if (width <= 0 || height <= 0) return 1;
    std::vector<uint8_t> cmyk(size_t(CmsRowBytesCmyk(width)) * size_t(height));
    CmsRgbToCmyk(s, cmyk.data(), src, width, height);
    return CmsCmykToMonitor(s, dst, cmyk.data(), width, height);
}

int CmsRgbToCmykRows(const CmsSettings*, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                     int width, int height)
{
    CmsBasicRgbToCmyk(src, srcRowBytes, dst, dstRowBytes, width, height);
    return 1;
}

int CmsCmykToRgbRows(const CmsSettings*, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                     int width, int height)
{
    CmsBasicCmykToRgb(src, srcRowBytes, dst, dstRowBytes, width, height);
    return 1;
}

// Without a CMYK printer profile the Lab bytes are separated as if they were RGB.
int CmsLabToCmykRows(const CmsSettings* s, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                     int width, int height)
{
    return CmsRgbToCmykRows(s, dst, dstRowBytes, src, srcRowBytes, width, height);
}

// Without a CMYK printer profile the basic RGB of the CMYK pixels stands in for Lab.
int CmsCmykToLabRows(const CmsSettings* s, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                     int width, int height)
{
    return CmsCmykToRgbRows(s, dst, dstRowBytes, src, srcRowBytes, width, height);
}

int CmsLabToRgbRows(const CmsSettings*, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                    int width, int height)
{
    if (width <= 0 || height <= 0) return 1;
    CmsCopyRows(dst, dstRowBytes, src, srcRowBytes, width * 3, height);
    return 1;
}

int CmsRgbToLabRows(const CmsSettings*, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                    int width, int height)
{
    if (width <= 0 || height <= 0) return 1;
    CmsCopyRows(dst, dstRowBytes, src, srcRowBytes, width * 3, height);
    return 1;
}

}  // extern "C"
