// The grid picker's geometry without a window: fitting, resizing, scroll ranges, set-selection,
// hit tests, cell rectangles and the keyboard.
#include <gtest/gtest.h>

#include <ostream>

#include "controls/gridgeom.h"

namespace {

const GridMetrics kMetrics = {16, 1};  // scroll-bar width, border

// Builds a geometry with square cells. count includes the none item when extra is 1, and current
// starts at index extra, the first ordinary cell.
GridGeometry Grid(int32_t cell, int32_t rows, int32_t columns, int32_t count, int32_t extra = 0, int32_t first = 0) {
    GridGeometry g;
    g.cellWidth = g.cellHeight = cell;
    g.rows = rows;
    g.columns = columns;
    g.count = count;
    g.extra = extra;
    g.first = first;
    g.current = extra;
    return g;
}

TEST(GridGeometry, CellSizesOfZeroOrBelowCountAsOne) {
    const struct {
        int32_t size, expected;
    } cases[] = {{16, 16}, {1, 1}, {0, 1}, {-5, 1}};
    for (const auto& c : cases) EXPECT_EQ(GridCellSize(c.size), c.expected) << c.size;
}

TEST(GridGeometry, FittingKeepsWholeCellsAndReservesTheBar) {
    const struct {
        const char* what;
        int32_t rows, columns, count, width, height;
        int32_t rowsOut, columnsOut, right, bottom, mode;
    } cases[] = {
        {"more cells than fit: room for the bar", 3, 5, 30, 200, 200, 3, 5, 82 + 16, 48, 2},
        {"all cells fit: no bar", 3, 5, 15, 200, 200, 3, 5, 82, 48, 0},
        {"narrow: fewer columns, then the bar", 3, 5, 15, 60, 200, 3, 3, 50 + 16, 48, 2},
        {"narrower than one cell: columns stay, one cell wide", 2, 4, 8, 10, 100, 2, 4, 18, 32, 0},
        {"short: fewer rows, then the bar", 5, 4, 9, 200, 40, 2, 4, 66 + 16, 32, 2},
        {"shorter than one cell: rows stay, one cell high", 2, 4, 8, 200, 10, 2, 4, 66, 16, 0},
        {"single row: the bar's width kept, the bar never", 1, 5, 5, 200, 16, 1, 5, 82 + 16, 16, 0},
        {"single row of more cells than columns", 1, 5, 20, 200, 16, 1, 5, 82 + 16, 16, 0},
    };
    // With 16-pixel cells and a 1-pixel border, the expected width is columns * 16 + 2 and the
    // height is rows * 16: 5 columns give 82 and 3 rows give 48. Mode 2 adds the 16-pixel bar, so
    // in the narrow case 3 columns give 50 + 16 = 66, wider than the 60 offered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridGeometry g = Grid(16, c.rows, c.columns, c.count);
        // The input rectangle starts at (5, 7) to show that fitting keeps its origin.
        RECT in = {5, 7, 5 + c.width, 7 + c.height};
        RECT out = GridFit(&g, in, kMetrics);
        EXPECT_EQ(g.rows, c.rowsOut);
        EXPECT_EQ(g.columns, c.columnsOut);
        EXPECT_EQ(out.left, 5);
        EXPECT_EQ(out.top, 7);
        EXPECT_EQ(out.right - out.left, c.right);
        EXPECT_EQ(out.bottom - out.top, c.bottom);
        EXPECT_EQ(g.scrollBarMode, c.mode);
        // GridScrollRange sets barShown, which must agree with the mode GridFit chose.
        GridScrollRange(&g);
        EXPECT_EQ(g.barShown, c.mode == 2 ? 1 : 0) << "the bar shows exactly when the layout needed it";
    }
}

TEST(GridGeometry, TheScrollBarModeIsNeverReset) {
    GridGeometry g = Grid(16, 3, 5, 30);
    GridFit(&g, RECT{0, 0, 200, 200}, kMetrics);
    ASSERT_EQ(g.scrollBarMode, 2);
    // Four cells would fit without a bar, yet the mode set by the first fit stays 2.
    g.count = 4;
    GridFit(&g, RECT{0, 0, 200, 200}, kMetrics);
    EXPECT_EQ(g.scrollBarMode, 2);
}

