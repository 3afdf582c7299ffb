/*
 * clrcms.h - pixel-row colour transforms.
 *
 * The profile library is not bound yet, so every transform takes the path it
 * takes when colour management is unavailable: the built-in conversion
 * between the row formats, or a plain copy.  The settings argument is
 * accepted (and may be null) so callers keep their final form.
 *
 * Packed rows: RGB and Lab pixels are 3 bytes (RGB stored blue, green, red),
 * rows padded to a multiple of 4 bytes; CMYK pixels are 4 bytes.
 */
#ifndef COLOUR_CLRCMS_H
#define COLOUR_CLRCMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct CmsSettings;

int CmsRowBytesRgb(int width);    /* width x 3 rounded up to a multiple of 4 */
int CmsRowBytesCmyk(int width);   /* width x 4 */

void CmsBasicRgbToCmyk(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height);
void CmsBasicCmykToRgb(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height);
void CmsCopyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int bytesPerRow, int rows);

int CmsRgbToCmyk(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsCmykToRgb(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsCmykToLab(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsLabToCmyk(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToLab(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsLabToRgb(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToMonitor(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsCmykToMonitor(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToRgbPrinter(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToRgbPrinterCmyk(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToMonitorRgbPrinter(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToMonitorCmykPrinter(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);

/* The same transforms over rows of any length: dstRowBytes and srcRowBytes
   apart, bottom row first as the caller keeps them; the bytes of a row past
   its pixels are left alone.  CmsCmykToRgbRows may convert in place (dst =
   src) when dstRowBytes is at most srcRowBytes. */
int CmsRgbToCmykRows(const struct CmsSettings* s, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                     int width, int height);
int CmsCmykToRgbRows(const struct CmsSettings* s, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                     int width, int height);
int CmsLabToCmykRows(const struct CmsSettings* s, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                     int width, int height);
int CmsCmykToLabRows(const struct CmsSettings* s, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                     int width, int height);
int CmsLabToRgbRows(const struct CmsSettings* s, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                    int width, int height);
int CmsRgbToLabRows(const struct CmsSettings* s, uint8_t* dst, int dstRowBytes, const uint8_t* src, int srcRowBytes,
                    int width, int height);

#ifdef __cplusplus
}
#endif

#endif
