/*
 * clrctrl.h - the colour control: the window class VLR60_ColorCtrl.
 *
 * One child window that holds a colour in one of twenty views (colour cubes,
 * colour fields with a value bar, colour wheels, a palette strip, a blend
 * grid, plain swatch slots), converts incoming colours into the view's model,
 * tells its parent of every colour set (message COLORCTRL_NOTIFY posted with
 * the control id and the mouse-key flags) and hands painting and mouse input
 * to the view.
 *
 * What a view draws and how it is picked lives in a per-view table of
 * operations (ColorCtrlSetViewOps); the palette strip and the blend grid add
 * their own (ColorCtrlSetStripOps, ColorCtrlSetGridOps).  A view without
 * operations draws nothing and ignores the mouse.
 *
 * The window keeps its state record in a pointer-sized slot at byte 4 of its
 * extra bytes (the first long is left alone); ColorCtrlStateOf reads it.
 */
#ifndef COLOUR_CLRCTRL_H
#define COLOUR_CLRCTRL_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include "clrcontext.h"
#include "clrmain.h"

struct GfxDisplay;
struct GfxContext;
struct GfxImage;

#ifdef __cplusplus
extern "C" {
#endif

#define COLORCTRL_CLASS_NAME "VLR60_ColorCtrl"
/* The fixed palette keeps a colour control's state too (clrpalbar.h). */
#define FIXPALETTE_CLASS_NAME "VLR60_FixPalette"

enum {
    COLORCTRL_VIEW_SLOTS = 0,
    COLORCTRL_VIEW_RGB = 1,
    COLORCTRL_VIEW_CMY = 2,
    COLORCTRL_VIEW_HSB = 3,
    COLORCTRL_VIEW_STRIP = 4,
    COLORCTRL_VIEW_CMYK = 5,
    COLORCTRL_VIEW_GREY = 6,
    COLORCTRL_VIEW_LAB = 7,
    COLORCTRL_VIEW_TINT = 8,
    COLORCTRL_VIEW_YIQ = 9,
    COLORCTRL_VIEW_HLS = 10,
    COLORCTRL_VIEW_PLAIN_SLOTS = 11,
    COLORCTRL_VIEW_MIXER_SLOTS = 12,
    COLORCTRL_VIEW_BLEND_GRID = 13,
    COLORCTRL_VIEW_REGISTRATION = 14,
    COLORCTRL_VIEW_TABLE_BAR = 15,
    COLORCTRL_VIEW_XYZ = 16,
    COLORCTRL_VIEW_HSB_FIELD = 17,
    COLORCTRL_VIEW_HSB_BRIGHTNESS = 18,
    COLORCTRL_VIEW_HSB_SATURATION = 19,
    COLORCTRL_VIEW_HSB_WHEEL = 20,
    COLORCTRL_VIEW_COUNT = 21
};

/* Messages the control answers, and the notifications it sends its parent. */
enum {
    COLORCTRL_NOTIFY = 2024,          /* posted to the parent: wParam id, lParam key flags */
    COLORCTRL_DROP = 2025,            /* wParam x, lParam y (screen) */
    COLORCTRL_GET_COLOR = 2026,       /* lParam ColorSpec* out */
    COLORCTRL_APPEND_PARENT = 2027,
    COLORCTRL_DELETE_SELECTED = 2028,
    COLORCTRL_GET_SELECTED = 2029,    /* lParam PaletteEntry* out; to the parent: fill it */
    COLORCTRL_REPLACE_SELECTED = 2030,
    COLORCTRL_NAMES_CLICKED = 2031,
    COLORCTRL_SELECT_ENTRY = 2032,
    COLORCTRL_GET_SELECTION = 2033,
    COLORCTRL_GET_STRIP = 2034,       /* lParam StripDesc* out */
    COLORCTRL_LAB_MARKER = 2035,      /* to the parent */
    COLORCTRL_REPAINT_STRIP = 2037,
    COLORCTRL_SCROLL_TO = 2038,
    COLORCTRL_LINE_UP = 2039,
    COLORCTRL_LINE_DOWN = 2040,
    COLORCTRL_PAGE_UP = 2041,
    COLORCTRL_PAGE_DOWN = 2042,
    COLORCTRL_STRIP_HOVER = 2043,     /* to the parent */
    COLORCTRL_ENTRY_AT_POINTER = 2044,
    COLORCTRL_FIND_IN_STRIP = 2045,
    COLORCTRL_FIRST_VISIBLE = 2049,
    COLORCTRL_SET_CORNER = 2050,
    COLORCTRL_GET_CORNER = 2051,
    COLORCTRL_SET_GRID_SIZE = 2052,
    COLORCTRL_GET_GRID_SIZE = 2053,
    COLORCTRL_GRID_ROWS = 2054,
    COLORCTRL_GRID_COLUMNS = 2055,
    COLORCTRL_SELECT_CELL = 2056,
    COLORCTRL_FIND_CELL = 2057,
    COLORCTRL_REBUILD_GRID = 2058,
    COLORCTRL_TOGGLE_AUTO_BLEND = 2059,
    COLORCTRL_GET_AUTO_BLEND = 2060,
    COLORCTRL_SET_BLEND_KIND = 2061,
    COLORCTRL_GET_BLEND_KIND = 2062,
    COLORCTRL_ADD_GRID = 2063,
    COLORCTRL_SET_GAMUT_FLAGS = 2064,
    COLORCTRL_CUSTOM_CLICKED = 2065,  /* to the parent: lParam ColorSpec* */
    COLORCTRL_ADD_USER_INK = 2066
};

/* Sent to a colour context's owner when the colour dialog closes. */
enum { COLORUI_OWNER_MESSAGE = 18437, COLORUI_DIALOG_CLOSED = 1026 };

enum {
    COLORCTRL_DRAG_CURSOR = 14337,    /* cursor resource shown while a marker is dragged */
    COLORCTRL_PALETTE_DRAG_CURSOR = 14336,
    COLORCTRL_STRIP_TIMER = 920,
    COLORCTRL_GAMUT_ALARM = 8,
    COLORCTRL_GRID_SIZES = 11,
    COLORCTRL_DEFAULT_GRID_SIZE = 6
};

/* The description of a palette strip (view 4).  On 32-bit builds the two
   view colours (read by view 8) follow the first 40 bytes. */
typedef struct StripDesc {
    ColourContext* palette;   /* the store shown for palette type 5 */
    int32_t type;             /* palette type, a ColorSource code */
    int32_t columns;          /* 0: the default */
    int32_t rows;             /* 0: the default */
    int32_t names;            /* 1: one column of named cells */
    int32_t noSelectionFrame;
    ColorSpec* fixedColors;   /* type 6 only */
    int32_t fixedCount;
    int32_t selection;        /* -1: keep the current one */
    int32_t firstEntry;       /* -1: scroll so that the selection shows */
    ColorSpec viewColors[2];  /* view 8: the ends of the tint bar */
    int32_t noScrollBar;
    int32_t horizontal;
    int32_t namesBox;
    int32_t track;
    int32_t trackBelow;
} StripDesc;

typedef struct ColorCtrlSlot {
    int32_t rect[4];   /* left, top, right, bottom in client coordinates */
    ColorSpec color;
} ColorCtrlSlot;

typedef struct ColorCtrlState {
    HINSTANCE instance;
    HWND window;
    HCURSOR dragCursor;
    int32_t homeRect[4];
    int32_t renderedView;
    int32_t displayImageType;     /* -1 none, 1 RGB, 3 CMYK, 11 L*a*b* */
    struct GfxDisplay* display;   /* not owned */
    struct GfxContext* viewGc;
    struct GfxImage* viewImage;
    ColorSpec background;
    ColorSpec barFrom, barTo;
    ColorSpec barTable[256];
    StripDesc strip;
    struct GfxImage* labRow;
    struct GfxImage* xyzRow;
    struct GfxImage* yiqRow;
    int32_t bound;
    int32_t painted;
    int32_t convertOnSet;
    int32_t reapplying;
    int32_t view;
    int32_t dragMode;
    ColorSpec color;
    ColorSpec prevColor;
    int32_t cubePoints[7][2];
    int32_t fieldCentre[2];
    int32_t fieldRadius;
    int32_t valueBar[4];
    int32_t greyBar[4];
    int32_t track[4];
    ColorCtrlSlot slots[3];
    int32_t imageWidth, imageHeight;
    int32_t blendKind;
    HWND namesBox;
    int32_t layoutWidth, layoutHeight;
    int32_t insertPos, shownInsertPos;
    int32_t gamutFlags;
    ColourContext store;          /* the control's own palette store */
    ColourContext* palette;       /* the store the strip shows */
    int32_t paletteType;
    int32_t stripRows, stripColumns, stripSelection, stripCount;
    int32_t firstLine, lastFirstLine, cellWidth, cellHeight, stripSpare;
    int32_t gridSizeIndex, gridRows, gridColumns, gridCells;
    int32_t gridCellWidth, gridCellHeight, gridSelected, autoBlend;
    ColorSpec corners[4];
    HeapBlock* gridColors;        /* gridCells ColorSpec records, row by row */
    int32_t pressedIndex;
    struct GfxImage* cellImages[3];   /* L*a*b*, CMYK, RGB */
    struct GfxContext* cellGc;
    ColourContext* context;       /* not owned */
    /* Kept by this module. */
    HeapBlock* ownBlock;
    int32_t layoutRect[4];        /* the layout bounds last set */
    POINT pressPoint;             /* screen point of the last left press */
} ColorCtrlState;

#ifdef __cplusplus
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(StripDesc, viewColors) == 40, "view 8's colours follow the first 40 bytes");
#endif
#endif

