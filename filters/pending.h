// Services of the controls, colour and graphics libraries that the module calls but that are not
// built yet. Each stand-in does the least the module's start-up and host channel need; whoever
// builds the real service deletes its stand-in here.
#ifndef FILTERS_PENDING_H
#define FILTERS_PENDING_H

#include <windows.h>
#include <stdint.h>

#include "colour/clrcms_settings.h"
#include "colour/clrcontext.h"
#include "gfx/core/gfxtypes.h"
#include "pluginapi/filter_api.h"

struct GfxDisplay;


// Colour user interface. Until it is built, opening it starts the graphics engine and makes the
// module's colour context with a display object of the screen; closing it undoes both.
// ColorUiOpened tells whether the open succeeded.
ColourContext* ColorUiOpen(const char* iniPath, HWND owner, int paletteType, GfxDisplay* display);
void ColorUiClose(ColourContext* context);
int ColorUiOpened(const ColourContext* context);

// The colour context's settings and display object (null without a context). The correction
// flags and the settings functions are the colour library's own (colour/clrcontext.h,
// colour/clrcms_settings.h).
CmsSettings* ColourContextCms(ColourContext* context);
GfxDisplay* ColourContextDisplay(ColourContext* context);

// The filters' dialog procedures (null until each dialog is built: the dialog then answers
// as cancelled).
DLGPROC FilterDialogProcedure(int32_t filterType);

// STAND-IN for the colour library's colour drop-down (VLR60_MruControl over the client's palette,
// with "Others..." for any colour), which the colour library's colour step replaces: the item
// keeps one ColorSpec and shows it as a swatch; a click asks for a colour with the system's colour
// dialog, and kMsgColourDropStandInPick (lParam a const ColorSpec*) stands for a choice. Either way
// the parent hears WM_COMMAND with code 1 and takes the colour with ColourDropStandInNotify.
constexpr UINT kMsgColourDropStandInPick = WM_USER + 0x3C0;
int ColourDropStandInCreate(HWND dialog, int id, const ColorSpec* initial);
int ColourDropStandInSetColor(HWND dialog, int id, const ColorSpec* colour);
// 1 when the notification (wParam of the WM_COMMAND) brought a colour, copied into out.
int ColourDropStandInNotify(HWND dialog, WPARAM wParam, ColorSpec* out);
// The kept colour (null when the item is no stand-in drop-down).
const ColorSpec* ColourDropStandInColor(HWND dialog, int id);
void ColourDropStandInDestroy(HWND dialog, int id);

#endif
