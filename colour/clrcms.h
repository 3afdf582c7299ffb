/*
 * clrcms.h - colour-managed pixel-row transforms.
 *
 * These are the row conversions through which the rest of the suite reaches
 * colour management: the graphics engine corrects RGB, CMYK and L*a*b* rows
 * for the monitor (optionally simulating the printer and marking colours the
 * printer cannot reproduce), converts between its pixel types, and the colour
 * conversions run single pixels through them.  Each function takes an optional
 * CmsSettings record and never fails visibly: its destination always receives
 * pixels.
 *
 * This part of the library is portable.  While colour management runs (from
 * the first CmsSettings record created to the last one destroyed) the colour
 * library installs its profile paths through CmsSetRowHooks; without them
 * every row takes its built-in path: the plain conversion between the row
 * formats (RGB to CMYK with full black replacement and back) or a copy, with
 * L*a*b* bytes taken as they stand.
 *
 * Packed rows (functions whose names do not end in Rows): RGB and Lab pixels
 * are 3 bytes (RGB stored blue, green, red), rows padded to a multiple of 4
 * bytes; CMYK pixels are 4 bytes (cyan, magenta, yellow, black).  The Rows
 * forms take the distance between rows of each side.
 */
#ifndef COLOUR_CLRCMS_H
#define COLOUR_CLRCMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { CMS_KIND_COUNT = 46 };

/* Kind states. */
enum { CMS_STATE_UNSET = -1, CMS_STATE_OFF = 0, CMS_STATE_EVALUATE = 1, CMS_STATE_TABLE = 2 };

/* What one client has in force: a state per transform kind, printer
   simulation, render mode and gamut alarm (see clrcms_settings.h). */
typedef struct CmsSettings {
    int32_t state[CMS_KIND_COUNT];
    int32_t printerSim;   /* 1: the display simulates the printer */
    int32_t renderMode;   /* 0 illustration kinds, 1 photo kinds */
    int32_t gamutAlarm;   /* 1: simulating display transforms mark out-of-gamut pixels */
} CmsSettings;

#ifdef __cplusplus
static_assert(sizeof(CmsSettings) == 49 * 4, "49 signed 32-bit fields");
#endif

int CmsRowBytesRgb(int width);    /* width x 3 rounded up to a multiple of 4 */
int CmsRowBytesCmyk(int width);   /* width x 4 */

/* ---- built-in conversions ---- */
/* C = 255 - red, M = 255 - green, Y = 255 - blue, K the least of them, taken
   out of each. */
void CmsBasicRgbToCmyk(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height);
/* red = 255 - min(255, C + K), and so on. */
void CmsBasicCmykToRgb(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height);
void CmsCopyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int bytesPerRow, int rows);

/* ---- the family (each returns 1 unless stated) ---- */
int CmsRgbToMonitor(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsLabToMonitor(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToRgbPrinter(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsLabToRgbPrinter(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToCmyk(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToRgbPrinterCmyk(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsLabToCmyk(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToMonitorRgbPrinter(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsLabToMonitorRgbPrinter(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsCmykToRgb(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsCmykToLab(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsCmykToMonitor(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToMonitorCmykPrinter(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsLabToMonitorCmykPrinter(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsLabToRgb(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
int CmsRgbToLab(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
/* Lab rows whose a and b bytes carry an offset of 128.  0 when its working
   block cannot be allocated (the source is copied then). */
int CmsLab255ToRgb(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
/* Converts nothing; returns 0. */
int CmsNoConvert(const struct CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);

/* The same transforms over rows of any length: dstRowBytes and srcRowBytes
   apart; the bytes of a row past its pixels are left alone.
   CmsCmykToRgbRows may convert in place (dst = src) when dstRowBytes is at
   most srcRowBytes. */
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

/* 1 when the printer the system profile describes is the CMYK one; 0 while
   colour management does not run. */
int CmsPrinterIsCmyk(void);

/* ---- the profile paths, installed by the colour library ---- */
/* The row functions, as the hook knows them. */
typedef enum CmsRowFn {
    CMS_ROW_RGB_TO_MONITOR,
    CMS_ROW_LAB_TO_MONITOR,
    CMS_ROW_RGB_TO_RGB_PRINTER,
    CMS_ROW_LAB_TO_RGB_PRINTER,
    CMS_ROW_RGB_TO_CMYK,
    CMS_ROW_RGB_TO_RGB_PRINTER_CMYK,
    CMS_ROW_LAB_TO_CMYK,
    CMS_ROW_RGB_TO_MONITOR_RGB_PRINTER,
    CMS_ROW_LAB_TO_MONITOR_RGB_PRINTER,
    CMS_ROW_CMYK_TO_RGB,
    CMS_ROW_CMYK_TO_LAB,
    CMS_ROW_CMYK_TO_MONITOR,
    CMS_ROW_RGB_TO_MONITOR_CMYK_PRINTER,
    CMS_ROW_LAB_TO_MONITOR_CMYK_PRINTER,
    CMS_ROW_LAB_TO_RGB,
    CMS_ROW_RGB_TO_LAB,
    CMS_ROW_LAB255_TO_RGB,
    CMS_ROW_FN_COUNT
} CmsRowFn;

typedef struct CmsRowHooks {
    /* Runs `fn` through colour management.  packed: the rows are the packed
       rows of a function without Rows in its name (the strides are then the
       packed row sizes).  Width and height are positive. */
    int (*rows)(CmsRowFn fn, const CmsSettings* s, uint8_t* dst, int dstStride, const uint8_t* src, int srcStride,
                int width, int height, int packed);
    int (*printerIsCmyk)(void);
} CmsRowHooks;

/* Installs the hooks (copied); null takes every row back to its built-in path. */
void CmsSetRowHooks(const CmsRowHooks* hooks);
/* The built-in path of `fn`; returns 1. */
int CmsRowBuiltIn(CmsRowFn fn, uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int height,
                  int packed);

#ifdef __cplusplus
}
#endif

#endif