TEST(GridGeometry, ResizingSetsColumnsAndRowsFromTheNewSize) {
    const struct {
        const char* what;
        int32_t cell, count, width, height, border;
        int32_t columns, rows, widthOut, heightOut;
    } cases[] = {
        {"a fitted picker keeps its size", 16, 30, 99, 49, 0, 5, 3, 99, 49},
        {"rows no more than the cells need", 16, 10, 200, 200, 0, 11, 1, 16 * 11 + 2 + 16 + 1, 17},
        {"the border allowance", 16, 30, 99, 49, 1, 5, 3, 100, 50},
        {"no cells: no rows", 16, 0, 100, 100, 0, 6, 0, 99, 17},
        {"cell size 0 counts as 1", 0, 10, 50, 20, 0, 32, 1, 51, 2},
        {"a negative cell size counts as 1", -4, 10, 50, 20, 0, 32, 1, 51, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows and columns start at 0, so both come only from GridResize.
        GridGeometry g = Grid(c.cell, 0, 0, c.count);
        int32_t w = c.width, h = c.height;
        // Width and height are in-out and hold the new size afterwards. The border arguments add
        // one pixel each: 100 x 50 with a border of 1, against 99 x 49 without.
        GridResize(&g, &w, &h, c.border, c.border, kMetrics);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(w, c.widthOut);
        EXPECT_EQ(h, c.heightOut);
    }
}

TEST(GridGeometry, ScrollRangesWithAndWithoutTheNoneItem) {
    const struct {
        const char* what;
        int32_t rows, columns, count, extra;
        int32_t shown, maximum;
    } cases[] = {
        {"30 cells, 12 shown, 4 a row", 3, 4, 30, 0, 1, 5},
        {"all shown", 3, 4, 12, 0, 0, 0},
        {"one cell more than shown", 3, 4, 13, 0, 1, 1},
        {"none item: 29 cells, 11 shown, 3 more a line", 3, 4, 30, 1, 1, 6},
        {"none item in a single column", 3, 1, 10, 1, 1, 0},
        {"single row", 1, 5, 20, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridGeometry g = Grid(16, c.rows, c.columns, c.count, c.extra);
        // scrollPos is set to 3 first to show that GridScrollRange resets it to 0.
        g.scrollPos = 3;
        GridScrollRange(&g);
        // The expected maximums are the hidden cells divided by the cells a line, rounded up: (30
        // - 12) / 4 = 4.5 gives 5, (13 - 12) / 4 gives 1, and with the none item (29 - 11) / 3
        // gives 6.
        EXPECT_EQ(g.barShown, c.shown);
        EXPECT_EQ(g.scrollMax, c.maximum);
        EXPECT_EQ(g.scrollPos, 0);
    }
}

TEST(GridGeometry, SettingTheCountGoesBackToTheFirstCell) {
    const struct {
        const char* what;
        int32_t rows, extra, cells;
        int32_t rowsOut, countOut, current, shown, maximum;
    } cases[] = {
        {"fewer cells: fewer rows", 8, 0, 3, 1, 3, 0, 0, 0},
        {"more cells: rows stay, the bar shows", 8, 0, 100, 8, 100, 0, 1, 12},
        {"no cells: one row is kept", 8, 0, 0, 1, 0, 0, 0, 0},
        {"none item", 8, 1, 10, 2, 11, 1, 1, 1},
        {"a single row stays single", 1, 0, 100, 1, 100, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts scrolled, with first 10 and current 17, to show that GridSetCount resets first to
        // 0 and current to extra. The count passed excludes the none item, so 10 cells with extra
        // 1 give count 11.
        GridGeometry g = Grid(16, c.rows, 5, 40 + c.extra, c.extra, 10);
        g.current = 17;
        GridSetCount(&g, c.cells);
        EXPECT_EQ(g.rows, c.rowsOut);
        EXPECT_EQ(g.count, c.countOut);
        EXPECT_EQ(g.current, c.current);
        EXPECT_EQ(g.first, 0);
        EXPECT_EQ(g.barShown, c.shown);
        // With 100 cells in 5 columns there are 20 lines, 8 of them shown, so scrollMax is 12.
        EXPECT_EQ(g.scrollMax, c.maximum);
    }
}

TEST(GridGeometry, SetSelectionScrollsTheCellsPageIntoView) {
    const struct {
        const char* what;
        int32_t rows, columns, cells, extra, cell;
        int result;
        int32_t current, first, scrollPos;
        bool repaint;
    } cases[] = {
        {"first page", 3, 4, 30, 0, 5, 1, 5, 0, 0, true},
        {"second page", 3, 4, 30, 0, 13, 1, 13, 12, 3, true},
        {"last page held to the end", 3, 4, 30, 0, 25, 1, 25, 20, 5, true},
        {"last cell", 3, 4, 30, 0, 29, 1, 29, 20, 5, true},
        {"beyond the count: ignored", 3, 4, 30, 0, 30, 0, 0, 4, 1, false},
        {"negative: ignored", 3, 4, 30, 0, -1, 0, 0, 4, 1, false},
        {"one column: current only", 3, 1, 30, 0, 20, 1, 20, 4, 1, false},
        {"none item", 3, 4, 29, 1, 20, 1, 21, 18, 6, true},
        {"none item, last cell", 3, 4, 29, 1, 28, 1, 29, 18, 6, true},
        {"none item: one past the last cell is no cell", 3, 4, 29, 1, 29, 0, 1, 4, 1, false},
        {"no whole row shown: repaint only", 0, 4, 10, 0, 7, 1, 7, 4, 1, true},
    };
    // Pages hold rows * columns = 12 cells. Cell 13 is on page 1, so first becomes 12 and
    // scrollPos 3. Cell 25 is on page 2 and would give 24, but the scroll maximum of 5 lines holds
    // first at 20. With the none item, cell 20 is stored as index 21, and first 18 is scroll
    // position 6 at 3 cells a line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with first 4 and scrollPos 1, so unchanged values show where a call did
        // nothing.
        GridGeometry g = Grid(16, c.rows, c.columns, c.cells + c.extra, c.extra, 4);
        g.current = c.extra ? 1 : 0;
        g.scrollPos = 1;
        // repaint starts as the opposite of the expected value, which proves the call writes it.
        bool repaint = !c.repaint;
        EXPECT_EQ(GridSetSelection(&g, c.cell, &repaint), c.result);
        EXPECT_EQ(g.current, c.current);
        EXPECT_EQ(g.first, c.first);
        EXPECT_EQ(g.scrollPos, c.scrollPos);
        EXPECT_EQ(repaint, c.repaint);
    }
}

TEST(GridGeometry, HitTestsAndCellRectangles) {
    // Cells of 10 pixels, 2 rows of 3.
    struct Hit {
        int32_t x, y, index;
    };
    const struct {
        const char* what;
        int32_t count, extra, first;
        Hit hits[6];
    } cases[] = {
        {"top left", 5, 0, 0, {{1, 1, 0}, {10, 10, 0}, {11, 10, 1}, {30, 1, 2}, {0, 0, 0}, {-5, 5, 0}}},
        {"beyond", 5, 0, 0, {{31, 1, -1}, {5, 11, 3}, {15, 15, 4}, {25, 15, -1}, {5, 21, -1}, {1, 20, 3}}},
        {"scrolled", 5, 0, 3, {{1, 1, 3}, {11, 1, 4}, {21, 1, -1}, {1, 11, -1}, {30, 20, -1}, {10, 1, 3}}},
        {"none item, scrolled", 6, 1, 2, {{1, 1, 0}, {11, 1, 3}, {21, 1, 4}, {5, 11, 5}, {15, 11, -1}, {10, 10, 0}}},
        {"no cells", 0, 0, 0, {{1, 1, -1}, {11, 1, -1}, {21, 11, -1}, {0, 0, -1}, {15, 15, -1}, {30, 20, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridGeometry g = Grid(10, 2, 3, c.count, c.extra, c.first);
        // The expected hits follow (coordinate - 1) / 10, truncated toward zero, for both column
        // and row: x = 10 is still column 0, x = 11 is column 1, x = 0 and x = -5 are column 0,
        // and x = 31 or y = 21 fall outside. Position p is index first + p, except that with the
        // none item position 0 stays index 0.
        for (const Hit& h : c.hits) EXPECT_EQ(GridHitTest(g, h.x, h.y), h.index) << h.x << "," << h.y;
    }

    const struct {
        const char* what;
        int32_t count, first, position;
        RECT rect;
    } rects[] = {
        {"first", 5, 0, 0, {1, 1, 11, 10}},
        {"second row", 5, 0, 4, {11, 11, 21, 20}},
        {"after the last cell", 5, 0, 5, {0, 0, 0, 0}},
        {"before the first position", 5, 0, -1, {0, 0, 0, 0}},
        {"scrolled: the last cell", 5, 3, 1, {11, 1, 21, 10}},
        {"scrolled: past it", 5, 3, 2, {0, 0, 0, 0}},
        {"beyond the grid", 50, 0, 6, {0, 0, 0, 0}},
        {"no cells", 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(r.what);
        GridGeometry g = Grid(10, 2, 3, r.count, 0, r.first);
        // Position 0 is {1, 1, 11, 10} and position 4, at row 1 column 1, is {11, 11, 21, 20};
        // positions without a cell give an empty rectangle.
        RECT got = GridCellRect(g, r.position);
        EXPECT_TRUE(IsRectEmpty(&r.rect) ? IsRectEmpty(&got) : EqualRect(&got, &r.rect))
            << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
    const RECT cell = {11, 11, 21, 20};
    const RECT inset = {13, 13, 19, 18};
    // With 8 the rectangle shrinks by 2 on each side; with 4 it is returned unchanged.
    RECT inner = GridInterior(cell, 8);
    EXPECT_TRUE(EqualRect(&inner, &inset));
    inner = GridInterior(cell, 4);
    EXPECT_TRUE(EqualRect(&inner, &cell));
}

TEST(GridGeometry, PositionsKeepTheNoneItemTopLeft) {
    GridGeometry g = Grid(10, 3, 4, 30, 1, 9);
    // With the none item and first 9, position 0 holds index 0 and position 1 holds index 10,
    // which is first + 1.
    EXPECT_EQ(GridIndexAt(g, 0), 0);
    EXPECT_EQ(GridIndexAt(g, 1), 10);
    EXPECT_EQ(GridPositionOf(g, 0), 0);
    EXPECT_EQ(GridPositionOf(g, 10), 1);
    EXPECT_TRUE(GridIndexShown(g, 0));
    EXPECT_FALSE(GridIndexShown(g, 9)) << "under the none item";
    EXPECT_TRUE(GridIndexShown(g, 20));
    // Positions 1 to 11 show indices 10 to 20, so 21 is below the view.
    EXPECT_FALSE(GridIndexShown(g, 21));
    g.extra = 0;
    // Without the none item, position 0 is first itself.
    EXPECT_EQ(GridIndexAt(g, 0), 9);
    EXPECT_TRUE(GridIndexShown(g, 9));
}

TEST(GridGeometry, KeysMoveTheCurrentCellAndScroll) {
    const struct {
        const char* what;
        int32_t count, extra, first, current;
        UINT key;
        int scroll;
        int32_t currentAfter, firstAfter;
    } cases[] = {
        {"Home scrolls to the top, the current cell stays", 30, 0, 8, 10, VK_HOME, SB_TOP, 10, 0},
        {"End scrolls to the bottom, the current cell stays", 30, 0, 0, 1, VK_END, SB_BOTTOM, 1, 20},
        {"Page Down at the last page does nothing", 30, 0, 20, 25, VK_NEXT, -1, 25, 20},
        {"Page Down on a last page that ends flush", 32, 0, 20, 25, VK_NEXT, SB_PAGEDOWN, 25, 20},
        {"Page Down", 30, 0, 0, 1, VK_NEXT, SB_PAGEDOWN, 1, 12},
        {"Page Up at the top does nothing", 30, 0, 0, 1, VK_PRIOR, -1, 1, 0},
        {"Page Up", 30, 0, 12, 13, VK_PRIOR, SB_PAGEUP, 13, 0},
        {"Left at the first cell", 30, 0, 0, 0, VK_LEFT, -1, 0, 0},
        {"Left off the top", 30, 0, 12, 12, VK_LEFT, SB_LINEUP, 11, 8},
        {"Right off the bottom", 30, 0, 0, 11, VK_RIGHT, SB_LINEDOWN, 12, 4},
        {"Right at the last cell", 30, 0, 20, 29, VK_RIGHT, -1, 29, 20},
        {"Up off the top of the grid", 30, 0, 0, 2, VK_UP, SB_LINEUP, 0, 0},
        {"Down off the bottom", 30, 0, 0, 9, VK_DOWN, SB_LINEDOWN, 13, 4},
        {"Down past the last cell", 30, 0, 20, 28, VK_DOWN, SB_LINEDOWN, 29, 20},
        {"no cells: Right", 0, 0, 0, 0, VK_RIGHT, SB_LINEDOWN, -1, 0},
        {"no cells: Down", 0, 0, 0, 0, VK_DOWN, -1, -1, 0},
        {"none item: Down keeps the column", 30, 1, 0, 9, VK_DOWN, SB_LINEDOWN, 12, 3},
        {"none item: Up keeps the column", 30, 1, 3, 5, VK_UP, SB_LINEUP, 2, 0},
        {"none item: Left onto the cell under it", 30, 1, 3, 4, VK_LEFT, SB_LINEUP, 3, 0},
    };
    // Down from 9 moves to 13, below the view of cells 0 to 11, so the grid scrolls a line and
    // first becomes 4. In the flush case, 32 cells also give a maximum of 5, so the page-down
    // request leaves first at 20. With no cells, Right returns current -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridGeometry g = Grid(16, 3, 4, c.count, c.extra, c.first);
        GridScrollRange(&g);
        g.scrollPos = c.first / (4 - c.extra);
        g.current = c.current;
        GridKeyStep step = GridKey(g, c.key);
        EXPECT_TRUE(step.handled);
        EXPECT_EQ(step.scroll, c.scroll);
        g.current = step.current;
        // A scroll code of -1 means no scrolling; otherwise it is turned into a line delta and
        // applied, which also moves first.
        if (step.scroll >= 0) GridScrollBy(&g, GridScrollDelta(g, step.scroll, 0));
        EXPECT_EQ(g.current, c.currentAfter);
        EXPECT_EQ(g.first, c.firstAfter);
        const bool arrow = c.key == VK_LEFT || c.key == VK_RIGHT || c.key == VK_UP || c.key == VK_DOWN;
        if (c.count > 0 && arrow) {
            EXPECT_TRUE(GridIndexShown(g, g.current)) << "the current cell in view";
        }
    }
    GridGeometry g = Grid(16, 3, 4, 30);
    // Keys other than navigation keys report handled as false.
    EXPECT_FALSE(GridKey(g, VK_TAB).handled);
    EXPECT_FALSE(GridKey(g, 'A').handled);
}

TEST(GridGeometry, ScrollRequestsAreHeldInsideTheRange) {
    const struct {
        int code;
        int32_t position, thumb, delta;
    } cases[] = {
        {SB_LINEUP, 0, 0, 0},     {SB_LINEUP, 2, 0, -1},   {SB_LINEDOWN, 5, 0, 0},    {SB_LINEDOWN, 4, 0, 1},
        {SB_PAGEUP, 2, 0, -2},    {SB_PAGEDOWN, 1, 0, 3},  {SB_PAGEDOWN, 4, 0, 1},    {SB_TOP, 4, 0, -4},
        {SB_BOTTOM, 1, 0, 4},     {SB_THUMBTRACK, 1, 3, 2}, {SB_THUMBTRACK, 1, 9, 4}, {SB_THUMBPOSITION, 1, 3, 0},
        {SB_ENDSCROLL, 1, 0, 0},
    };
    // Every case has 30 cells in 3 rows of 4 and a maximum of 5, and position + delta stays within
    // 0 to 5. Page down moves 3 from position 1 but only 1 from position 4, and a thumb track to 9
    // from position 1 gives 4.
    for (const auto& c : cases) {
        GridGeometry g = Grid(16, 3, 4, 30);
        GridScrollRange(&g);
        ASSERT_EQ(g.scrollMax, 5);
        g.scrollPos = c.position;
        g.first = c.position * 4;
        EXPECT_EQ(GridScrollDelta(g, c.code, c.thumb), c.delta) << c.code << " at " << c.position;
        GridScrollBy(&g, c.delta);
        // After every move, first stays equal to scrollPos lines of 4 cells.
        EXPECT_EQ(g.first, g.scrollPos * 4);
    }
}

}  // namespace
