/*
 * clrcms_print.h - printable colours, Hexachrome separation and
 * colour-managed palettes.
 *
 * Three services on top of the row transforms: moving a colour into the
 * printer's gamut (through the printer and back), separating RGB into the six
 * Hexachrome inks with a transform file of the colour folder, and Windows
 * logical palettes whose colours are corrected for the monitor or simulate
 * the printer, for screens of 4 or 8 bits per pixel.
 *
 * Pixels are the packed rows of clrcms.h: RGB stored blue, green, red (or
 * L*a*b* bytes), rows padded to a multiple of 4 bytes.
 */
#ifndef COLOUR_CLRCMS_PRINT_H
#define COLOUR_CLRCMS_PRINT_H

#include <windows.h>

#include <stdint.h>

#include "clrcms.h"
#include "clrcms_sprof.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- printable colours ---- */
/* One three-byte pixel (RGB, or L*a*b* when pixelIsLab), in place.  1 when
   the pixel is left alone: the printer's profile is absent, the gamut test
   cannot be made, or the pixel lies inside the printer's gamut; 0 when an
   out-of-gamut pixel was replaced with its printable form. */
int CmsPrintableColor(uint8_t* pixel, int pixelIsLab);
/* Rows through the printer (the CMYK one when printerIsCmyk) and back to
   their own format.  Copies when the printer's profile is absent, when the
   settings turn the kind off, or when the evaluation fails.  Returns 1. */
int CmsPrintableRows(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int srcIsLab, int width, int height,
                     int printerIsCmyk);
/* The same through the RGB printer. */
int CmsPrintableRowsRgbPrinter(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int srcIsLab, int width,
                               int height);

/* ---- Hexachrome separation ---- */
/* String ids of the separation transform files in the colour folder: mode 0
   takes "CRGB2HxN.PT", any other mode "CRGB2HxH.PT". */
enum { CMS_IDS_HEX_FILE_H = 15112, CMS_IDS_HEX_FILE_N = 15113 };
/* A new mode lets go of the loaded separation transform. */
void CmsSetHexMode(int32_t mode);
int32_t CmsGetHexMode(void);
void CmsFreeHexTransform(void);
SpXform CmsHexTransform(void);
/* RGB rows into six-byte Hexachrome pixels, one after another: cyan at byte
   3, magenta 2, yellow 0, black 5 and the two further inks at bytes 1 and 4.
   1 when the profile library separated; 0 when the built-in separation was
   used (full black replacement, the further inks 0), or when its working
   block could not be allocated (the destination is then left alone). */
int CmsRgbToHexachrome(const CmsSettings* s, uint8_t* dst, const uint8_t* src, int width, int height);
/* Reads a whole transform file and adds its transform to a chain; 1 or 0. */
int CmsChainAddFile(SpXform* chain, const char* path);

/* ---- colour-managed palettes ---- */
/* A logical palette of the screen's standard colours (16 on a 4-bit screen,
   else the 6 x 6 x 6 cube and 20 greys), corrected for the monitor when
   `corrected`, simulating the printer in the render mode when printerSim is
   1.  Null when it cannot be made.  The caller owns the handle. */
HPALETTE CmsCreatePalette(int32_t renderMode, int corrected, int32_t printerSim);
/* Selects and realises the cached palette that fits the settings in `dc`,
   then selects the previous palette back; returns the number of entries
   realised.  0 (and no palette) on a screen that is not 4 or 8 bits deep
   (measured on the first device context asked about), without settings, or
   when the settings' kind-1 state is not a state.  `out` receives the
   palette, which stays the colour library's. */
UINT CmsRealizePalette(HDC dc, const CmsSettings* s, HPALETTE* out);
/* The four cached palettes: uncorrected, monitor, photo and illustration
   simulation (null until made). */
enum { CMS_PALETTE_PLAIN, CMS_PALETTE_MONITOR, CMS_PALETTE_PHOTO, CMS_PALETTE_ILLUSTRATION, CMS_PALETTE_COUNT };
HPALETTE CmsCachedPalette(int which);
/* Deletes the cached palettes (the shut-down of colour management). */
void CmsDeletePalettes(void);

#ifdef __cplusplus
}
#endif

#endif
