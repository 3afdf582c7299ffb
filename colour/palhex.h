/*
 * palhex.h - the Hexachrome ink catalogue and the six-ink separation.
 *
 * Read from "pantone.hex" in the data folder when the colour library starts
 * and freed when it stops.  A missing or foreign file is reported and
 * replaced by one built-in ink ("Hex. Yellow").  Ink numbers run from 0 to
 * 2023.
 */
#ifndef COLOUR_PALHEX_H
#define COLOUR_PALHEX_H

#include <stddef.h>
#include <stdint.h>

#include "clrmain.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A six-ink colour (model 15, source 5, index 0): the colour record's four
   component bytes and two more, one percentage per Hexachrome ink in the
   catalogue's order.  Only HexachromeSeparate writes it. */
typedef struct SixInkColor {
    ColorSpec color;
    uint8_t more[2];
} SixInkColor;

/* Raises the use count; the call that finds it at 0 reads the file.  1 when
   loaded (the built-in ink counts). */
int HexCatalogueLoad(void);
/* The block (palhex_bytes.h) while the use count is above 0, else null. */
void* HexCatalogueLock(size_t* size);
void HexCatalogueFree(void);
int HexCatalogueUseCount(void);
int HexCatalogueCount(void);

/* The ink's colour as RGB255 with the tint applied; black when the catalogue
   does not hold it.  1 when it does. */
int HexachromeInkColor(int ink, int tint, ColorSpec* rgb);
/* "BLACK", "PANTONE <name> CV", "PANTONE %d CV" or "unknown PANTONE color
   %d", cut to `size`. */
void HexachromeInkName(int ink, char* out, int size);
/* The ink at a position in file order as a Hexachrome colour (model 14,
   source 12, tint 100): 1, or 0 outside 0 to count - 1. */
int HexCatalogueEntry(int position, ColorSpec* out);
/* Separates any colour into the six inks: a Hexachrome ink takes its
   catalogue inks (scaled by a tint other than 100, at most 100 each), any
   other colour goes through RGB255 and CmsRgbToHexachrome.  Returns 1. */
int HexachromeSeparate(SixInkColor* out, const ColorSpec* colour);

#ifdef __cplusplus
}
#endif

#endif
