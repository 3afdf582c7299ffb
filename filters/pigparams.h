// Pigmora's parameter block and its style file "pigmora.ini": named styles, the style list, the
// brush folder and the brushes of the dialog's buttons.
#ifndef FILTERS_PIGPARAMS_H
#define FILTERS_PIGPARAMS_H

#include <windows.h>
#include <stdint.h>

#include "colour/clrmain.h"
#include "filters/paramblk.h"

constexpr int kStyleNameSize = 40;
constexpr int kBrushPathSize = 260;

// Layering: the ids of the dialog's radio buttons.
enum : int32_t {
    kLayerRandom = 345,
    kLayerOrdered = 346,
    kLayerPaint = 347,
};

// Brush buttons: 357-362 the style file's six brushes, 363 the user's.
enum : int32_t {
    kBrushButtonFirst = 357,
    kBrushButtonUser = 363,
};

// VariationType: how size, angle or transparency vary over the strokes (the string ids of the
// dialog's list).
enum : int32_t {
    kVaryNone = 1142,
    kVaryRandom = 1143,
    kVaryRadial = 1144,
    kVaryVertical = 1145,
    kVaryHorizontal = 1146,
    kVaryHue = 1147,
    kVarySaturation = 1148,
    kVaryBrightness = 1149,
};

// The style list of the dialog.
constexpr int kStyleListId = 336;

// String ids.
enum : uint32_t {
    kIdsStyleFile = 1200,
    kIdsPigmoraError = 1606,    // the caption of Pigmora's messages
    kIdsNoCurrentStyle = 1607,  // the style file (%s) names no current style
    kIdsNoSuchStyle = 1608,     // the current style (%s) is not in the style file (%s)
    kIdsStyleNameTooLong = 1609,
    kIdsNoBrush = 1610,         // the style (%s) names no brush
    kIdsBrushOpenError = 1611,  // the brush file (%s) cannot be opened
    kIdsBrushInvalid = 1612,    // the brush file (%s) is no brush
};

struct PigmoraParams {
    FilterParams head;                   // 265, kind 1
    char styleName[kStyleNameSize];      // the current style (its section in the style file)
    char brushPath[kBrushPathSize];      // the brush bitmap the strokes are painted with
    char userBrushPath[kBrushPathSize];  // the brush last loaded from a file in the dialog
    int32_t brushButton;                 // 357-363
    int32_t layering;                    // 345 Random, 346 Ordered, 347 Paint
    int32_t density;                     // 1-100
    int32_t seed;                        // 1-999; 13: a new seed from the clock every run
    int32_t horizontalVariation;         // 0-100, percent of a cell's half width
    int32_t verticalVariation;           // 0-100, percent of a cell's half height
    int32_t solidBrushColour;            // 1: strokes start from the brush colour
    int32_t solidBackground;             // 1: rows are first filled with the background colour
    ColorSpec brushColour;
    ColorSpec backgroundColour;
    int32_t hueVariation;                // 0-100 percent
    int32_t saturationVariation;
    int32_t brightnessVariation;
    int32_t sizeType;                    // VariationType
    int32_t sizeFirst, sizeSecond;       // 0-100 percent of the brush
    int32_t sizeVariation;
    int32_t angleType;
    int32_t angleFirst, angleSecond;     // -180-180 degrees
    int32_t angleVariation;              // 0-180 degrees
    int32_t transparencyType;
    int32_t transparencyFirst, transparencySecond;  // 0 opaque - 100 invisible
    int32_t transparencyVariation;
    double centreX;                      // radial centre, fraction of the width from the left
    double centreY;                      // fraction of the height from the top
    int32_t writeable;                   // 0: a fixed style
    int32_t modified;                    // a control changed the block since it was loaded or saved
};

// The style file's path: the host folder and "pigmora.ini", built once.
const char* PigmoraIniPath();
// Forgets the built path (the tests point the configuration elsewhere).
void PigmoraIniPathReset();

// The brush folder ([Brushes] Dir against the style file's folder) into out (256 bytes); left
// unchanged when it does not fit.
void PigmoraBrushFolder(char* out);
// The brush of a brush button (357-363) as a full path into out (260 bytes); returns 1.
int PigmoraBrushButtonPath(int32_t buttonId, char* out);

// Loads the current style into the block: 1 when a current style was named, else 0 (defaults).
int PigmoraStyleLoad(PigmoraParams* params);
// Whether the style file's current style can be loaded: its name is given, fits a block, and
// names a section of the style file. When it cannot, false with the message that says why.
bool PigmoraStyleUsable(char* message, size_t size);
// Makes the block's style the current one and, when it is writeable, writes it: 1, or 0 when a
// write failed.
int PigmoraStyleSave(PigmoraParams* params);
// Removes a style's section.
void PigmoraStyleDelete(const char* styleName);
// The style list of the dialog (its combo box 336): read from and written to the style file.
void PigmoraStyleListLoad(HWND dialog, PigmoraParams* params);
int PigmoraStyleListSave(HWND dialog, PigmoraParams* params);
// Takes the style named in the dialog's list as the current one and loads it.
int PigmoraStyleSelect(HWND dialog, PigmoraParams* params);

// The block behind the record's parameters field when it is Pigmora's, else null.
PigmoraParams* PigmoraParamsOf(const FilterRecord* record);

#endif
