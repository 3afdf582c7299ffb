/*
 * ufill.h - the Uniform Fill dialog: the colour library's full colour chooser
 * (dialog template 14337).
 *
 * The dialog edits one colour in a colour model with number boxes, in a
 * named palette, in the colour blender or in the mixing area, shows the
 * reference colour beside the new one, warns when the new colour cannot be
 * printed, and keeps the user's choices in the host's ini file ([ColorDialog]).
 * Everything it changes in the client's colour context (its palettes, its
 * view code) is kept on OK and put back on Cancel.
 *
 * Two layers: the view-code tables and the number arithmetic of the boxes
 * (plain functions, no window), and the dialog itself (ufill.cpp).
 */
#ifndef COLOUR_UFILL_H
#define COLOUR_UFILL_H

#include <windows.h>

#include <stdint.h>

#include "clrcontext.h"
#include "clrctrl.h"
#include "clrmain.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- resources and items ---- */
enum {
    UFILL_DIALOG = 14337,             /* the template and its help table (type 4096) */
    UFILL_PALETTE_MENU = 14338,
    UFILL_BITMAP_PAINT_PICK = 14400,  /* two 23 x 23 images: pick at x 0, paint at x 23 */
    UFILL_BITMAP_BUTTONS = 14404,     /* the on-screen palette's strip; the reference button at x 156 */
    UFILL_BITMAP_MODES = 14408,       /* four 16 x 16 images: models, palettes, blender, mixing area */
    UFILL_IDS_CAPTION = 14336,
    UFILL_IDS_SELECT_COLOR = 14419,
    UFILL_IDS_DISCARD_PAL = 14427,
    UFILL_IDS_DISCARD_OTHER = 14428,
    UFILL_IDS_MODEL_LABEL = 14650,    /* "Mo&del:" */
    UFILL_IDS_TYPE_LABEL = 14651,     /* "Typ&e:" */
    UFILL_IDS_MIXER_LABEL = 14652     /* "Mod&el:" */
};

enum {
    UFILL_ID_COMBO = 11, UFILL_ID_COMBO_LABEL = 13,
    UFILL_ID_BOX1 = 20, UFILL_ID_BOX2 = 22, UFILL_ID_BOX3 = 24, UFILL_ID_BOX4 = 26, UFILL_ID_TINT = 28,
    UFILL_ID_TINT_PERCENT = 30, UFILL_ID_SLIDER = 31, UFILL_ID_SLIDER_LABEL = 32, UFILL_ID_SLIDER_PERCENT = 33,
    UFILL_ID_NEW = 35, UFILL_ID_NAME = 36, UFILL_ID_REFERENCE = 37, UFILL_ID_GROUP = 41, UFILL_ID_STRIP = 42,
    UFILL_ID_CORNER1 = 45, UFILL_ID_MODELS = 53, UFILL_ID_PALETTES = 54, UFILL_ID_BLENDER = 55,
    UFILL_ID_MIXER = 60, UFILL_ID_AUTO_BLEND = 65, UFILL_ID_UPDATE_REFERENCE = 66, UFILL_ID_PRINTABLE = 67,
    UFILL_ID_REGISTRATION = 69, UFILL_ID_NAME_LABEL = 70, UFILL_ID_SEARCH_LABEL = 71, UFILL_ID_SEARCH = 72,
    UFILL_ID_PAINT_AREA = 73, UFILL_ID_PAINT = 74, UFILL_ID_PICK = 75, UFILL_ID_CONTROL = 76,
    UFILL_ID_CONTROL_FRAME = 77, UFILL_ID_COLOR_OPTIONS = 78, UFILL_ID_PALETTE_OPTIONS = 79,
    UFILL_ID_SWATCH_FRAME = 82, UFILL_ID_STYLE = 168, UFILL_ID_STYLE_NAME = 169, UFILL_ID_PANEL = 180
};

/* Messages of the dialog: to its parent after set-up and on destruction. */
enum { UFILL_PARENT_NOTICE = 20624, UFILL_DEFAULT_FLAGS = 0x42090 };

/* ---- view codes ---- */
enum {
    UFILL_VIEW_CMYK = 0, UFILL_VIEW_RGB = 1, UFILL_VIEW_HSB = 2, UFILL_VIEW_LAB = 3, UFILL_VIEW_GREY = 4,
    UFILL_VIEW_CMYK255 = 5, UFILL_VIEW_YIQ = 6, UFILL_VIEW_HLS = 7, UFILL_VIEW_CMY = 8,
    UFILL_VIEW_UNIFORM = 10, UFILL_VIEW_PANTONE = 11, UFILL_VIEW_PANTONE_PROCESS = 12, UFILL_VIEW_TRUMATCH = 13,
    UFILL_VIEW_SPECTRAMASTER = 14, UFILL_VIEW_TOYO = 15, UFILL_VIEW_DIC = 16, UFILL_VIEW_FOCOLTONE = 17,
    UFILL_VIEW_MIXING_AREA = 19, UFILL_VIEW_BLEND = 20, UFILL_VIEW_REGISTRATION = 21, UFILL_VIEW_XYZ = 22,
    UFILL_VIEW_HEXACHROME = 23, UFILL_VIEW_LAB_PALETTE = 24, UFILL_VIEW_NETSCAPE = 25, UFILL_VIEW_EXPLORER = 26,
    UFILL_VIEW_USERINKS = 27
};

