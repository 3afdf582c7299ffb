/*
 * clrinks.h - the PANTONE spot ink catalogue.
 *
 * Read from the text file "velloran.ink" in the data folder on first use (a
 * conversion, a name, a validation, the spot palette) and freed when the
 * colour library stops.  A missing file is reported and replaced by one
 * built-in ink, so conversions keep working.  Ink numbers run from 0 to 999;
 * ink 0 (black) is always present.
 */
#ifndef COLOUR_CLRINKS_H
#define COLOUR_CLRINKS_H

#include <stddef.h>

#include "clrmain.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raises the use count; the call that finds it at 0 reads the file (a failed
   read lowers it again).  1 when loaded. */
int SpotCatalogueLoad(void);
/* The catalogue's block (clrinks_bytes.h), loaded first when the use count
   is 0; null when it cannot be loaded.  `size` gets its bytes when given. */
void* SpotCatalogueLock(size_t* size);
/* Lowers the use count and frees the block when it was 1. */
void SpotCatalogueFree(void);
int SpotCatalogueUseCount(void);
/* Inks held (0 while not loaded). */
int SpotCatalogueCount(void);

/* 0 for ink numbers outside 0 to 999, 1 for ink 0, else whether the
   catalogue holds the ink. */
int SpotInkPresent(int ink);
/* The ink's stored colour (RGB255 or CMYK percent), RGB255 black when the
   catalogue does not hold it.  Returns 1. */
int SpotInkColor(int ink, ColorSpec* out);
/* "BLACK", "PANTONE <name> CV", "PANTONE %d CV" or "unknown PANTONE color
   %d", cut to `size`. */
void SpotInkName(int ink, char* out, int size);
/* The ink at a position in file order as a PANTONE colour (model 1, source
   3, tint 100): 1, or 0 outside 0 to count - 1. */
int SpotCatalogueEntry(int position, ColorSpec* out);
int SpotCatalogueEntryName(int position, char* out, int size);
/* 1 when `pattern` occurs in `name` ignoring case.  Both are upper-cased in
   place; without a '-' in the pattern, the name's are removed first. */
int SpotInkNameMatch(char* name, char* pattern);

/* Puts the catalogues' lookups into the colour conversions (ColorSetInkSource). */
void ColourInksInstall(void);

#ifdef __cplusplus
}
#endif

#endif
