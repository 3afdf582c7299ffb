/*
 * paintarea.h - the mixing area: the window class VLR60_PaintArea.
 *
 * A small canvas on which colours are mixed with a soft round brush and
 * picked back with an eyedropper.  Its pixels are the colour context's
 * paint-area image (or roll-up paint-area image), loaded from the mixing
 * area's bitmap file at setup and freed with the window.
 *
 * The state record's address lies in a pointer-sized slot at byte 4 of the
 * window's extra bytes (the first long is not used).
 */
#ifndef COLOUR_PAINTAREA_H
#define COLOUR_PAINTAREA_H

#include <windows.h>

#include <stdint.h>

#include "clrcontext.h"
#include "clrmain.h"

struct GfxDisplay;
struct GfxContext;
struct GfxImage;

#ifdef __cplusplus
extern "C" {
#endif

#define PAINTAREA_CLASS_NAME "VLR60_PaintArea"

enum { PAINTAREA_MODE_NONE = 0, PAINTAREA_MODE_PICK = 1, PAINTAREA_MODE_PAINT = 2 };

/* Messages to the parent and to the window. */
enum {
    PAINTAREA_PICKED = 2074,        /* posted to the parent after a pick */
    PAINTAREA_DROPPED = 2075,       /* sent to the parent: wParam, lParam the screen point of the release */
    PAINTAREA_FILL = 2076,          /* lParam const ColorSpec* or null for the current colour */
    PAINTAREA_SCATTER = 2077,
    PAINTAREA_GET_COLOR = 2078,     /* lParam ColorSpec* */
    PAINTAREA_SET_COLOR = 2079,     /* lParam const ColorSpec* */
    PAINTAREA_GET_MODE = 2080,
    PAINTAREA_SET_MODE = 2081,      /* wParam the mode */
    PAINTAREA_DESTROYED = 2082,     /* sent to the parent */
    PAINTAREA_SET_BLEND = 2083,
    PAINTAREA_GET_BLEND = 2084,
    PAINTAREA_SET_SIZE = 2085,
    PAINTAREA_GET_SIZE = 2086,
    PAINTAREA_SET_BRUSH_TYPE = 2087,
    PAINTAREA_GET_BRUSH_TYPE = 2088
};

enum { PAINTAREA_CURSOR_PICKING = 14337, PAINTAREA_CURSOR_IDLE = 14338, PAINTAREA_CURSOR_PAINT = 14339 };

typedef struct PaintAreaState {
    HWND window;
    HCURSOR cursorIdle;
    HCURSOR cursorPaint;
    HCURSOR cursorPicking;
    struct GfxDisplay* display;     /* the context's (not owned) */
    struct GfxContext* gc;          /* owned, with its nib */
    struct GfxImage* image;         /* the canvas: the context's paint-area or roll-up image */
    ColourContext* context;
    int16_t brushSize;
    int16_t brushType;
    int16_t blend;
    int32_t ready;
    int32_t skipNextStrokePoint;
    int32_t mode;
    int32_t width, height;
    ColorSpec current;
    int32_t pressX, pressY;
    int32_t rollup;                 /* the canvas is the roll-up image */
    HeapBlock* ownBlock;
} PaintAreaState;

int PaintAreaRegister(HINSTANCE instance);
void PaintAreaUnregister(HINSTANCE instance);
/* The window's state record (null for another window). */
PaintAreaState* PaintAreaStateOf(HWND window);

int PaintAreaSetup(HWND dialog, int id, HINSTANCE instance, ColourContext* context, int rollup);
int PaintAreaSetMode(HWND dialog, int id, int mode);
int PaintAreaSetSize(HWND dialog, int id, int16_t size);
int PaintAreaSetBrushType(HWND dialog, int id, int16_t level);
int PaintAreaSetBlend(HWND dialog, int id, int16_t level);
int PaintAreaRedraw(HWND dialog, int id);
int PaintAreaCopyImage(HWND dialog, int id, const struct GfxImage* source);
int PaintAreaGetColor(HWND dialog, int id, ColorSpec* out);
int PaintAreaSetColor(HWND dialog, int id, const ColorSpec* colour);
/* ImageType 1 (RGB) or 3 (CMYK). */
int PaintAreaSetPixelType(HWND dialog, int id, int type);

#ifdef __cplusplus
}
#endif

#endif