/* ---- class ---- */
/* Registers the class for `instance` and, when it differs, for the
   registration instance of the controls library.  1 when both succeeded.
   Installs the palette strip's and the blend grid's operations. */
int ColorCtrlRegister(HINSTANCE instance);
int ColorCtrlUnregister(HINSTANCE instance);
/* The state of a colour control window; null for any other window or a
   control whose state could not be made. */
ColorCtrlState* ColorCtrlStateOf(HWND control);

/* ---- functions (0 for a window without state) ---- */
int ColorCtrlBind(ColourContext* context, HWND window, int byHandle, int id, HINSTANCE instance,
                  struct GfxDisplay* display);
int ColorCtrlSetView(HWND dialog, int id, int view, const void* description, int kind);
int ColorCtrlSetColor(HWND dialog, int id, const ColorSpec* color, int draw, int quiet);
int ColorCtrlSetBounds(HWND control, const RECT* bounds);
int ColorCtrlMeasureStrip(HWND control, StripDesc* description, RECT* out);
int ColorCtrlFitSlot1(HWND dialog, int id);
int ColorCtrlFitSlot2(HWND dialog, int id);
int ColorCtrlFitSlot3(HWND dialog, int id);
int ColorCtrlSetSlot1(HWND dialog, int id, const ColorSpec* color);
int ColorCtrlSetSlot2(HWND dialog, int id, const ColorSpec* color);
int ColorCtrlSetSlot3(HWND dialog, int id, const ColorSpec* color);
/* Sets the current colour: converted into the view's model (unless the view
   is the strip), drawn incrementally when `draw` is set and the control has
   been painted, and announced to the parent with `keyFlags` when `notify` is
   1 and `quiet` 0.  1, or 0 without a state. */
