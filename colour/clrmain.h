/*
 * clrmain.h - the colour record, its models and sources, the text form and
 * the conversions between models.
 *
 * Every colour the module keeps or passes is one 12-byte ColorSpec; its layout
 * is stored verbatim in palette files and must not change.
 */
#ifndef COLOUR_CLRMAIN_H
#define COLOUR_CLRMAIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ColorModel codes. */
enum {
    COLOR_MODEL_NONE = 0,        /* never set: read as white, written as CMYK percent */
    COLOR_MODEL_PANTONE = 1,
    COLOR_MODEL_CMYK = 2,        /* percent */
    COLOR_MODEL_CMYK255 = 3,
    COLOR_MODEL_CMY255 = 4,
    COLOR_MODEL_RGB255 = 5,
    COLOR_MODEL_HSB = 6,
    COLOR_MODEL_HLS = 7,
    COLOR_MODEL_BW = 8,
    COLOR_MODEL_GRAY255 = 9,
    COLOR_MODEL_YIQ255 = 11,
    COLOR_MODEL_LAB = 12,
    COLOR_MODEL_CMYK100 = 13,
    COLOR_MODEL_HEXACHROME = 14,
    COLOR_MODEL_HEXSEP = 15,
    COLOR_MODEL_INDEX = 17,      /* not a model; the engine keeps a palette index here */
    COLOR_MODEL_LAB255 = 18,
    COLOR_MODEL_XYZ = 19,
    COLOR_MODEL_REGISTRATION = 20,
    COLOR_MODEL_USERINK = 21,
    COLOR_MODEL_USERINK_INDEX = 22
};

/* Colour-managed conversion targets. */
enum {
    COLOR_TARGET_PRINTER_RGB = 1005,
    COLOR_TARGET_DISPLAY_RGB = 1006,
    COLOR_TARGET_PRINTER_CMYK = 1007,
    COLOR_TARGET_PRINTER_CMYK2 = 1008
};

/* ColorSource codes (low byte of ColorSpec.source). */
enum {
    COLOR_SOURCE_TRUMATCH = 1,
    COLOR_SOURCE_PANTONE_PROCESS = 2,
    COLOR_SOURCE_PANTONE_SPOT = 3,
    COLOR_SOURCE_IMAGE = 4,
    COLOR_SOURCE_USER = 5,
    COLOR_SOURCE_CUSTOM_FIXED = 6,
    COLOR_SOURCE_RGB_STANDARD = 7,
    COLOR_SOURCE_FOCOLTONE = 8,
    COLOR_SOURCE_SPECTRAMASTER = 9,
    COLOR_SOURCE_TOYO = 10,
    COLOR_SOURCE_DIC = 11,
    COLOR_SOURCE_HEXACHROME = 12,
    COLOR_SOURCE_LAB = 13,
    COLOR_SOURCE_NETSCAPE = 14,
    COLOR_SOURCE_EXPLORER = 15,
    COLOR_SOURCE_USERINKS = 16
};

/* The 12-byte colour record. */
typedef struct ColorSpec {
    int16_t model;   /* ColorModel */
    int16_t source;  /* low byte ColorSource; high byte the palette type of a custom colour */
    int32_t index;   /* palette position, 0 when not a palette entry */
    uint8_t c[4];    /* components, by model */
} ColorSpec;

/* A palette colour and its name; entries lie one after another in a block. */
typedef struct PaletteEntry {
    ColorSpec color;
    char name[32];
} PaletteEntry;

#ifdef __cplusplus
static_assert(sizeof(ColorSpec) == 12, "ColorSpec is 12 bytes");
static_assert(offsetof(ColorSpec, index) == 4 && offsetof(ColorSpec, c) == 8, "ColorSpec layout is stored in files");
static_assert(sizeof(PaletteEntry) == 44, "PaletteEntry is 44 bytes");
#endif

/* ---- records ---- */
ColorSpec* ColorSetBlack(ColorSpec* color);
ColorSpec* ColorSetWhite(ColorSpec* color);
int ColorValidate(ColorSpec* color);
int ColorEqual(const ColorSpec* a, const ColorSpec* b);
/* Writes the catalogue prefix of `paletteType` and the stored name into `out`
   (at most `size` bytes including the NUL). */
void PaletteColorName(char* out, size_t size, const char* storedName, int paletteType);

/* Builders of plain colours (source 5, index 0, unused bytes 0). */
ColorSpec ColorMakeRGB(int red, int green, int blue);
ColorSpec ColorMakeGrey(int grey);
ColorSpec ColorMakeCMYK(int cyan, int magenta, int yellow, int black);

/* ---- text form ---- */
enum { COLOR_TEXT_MAX = 64 };   /* enough for every line ColorToText writes */
/* Writes the one-line text of `color` into `out` (at most `size` bytes).  A
   record of model 0 becomes model 2 first. */
void ColorToText(ColorSpec* color, char* out, size_t size);
/* Reads a line (the text is left as it is).  Unreadable text gives white. */
void ColorFromText(ColorSpec* color, const char* text);
/* 1 when ColorFromText would read a model and its components from `text`;
   0 when it would only validate the record or set it white. */
int ColorTextReadable(const char* text);
int TextParseInt(const char** cursor);

/* ---- conversions ---- */
/* Converts `in` to `targetModel` into `out` (which may be `in`); returns 1,
   or 0 when it cannot produce the target (or the source has no conversion)
   and `out` was left unwritten. */
int ColorConvert(ColorSpec* out, int targetModel, const ColorSpec* in);
struct CmsSettings;
/* As ColorConvert, through colour-management settings (may be null) and with
   the targets 1005 to 1008; returns 1, or 0 for an unhandled source or target. */
int ColorConvertWithSettings(ColorSpec* out, const struct CmsSettings* settings, int targetModel,
                             const ColorSpec* in);
/* The PANTONE spot ink nearest to an RGB255 colour (model 1, source 3, tint 100);
   ink colours are compared in RGB255 made with the monitor settings. */
void NearestPantoneInk(ColorSpec* out, const ColorSpec* rgb);
/* The settings of conversions made without a client's own (the colour
   library's monitor settings while it runs; null before and after). */
void ColorSetMonitorSettings(const struct CmsSettings* settings);
const struct CmsSettings* ColorGetMonitorSettings(void);

/* Ink lookups the conversions resolve ink colours through.  The ink
   catalogues install them; without them every ink is absent. */
typedef struct ColorInkSource {
    /* Stored colour of a spot ink (RGB255 or CMYK percent); 0 when absent. */
    int (*spotInk)(int ink, ColorSpec* out);
    /* Colour of a Hexachrome ink as RGB255 with `tint` applied; 0 when absent. */
    int (*hexachromeInk)(int ink, int tint, ColorSpec* out);
    /* Entry `index` of the user-ink palette (model 21); 0 past its end. */
    int (*userInk)(int index, ColorSpec* out);
} ColorInkSource;
/* Installs the lookups (copied); null removes them. */
void ColorSetInkSource(const ColorInkSource* source);

#ifdef __cplusplus
}
#endif

#endif
