/*
 * clrstrip.h - swatch strips: view 4 of the colour control.
 *
 * A strip shows one palette as a grid of colour cells that scrolls by a
 * window scroll bar or by an overview track with arrow buttons.  The
 * geometry (layout, the largest first line, entry order, scrolling and the
 * hit tests) is worked out by plain functions over the control's state
 * record, so that it can be checked without a window; the window part
 * paints, scrolls, selects, edits the custom palette and takes drops.
 */
#ifndef COLOUR_CLRSTRIP_H
#define COLOUR_CLRSTRIP_H

#include "clrctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    STRIP_MAX_SIDE = 80,
    STRIP_TRACK_ROOM = 30,          /* the grid gives this much to a track */
    STRIP_MOVE_SLOP = 5,            /* a release nearer than this to the press is a click */
    STRIP_REPEAT_FIRST_MS = 400,
    STRIP_REPEAT_NEXT_MS = 50,
    STRIP_NAMES_TEXT = 14645        /* "Show Color Names" */
};

/* ---- geometry (no window needed) ---- */

/* The default rows and columns of a palette type; with names (rows, 1)
   where rows is the type's column count. */
void StripDefaultGrid(int type, int names, int* rows, int* columns);
/* A given side clamped to 1-80. */
int StripClampSide(int side);

/* What the layout needs of the system: the width of a vertical scroll bar
   (or height of a horizontal one), the height of 8 dialog units when a
   names box is shown (else 0), and the dialog font's height (0 when no
   device context is at hand). */
typedef struct StripMetrics {
    int32_t scrollBar;
    int32_t namesBoxHeight;
    int32_t fontHeight;
} StripMetrics;

/* Cell size (and, in names mode, rows), the track rectangle and the window
   size the strip needs, for an available width and height.  The strip's
   flags are read from state->strip, the sides from stripRows/stripColumns.
   keepCells leaves the cell size as it is (measuring). */
void StripLayout(ColorCtrlState* state, int width, int height, const StripMetrics* metrics, int keepCells,
                 SIZE* need);

/* Entries per visible line: rows when horizontal, else columns. */
int StripPerLine(const ColorCtrlState* state);
/* lastFirstLine from count; returns 1 when a scroll bar would be enabled. */
int StripComputeLastFirstLine(ColorCtrlState* state);
/* The entry shown at visible row r and column c. */
int StripEntryAt(const ColorCtrlState* state, int row, int column);
/* The visible cell of an entry (row, column), or 0 when it is not visible. */
int StripCellOf(const ColorCtrlState* state, int entry, int* row, int* column);
/* The entry under a client point: -1 outside the cells (or with cells of
   size 0); may be count or more past the end of the palette. */
int StripHitEntry(const ColorCtrlState* state, int x, int y);
/* The cell rectangle of visible row r and column c (grid starting one pixel
   inside the client area). */
void StripCellRect(const ColorCtrlState* state, int row, int column, RECT* out);

/* firstLine after a scroll request (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP,
   SB_PAGEDOWN, SB_THUMBPOSITION/SB_THUMBTRACK with `position`). */
int StripScrollTarget(const ColorCtrlState* state, int code, int position);
/* firstLine that brings the selection to the first visible line, or to the
   middle when centring. */
int StripFirstLineForSelection(const ColorCtrlState* state, int centre);
/* firstLine of message 2038 for entry e. */
int StripFirstLineForEntry(const ColorCtrlState* state, int entry);
/* count minus the first visible entry. */
int StripInsertPos(const ColorCtrlState* state);

/* The overview track: shown at all (track flag, no scroll bar, entries), and
   whether the palette fits without it. */
int StripTrackShown(const ColorCtrlState* state);
int StripPaletteFits(const ColorCtrlState* state);
/* The length of the track in pixels. */
int StripTrackLength(const ColorCtrlState* state);
/* The marker position along the track for an insert position. */
int StripMarkerPos(const ColorCtrlState* state, int insertPos);
/* The marker's rectangle at position e. */
void StripMarkerRect(const ColorCtrlState* state, int e, RECT* out);
/* The two arrow buttons (0 up/left, 1 down/right). */
void StripArrowRect(const ColorCtrlState* state, int which, RECT* out);
/* firstLine for a press (jump) or a drag (dragging 1) at a client point
   on the track; insertPos through *insertPos. */
int StripTrackFirstLine(const ColorCtrlState* state, int x, int y, int dragging, int* insertPos);
/* 1 when a point lies on the track's edge band around the marker or on
   the marker itself. */
int StripOnMarker(const ColorCtrlState* state, int x, int y);

/* ---- the window part ---- */

/* Installs the strip's operations into the colour control (view 4). */
void StripInstall(void);
/* Draws one cell (strip, fixed palettes and blend grid). */
void DrawSwatchCell(ColorCtrlState* state, HDC dc, const RECT* rect, const ColorSpec* color, int selected,
                    const char* name, int separators);
/* Fills a rectangle with a colour through the cell image of its kind. */
void FillSwatch(struct GfxImage* rgb, struct GfxImage* cmyk, struct GfxImage* lab, struct GfxContext* gc,
                struct GfxDisplay* display, HDC dc, const RECT* rect, const ColorSpec* color);
/* The cell images made anew at the given cell size (RGB, CMYK, L*a*b*). */
void StripMakeCellImages(ColorCtrlState* state, int width, int height);

#ifdef __cplusplus
}
#endif

#endif
