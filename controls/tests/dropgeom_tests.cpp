// The drop-down grid's geometry and recent row without a window: popup rows, size and place,
// the arrow, the face's rectangles, the recent row's update and hit test, and the strip.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "controls/dropgeom.h"

namespace {

const DropDownMetrics kMetrics = {3, 3, 16, 16};  // dialog frames, scroll-bar width, arrow strip

std::vector<int32_t> Row(const int32_t* v, int32_t n) {
    return std::vector<int32_t>(v, v + n);
}

TEST(DropDownGeometry, PopupRowsAreEnoughForTheCountWithinTheLargest) {
    const struct {
        int32_t count, columns, maxRows, rows;
    } cases[] = {
        {40, 5, 8, 8},   // exactly eight rows
        {41, 5, 8, 8},   // nine needed, eight at most: the grid scrolls
        {12, 5, 8, 3},   // a part row counts
        {5, 5, 8, 1},
        {0, 5, 8, 1},    // no cells: still one row
        {-4, 5, 8, 1},
        {7, 0, 8, 7},    // no columns counts as one
        {7, -2, 3, 3},
        {7, 5, 0, 1},    // a largest count of 0 still leaves one row
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropDownPopupRows(c.count, c.columns, c.maxRows), c.rows)
            << c.count << " cells, " << c.columns << " columns, at most " << c.maxRows;
}

TEST(DropDownGeometry, PopupSizeHasAColumnToSpareAndRoomForTheButton) {
    const struct {
        int32_t cell, columns, rows;
        bool button;
        LONG cx, cy;
    } cases[] = {
        // ((columns + 1) x cell + frame) + 2 frames + bar; (rows x cell + frame) + 2 frames (+ 22).
        {16, 5, 8, false, 96 + 3 + 6 + 16, 128 + 3 + 6},
        {16, 5, 8, true, 96 + 3 + 6 + 16, 128 + 3 + 6 + 22},
        {16, 5, 1, false, 121, 16 + 9},
        {0, 5, 2, false, 6 + 3 + 6 + 16, 2 + 9},   // a cell size of 0 counts as 1
        {-8, 5, 2, true, 6 + 3 + 6 + 16, 2 + 9 + 22},
    };
    for (const auto& c : cases) {
        const SIZE s = DropDownPopupSize(c.cell, c.columns, c.rows, c.button, kMetrics);
        EXPECT_EQ(s.cx, c.cx) << c.cell << " " << c.rows << " " << c.button;
        EXPECT_EQ(s.cy, c.cy) << c.cell << " " << c.rows << " " << c.button;
    }
}

TEST(DropDownGeometry, ThePopupOpensUnderTheControlOrAboveItInsideTheScreen) {
    const SIZE size = {121, 137};
    const struct {
        const char* what;
        RECT control;
        int32_t clientHeight;
        RECT expected;
    } cases[] = {
        {"room below", {100, 50, 160, 72}, 22, {100, 72, 221, 209}},
        {"right edge reached: ends one pixel inside", {560, 50, 620, 72}, 22, {518, 72, 639, 209}},
        {"just fits on the right", {518, 50, 578, 72}, 22, {518, 72, 639, 209}},
        {"bottom edge reached: above the control", {100, 400, 160, 422}, 22, {100, 263, 221, 400}},
        {"just fits at the bottom", {100, 320, 160, 342}, 22, {100, 342, 221, 479}},
        {"both: above and pulled in", {600, 440, 640, 462}, 22, {518, 303, 639, 440}},
        {"a bordered control opens above its client area", {100, 400, 160, 424}, 20, {100, 267, 221, 404}},
        {"never above the screen", {100, 60, 160, 470}, 410, {100, 0, 221, 137}},
        {"never left of the screen", {-50, 50, 10, 72}, 22, {0, 72, 121, 209}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RECT r = DropDownPopupPlace(c.control, c.clientHeight, size, 640, 480);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    // A popup wider than the screen is held at its left edge.
    const RECT wide = DropDownPopupPlace(RECT{10, 10, 50, 30}, 20, SIZE{700, 50}, 640, 480);
    EXPECT_EQ(wide.left, 0);
    EXPECT_EQ(wide.right, 700);
}

TEST(DropDownGeometry, TheArrowIsAnOddTriangleCentredInItsStrip) {
    const struct {
        RECT strip;
        DropDownArrow arrow;
    } cases[] = {
        // width x 10 / 25; an even width moves a pixel left and grows by one.
        {{84, 0, 100, 22}, {84 + 5 - 1, (22 - 8) / 2, 7, 4}},
        {{83, 0, 100, 22}, {83 + 5 - 1, (22 - 8) / 2, 7, 4}},  // 17 wide: 6, even
        {{0, 0, 20, 20}, {5, 5, 9, 5}},                        // 20 wide: 8 -> 9 from x 6 - 1
        {{0, 0, 25, 30}, {6, 9, 11, 6}},                       // 25 wide: 10 -> 11 from x 7 - 1
        {{10, 0, 23, 16}, {10 + 4, 5, 5, 3}},                  // 13 wide: 5, odd already
    };
    for (const auto& c : cases) {
        const DropDownArrow a = DropDownArrowShape(c.strip);
        SCOPED_TRACE(testing::Message() << "strip " << c.strip.left << ".." << c.strip.right);
        EXPECT_EQ(a.width, c.arrow.width);
        EXPECT_EQ(a.x, c.arrow.x);
        EXPECT_EQ(a.y, c.arrow.y);
        EXPECT_EQ(a.lines, c.arrow.lines);
        EXPECT_EQ(a.width % 2, 1);
        EXPECT_EQ(a.width - 2 * (a.lines - 1), 1) << "the last line is one pixel";
    }
}

TEST(DropDownGeometry, TheFaceIsSplitIntoTheArrowStripAndTheInnerRectangle) {
    const RECT client = {0, 0, 80, 22};
    const RECT strip = DropDownArrowStrip(client, 16);
    EXPECT_EQ(strip.left, 64);
    EXPECT_EQ(strip.right, 80);
    EXPECT_EQ(strip.top, 0);
    EXPECT_EQ(strip.bottom, 22);
    const RECT inner = DropDownInnerRect(client, 16);
    EXPECT_EQ(inner.left, 3);
    EXPECT_EQ(inner.top, 3);
    EXPECT_EQ(inner.right, 64);
    EXPECT_EQ(inner.bottom, 19);
    // A control narrower than its arrow strip keeps empty rectangles, not inverted ones.
    const RECT tiny = {0, 0, 10, 4};
    const RECT s = DropDownArrowStrip(tiny, 16);
    EXPECT_EQ(s.left, 0);
    const RECT i = DropDownInnerRect(tiny, 16);
    EXPECT_TRUE(IsRectEmpty(&i));
    EXPECT_GE(i.right, i.left);
    EXPECT_GE(i.bottom, i.top);
}

TEST(RecentRow, ANewValueTakesTheLastPlaceAndAKnownOneChangesNothing) {
    int32_t row[3] = {0, 1, 2};
    const struct {
        int32_t value;
        bool known;
        std::vector<int32_t> after;
    } steps[] = {
        {7, false, {1, 2, 7}},
        {1, true, {1, 2, 7}},    // already there, wherever it stands
        {7, true, {1, 2, 7}},
        {-3, false, {2, 7, -3}},
        {-3, true, {2, 7, -3}},
        {-2, false, {7, -3, -2}},
        {-1, false, {-3, -2, -1}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(RecentRowHas(row, 3, s.value), s.known) << s.value;
        if (!s.known) RecentRowPush(row, 3, s.value);
        EXPECT_EQ(Row(row, 3), s.after) << s.value;
    }
    // With one cell the row always holds the last value.
    int32_t one[1] = {0};
    for (int32_t v : {5, -3, 9}) {
        RecentRowPush(one, 1, v);
        EXPECT_EQ(one[0], v);
    }
    RecentRowPush(one, 0, 4);  // an empty row takes nothing
    EXPECT_EQ(one[0], 9);
    EXPECT_FALSE(RecentRowHas(one, 0, 9));
}

TEST(RecentRow, HitsFallOnCellsOfTheDescriptorsSizeInsideTheInnerRectangle) {
    const RECT inner = {3, 3, 64, 19};
    const int32_t row[3] = {4, -2, -3};
    const struct {
        int32_t cell, count, x, y, value;
    } cases[] = {
        {16, 3, 5, 10, 4},     // index 5 / 16 = 0
        {16, 3, 16, 10, -2},   // index 1
        {16, 3, 40, 10, -3},   // index 2
        {16, 3, 50, 10, -1},   // index 3: beyond the count
        {16, 1, 20, 10, -1},   // a face of one cell: only x below 16 hits it
        {16, 1, 15, 10, 4},
        {16, 3, 2, 10, -1},    // left of the inner rectangle
        {16, 3, 10, 2, -1},    // above it
        {16, 3, 10, 19, -1},   // on its bottom edge: outside
        {16, 3, 64, 10, -1},   // on the arrow strip
        {0, 3, 5, 10, -1},     // a cell size of 0 counts as 1: index 5
        {0, 3, 3, 10, -1},     // index 3
        {-4, 3, 4, 10, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentRowHit(inner, c.cell, row, c.count, c.x, c.y), c.value)
            << "cell " << c.cell << " count " << c.count << " at " << c.x << "," << c.y;
    const RECT wide = {0, 3, 64, 19};
    EXPECT_EQ(RecentRowHit(wide, 0, row, 3, 2, 10), -3) << "cell size 1: index 2";
}

TEST(RecentRow, FaceCellsShareTheInnerWidth) {
    const RECT inner = {3, 3, 64, 19};  // 61 wide
    const struct {
        int32_t count, i, left, right;
    } cases[] = {{1, 0, 3, 64}, {3, 0, 3, 23}, {3, 2, 43, 63}, {4, 3, 48, 63}};
    for (const auto& c : cases) {
        const RECT r = RecentFaceCell(inner, c.count, c.i);
        EXPECT_EQ(r.left, c.left) << c.count << " " << c.i;
        EXPECT_EQ(r.right, c.right) << c.count << " " << c.i;
        EXPECT_EQ(r.top, 3);
        EXPECT_EQ(r.bottom, 19);
    }
    const RECT none = RecentFaceCell(inner, 0, 0);
    EXPECT_TRUE(IsRectEmpty(&none));
}

TEST(RecentStrip, CellsFillTheWidthAndTheWidthIsFittedToThem) {
    const struct {
        int32_t width, arrow, cell, cells, fitted;
    } cases[] = {
        {200, 16, 16, 11, 198},   // (200 - 16 - 6) / 16
        {198, 16, 16, 11, 198},
        {40, 16, 16, 1, 38},
        {10, 16, 16, 1, 38},      // at least one cell
        {60, 16, 0, 38, 60},      // a cell size of 0 counts as 1
        {60, 16, -5, 38, 60},
    };
    for (const auto& c : cases) {
        const int32_t n = RecentStripCells(c.width, c.arrow, c.cell);
        EXPECT_EQ(n, c.cells) << c.width << " " << c.cell;
        EXPECT_EQ(RecentStripWidth(n, c.arrow, c.cell), c.fitted) << c.width << " " << c.cell;
    }
    const RECT client = {0, 0, 198, 24};
    const RECT cell = RecentStripCell(client, 16, 2);
    EXPECT_EQ(cell.left, 35);
    EXPECT_EQ(cell.right, 51);
    EXPECT_EQ(cell.top, 3);
    EXPECT_EQ(cell.bottom, 21);
    const RECT in = RecentStripInterior(cell);
    EXPECT_EQ(in.left, 37);
    EXPECT_EQ(in.top, 5);
    EXPECT_EQ(in.right, 48);
    EXPECT_EQ(in.bottom, 19);
}

}  // namespace
