/*
 * clrui.h - the colour user interface's start and stop.
 *
 * ColorUiOpen gives a client a colour context with everything the colour
 * windows need (a display object, the swatch drawing context and images,
 * the mixing-area images); ColorUiClose takes it back.  The first open
 * registers the colour window classes, starts the controls library, the
 * number box class and the graphics engine; the last close undoes that.
 */
#ifndef COLOUR_CLRUI_H
#define COLOUR_CLRUI_H

#include <windows.h>

#include "clrcontext.h"

struct GfxDisplay;

#ifdef __cplusplus
extern "C" {
#endif

/* A context on `iniPath` whose palette notices go to `owner` and whose
   colour drop-downs list `paletteType`; `display` is adopted (freed with
   the context) or, when null, made.  Null when the context or the classes
   cannot be made; a mixing-area image that cannot be made stays null. */
ColourContext* ColorUiOpen(const char* iniPath, HWND owner, int paletteType, struct GfxDisplay* display);
/* Frees the context's images, drawing context, display object and the
   context; the last close stops the colour UI.  Null is ignored. */
void ColorUiClose(ColourContext* context);

/* ColorUiOpen in two steps, for a client that needs its colour context (the
   colour library and colour management) before it shows any window, and
   starts its windows only when it is about to show one: under Wine the
   first question to the screen starts the window system's desktop process.

   ColorUiMakeContext makes the context as ColorUiOpen's first step does,
   without asking the screen: until its windows start, the context takes
   the screen for one without a palette.  Destroyed with
   ColourContextDestroy once its windows are stopped.  Null on failure. */
ColourContext* ColorUiMakeContext(const char* iniPath, HWND owner, int paletteType);
/* Gives such a context what ColorUiOpen's later steps give it: one more
   user of the colour UI (the first registers the classes and starts the
   controls library, the number box class and the graphics engine), what
   the screen is, and its display object (`display` adopted, or made when
   null), drawing context and images.  0, with the context as it was and
   the use count unchanged, when the classes cannot be made. */
int ColorUiStartContext(ColourContext* context, struct GfxDisplay* display);
/* Takes back what ColorUiStartContext gave the context; the last user
   stops the colour UI.  The context itself stays.  Null is ignored. */
void ColorUiStopContext(ColourContext* context);
/* The context's custom palette path buffer (not a copy); null without one. */
char* ColorUiGetPalettePath(ColourContext* context);

/* Users of the colour UI (0 while stopped). */
int ColorUiUseCount(void);
/* The palette window's drag cursor, kept from the first open to the last
   close (null while stopped). */
HCURSOR ColorUiDragCursor(void);

/* Seam for the dialog base units (horizontal in the low word, vertical in
   the high word, as GetDialogBaseUnits answers); null restores the
   system's. */
typedef LONG (*ColorUiBaseUnitsFn)(void);
void ColorUiSetBaseUnitsSource(ColorUiBaseUnitsFn fn);

/* The colour window classes, registered by the first open for the module
   instance (the controls library's resource instance). */
typedef struct ColorUiClass {
    const char* name;
    int (*registerFn)(HINSTANCE instance);
    void (*unregisterFn)(HINSTANCE instance);
} ColorUiClass;
const ColorUiClass* ColorUiClasses(int* count);

#ifdef __cplusplus
}
#endif

#endif
