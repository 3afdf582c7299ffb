// The drop-down grid's geometry and its row of recent values as plain functions: where the
// popup opens and how large it is, the arrow on the face, the face's inner rectangle and the
// cells of the recent row in a face and in the recent-colour strip, and how a value enters the
// row. No window is needed; the controls (dropgrid.h) call these.
#ifndef CONTROLS_DROPGEOM_H
#define CONTROLS_DROPGEOM_H

#include <windows.h>
#include <stdint.h>

// The system sizes the drop-down depends on.
struct DropDownMetrics {
    int32_t frameX;       // SM_CXDLGFRAME
    int32_t frameY;       // SM_CYDLGFRAME
    int32_t scrollWidth;  // SM_CXVSCROLL
    int32_t arrowWidth;   // SM_CYVSCROLL: the width of the arrow strip
};
DropDownMetrics DropDownSystemMetrics();

enum {
    kDropButtonRoom = 22,  // height added to the popup for the "Others..." button
    kDropInset = 3,        // the face's inner rectangle: in from the left, top and bottom
};

// Rows the popup shows: ceiling(count / columns), at least 1, at most maxRows (but at least 1).
// Columns of 0 or below count as 1.
int32_t DropDownPopupRows(int32_t count, int32_t columns, int32_t maxRows);

// The popup's outer size before it is fitted to its grid: (columns + 1) cells and a frame
// wide plus both frames and a scroll bar; rows cells and a frame high plus both frames, and
// kDropButtonRoom more with the button. Cell sizes of 0 or below count as 1.
SIZE DropDownPopupSize(int32_t cellSize, int32_t columns, int32_t rows, bool button, const DropDownMetrics& m);

// The popup's screen rectangle: under the control, left edges aligned; pulled left to end one
// pixel inside a screen it would leave on the right; above the control when it would leave
// the screen at the bottom; never left of or above the screen's origin.
RECT DropDownPopupPlace(const RECT& controlScreen, int32_t controlClientHeight, SIZE size, int32_t screenWidth,
                        int32_t screenHeight);

// The arrow strip: the rightmost arrowWidth pixels of the client area.
RECT DropDownArrowStrip(const RECT& client, int32_t arrowWidth);
// The face's inner rectangle: the client area less kDropInset at the left, top and bottom and
// less the arrow strip at the right.
RECT DropDownInnerRect(const RECT& client, int32_t arrowWidth);

// The drop-down arrow: a solid triangle of `lines` rows, the first `width` pixels from (x, y),
// each next one a pixel lower, two pixels shorter and a pixel further right.
struct DropDownArrow {
    int32_t x, y, width, lines;
};
DropDownArrow DropDownArrowShape(const RECT& strip);

// ---- The recent row

bool RecentRowHas(const int32_t* values, int32_t count, int32_t value);
// Every value moves one place toward index 0, the value at 0 leaves the row and `value` takes
// the last place.
void RecentRowPush(int32_t* values, int32_t count, int32_t value);
// The value of the recent cell under a client point, or -1: inside the inner rectangle, index
// x / cellSize (cell sizes of 0 or below count as 1) when it is below the count.
int32_t RecentRowHit(const RECT& inner, int32_t cellSize, const int32_t* values, int32_t count, int32_t x,
                     int32_t y);
// Cell i of a row of `count` cells drawn in a face: inner width / count wide, the inner
// rectangle's height. Empty when the count is 0 or below.
RECT RecentFaceCell(const RECT& inner, int32_t count, int32_t i);

// Cell i of the recent-colour strip: from x = 3 + i * cellSize, cellSize wide, from 3 below
// the client's top to 3 above its bottom; and its interior inside the sunken frame.
RECT RecentStripCell(const RECT& client, int32_t cellSize, int32_t i);
RECT RecentStripInterior(const RECT& cell);
// The strip's cell count for a width (at least 1), and the width that holds that many cells.
int32_t RecentStripCells(int32_t width, int32_t arrowWidth, int32_t cellSize);
int32_t RecentStripWidth(int32_t cells, int32_t arrowWidth, int32_t cellSize);

#endif
