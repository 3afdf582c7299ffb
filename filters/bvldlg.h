// The dialogs of Glass and Vardane: one program over two tables of control ids, with the style
// list of the style file, the Original and Result preview boxes and the timed live preview.
#ifndef FILTERS_BVLDLG_H
#define FILTERS_BVLDLG_H

#include <windows.h>
#include <stdint.h>

#include "filters/fltdlg.h"
#include "filters/paramblk.h"

struct GfxImage;

// Control ids of one of the two dialogs (0: the dialog has no such control).
struct BevelDialogIds {
    int32_t filterType;
    int32_t dialogId;
    uint32_t sectionId;     // style file section (string id)
    uint32_t builtinFirst;  // first built-in style string
    int builtinCount;
    int reset, preview, autoPreview, original, result, styleList, saveStyle, deleteStyle;
    int width, smoothness, height, refraction, opacity, dropOff, colour, brightness, sharpness;
    int directionDial, directionBox, angleDial, angleBox;
    int hostPopup;
};
extern const BevelDialogIds kGlassDialog;
extern const BevelDialogIds kVardaneDialog;
const BevelDialogIds* BevelDialogIdsOf(int32_t filterType);

// Strings of the lists.
enum : uint32_t {
    kIdsColourPaint = 1400,  // "Paint", "Paper", "Leaded"
    kIdsColourLeaded = 1402,
    kIdsDropGaussian = 1405,  // "Gaussian", "Flat", "Mesa"
    kIdsDropMesa = 1407,
    kIdsBadStyleName = 1418,
};

// Bitmaps of the owner-drawn buttons.
enum : uint32_t { kBmpAutoPreview = 23, kBmpSaveStyle = 40, kBmpDeleteStyle = 41 };

// What the dialog keeps in its context's own area.
struct BevelDialogState {
    GfxImage* plain;   // the host image scaled into the boxes
    GfxImage* marked;  // the same with the unselected area inverted
    GfxImage* mask;    // the host mask at that size
};
static_assert(sizeof(BevelDialogState) <= kDialogStateSize, "the dialog's state fits its area");
BevelDialogState* BevelDialogStateOf(FilterDialogContext* context);

INT_PTR CALLBACK BevelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Controls and block.
void BevelReadControls(HWND dialog, BevelParams* block);
void BevelSetControls(HWND dialog, const BevelParams* block);
void BevelFormatPreset(HWND dialog, BevelParams* block, char* text, size_t size);
void BevelParsePreset(HWND dialog, BevelParams* block, const char* text);
void BevelLoadSelectedPreset(HWND dialog, BevelParams* block);
int BevelDoPreview(HWND dialog, FilterDialogContext* context);

// Previews.
struct PreviewRect {
    int x, y, w, h;
};
// The largest rectangle of the image's proportions inside a box of (right + 1) x (bottom + 1)
// pixels, centred.
PreviewRect PreviewFitRect(int imageWidth, int imageHeight, int boxRight, int boxBottom);
// Makes the three preview images for a box of that size when they are not there; false when
// they cannot be made.
bool PreviewImagesMake(FilterDialogContext* context, const RECT& box);
void PreviewImagesFree(FilterDialogContext* context);
void PreviewDrawBox(const DRAWITEMSTRUCT* item, FilterDialogContext* context, HWND dialog, bool resultBox);
void PreviewFrame(HWND dialog, int boxId);
// The bevel settings at the preview's scale: width and height scaled from the host image's size
// to the preview's, the width at least 3 and the height at least 1.
void BevelPreviewScale(BevelParams* block, int imageWidth, int imageHeight, int previewWidth, int previewHeight);
// Runs the engine over the preview images as the host's run does: the rows top first, the planes
// in the host's order, the selection from the mask image; the result goes into `out`. The
// record, the run's record and the block are as they were afterwards. 0 or the run's result. A run
// that fails on an error (want of memory, a part of the work on the worker pool that failed) ends
// there, throws nothing (the dialog's window procedure calls it) and leaves its words in `why` (a C
// string of at most whySize bytes; "" for any other result).
int BevelPreviewRun(FilterRecord* record, CallRecord* call, BevelParams* block, GfxImage* plain, GfxImage* mask,
                    GfxImage* out, char* why = nullptr, size_t whySize = 0);
// The whole preview of a dialog: the run over its images, drawn into the result box.
int BevelPreview(HWND dialog, int resultBox, FilterDialogContext* context);

// ---- The style list and the Save and Delete dialogs ----------------------------------------
enum : int {
    kIdSaveDialog = 26468,
    kIdSaveName = 200,
    kIdDeleteDialog = 26469,
    kIdDeleteText = 201,
    kSaveNameChars = 47,
};

int ComboGetSelText(HWND list, char* text, int size);
int ComboSelectString(HWND list, const char* text);
void ComboFillStrings(HWND dialog, int listId, uint32_t firstId, uint32_t lastId, uint32_t selectedId);
INT_PTR ShowDialog(int templateId, DLGPROC procedure, HWND owner, LPARAM parameter);
int PresetListLoad(HWND dialog, int listId, BevelParams* block, const char* section);
int SavePreset(HWND dialog, BevelParams* block, int listId, uint32_t sectionId);
int DeletePreset(HWND dialog, int listId, uint32_t sectionId, uint32_t builtinFirst);

#endif
