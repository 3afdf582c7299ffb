/*
 * clrpalbar.h - palettes outside dialogs: the fixed palette (a bare swatch
 * strip in a window of its own), the on-screen palette (a one-row bar with
 * scroll buttons, a no-colour button and a button that opens a popup), and
 * the popup palette above the bar.
 *
 * The fixed palette keeps a colour control's state and hands painting, the
 * strip's messages and scrolling to the control; the on-screen palette keeps
 * its record in its only extra word.
 */
#ifndef COLOUR_CLRPALBAR_H
#define COLOUR_CLRPALBAR_H

#include <windows.h>

#include <stdint.h>

#include "clrctrl.h"
#include "controls/gdicache.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ONSCREENPALETTE_CLASS_NAME "VLR60_OnscreenPalette"

enum {
    FIXPALETTE_SETUP = 2047,            /* wParam view (4), lParam StripDesc* */
    FIXPALETTE_GET_BUTTON = 2048,       /* 1 left, 2 right */
    FIXPALETTE_PICKED = 2024,           /* WM_COMMAND code to the owner */
    FIXPALETTE_HOVER = 2043,            /* WM_COMMAND code to the owner */
    ONSCREEN_GET_ID = 20482,
    ONSCREEN_MOUSE_OVER = 20625,        /* to the parent, wParam the bar */
    ONSCREEN_PICKED = 100,              /* WM_COMMAND codes to the parent */
    ONSCREEN_HOVER = 101,
    ONSCREEN_TIMER = 5000,
    ONSCREEN_BUTTONS_BITMAP = 14404,
    ONSCREEN_MAX_POPUP_ROWS = 5
};

/* What a fixed palette's creation parameter starts with. */
typedef struct FixPaletteCreate {
    HWND owner;
} FixPaletteCreate;

typedef struct OnscreenPaletteState {
    HWND hoverSource;
    HWND strip;
    HWND popup;
    int32_t pressButton;        /* 1 left, 0 right */
    int32_t nonePressed, leftPressed, rightPressed, popupPressed;
    int32_t hoverShown;
    int32_t popupPending;
    int32_t repeatDelay;        /* 0, 250 or 100 ms */
    int32_t visibleColumns;
    ColourContext* context;     /* not owned */
    int32_t pickedNone;
    int32_t pickedLeft;
    int32_t spare;
    GdiCache* gdi;
} OnscreenPaletteState;

#ifdef __cplusplus
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(OnscreenPaletteState) == 68, "the bar's record is 68 bytes");
#endif
#endif

int FixPaletteRegister(HINSTANCE instance);
void FixPaletteUnregister(HINSTANCE instance);
int OnscreenPaletteRegister(HINSTANCE instance);
void OnscreenPaletteUnregister(HINSTANCE instance);

/* The bar's record (null for another window). */
OnscreenPaletteState* OnscreenPaletteStateOf(HWND bar);
/* The buttons' size, read when the class was registered. */
void OnscreenPaletteButtonSize(int* width, int* height);
/* The bar's parts in client coordinates: 0 scroll left, 1 no colour,
   2 swatches, 3 popup, 4 scroll right. */
void OnscreenPaletteLayout(HWND bar, RECT parts[5]);

int PopupPaletteOpen(HWND bar, OnscreenPaletteState* state, int buttonWidth);
void PopupPaletteTrack(HWND bar, OnscreenPaletteState* state);
void PopupPaletteClose(OnscreenPaletteState* state);

#ifdef __cplusplus
}
#endif

#endif
