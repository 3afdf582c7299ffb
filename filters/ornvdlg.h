// Ornavel's dialog: the source with the tile outline and the tiled result side by side, the
// symmetry picker, the tile thumbnail with its size, the source choice (the image, a BMP file, an
// area of it), blend mode, feather and opacity, Save Tile; and its message boxes.
#ifndef FILTERS_ORNVDLG_H
#define FILTERS_ORNVDLG_H

#include <windows.h>
#include <stdint.h>

#include "filters/fltdlg.h"
#include "filters/ornavel.h"

// Controls of the dialog (26460), the picker (26461) and Select an Area (26462).
enum : int {
    kIdOrnDialog = 26460,
    kIdOrnPicker = 26461,
    kIdOrnArea = 26462,
    kIdOrnReset = 196,
    kIdOrnSaveTile = 327,
    kIdOrnSymmetry = 328,
    kIdOrnSource = 330,
    kIdOrnMode = 340,
    kIdOrnContinuous = 341,
    kIdOrnShowFeather = 342,
    kIdOrnFeather = 343,
    kIdOrnOpacity = 344,
    kIdOrnSourcePreview = 345,
    kIdOrnResultPreview = 346,
    kIdOrnThumbnail = 348,
    kIdOrnTileSize = 349,
    kIdOrnFirstCell = 354,  // type n is cell 353 + n
    kIdOrnAreaView = 372,
};

// Strings.
enum : uint32_t {
    kIdsOrnOriginalImage = 1231,
    kIdsOrnNewImage = 1232,
    kIdsOrnSelectArea = 1233,
    kIdsOrnFirstMode = 1234,
    kIdsOrnLastMode = 1242,
    kIdsOrnCaption = 1253,
    kIdsOrnWarning = 1254,
    kIdsOrnReload = 1256,
    kIdsOrnFeatherInside = 1258,
};

// Private messages between the dialogs and their subclassed windows.
enum : UINT {
    kMsgOrnCellSelected = 1124,   // picker: write the selected cell id through lParam
    kMsgOrnSelectCell = 1125,     // picker: wParam cell id becomes the selected one
    kMsgOrnSymmetry = 1125,       // source preview: the type changed
    kMsgOrnFeather = 1126,        // source preview: the feather percent changed
    kMsgOrnRepaint = 1127,        // result preview, thumbnail
    kMsgOrnToggleOutline = 1128,  // source preview: draw the outline once more (XOR)
    kMsgOrnSource = 1129,         // source preview: the source changed
    kMsgOrnAreaMoved = 1131,      // Select an Area: lParam points at left, top, right, bottom
};

// Bitmap id of each symmetry type's picture (index 0 unused).
extern const uint16_t kOrnavelPictureIds[18];

INT_PTR CALLBACK OrnavelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SymmetryPickerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SelectAreaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The message boxes: Yes/No with a question mark (the answer), a warning, both task-modal and
// owned by the active window.
int OrnavelAsk(const char* text);
int OrnavelWarn(const char* text);

// The block's tile geometry from the outline (sizes and fractions refer to the source area the
// preview shows, as the run reads them) and the offsets dragged in the result preview as
// fractions of it. The result preview lays the tile in the run's own row order, so the offsets
// need no correction (`correctOffsets` is kept for the callers that name the OK case).
void OrnavelOutlineToGeometry(OrnavelParams* block, const CallRecord* call, int correctOffsets);

// The preview state the tests read: the handle being dragged, the result's drag flag.
struct OrnavelPreviewState {
    int handle;
    int resultDragging;
};
const OrnavelPreviewState* OrnavelPreviewStateNow();

#endif
