/*
 * Holds the grid picker's layout arithmetic as free functions over a GridGeometry the caller owns,
 * so the picker window only passes its state in and redraws. GridFit and GridResize derive row and
 * column counts from a size, while GridScrollRange and GridSetCount derive the scroll range.
 * GridSetSelection, GridScrollDelta and GridScrollBy move first and scrollPos together, one scroll
 * row being columns - extra indices. The mapping functions pin position 0 to the none item when
 * extra is 1, and every cell size goes through GridCellSize so nothing divides by zero.
 */
#include "controls/gridgeom.h"

namespace {

// ceiling(a / b); 0 when there is nothing to divide or no columns to divide by.
int32_t CeilDiv(int32_t a, int32_t b) {
    // Example: CeilDiv(7, 3) = (7 + 2) / 3 = 3.
    return (a <= 0 || b <= 0) ? 0 : (a + b - 1) / b;
}

int32_t Max(int32_t a, int32_t b) {
    return a > b ? a : b;
}

int32_t Min(int32_t a, int32_t b) {
    return a < b ? a : b;
}

}  // namespace

GridMetrics GridSystemMetrics() {
    return {GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYBORDER)};
}

int32_t GridCellSize(int32_t size) {
    return size > 0 ? size : 1;
}

RECT GridFit(GridGeometry* g, const RECT& r, const GridMetrics& m) {
    const int32_t cw = GridCellSize(g->cellWidth), ch = GridCellSize(g->cellHeight);
    RECT out = r;
    int32_t available = r.right - r.left;
    // The bar's width is reserved using the counts from before this fit: when not every cell fits,
    // or when there is a single row.
    if (g->rows * g->columns < g->count || g->rows == 1) available -= m.scrollWidth;

    // Columns shrink from the current count until they and a border on each side fit. With cell
    // width 20, border 1, 65 pixels and 4 columns, 82 is too wide and 62 fits, so 3 columns.
    int32_t n = g->columns;
    while (n >= 1 && n * cw + 2 * m.border > available) --n;
    // When not even one column fits, the count stays as it was while the rectangle is still made
    // one cell wide.
    if (n >= 1) g->columns = n;
    out.right = out.left + (n >= 1 ? n : 1) * cw + 2 * m.border;

    int32_t height = r.bottom - r.top;
    // Rows shrink the same way against the height, with no border.
    int32_t k = g->rows;
    while (k >= 1 && k * ch > height) --k;
    if (k >= 1) g->rows = k;
    out.bottom = out.top + (k >= 1 ? k : 1) * ch;

    // Checked again with the fitted counts; the mode is set to 2 here but never cleared, so once
    // needed it stays set.
    if (g->rows * g->columns < g->count || g->rows == 1) {
        out.right += m.scrollWidth;
        if (g->rows != 1) g->scrollBarMode = 2;
    }
    return out;
}

void GridResize(GridGeometry* g, int32_t* width, int32_t* height, int32_t borderX, int32_t borderY,
                const GridMetrics& m) {
    const int32_t cw = GridCellSize(g->cellWidth), ch = GridCellSize(g->cellHeight);
    // Rows are also capped by the rows the cells need: 10 cells in 4 columns need CeilDiv(10, 4) =
    // 3. With no cells rows become 0, and GridFit leaves them 0.
    g->columns = Max(*width / cw, 1);
    g->rows = Min(*height / ch, CeilDiv(g->count, g->columns));
    RECT r = {0, 0, *width, *height};
    RECT fitted = GridFit(g, r, m);
    *width = fitted.right - fitted.left + 1 + borderX;
    *height = fitted.bottom - fitted.top + 1 + borderY;
}

void GridScrollRange(GridGeometry* g) {
    g->scrollPos = 0;
    if (g->rows * g->columns >= g->count || g->rows == 1) {
        // Hidden, and with nothing to scroll through.
        g->barShown = 0;
        g->scrollMax = 0;
        return;
    }
    g->barShown = 1;
    // Without the none item the range is the cell rows beyond the shown rows: 10 cells, 3 columns
    // and 2 rows give CeilDiv(10, 3) - 2 = 2.
    if (!g->extra) {
        g->scrollMax = CeilDiv(g->count, g->columns) - g->rows;
    } else if (g->columns >= 2) {
        // With the none item pinned at position 0, each scroll row brings in columns - 1 cells, so
        // the cells beyond the first screen are divided by that. For example, 10 cells, 2 rows and
        // 3 columns give CeilDiv(4, 2) = 2. One column would give a step of 0, hence no range.
        g->scrollMax = CeilDiv(g->count - 1 - (g->rows * g->columns - 1), g->columns - 1);
    } else {
        g->scrollMax = 0;
    }
    if (g->scrollMax < 0) g->scrollMax = 0;
}

