// The grid picker's geometry as plain functions over its fields: fitting cells into a
// rectangle, resizing, the scroll range, scrolling, set-selection, positions, hit tests, cell
// rectangles and the keyboard. No window is needed; the picker (gridpick.h) keeps one
// GridGeometry and calls these.
//
// Internal indices count the none item (when there is one) as index 0 and cell k as k + extra;
// a position p is a place in the shown grid, row p / columns, column p % columns. Position 0
// always shows the none item when there is one; any other position p shows index p + first.
#ifndef CONTROLS_GRIDGEOM_H
#define CONTROLS_GRIDGEOM_H

#include <windows.h>
#include <stdint.h>

// The system sizes the layout depends on.
struct GridMetrics {
    int32_t scrollWidth;  // SM_CXVSCROLL
    int32_t border;       // SM_CYBORDER
};
GridMetrics GridSystemMetrics();

struct GridGeometry {
    int32_t cellWidth = 1;
    int32_t cellHeight = 1;
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t count = 0;          // cells including the none item
    int32_t first = 0;          // internal index shown at the first position
    int32_t extra = 0;          // 1 with the none item, else 0
    int32_t current = -1;       // internal index of the current cell
    int32_t scrollPos = 0;      // in rows
    int32_t scrollBarMode = 0;  // 2 once the layout needed the bar
    int32_t scrollMax = 0;      // the bar's range is 0 .. scrollMax
    int32_t barShown = 0;
};

// A cell size as the layout uses it: sizes of 0 or below count as 1.
int32_t GridCellSize(int32_t size);

// Fits whole cells into `r`: sets the column and row counts (and the scroll-bar mode) and
// returns the fitted rectangle, which includes the scroll bar's width when the bar is needed.
RECT GridFit(GridGeometry* g, const RECT& r, const GridMetrics& m);

// A resize to (*width, *height): new column and row counts for that size, fitted, and the size
// replaced by the fitted size + 1 plus the border allowance (0, or the border sizes of a window
// with a border).
void GridResize(GridGeometry* g, int32_t* width, int32_t* height, int32_t borderX, int32_t borderY,
                const GridMetrics& m);

// Recomputes the scroll range: shown (scrollMax > 0 possible) only when more cells exist than
// the grid shows and it has more than one row; the scroll position goes back to 0.
void GridScrollRange(GridGeometry* g);

// A new cell count (without the none item): the first cell becomes current, back to the top.
void GridSetCount(GridGeometry* g, int32_t cells);

// Makes cell `cell` current and scrolls its page into view. Returns 0 when the number is not a
// cell; else 1, and *repaint tells whether the grid must be repainted (it is not with one
// column, where nothing scrolls).
int GridSetSelection(GridGeometry* g, int32_t cell, bool* repaint);

int32_t GridIndexAt(const GridGeometry& g, int32_t position);
int32_t GridPositionOf(const GridGeometry& g, int32_t index);
// Whether the place of internal index `index` is on screen (index need not be a cell).
bool GridIndexShown(const GridGeometry& g, int32_t index);

// The internal index under the client point, or -1.
int32_t GridHitTest(const GridGeometry& g, int32_t x, int32_t y);

// The rectangle of position p, empty unless p shows a cell.
RECT GridCellRect(const GridGeometry& g, int32_t position);
// The rectangle of position p whether or not a cell is there.
RECT GridPlaceRect(const GridGeometry& g, int32_t position);
// A cell's interior: the rectangle, inset by 2 for frame kind 8.
RECT GridInterior(const RECT& cell, int32_t frameKind);

// The rows a scroll-bar request moves (SB_* code; the thumb position for SB_THUMBTRACK), held
// inside the range.
int32_t GridScrollDelta(const GridGeometry& g, int code, int32_t thumb);
// Moves the grid by `delta` rows.
void GridScrollBy(GridGeometry* g, int32_t delta);

// What a key does: whether the picker handles it, the new current index, and the scroll-bar
// request (an SB_* code, or -1) to run afterwards.
struct GridKeyStep {
    bool handled;
    int32_t current;
    int scroll;
};
GridKeyStep GridKey(const GridGeometry& g, UINT virtualKey);

#endif
