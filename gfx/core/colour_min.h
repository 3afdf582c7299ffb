/*
 * colour_min.h - the colour record and the least colour conversion the
 * graphics engine needs.
 *
 * This module stands in for the colour library's conversions until that
 * library exists; it keeps the library's names (ColorSpec, ColorConvert) so
 * that the library can replace it whole.  It converts between RGB255, CMYK255
 * (the plain separation rule used without colour management), GRAY255,
 * black and white, LAB255 (rows copied as without colour management) and HSB.
 */
#ifndef GFX_CORE_COLOUR_MIN_H
#define GFX_CORE_COLOUR_MIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ColorModel codes used by the engine */
enum {
    COLOR_MODEL_CMYK255 = 3,
    COLOR_MODEL_RGB255 = 5,
    COLOR_MODEL_HSB = 6,
    COLOR_MODEL_BW = 8,
    COLOR_MODEL_GRAY255 = 9,
    COLOR_MODEL_CMYK100 = 13,
    COLOR_MODEL_INDEX = 17,   /* engine only: uint16 palette index in c[0..1] */
    COLOR_MODEL_LAB255 = 18
};

/* The 12-byte colour record. */
typedef struct ColorSpec {
    int16_t model;   /* ColorModel */
    int16_t source;  /* low byte ColorSource */
    int32_t index;   /* palette position, 0 when not a palette entry */
    uint8_t c[4];    /* components, by model */
} ColorSpec;

#if defined(__cplusplus)
static_assert(sizeof(ColorSpec) == 12, "ColorSpec is 12 bytes");
#endif

/* Converts `in` to `targetModel` into `out` (a complete record: model =
   target, source 5, index 0).  `out` may be `in`.  A target or source this
   module cannot handle leaves `out` unwritten. */
void ColorConvert(ColorSpec* out, int targetModel, const ColorSpec* in);

/* Convenience builders (source 5, index 0, unused bytes 0). */
ColorSpec ColorMakeRGB(int red, int green, int blue);
ColorSpec ColorMakeGrey(int grey);
ColorSpec ColorMakeCMYK(int c, int m, int y, int k);

#ifdef __cplusplus
}
#endif

#endif