void GridSetCount(GridGeometry* g, int32_t cells) {
    // current = extra makes the first real cell current.
    g->current = g->extra;
    g->first = 0;
    g->count = cells + g->extra;
    // Rows only shrink here, but a grid keeps one row so that it can show cells again later.
    if (g->rows != 1) g->rows = Min(g->rows, Max(CeilDiv(cells, g->columns), 1));
    GridScrollRange(g);
}

int GridSetSelection(GridGeometry* g, int32_t cell, bool* repaint) {
    if (repaint) *repaint = false;
    // The bounds count cells without the none item, so this call can never select the none item.
    if (cell < 0 || cell > g->count - g->extra - 1) return 0;
    g->current = cell + g->extra;
    if (g->columns == 1) return 1;
    if (repaint) *repaint = true;
    // step is the indices one scroll row moves, as in GridScrollBy. page is the shown places other
    // than the none item, rounded down to whole rows. A zero step or page leaves the grid
    // unscrolled.
    const int32_t step = g->columns - g->extra;
    if (step <= 0) return 1;
    const int32_t page = (g->rows * g->columns - g->extra) / step * step;
    if (page <= 0) return 1;
    const int32_t group = (g->current - g->extra) / page;
    const int32_t h = page * group;
    if (h <= 0) {
        g->first = 0;
        g->scrollPos = 0;
        return 1;
    }
    // over counts the rows by which a page starting at h would run past the last cell; the start
    // is pulled back so the last row of cells ends the grid. With 8 cells, 3 columns, 2 rows and
    // cell 7: page 6, h 6, over (6 + 6 - 8) / 3 = 1, so first 3 and scrollPos 1. With 10 cells,
    // over is 0, so first 6 and scrollPos 2.
    const int32_t over = (g->rows * g->columns + h - g->count) / step;
    if (over <= 0) {
        g->first = h;
        g->scrollPos = group * g->rows;
    } else {
        g->first = h - over * step;
        g->scrollPos = (g->current / page) * g->rows - over;
    }
    return 1;
}

int32_t GridIndexAt(const GridGeometry& g, int32_t position) {
    // With the none item, position 0 always maps to index 0, whatever first is.
    if (g.extra && position == 0) return 0;
    return position + g.first;
}

int32_t GridPositionOf(const GridGeometry& g, int32_t index) {
    if (g.extra && index == 0) return 0;
    return index - g.first;
}

bool GridIndexShown(const GridGeometry& g, int32_t index) {
    if (g.extra && index == 0) return true;
    const int32_t p = index - g.first;
    // With the none item, position 0 belongs to it, so any other index landing there counts as not
    // shown.
    return p >= (g.extra ? 1 : 0) && p < g.rows * g.columns;
}

int32_t GridHitTest(const GridGeometry& g, int32_t x, int32_t y) {
    const int32_t cw = GridCellSize(g.cellWidth), ch = GridCellSize(g.cellHeight);
    // The first column c with (c + 1) * width >= x, the first row likewise.
    const int32_t column = x <= cw ? 0 : (x - 1) / cw;
    const int32_t row = y <= ch ? 0 : (y - 1) / ch;
    if (column >= g.columns || row >= g.rows) return -1;
    int32_t index = row * g.columns + column;
    // first is added everywhere except at the none item's position.
    if (!(g.extra && index == 0)) index += g.first;
    return index < g.count ? index : -1;
}

