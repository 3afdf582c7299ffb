/*
 * palwnd.h - the palette window (window class VLR60_PALCLASS), the palette
 * file commands of the colour dialogs, and the mixing area's bitmap files.
 *
 * The palette window shows the swatches of one palette of a colour context
 * in a scrolling grid, tells its parent of a swatch pressed (message
 * PALWND_NOTIFY) and lets the user drag custom-palette entries into a new
 * order.  Its state block's handle lies in a pointer-sized slot at window
 * long 0.
 *
 * Every open and save dialog goes through FileDialog, whose system call is
 * a seam (FileDialogSetRunner), so that the commands run without a user.
 */
#ifndef COLOUR_PALWND_H
#define COLOUR_PALWND_H

#include <windows.h>
#include <commdlg.h>

#include <stdint.h>

#include "bmpbytes.h"
#include "clrcontext.h"
#include "clrmain.h"

struct GfxImage;

#ifdef __cplusplus
extern "C" {
#endif

#define PALWND_CLASS_NAME "VLR60_PALCLASS"

enum {
    PALWND_SELECT_COLOR = 1025,   /* lParam const ColorSpec*: select the first equal entry */
    PALWND_CHANGED = 1026,        /* the palette changed: repaint, reset the scroll range */
    PALWND_NOTIFY = 0x4800,       /* to the parent: wParam the swatch index, lParam the window */
    PALETTE_MSG_NEW = 0x4804      /* to the context's owner: a new, empty custom palette */
};

/* The creation parameters (lpCreateParams) and the window's state. */
typedef struct PaletteWindowState {
    ColourContext* context;
    int32_t paletteType;
    int32_t visibleRows;
    int32_t columns;
    int32_t selection;        /* -1 for none */
    int32_t count;            /* read again from the store on every message */
    int32_t firstRow;
    int32_t scrollLimit;
    int32_t cellWidth, cellHeight;
    int32_t dragAllowed;
} PaletteWindowState;

int PaletteWindowRegister(HINSTANCE instance);
void PaletteWindowUnregister(HINSTANCE instance);
/* The window's state (null for another window or before creation). */
PaletteWindowState* PaletteWindowStateOf(HWND window);
/* Announces a change of the custom palette to the context's owner window. */
void PaletteNotifyChanged(const ColourContext* context);

/* ---- file dialogs ---- */
enum {
    FILE_DIALOG_OPEN_PALETTE = 1,
    FILE_DIALOG_SAVE_PALETTE = 2,
    FILE_DIALOG_LOAD_MIXING = 3,
    FILE_DIALOG_SAVE_MIXING = 4,
    FILE_DIALOG_NEW_PALETTE = 5
};

/* Title, filter (NUL-separated pairs ending in two NULs) and default
   extension of a dialog kind; 0 for another kind. */
int FileDialogSetup(int kind, const char** title, const char** filter, const char** extension);
/* The system's dialog: GetOpenFileNameA (open set) or GetSaveFileNameA.
   The runner answers like them, filling lpstrFile and nFilterIndex. */
typedef BOOL (*FileDialogRunFn)(OPENFILENAMEA* info, int open);
/* Null restores the system's dialogs. */
void FileDialogSetRunner(FileDialogRunFn fn);
/* Asks for a file: `current` is split into folder and name, an empty folder
   becoming `defaultFolder`; without keepName the name starts empty.  1 with
   the path in `pathOut` (MAX_PATH bytes) and the filter index (from 1) in
   `filterOut` (may be null), 0 on cancel. */
int FileDialog(const char* current, HWND owner, const char* title, const char* filter, const char* extension,
               int open, int keepName, const char* defaultFolder, char* pathOut, int* filterOut);
/* FileDialog with the title, filter and extension of a kind. */
int FileDialogOfKind(int kind, const char* current, HWND owner, int open, int keepName, const char* defaultFolder,
                     char* pathOut, int* filterOut);

/* ---- palette file commands ---- */
/* Opens a palette file into the custom palette, or with `isNew` starts an
   empty one under a new name.  kind in: -1 or a PALETTE_KIND_*; out: the
   kind opened.  1 when a palette was opened or made. */
int PaletteOpenDialog(ColourContext* context, HWND owner, int* kind, int ask, int isNew);
/* Saves the custom palette, asking for a .cpl name unless it has one and
   saveAs is off; 1 when saved. */
int PaletteSaveDialog(ColourContext* context, HWND owner, int saveAs);
/* A .cpl name for the custom palette into `pathOut` (MAX_PATH bytes): its
   own path when it has the extension "cpl" and force is off, else asked
   for.  1, or 0 on cancel or a name of another kind (message code 6). */
int PaletteNameDialog(ColourContext* context, HWND owner, int force, char* pathOut);
/* "You have not saved the changes to <path>..." (opening or creating
   form): 1 for Yes. */
int PaletteDiscardQuestion(HWND owner, const char* path, int opening);

/* ---- mixing-area files ---- */
/* Reads the bitmap into the context's paint-area (roll-up) image, scaled to
   its size; with ask the user chooses the file.  1 on success; on failure
   the code's message with ask, else the image cleared to white; 0. */
int MixingAreaLoad(ColourContext* context, HWND owner, int ask);
int MixingAreaLoadRollup(ColourContext* context, HWND owner, int ask);
/* Writes the paint-area image as a 24-bit BMP to [Configuration] PaintArea
   (asked for with ask; a failure is then shown with FileMessage).  0. */
int MixingAreaSave(ColourContext* context, HWND owner, int ask);
/* The bitmap's part that has the target's proportions: the largest
   rectangle from (0, 0) of the proportions targetWidth : targetHeight inside
   width x height.  1, or 0 for a size below 1. */
int MixingAreaSourceRect(int width, int height, int targetWidth, int targetHeight, int* outWidth, int* outHeight);

/* A BMP_* code; on BMP_OK *image is a new RGB image the caller frees. */
int BmpRead(const char* path, struct GfxImage** image);
/* Writes an RGB image as a 24-bit BMP (to a temporary name renamed over
   the old file): BMP_OK, BMP_READ_ERROR when the file cannot be created or
   written, BMP_NO_MEMORY, BMP_INVALID for an image that is not RGB. */
int BmpWrite(HWND owner, struct GfxImage* image, const char* path);
/* Seam for the file writes of BmpWrite: answers like WriteFile.  Null
   restores WriteFile. */
typedef BOOL (WINAPI* BmpWriteFn)(HANDLE file, const void* bytes, DWORD count, DWORD* written);
void BmpSetFileWriter(BmpWriteFn fn);
/* The warning box of a BMP_* code or FILE_MESSAGE_BAD_PALETTE_NAME. */
enum { FILE_MESSAGE_BAD_PALETTE_NAME = 6 };
void FileMessage(HWND owner, const char* path, int code);

#ifdef __cplusplus
}
#endif

#endif
