// Pixel-row colour transforms: the built-in conversions, and the entry of every row function,
// which goes to the profile paths while the colour library has them installed.
#include "clrcms.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

inline int Min(int a, int b) { return a < b ? a : b; }

// Both null means built-in rows. An installed rows hook takes every row conversion, and
// printerIsCmyk is consulted separately.
CmsRowHooks g_hooks = {nullptr, nullptr};

// What a row does without colour management.
enum BuiltIn : uint8_t {
    kCopyBlock,   // the source's rows copied whole (packed rows: the whole block)
    kCopyPixels,  // width x 3 bytes of each row, the rest of the row left alone
    kToCmyk,      // CmsBasicRgbToCmyk (L*a*b* bytes taken as RGB)
    kFromCmyk,    // CmsBasicCmykToRgb (into RGB or L*a*b* bytes alike)
};

// Indexed by the row function's value, so entries follow the enumeration's order; a function added
// without an entry here gets kCopyBlock, the zero value.
const BuiltIn kBuiltIn[CMS_ROW_FN_COUNT] = {
    /* RGB_TO_MONITOR */ kCopyBlock,
    /* LAB_TO_MONITOR */ kCopyBlock,
    /* RGB_TO_RGB_PRINTER */ kCopyBlock,
    /* LAB_TO_RGB_PRINTER */ kCopyBlock,
    /* RGB_TO_CMYK */ kToCmyk,
    /* RGB_TO_RGB_PRINTER_CMYK */ kToCmyk,
    /* LAB_TO_CMYK */ kToCmyk,
    /* RGB_TO_MONITOR_RGB_PRINTER */ kCopyBlock,
    /* LAB_TO_MONITOR_RGB_PRINTER */ kCopyBlock,
    /* CMYK_TO_RGB */ kFromCmyk,
    /* CMYK_TO_LAB */ kFromCmyk,
    /* CMYK_TO_MONITOR */ kFromCmyk,
    /* RGB_TO_MONITOR_CMYK_PRINTER */ kCopyBlock,
    /* LAB_TO_MONITOR_CMYK_PRINTER */ kCopyBlock,
    /* LAB_TO_RGB */ kCopyPixels,
    /* RGB_TO_LAB */ kCopyPixels,
    /* LAB255_TO_RGB */ kCopyBlock,
};

// Widths whose packed CMYK row still fits an int.
const int kMaxWidth = (INT_MAX - 3) / 4;

// These source rows hold 4 bytes a pixel rather than 3.
bool InCmyk(CmsRowFn fn)
{
    return fn == CMS_ROW_CMYK_TO_RGB || fn == CMS_ROW_CMYK_TO_LAB || fn == CMS_ROW_CMYK_TO_MONITOR;
}

bool OutCmyk(CmsRowFn fn)
{
    return fn == CMS_ROW_RGB_TO_CMYK || fn == CMS_ROW_RGB_TO_RGB_PRINTER_CMYK || fn == CMS_ROW_LAB_TO_CMYK;
}

int Run(CmsRowFn fn, const CmsSettings* s, uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
        int height, int packed)
{
    // Empty areas succeed without touching either buffer; over-wide rows and null buffers fail.
    if (width <= 0 || height <= 0) return 1;
    if (width > kMaxWidth || !dst || !src) return 0;
    // Once installed, the hook replaces the built-in path for every function, including those
    // built in as copies.
    if (g_hooks.rows) return g_hooks.rows(fn, s, dst, dstStride, src, srcStride, width, height, packed);
    return CmsRowBuiltIn(fn, dst, dstStride, src, srcStride, width, height, packed);
}

int Packed(CmsRowFn fn, const CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height)
{
    // Checked before the row sizes are worked out, so width x 4 and width x 3 + 3 cannot overflow.
    if (width > kMaxWidth) return 0;
    // RGB and L*a*b* rows are padded to 4 bytes while CMYK rows are not: width 5 gives 16-byte and
    // 20-byte rows.
    const int in = InCmyk(fn) ? CmsRowBytesCmyk(width) : CmsRowBytesRgb(width);
    const int out = OutCmyk(fn) ? CmsRowBytesCmyk(width) : CmsRowBytesRgb(width);
    return Run(fn, s, dst, out, src, in, width, height, 1);
}

}  // namespace

extern "C" {

// Width 5 gives 15 + 3 = 18, rounded down to a multiple of 4: 16.
int CmsRowBytesRgb(int width) { return (width * 3 + 3) & ~3; }
int CmsRowBytesCmyk(int width) { return width * 4; }

void CmsBasicRgbToCmyk(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * srcStride;
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        for (int x = 0; x < width; ++x, s += 3, d += 4) {
            // Source bytes are blue, green, red. RGB 200, 100, 50 gives inks 55, 155, 205; black
            // takes their least, 55, leaving cyan 0, magenta 100, yellow 150 and black 55.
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
            // Each ink plus black is subtracted from 255, clipped at 0, and written blue, green,
            // red. Cyan 0, magenta 100, yellow 150 and black 55 give back RGB 200, 100, 50.
            int r = 255 - Min(255, s[0] + s[3]);
            int g = 255 - Min(255, s[1] + s[3]);
            int b = 255 - Min(255, s[2] + s[3]);
            d[0] = uint8_t(b); d[1] = uint8_t(g); d[2] = uint8_t(r);
        }
    }
}

void CmsCopyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int bytesPerRow, int rows)
{
    // Copying a buffer onto itself with the same stride does nothing; memmove covers rows that
    // overlap otherwise.
    if (dst == src && dstStride == srcStride) return;
    if (bytesPerRow <= 0) return;
    for (int y = 0; y < rows; ++y)
        std::memmove(dst + ptrdiff_t(y) * dstStride, src + ptrdiff_t(y) * srcStride, size_t(bytesPerRow));
}

int CmsRowBuiltIn(CmsRowFn fn, uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int height,
                  int packed)
{
    // An empty area or an out-of-range function succeeds with nothing written.
    if (width <= 0 || height <= 0 || fn < 0 || fn >= CMS_ROW_FN_COUNT) return 1;
    switch (kBuiltIn[fn]) {
    case kCopyBlock:
        // Packed rows copy the whole source stride, padding included; strided rows copy only the
        // pixel bytes.
        CmsCopyRows(dst, dstStride, src, srcStride, packed ? srcStride : width * 3, height);
        break;
    case kCopyPixels:
        CmsCopyRows(dst, dstStride, src, srcStride, width * 3, height);
        break;
    case kToCmyk:
        CmsBasicRgbToCmyk(src, srcStride, dst, dstStride, width, height);
        break;
    case kFromCmyk:
        CmsBasicCmykToRgb(src, srcStride, dst, dstStride, width, height);
        break;
    }
    return 1;
}

void CmsSetRowHooks(const CmsRowHooks* hooks)
{
    // The hooks are copied, so the caller's struct need not outlive the call; null restores the
    // built-in rows.
    if (hooks) g_hooks = *hooks;
    else g_hooks = CmsRowHooks{nullptr, nullptr};
}

int CmsPrinterIsCmyk(void)
{
    // Without a hook the printer is taken as not CMYK.
    return g_hooks.printerIsCmyk ? g_hooks.printerIsCmyk() : 0;
}

// Each packed entry point takes its row sizes from the width through Packed.
#define CMS_PACKED_ROW(name, fn)                                                                      \
    int name(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height)           \
    {                                                                                                 \
        return Packed(fn, s, dst, src, width, height);                                                \
    }
CMS_PACKED_ROW(CmsRgbToMonitor, CMS_ROW_RGB_TO_MONITOR)
CMS_PACKED_ROW(CmsLabToMonitor, CMS_ROW_LAB_TO_MONITOR)
CMS_PACKED_ROW(CmsRgbToRgbPrinter, CMS_ROW_RGB_TO_RGB_PRINTER)
CMS_PACKED_ROW(CmsLabToRgbPrinter, CMS_ROW_LAB_TO_RGB_PRINTER)
CMS_PACKED_ROW(CmsRgbToCmyk, CMS_ROW_RGB_TO_CMYK)
CMS_PACKED_ROW(CmsRgbToRgbPrinterCmyk, CMS_ROW_RGB_TO_RGB_PRINTER_CMYK)
CMS_PACKED_ROW(CmsLabToCmyk, CMS_ROW_LAB_TO_CMYK)
CMS_PACKED_ROW(CmsRgbToMonitorRgbPrinter, CMS_ROW_RGB_TO_MONITOR_RGB_PRINTER)
CMS_PACKED_ROW(CmsLabToMonitorRgbPrinter, CMS_ROW_LAB_TO_MONITOR_RGB_PRINTER)
CMS_PACKED_ROW(CmsCmykToRgb, CMS_ROW_CMYK_TO_RGB)
CMS_PACKED_ROW(CmsCmykToLab, CMS_ROW_CMYK_TO_LAB)
CMS_PACKED_ROW(CmsCmykToMonitor, CMS_ROW_CMYK_TO_MONITOR)
CMS_PACKED_ROW(CmsRgbToMonitorCmykPrinter, CMS_ROW_RGB_TO_MONITOR_CMYK_PRINTER)
CMS_PACKED_ROW(CmsLabToMonitorCmykPrinter, CMS_ROW_LAB_TO_MONITOR_CMYK_PRINTER)
CMS_PACKED_ROW(CmsLabToRgb, CMS_ROW_LAB_TO_RGB)
CMS_PACKED_ROW(CmsRgbToLab, CMS_ROW_RGB_TO_LAB)
CMS_PACKED_ROW(CmsLab255ToRgb, CMS_ROW_LAB255_TO_RGB)
#undef CMS_PACKED_ROW

#define CMS_STRIDED_ROW(name, fn)                                                                       \
    int name(const CmsSettings* s, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,  \
             int width, int height)                                                                     \
    {                                                                                                   \
        return Run(fn, s, dst, dstRowBytes, src, srcRowBytes, width, height, 0);                        \
    }
CMS_STRIDED_ROW(CmsRgbToCmykRows, CMS_ROW_RGB_TO_CMYK)
CMS_STRIDED_ROW(CmsCmykToRgbRows, CMS_ROW_CMYK_TO_RGB)
CMS_STRIDED_ROW(CmsLabToCmykRows, CMS_ROW_LAB_TO_CMYK)
CMS_STRIDED_ROW(CmsCmykToLabRows, CMS_ROW_CMYK_TO_LAB)
CMS_STRIDED_ROW(CmsLabToRgbRows, CMS_ROW_LAB_TO_RGB)
CMS_STRIDED_ROW(CmsRgbToLabRows, CMS_ROW_RGB_TO_LAB)
#undef CMS_STRIDED_ROW

int CmsNoConvert(const CmsSettings*, uint8_t*, const uint8_t*, int, int)
{
    // Converts nothing and reports failure, whatever it is given.
    return 0;
}

}  // extern "C"
