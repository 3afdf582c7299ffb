// Services of the controls, colour and graphics libraries that the module calls but that are not
// built yet. Each stand-in does the least the module's start-up and host channel need; whoever
// builds the real service deletes its stand-in here.
#ifndef FILTERS_PENDING_H
#define FILTERS_PENDING_H

#include <windows.h>
#include <stdint.h>

#include "gfx/core/gfxtypes.h"
#include "pluginapi/filter_api.h"

struct GfxDisplay;
struct ColourContext;
struct CmsSettings;

// Recent-colour list window class (registered for the module instance, and
// for the resource instance when it differs). 1 on success; 0 when a class of that name with
// another window procedure is already registered.
int MruControlRegister();
extern const char kMruControlClass[];

// Image view window class, use-counted.
int ImageViewRegister(HINSTANCE instance);
int ImageViewUnregister(HINSTANCE instance);
extern const char kImageViewClass[];

// Colour user interface. Until it is built, opening it starts the graphics engine only and gives
// no context: the module runs with a null colour context. ColorUiOpened tells whether the open
// succeeded (with the real library: a context was made).
ColourContext* ColorUiOpen(const char* iniPath, HWND owner, int paletteType, GfxDisplay* display);
void ColorUiClose(ColourContext* context);
int ColorUiOpened(const ColourContext* context);

// Colour context and colour-management settings.
CmsSettings* ColourContextCms(ColourContext* context);
GfxDisplay* ColourContextDisplay(ColourContext* context);
uint32_t ColourContextGetCorrection(ColourContext* context);
void ColourContextSetCorrection(ColourContext* context, uint32_t flags);
int CmsSettingsGetRenderMode(const CmsSettings* settings);
void CmsSettingsSetRenderMode(CmsSettings* settings, int mode);
void CmsSettingsCopy(CmsSettings* destination, const CmsSettings* source);

// Display object.
GfxPalette* DisplayGetPalette(GfxDisplay* display);
void DisplaySetPalette(GfxDisplay* display, GfxPalette* palette);
HPALETTE DisplayGetSystemPalette(GfxDisplay* display);
void DisplaySetSystemPalette(GfxDisplay* display, HPALETTE palette);
int DisplayGetDitherKind(GfxDisplay* display);
int DisplaySetDitherKind(GfxDisplay* display, int kind);
int DisplayGetCpuStretch(GfxDisplay* display);
GfxDisplay* DisplaySetCpuStretch(GfxDisplay* display, int flag);
int DisplayGetCpuShrink(GfxDisplay* display);
GfxDisplay* DisplaySetCpuShrink(GfxDisplay* display, int flag);
void DisplayGetBackground(GfxDisplay* display, ColorSpec* colour);
void DisplaySetBackground(GfxDisplay* display, const ColorSpec* colour);

// The filters' dialog procedures (null until each dialog is built: the dialog then answers
// as cancelled).
DLGPROC FilterDialogProcedure(int32_t filterType);

#endif
