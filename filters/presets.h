// Bevel styles as texts: "name=values" strings of the built-in styles and the value lists the
// style file holds ("20, 30, 3, 0, 60, 30, 135, 45").
#ifndef FILTERS_PRESETS_H
#define FILTERS_PRESETS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "filters/paramblk.h"
#include "filters/profile.h"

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

// ---- The style file -----------------------------------------------------------------------
// "PLGPARAM.INI" in the host program's folder: a section per filter, one key per style, whose
// value is the style's values; "<deleted>" marks a built-in style the user deleted.

enum : uint32_t {
    kIdsPresetFile = 1004,       // "PLGPARAM.INI"
    kIdsNoPresets = 1085,        // "Cannot access filter presets"
    kIdsGlassSection = 1410,     // "Glass"
    kIdsVardaneSection = 1411,   // "Vardane"
    kIdsPresetDefaults = 1415,   // "Defaults", the style Reset selects
    kIdsPresetLastUsed = 1416,   // "Last Used", written at every OK
    kIdsPresetDeleted = 1417,    // "<deleted>"
};
constexpr int kGlassBuiltinCount = 8;
constexpr int kVardaneBuiltinCount = 7;

// Host folder and file name, built at the first call.
const char* PresetFilePath();
ProfileAccess PresetFile();

// Writes each built-in style (strings first to first + count - 1, stopping at the first missing
// one) whose name has no non-empty value in the section yet, then writes the file out. Names are
// written without their padding blanks. Returns the number written.
int PresetBuiltinsWrite(const ProfileAccess& file, const char* section, uint32_t firstId, int count);

// Every key name of the section, in file order, however long the list. False when the section
// has no keys (or the file cannot be read).
bool PresetKeyNames(const ProfileAccess& file, const char* section, std::vector<std::string>* names);
// The styles to list: keys whose value is neither empty nor "<deleted>". False when the section
// has no keys.
bool PresetListNames(const ProfileAccess& file, const char* section, std::vector<std::string>* names);
// A key's value ("" when missing).
std::string PresetReadValue(const ProfileAccess& file, const char* section, const char* name);

// A name the file can keep as a key and give back unchanged: not empty, no "=", not starting with
// "[" or ";", no blanks at either end.
bool PresetNameAllowed(const char* name);

// Position of the name among the built-in strings from firstId (names compared without their
// padding blanks, ignoring case), or -1.
int BuiltinPresetIndex(uint32_t firstId, const char* name);

// Stores name = text and writes the file out; false for a name PresetNameAllowed refuses or a
// failed write.
bool PresetStoreStyle(const ProfileAccess& file, const char* section, const char* name, const char* text);

// Deletes a style: "Defaults" (built-in 0) stays (0); another built-in gets "<deleted>" and a
// user's style loses its key (1).
int PresetDeleteStyle(const ProfileAccess& file, const char* section, uint32_t firstId, const char* name);

// Case-insensitive comparison of two names.
bool PresetNamesEqual(const char* a, const char* b);

#endif