int ColorCtrlApplyColor(ColorCtrlState* state, const ColorSpec* color, int draw, WPARAM keyFlags, int notify,
                        int quiet);

/* ---- windows of other classes that keep a colour control's state ---- */
/* Makes the state of `window` as the control's creation does; 0 without
   memory.  The window has the control's extra bytes at least. */
int ColorCtrlStateCreate(HWND window);
void ColorCtrlStateDestroy(HWND window);
/* The control's window procedure, for the messages such a window hands on
   (painting, the strip's messages and scrolling). */
LRESULT ColorCtrlDefProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Applies a strip description in view 4 inside the home rectangle moved to
   (0, 0); *size receives the window size the strip needs.  0 without state. */
int ColorCtrlApplyStrip(ColorCtrlState* state, const StripDesc* description, SIZE* size);
/* Recounts the strip's palette and sets its scroll bar's range and position. */
void ColorCtrlStripScrollBars(ColorCtrlState* state);

/* ---- shared services ---- */
/* The conversion of every colour control and colour dialog: in the context
   with the colour-management match mode overridden for the call (2 while the
   context's colour-control state word is 0, else 1).  1 when converted. */
int ColorConvertForContext(ColourContext* context, ColorSpec* out, int targetModel, const ColorSpec* in);
/* The mixing area's size in dialog units. */
void PaintAreaSizeDlu(int* width, int* height);
/* Tells the context's owner window that the colour dialog closed. */
void ColorUiNotifyColorDialog(ColourContext* context);
/* Rows (= columns) of blend-grid size index 0-10; 0 for another index. */
int ColorCtrlGridSide(int sizeIndex);
/* The model a view's colour takes in views 12 and 13 for a blend kind. */
int ColorCtrlBlendModel(int blendKind);

