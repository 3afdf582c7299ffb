/*
 * clrscreen.h - the facts of a device that the colour library decides by.
 *
 * Colour correction, logical palettes and COLORREF values depend on what a
 * device context is: its bits per pixel and planes, whether it has a palette
 * (RC_PALETTE in its raster capabilities) and of what size, and its
 * technology (raster display, raster printer, ...).  Every such question goes
 * through ColourDeviceCaps, so that tests can describe a 4-bit, an 8-bit
 * palette or a 24-bit screen while the palettes themselves are still made,
 * selected and realised with the system's own calls.
 */
#ifndef COLOUR_CLRSCREEN_H
#define COLOUR_CLRSCREEN_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* GetDeviceCaps of `dc`, or of the screen when `dc` is null. */
int ColourDeviceCaps(HDC dc, int index);
/* Planes times bits per pixel. */
int ColourDeviceDepth(HDC dc);

/* Seam: answers GetDeviceCaps questions (BITSPIXEL, PLANES, RASTERCAPS,
   SIZEPALETTE, TECHNOLOGY) in place of the device.  Null restores the
   device's own answers.  Returns the source it replaces (null: the
   device's). */
typedef int (*ColourDeviceCapsFn)(HDC dc, int index);
ColourDeviceCapsFn ColourSetDeviceCapsSource(ColourDeviceCapsFn fn);

#ifdef __cplusplus
}
#endif

#endif