RECT GridPlaceRect(const GridGeometry& g, int32_t position) {
    const int32_t cw = GridCellSize(g.cellWidth), ch = GridCellSize(g.cellHeight);
    if (g.columns <= 0 || position < 0) return RECT{0, 0, 0, 0};
    const int32_t row = position / g.columns, column = position % g.columns;
    RECT r;
    // Example: with 20-pixel cells and 3 columns, position 4 is row 1, column 1, giving left 21,
    // right 41, top 21 and bottom 40. A cell is therefore ch - 1 pixels high.
    r.left = column * cw + 1;
    r.right = r.left + cw;
    r.top = row * ch + 1;
    r.bottom = (row + 1) * ch;
    return r;
}

RECT GridCellRect(const GridGeometry& g, int32_t position) {
    // A position must lie inside the shown grid and still have a cell, counting from first.
    if (position < 0 || position >= Min(g.rows * g.columns, g.count - g.first)) return RECT{0, 0, 0, 0};
    return GridPlaceRect(g, position);
}

RECT GridInterior(const RECT& cell, int32_t frameKind) {
    RECT r = cell;
    if (frameKind == 8 && !IsRectEmpty(&cell)) InflateRect(&r, -2, -2);
    return r;
}

int32_t GridScrollDelta(const GridGeometry& g, int code, int32_t thumb) {
    const int32_t range = g.scrollMax;
    int32_t delta = 0;
    switch (code) {
    case SB_LINEUP:
        delta = -1;
        break;
    case SB_LINEDOWN:
        delta = 1;
        break;
    case SB_PAGEUP:
        delta = -Max(g.rows, 1);
        break;
    case SB_PAGEDOWN:
        delta = Max(g.rows, 1);
        break;
    case SB_THUMBTRACK:
        delta = thumb - g.scrollPos;
        break;
    case SB_TOP:
        delta = -g.scrollPos;
        break;
    case SB_BOTTOM:
        delta = range - g.scrollPos;
        break;
    default:
        delta = 0;
        break;
    }
    // Clamped so that scrollPos + delta stays within 0..scrollMax. At scrollPos 1 with scrollMax
    // 2, a page down of 2 rows becomes 1.
    if (delta < -g.scrollPos) delta = -g.scrollPos;
    if (delta > range - g.scrollPos) delta = range - g.scrollPos;
    return delta;
}

void GridScrollBy(GridGeometry* g, int32_t delta) {
    // No clamping here; the picker passes deltas already clamped by GridScrollDelta.
    g->scrollPos += delta;
    // first moves columns - extra indices per row, the same step GridSetSelection uses.
    g->first += delta * (g->columns - g->extra);
}

GridKeyStep GridKey(const GridGeometry& g, UINT virtualKey) {
    // Defaults: the key is handled, current is unchanged, and there is no scroll request (-1).
    GridKeyStep step = {true, g.current, -1};
    switch (virtualKey) {
    case VK_PRIOR:
        if (g.first > 0) step.scroll = SB_PAGEUP;
        break;
    case VK_NEXT:
        // Page down is requested only while first plus the shown places does not exceed count.
        if (g.rows * g.columns + g.first <= g.count) step.scroll = SB_PAGEDOWN;
        break;
    case VK_HOME:
        step.scroll = SB_TOP;
        break;
    case VK_END:
        step.scroll = SB_BOTTOM;
        break;
    case VK_LEFT:
        step.current = Max(g.current - 1, 0);
        if (!GridIndexShown(g, step.current)) step.scroll = SB_LINEUP;
        break;
    case VK_RIGHT:
        step.current = Min(g.current + 1, g.count - 1);
        if (!GridIndexShown(g, step.current)) step.scroll = SB_LINEDOWN;
        break;
    case VK_UP: {
        int32_t c = g.current - g.columns;
        const bool shown = GridIndexShown(g, c);
        // An off-screen target means a scroll of columns - extra indices, not columns. With the
        // none item the target is therefore moved by one, so it stays in the same column after the
        // scroll. The result is clamped to 0.
        if (!shown) c += g.extra;
        step.current = Max(c, 0);
        if (!shown) step.scroll = SB_LINEUP;
        break;
    }
    case VK_DOWN: {
        int32_t c = g.current + g.columns;
        const bool shown = GridIndexShown(g, c);
        // The same adjustment downwards, clamped to the last index.
        if (!shown) c -= g.extra;
        step.current = Min(c, g.count - 1);
        if (!shown) step.scroll = SB_LINEDOWN;
        break;
    }
    default:
        step.handled = false;
        break;
    }
    return step;
}