/* ---- what the views add ---- */
/* Operations of one view; each may be null (the view then draws or does
   nothing there). */
typedef struct ColorCtrlViewOps {
    /* Geometry (cube points, field, bars, track) from the layout bounds. */
    void (*layout)(ColorCtrlState* state);
    /* Renders viewImage when it is missing or out of date. */
    void (*render)(ColorCtrlState* state);
    /* Everything drawn over the image (or, for views without an image, the
       whole picture) on a window device context. */
    void (*drawOverlays)(ColorCtrlState* state, HDC dc);
    /* The pieces of the incremental redraw after a colour change (the control
       decides which to call by view and by the components that changed).  The
       markers are drawn with XOR: drawing one for the colour on screen erases it. */
    void (*axisMarkers)(ColorCtrlState* state, HDC dc, const ColorSpec* color);
    void (*valueBar)(ColorCtrlState* state, HDC dc);
    void (*barMarker)(ColorCtrlState* state, HDC dc, const ColorSpec* color);
    void (*fieldMarker)(ColorCtrlState* state, HDC dc, const ColorSpec* color);
    /* The strip's overview-track marker: erased at shownInsertPos, drawn at insertPos. */
    void (*trackMarker)(ColorCtrlState* state, HDC dc);
    /* Mouse input in client coordinates; press sets dragMode to capture. */
    void (*press)(ColorCtrlState* state, int x, int y, WPARAM keys);
    void (*drag)(ColorCtrlState* state, int x, int y, WPARAM keys);
    void (*hover)(ColorCtrlState* state, int x, int y);
    void (*release)(ColorCtrlState* state, int x, int y, WPARAM keys);
} ColorCtrlViewOps;
/* Installs (copies) the operations of `view`; null removes them. */
void ColorCtrlSetViewOps(int view, const ColorCtrlViewOps* ops);

/* The palette strip's own work (view 4). */
typedef struct ColorCtrlStripOps {
    /* Applies a description and returns the window size it needs. */
    void (*setup)(ColorCtrlState* state, const StripDesc* description, SIZE* size);
    /* Completes a description and the window size it needs, without applying it. */
    void (*measure)(ColorCtrlState* state, StripDesc* description, SIZE* size);
    /* The strip's messages (2025, 2027-2032, 2037, 2038, 2044, 2066, WM_TIMER,
       WM_HSCROLL, WM_VSCROLL), in view 4 only. */
    LRESULT (*message)(ColorCtrlState* state, UINT message, WPARAM wParam, LPARAM lParam);
    /* Sets the scroll bar's range and position (and places what lies beside
       the strip) once the window has its final style. */
    void (*scrollBars)(ColorCtrlState* state);
} ColorCtrlStripOps;
void ColorCtrlSetStripOps(const ColorCtrlStripOps* ops);

/* The blend grid's own work (view 13 and the grid messages). */
typedef struct ColorCtrlGridOps {
    void (*rebuild)(ColorCtrlState* state);
    void (*select)(ColorCtrlState* state, int cell);
    int (*find)(ColorCtrlState* state, const ColorSpec* color);
    void (*addAll)(ColorCtrlState* state);
} ColorCtrlGridOps;
void ColorCtrlSetGridOps(const ColorCtrlGridOps* ops);

/* The palette-drag cursor shared by every control (loaded on first use). */
HCURSOR ColorCtrlPaletteDragCursor(void);

#ifdef __cplusplus
}
#endif

#endif
