/*
 * ufill_menus.h - the Uniform Fill dialog's menus, names, search and mixers:
 * the Color Options menu (built afresh from the view each time it opens),
 * the Palette Options and context menus with the custom palette's commands,
 * the search of the Search edit, the blender's grid sizes and Add All, the
 * mixing area's brush and bitmap commands.
 *
 * The dialog (ufill.cpp) hands these a UfDialog: the parts of its state they
 * read and change, and the operations of the dialog they call back.
 */
#ifndef COLOUR_UFILL_MENUS_H
#define COLOUR_UFILL_MENUS_H

#include <windows.h>

#include <stdint.h>

#include "ufill.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { UFILL_CONTEXT_MENU = 14339, UFILL_CUSTOM_CAPACITY = 3006 };

/* Menu commands of the dialog. */
enum {
    UFCMD_SWAP = 111, UFCMD_USERINK = 113, UFCMD_WHATS_THIS = 114, UFCMD_GAMUT = 115,
    UFCMD_LOAD_BITMAP = 120, UFCMD_SAVE_BITMAP = 121, UFCMD_CLEAR_BITMAP = 122,
    UFCMD_WHEEL_CMYK = 123, UFCMD_WHEEL_RGB = 124, UFCMD_WHEEL_HSB = 125, UFCMD_POSTSCRIPT = 126,
    UFCMD_SHOW_NAMES = 127, UFCMD_BRUSH_SMALL = 128, UFCMD_BRUSH_MEDIUM = 129, UFCMD_BRUSH_LARGE = 130,
    UFCMD_ADD_GRID = 131, UFCMD_ADD_COLOR = 132, UFCMD_GRID_FIRST = 135, UFCMD_GRID_LAST = 145,
    UFCMD_RENAME = 146, UFCMD_DELETE = 147, UFCMD_NEW_PALETTE = 148, UFCMD_OPEN_PALETTE = 149,
    UFCMD_SAVE_AS = 150, UFCMD_SAVE_PALETTE = 151, UFCMD_BRUSH_HARD = 153, UFCMD_BRUSH_HALF = 154,
    UFCMD_BRUSH_SOFT = 155, UFCMD_MEASURE_NONE = 156, UFCMD_MEASURE_LAST = 160, UFCMD_WHEEL_CMY = 161,
    UFCMD_WHEEL_HSB_WHEEL = 162, UFCMD_WHEEL_YIQ = 163, UFCMD_WHEEL_LAB = 164, UFCMD_WHEEL_HSB_BRIGHTNESS = 165,
    UFCMD_WHEEL_HSB_SATURATION = 167
};

/* ---- the Color Options menu as a list ---- */
enum { UF_MENU_ITEM = 0, UF_MENU_SEPARATOR = 1, UF_MENU_POPUP = 2, UF_MENU_END_POPUP = 3 };
typedef struct UfMenuItem {
    int32_t kind;     /* UF_MENU_* */
    uint32_t id;      /* command of an item */
    uint32_t text;    /* string id of an item or popup; 0: the label */
    char label[12];   /* the grid sizes' "%dx%d" */
} UfMenuItem;
enum { UF_MENU_MAX_ITEMS = 64 };

/* The Color Options menu for a view code, the colour control's view, the
   wheel kind in use and whether it opens as a context menu: the items in
   order (popups bracketed by UF_MENU_POPUP and UF_MENU_END_POPUP).  Returns
   the count. */
int UfOptionsMenuItems(int viewCode, int controlView, int wheel, int withHelp, UfMenuItem* items, int capacity);
/* The wheel kind a command sets (-1 for another command), and the command
   that stands for a wheel kind (0 for none). */
int UfWheelOfCommand(int id);
int UfCommandOfWheel(int wheel);
/* Check marks of the brush items: the command for a brush size (10, 25,
   40) and for a brush type's first level (100, 50, 0); 0 for another. */
int UfBrushSizeCommand(int size);
int UfBrushTypeCommand(int level);
/* Size (10, 25, 40) or first level (100, 50, 0) of a brush command; -1 for
   another command. */
