// Pigmora's dialog: five tab pages that edit the parameter block in place (Brush, Color, Size,
// Angle, Trans), the image view with its live preview, the style list with Save, Save As and
// Delete, and the Center dialog of the radial variations. The rules the controls follow (seed
// field, style names, variation labels, the Center dialog's thumbnail) are plain functions here so
// that they can be checked without a window.
#ifndef FILTERS_PIGDLG_H
#define FILTERS_PIGDLG_H

#include <windows.h>
#include <stdint.h>

#include "filters/fltdlg.h"
#include "filters/pigparams.h"

// Templates.
enum : int32_t {
    kIdPigBrushPage = 26450,
    kIdPigColorPage = 26451,
    kIdPigSizePage = 26452,
    kIdPigAnglePage = 26453,
    kIdPigTransPage = 26454,
    kIdPigDialog = 26455,
    kIdPigSaveAs = 26456,
    kIdPigCenter = 26457,
};

// Controls of the main dialog.
enum : int {
    kIdPigTabs = 330,
    kIdPigReset = 196,
    kIdPigSave = 327,
    kIdPigSaveAsButton = 328,
    kIdPigDelete = 329,
    kIdPigSaveAsName = 408,
};

// Brush page.
enum : int {
    kIdPigLayerRandom = 345,
    kIdPigLayerOrdered = 346,
    kIdPigLayerPaint = 347,
    kIdPigRandomize = 351,
    kIdPigSeed = 355,
    kIdPigDensity = 341,
    kIdPigStrokes = 365,
    kIdPigHorizontal = 343,
    kIdPigVertical = 352,
    kIdPigLoadBrush = 356,
    kIdPigBrushLabel = 368,
};

// Color page.
enum : int {
    kIdPigBrushFromImage = 353,
    kIdPigBrushSolid = 354,
    kIdPigBrushColour = 373,
    kIdPigBackFromImage = 349,
    kIdPigBackSolid = 350,
    kIdPigBackColour = 372,
    kIdPigHue = 342,
    kIdPigSaturation = 348,
    kIdPigBrightness = 344,
};

// Center dialog.
enum : int {
    kIdPigCenterFrame = 326,
    kIdPigCenterX = 410,
    kIdPigCenterY = 411,
};

// Messages: pages reload their controls from the block; the frame asks for the mark.
constexpr UINT kMsgPigReload = 1124;
constexpr UINT kMsgPigMark = 1125;

// Bitmaps and strings.
enum : uint32_t {
    kBmpPigUserBrush = 64,
    kIdsPigDeleteCaption = 1177,
    kIdsPigDeleteAsk = 1178,
    kIdsPigLoadBrush = 1179,
    kIdsPigBrushFilter = 1180,
    kIdsPigBrushLabel = 1181,
    kIdsPigStrokes = 1182,
    kIdsPigPageFirst = 1183,  // "Brush", "Color", "Size", "Angle", "Trans"
    kIdsPigDefault = 1213,
    kIdsPigBadName = 1214,
};

// ---- Rules of the controls ---------------------------------------------------------------------

// A seed as the Brush page shows it: 1-999, anything else 1.
int32_t PigmoraSeedShown(int32_t seed);
// Randomize: a draw of the generator (0-32767) as a seed of 1-999.
int32_t PigmoraRandomSeed(int32_t draw);
// The seed field's text against the block's seed: changed 0 when it reads as the seed; otherwise
// the new seed (not a number or 0: 1; 1000 or more: 999) and rewrite 1 when the field must show it.
struct SeedEdit {
    int changed;
    int rewrite;
    int32_t seed;
};
SeedEdit PigmoraSeedEdit(const char* text, int32_t seed);

// A style name that can become a section of the style file: not empty, no blank at either end,
// none of "[", "]", "=", and not a section the file keeps for itself ("PresetList", "Brushes", in
// any letter case).
bool PigmoraStyleNameAcceptable(const char* name);

// Labels of a variation page for a type: the second label null when hidden.
enum PigVariationPage { kPigPageSize = 0, kPigPageAngle = 1, kPigPageTrans = 2 };
struct VariationText {
    const char* first;
    const char* second;
    const char* details;
    int setCenter;
};
VariationText PigmoraVariationText(int page, int32_t type);

// The Center dialog's thumbnail inside a frame's client area (width x height) for an image.
RECT CenterThumbRect(int frameWidth, int frameHeight, int imageWidth, int imageHeight);
// A point of the frame as fractions of the thumbnail (0-1 each), and back to the frame's point.
void CenterFromPoint(POINT point, const RECT& thumb, double* x, double* y);
POINT CenterToPoint(double x, double y, const RECT& thumb);

// ---- The dialogs ---------------------------------------------------------------------------------

INT_PTR CALLBACK PigmoraDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK BrushPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColorPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SizePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AnglePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TransPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CenterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PigmoraSaveAsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The open dialog and its context (null when none is open).
HWND PigmoraDialogWindow();
FilterDialogContext* PigmoraDialogContext();

void StyleButtonsUpdate(HWND dialog, const PigmoraParams* block);
// Save As: 1 when cancelled, else 0.
int PigmoraStyleSaveAs(HWND dialog, PigmoraParams* block);
// The delete question and, on OK, the deletion: the message box's answer.
int PigmoraStyleDeleteAsk(HWND dialog, PigmoraParams* block);
// The preview of the view's visible part: 0 when shown, else 1.
int PigmoraPreview(HWND dialog, int viewId, FilterDialogContext* context);

// The Brush page's pieces.
int BrushPick(HWND page, PigmoraParams* block);
void BrushButtonsInit(HWND page, PigmoraParams* block);

// What Pigmora keeps in the dialog context's own area.
struct PigmoraDialogState {
    HPALETTE greys;
    HBITMAP brushes[7];  // buttons 357-362, then the user brush (363)
    HBITMAP emptyUser;   // bitmap 64
    GfxImage* preview;   // the last preview, kept until the next one
};
static_assert(sizeof(PigmoraDialogState) <= kDialogStateSize, "the dialog's state fits its area");
PigmoraDialogState* PigmoraDialogStateOf(FilterDialogContext* context);

#endif
