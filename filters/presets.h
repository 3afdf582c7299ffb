// Bevel styles as texts: "name=values" strings of the built-in styles and the value lists the
// style file holds ("20, 30, 3, 0, 60, 30, 135, 45").
#ifndef FILTERS_PRESETS_H
#define FILTERS_PRESETS_H

#include <stdint.h>

#include "filters/paramblk.h"

// The next value of a comma-separated list. Start with *cursor = text; each call moves the cursor
// past the value's separator. Leading blanks are skipped and the leading decimal digits (with an
// optional sign) converted; 0 when there is no further value.
int PresetNextInt(const char** cursor);

// Reads a style's values into the block in the filter's order (Vardane: width, height,
// smoothness, drop-off, brightness, sharpness, direction, angle; Glass: width, refraction, colour,
// opacity, smoothness, drop-off, brightness, sharpness, direction, angle). Missing values are 0.
void BevelParamsFromText(BevelParams* block, int32_t filterType, const char* values);

// Splits a built-in style text at its last '=' into name and values (pointers into `text`, which
// is cut there). False when either part is empty.
bool PresetSplit(char* text, const char** name, const char** values);

// The string id of the filter's built-in "Defaults" style, 0 for other filters.
uint32_t BevelDefaultsStringId(int32_t filterType);
// Fills the block from the built-in "Defaults" style of the module's string table; false when the
// string is missing.
bool BevelParamsLoadDefaults(BevelParams* block, int32_t filterType);

#endif