/* Which list of the Model/Type combo a view code belongs to. */
enum { UFILL_LIST_NONE = 0, UFILL_LIST_MODELS = 1, UFILL_LIST_PALETTES = 2, UFILL_LIST_MIXERS = 3 };

/* What the dialog does for a view code (a code outside the table gives all zeros, control -1). */
typedef struct UfViewInfo {
    int32_t control;     /* colour control view; -1: the wheel kind in use */
    int32_t keepModel;   /* model the colour takes after a view change; 0 unchanged */
    int32_t boxModel;    /* model for the boxes; 0 none, -1 the blend kind */
    int32_t list;        /* UFILL_LIST_* */
    int32_t kind;        /* the model passed to ColorCtrlSetView */
    int32_t paletteType; /* ColorSource of a palette view, 0 otherwise */
    uint32_t comboText;  /* string id of its combo entry, 0 when it is not listed */
} UfViewInfo;
UfViewInfo UfViewInfoOf(int viewCode);
int UfIsModelCode(int viewCode);    /* 0-8 and 22 */
int UfIsPaletteCode(int viewCode);  /* 10-17 and 23-27 */

/* The combo lists: the model list, the palette list (each with or without
   colour management) and the blend kinds.  Returns the count. */
int UfModelList(int cms, const int** codes);
int UfPaletteList(int cms, const int** codes);
int UfBlendKinds(const int** kinds);
/* String id of a blend kind's entry. */
uint32_t UfBlendKindText(int kind);

/* The view code of a colour (model, source word), with or without colour
   management; `fallback` is the code for a colour of no view ([ColorDialog]
   ColorModel). */
int UfViewFromColor(const ColorSpec* colour, int cms, int fallback);
/* The same rule for a colour reported by the colour control (message 2065):
   the palette type is always the high byte of the source word. */
int UfViewFromReported(const ColorSpec* colour, int cms, int fallback);

/* The wheel kinds after a change of the view code. */
typedef struct UfWheels {
    int32_t wheel;     /* the wheel kind of the colour models */
    int32_t cmykWheel; /* the wheel kind of the CMYK models */
    int32_t stashed;   /* -1, or the wheel kind put aside while a CMYK model shows */
} UfWheels;
void UfBalanceWheels(UfWheels* wheels, int viewCode);
/* The colour control view shown for a view code. */
int UfControlView(int viewCode, const UfWheels* wheels);

/* ---- number boxes ---- */
typedef struct UfBox {
    uint32_t label;    /* string id of its label, 0 when the box is hidden */
    int32_t minimum, maximum;
    int32_t disabled;
} UfBox;
/* Boxes 20, 22, 24, 26 and the tint box 28 of a view code (blend kind for 19
   and 20); *precision (decimals) and *chars (text limit) may be null. */
void UfBoxesOf(int viewCode, int blendKind, UfBox boxes[5], int* precision, int* chars);
/* The four groups of the values panel (models, 0 hidden); 0 when the panel
   keeps what it showed (view codes 9, 17, 18, 22). */
int UfPanelOf(int viewCode, int blendKind, int32_t models[4]);
/* Rows of a panel model (0 for a model with none) and their label texts. */
int UfPanelRows(int model, const char* const** labels);
/* Values of the panel rows for a colour already converted into `model`;
   returns the row count. */
int UfPanelValues(int model, const ColorSpec* converted, int32_t values[6]);

/* Rounding of the boxes: half away from zero. */
double UfRound(double value);
/* Box values (20, 22, 24, 26, 28) of a colour already in the view's box
   model; 0 when the view code shows nothing in the boxes (then the values
   are left alone).  The tint box is not written here. */
int UfBoxValues(int viewCode, int blendKind, const ColorSpec* converted, double values[5]);
/* The colour the boxes describe (source 5, index 0), for the model views,
   the registration and XYZ views and the mixers; 0 for a palette view. */
int UfColourFromBoxes(int viewCode, int blendKind, const double values[5], ColorSpec* out);

/* Help context of the colour control (76) for a view code. */
uint32_t UfControlHelp(int viewCode);
/* A measured L*a*b* reading (L 0-100, a and b about -100..100) as a colour
   of model 12, clamped to the component ranges. */
ColorSpec UfMeasuredLab(double l, double a, double b);

/* ---- the dialog ---- */
/* The transaction around the dialog: on OK the colour (and the PostScript
   record) are written back and the palette changes kept; on Cancel the
   context's palettes and view code are put back.  Nonzero on OK. */
int CDGEditColor(ColourContext* context, HWND owner, const char* title, ColorSpec* colour, void* postScript,
                 uint32_t flags, int checkName, int styleMode, char* name);
/* Runs the modal dialog (no transaction). */
int CDGRunUniformFill(ColourContext* context, HWND owner, const char* title, ColorSpec* colour, void* postScript,
                      uint32_t flags, int checkName, int styleMode, char* name);
/* Uniform Fill dialogs open on a context now (0 when none). */
int CDGOpenCount(const ColourContext* context);

/* Bytes of the PostScript halftone record the dialog copies in and out. */
enum { UFILL_POSTSCRIPT_BYTES = 16 };

#ifdef __cplusplus
}
#endif

#endif
