/*
 * Pure arithmetic on counts and rectangles for the drop-down grid control: the popup's row count,
 * outer size and screen placement, the arrow strip, inner face rectangle and arrow triangle, and
 * the recent-values row with its hit test and cell rectangles. No function keeps state. The caller
 * chains the results: rows feed the popup size, and the size feeds the placement.
 */
#include "controls/dropgeom.h"

namespace {

// Clamps a cell size to at least 1 so the divisions below never divide by zero; 0 or -5 become 1.
int32_t CellSize(int32_t size) {
    return size > 0 ? size : 1;
}

}  // namespace

DropDownMetrics DropDownSystemMetrics() {
    return {GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME), GetSystemMetrics(SM_CXVSCROLL),
            GetSystemMetrics(SM_CYVSCROLL)};
}

// Ceiling division by remainder: count 10 with 4 columns gives 2 + 1 = 3 rows, then clamped to
// maxRows. The final check still returns 1 when maxRows is 0 or negative.
int32_t DropDownPopupRows(int32_t count, int32_t columns, int32_t maxRows) {
    const int32_t c = columns > 0 ? columns : 1;
    int32_t rows = count > 0 ? count / c + (count % c ? 1 : 0) : 0;
    if (rows < 1) rows = 1;
    if (rows > maxRows) rows = maxRows;
    return rows < 1 ? 1 : rows;
}

SIZE DropDownPopupSize(int32_t cellSize, int32_t columns, int32_t rows, bool button, const DropDownMetrics& m) {
    const int32_t cell = CellSize(cellSize);
    // Example: cellSize 16, 4 columns, frameX 3 gives an inner width of 5 * 16 + 3 = 83, before
    // both frames and the scroll bar are added.
    const int32_t innerWidth = (columns + 1) * cell + m.frameX;
    const int32_t innerHeight = rows * cell + m.frameX;
    SIZE size;
    size.cx = innerWidth + 2 * m.frameX + m.scrollWidth;
    size.cy = innerHeight + 2 * m.frameY + (button ? kDropButtonRoom : 0);
    return size;
}

RECT DropDownPopupPlace(const RECT& controlScreen, int32_t controlClientHeight, SIZE size, int32_t screenWidth,
                        int32_t screenHeight) {
    // The adjustments run in order: right edge, bottom flip (up by the popup height plus the
    // control's client height), then the origin clamps, which win over the earlier shifts.
    // Example: screen width 1024 and right 1050 shift the rectangle by 1023 - 1050 = -27.
    RECT r = {controlScreen.left, controlScreen.bottom, controlScreen.left + size.cx, controlScreen.bottom + size.cy};
    if (r.right >= screenWidth) OffsetRect(&r, screenWidth - 1 - r.right, 0);
    if (r.bottom >= screenHeight) OffsetRect(&r, 0, -(size.cy + controlClientHeight));
    if (r.left < 0) OffsetRect(&r, -r.left, 0);
    if (r.top < 0) OffsetRect(&r, 0, -r.top);
    return r;
}

RECT DropDownArrowStrip(const RECT& client, int32_t arrowWidth) {
    RECT r = client;
    r.left = client.right - arrowWidth;
    // Keeps the strip inside a client area narrower than the arrow width.
    if (r.left < client.left) r.left = client.left;
    return r;
}

RECT DropDownInnerRect(const RECT& client, int32_t arrowWidth) {
    RECT r = {client.left + kDropInset, client.top + kDropInset, client.right - arrowWidth, client.bottom - kDropInset};
    // Collapses to zero width or height rather than inverting when the client is too small.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

DropDownArrow DropDownArrowShape(const RECT& strip) {
    const int32_t w = strip.right - strip.left, h = strip.bottom - strip.top;
    DropDownArrow a;
    // Example: w 17 gives width 170 / 25 = 6 and x = left + 5. Because 6 is even, this becomes x =
    // left + 4 and width 7. That gives 4 lines of 7, 5, 3 and 1 pixels, so the tip is one pixel.
    a.width = w * 10 / 25;
    a.x = strip.left + (w - a.width) / 2;
    if (a.width % 2 == 0) {
        a.x -= 1;
        a.width += 1;
    }
    a.y = strip.top + (h - w / 2 - strip.top) / 2;
    a.lines = (a.width + 1) / 2;
    return a;
}

// Linear search; a count of 0 or below finds nothing.
bool RecentRowHas(const int32_t* values, int32_t count, int32_t value) {
    for (int32_t i = 0; i < count; ++i)
        if (values[i] == value) return true;
    return false;
}

void RecentRowPush(int32_t* values, int32_t count, int32_t value) {
    if (count <= 0) return;
    // The guard above keeps values[count - 1] from writing before the array. No duplicate check
    // happens here; RecentRowHas is the separate test.
    for (int32_t i = 0; i + 1 < count; ++i) values[i] = values[i + 1];
    values[count - 1] = value;
}

int32_t RecentRowHit(const RECT& inner, int32_t cellSize, const int32_t* values, int32_t count, int32_t x,
                     int32_t y) {
    const POINT p = {x, y};
    if (!PtInRect(&inner, p)) return -1;
    // The index comes from x alone; y matters only for the inside test. Example: cellSize 16, x 40
    // gives index 2, which returns -1 when count is 2.
    const int32_t index = x / CellSize(cellSize);
    return index < count ? values[index] : -1;
}

RECT RecentFaceCell(const RECT& inner, int32_t count, int32_t i) {
    RECT r = {0, 0, 0, 0};
    if (count <= 0) return r;
    // Integer division leaves any remainder at the right unused: 50 pixels and 3 cells give
    // 16-wide cells ending at inner.left + 48.
    const int32_t width = (inner.right - inner.left) / count;
    r.left = inner.left + i * width;
    r.right = r.left + width;
    r.top = inner.top;
    r.bottom = inner.bottom;
    return r;
}

RECT RecentStripCell(const RECT& client, int32_t cellSize, int32_t i) {
    const int32_t cell = CellSize(cellSize);
    RECT r = {client.left + kDropInset + i * cell, client.top + kDropInset, client.left + kDropInset + (i + 1) * cell,
              client.bottom - kDropInset};
    return r;
}

RECT RecentStripInterior(const RECT& cell) {
    RECT r = {cell.left + 2, cell.top + 2, cell.right - 3, cell.bottom - 2};
    return r;
}

int32_t RecentStripCells(int32_t width, int32_t arrowWidth, int32_t cellSize) {
    // Example: width 100, arrow 17, cell 16 gives (100 - 17 - 6) / 16 = 4 cells.
    const int32_t n = (width - arrowWidth - 2 * kDropInset) / CellSize(cellSize);
    return n < 1 ? 1 : n;
}

int32_t RecentStripWidth(int32_t cells, int32_t arrowWidth, int32_t cellSize) {
    // The inverse of RecentStripCells: 4 cells with arrow 17 and cell 16 give 17 + 64 + 6 = 87.
    return arrowWidth + cells * CellSize(cellSize) + 2 * kDropInset;
}
