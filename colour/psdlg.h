/*
 * psdlg.h - the PostScript Options and UserInks dialogs of the Uniform Fill
 * dialog's Color Options menu.
 *
 * PostScript Options (template 14336) edits the halftone screen a spot
 * colour is printed with: Default, Dot, Line or one of the PostScript
 * catalogue's screens (pscatalog.h), with a frequency and an angle.
 * UserInks (template 14343) makes a named user ink from red, green and blue,
 * shown in a swatch while it is typed.
 */
#ifndef COLOUR_PSDLG_H
#define COLOUR_PSDLG_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include "clrcontext.h"
#include "clrmain.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The halftone record a caller of the Uniform Fill dialog may hand in with
   its colour. */
typedef struct PsHalftone {
    int16_t screenType;   /* 0 Default, 1 Dot, 2 Line, 3 a screen of the catalogue */
    int16_t second;       /* not touched by the dialogs */
    int32_t third;        /* 0 with Default */
    int32_t angle;        /* millionths of a degree */
    uint16_t frequency;   /* lines per inch */
    uint16_t screenId;    /* type 3: the catalogue screen's atom; 0 with Default */
} PsHalftone;

enum {
    PSOPTIONS_DIALOG = 14336,
    USERINKS_DIALOG = 14343,
    PSOPTIONS_DEFAULT_ANGLE = 45000000,
    PSOPTIONS_DEFAULT_FREQUENCY = 60,
    PSOPTIONS_MAX_FREQUENCY = 1500,
    /* Colour dialogs tell their parent that they opened (lParam flags) and
       closed (lParam 0). */
    CLRDLG_PARENT_NOTICE = 20624,
    PSOPTIONS_OPEN_FLAGS = 8581,
    /* The client the colour dialogs keep their positions under. */
    CLRDLG_POSITION_CLIENT = 0
};

/* Item ids of the two templates. */
enum {
    PSOPTIONS_TYPE_LABEL = 10, PSOPTIONS_TYPE_LIST = 11, PSOPTIONS_FREQUENCY = 12, PSOPTIONS_INCH = 13,
    PSOPTIONS_FREQUENCY_LABEL = 14, PSOPTIONS_PER = 15, PSOPTIONS_ANGLE = 16, PSOPTIONS_DEGREES = 17,
    PSOPTIONS_ANGLE_LABEL = 18, PSOPTIONS_GROUP = 20, CLRDLG_HELP_BUTTON = 9,
    USERINKS_RED = 85, USERINKS_GREEN = 86, USERINKS_BLUE = 87, USERINKS_SWATCH = 88, USERINKS_NAME = 89
};

/* Runs PostScript Options on `record` (`reserved` is not read; `look3d` the
   3-D look setting).  OK writes the choice back into the record; Cancel
   leaves it as it was.  Returns 0. */
int CDGPostScriptOptions(HWND owner, PsHalftone* record, int reserved, int look3d);

/* Runs UserInks in `context` (may be null).  On OK writes the made colour
   (model 21, source 16: blue, green, red and tint 100) to `out` and the
   typed name, at most 31 characters, to `name` (32 bytes): nonzero; 0 on
   Cancel, with nothing written. */
int CDGUserInk(HWND owner, ColorSpec* out, char* name, ColourContext* context);

/* The Uniform Fill dialog's "Make UserInks Color..." command: runs UserInks
   over `dialog`; on OK adds the ink under its name to the user inks (through
   the strip of the dialog's colour control 76 when it shows one, message
   2066) and writes the new colour (a reference to the ink once added) to
   `colour` and the name to `name` (32 bytes; may be null).  Nonzero on OK;
   the caller then applies the colour (CDGApplyBoxes with id 113). */
int CDGMakeUserInkColor(HWND dialog, ColourContext* context, ColorSpec* colour, char* name);

/* Paints `colour` into the swatch item `id` of `dialog` (a colour control in
   view 0, which also receives it in its second slot) through the context's
   display object. */
void CDGPaintSwatchItem(HWND dialog, ColourContext* context, const ColorSpec* colour, int id);

#ifdef __cplusplus
}
#endif

#endif