int UfBrushOfCommand(int id);

/* ---- the search of the Search edit ---- */
/* Test of one entry's name against the typed text: 0 no match, 1 a match
   that answers the search, 2 a digit-led text found only right after a
   digit (inside a longer number). */
int UfSearchTest(const char* name, const char* text);
/* The entry the text finds among `count` names (nameAt fills a name of
   `size` bytes; 0 skips the entry), or `start` (see UfSearchTest). */
typedef int (*UfNameAtFn)(void* user, int index, char* name, int size);
int UfSearchNames(const char* text, int count, int start, UfNameAtFn nameAt, void* user);

/* ---- the blender ---- */
/* Colours over the custom palette's capacity that adding a grid of
   rows x columns to a palette of `count` colours would make (0 or less: they
   fit). */
int UfGridExcess(int rows, int columns, int count);

/* ---- the dialog as these functions see it ---- */
typedef struct UfDialogOps {
    void (*showView)(void* state);
    void (*layoutView)(void* state, int applyColour);
    void (*layoutBlend)(void* state, int sizeIndex);
    void (*drawSwatch)(void* state, int id);
    void (*help)(void* state, HWND window, POINT point);
    void (*setName)(void* state, const char* text);
    int (*readName)(void* state, char* buffer);   /* 33 bytes */
    void (*showPaletteName)(void* state);
    void (*applyBoxes)(void* state, int id);
    void (*measureFrom)(void* state, int device);   /* the Connection dialog for device -1..3 */
} UfDialogOps;

typedef struct UfDialog {
    HWND dialog, control, strip;
    ColourContext* context;
    ColorSpec* colour;          /* the new colour */
    ColorSpec* reference;
    char* name;                 /* 33 bytes */
    int32_t* customIndex;
    int32_t* gamutAlarm;
    int32_t* searchRunning;
    int32_t* wheel;             /* the wheel kind in use */
    int32_t* showNames;         /* "Show Color Names", for the module */
    HMENU* optionsMenu;         /* rebuilt on every opening; the dialog destroys the last */
    HMENU paletteMenu;          /* menu 14338 */
    HWND* helpWindow;           /* the window and point of the last context menu */
    int32_t* helpPoint;
    const char* helpFile;
    int32_t viewCode;
    int32_t controlView;
    int32_t device;
    int32_t hasPostScript;
    void* postScript;           /* the dialog's copy of the caller's halftone record */
    uint32_t flags;
    void* state;
    const UfDialogOps* ops;
} UfDialog;

/* The dialog behind a Uniform Fill window; 0 for another window. */
int CDGDialogOf(HWND dialog, UfDialog* out);

/* Builds (destroying the old one), enables and checks the Color Options
   menu of the dialog; the menu stays the dialog's. */
HMENU CDGBuildOptionsMenu(UfDialog* d, int withHelp);
void CDGCheckOptionsMenu(UfDialog* d, HMENU menu);
void CDGEnableMenu(UfDialog* d, HMENU menu, int optionsMenu);
/* The commands of the menus, the Color Options and Palette Options
   buttons, the search edit and the mixers' commands: 1 when handled. */
int CDGMenuCommand(UfDialog* d, int id, int code, LPARAM lParam);
int CDGOptionsCommand(UfDialog* d, int id, LPARAM lParam);
int CDGPaletteCommand(UfDialog* d, int id, LPARAM lParam);
int CDGBlendCommand(UfDialog* d, int id, LPARAM lParam);
int CDGBitmapCommand(UfDialog* d, int id);
/* WM_CONTEXTMENU: 1 when handled. */
int CDGContextMenu(UfDialog* d, HWND window, LPARAM packedPoint);
/* The entry the Search edit's text finds (or start). */
int CDGSearchName(UfDialog* d, int item, int start);

/* Seam for the popup menus (tests): null restores PopupMenuTrack. */
typedef int (*UfTrackMenuFn)(HMENU menu, int x, int y, HWND owner);
void CDGSetMenuTracker(UfTrackMenuFn fn);

#ifdef __cplusplus
}
#endif

#endif
